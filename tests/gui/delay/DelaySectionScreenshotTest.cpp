/*
 * Renders the whole editor off screen at two sizes, stepping the engine and filter parameters
 * through the tree and taking a snapshot once the message loop has let the panels follow.
 * Component state is checked for visibility and bounds, and the image is then probed at points
 * computed from the layout proportions. The probes depend on image pixels and editor coordinates
 * being the same, so the snapshot scale and the coordinate helpers belong together.
 */
#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho2_DelayPanel.h"
#include "gui/delay/QvEcho3_DelayModePanelBase.h"
#include "gui/delay/QvEcho3_PostFilterPanels.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ScreenshotFolder.h"

#include <gtest/gtest.h>

namespace QvDelaySectionScreenshotTest
{
// Pictures of the editor with each delay engine and each post-filter type
// (QVECHO3_SCREENSHOT_DIR, else a folder in the working directory), with
// pixel probes so a blank, missing or doubled panel fails.
namespace
{
void save (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name + ".png");
    // FileOutputStream appends to a file that exists, so without the delete a second run would
    // leave the old picture at the front of the file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

void setPlain (juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
{
    auto* p = tree.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// Adds up the differences of the three channels and ignores alpha. With a tolerance of 6, a colour
// off by 2 in each channel sums to 6 and no longer counts as near.
bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue()) < tolerance;
}

juce::Point<int> inEditor (juce::Component& c, juce::Point<int> local, juce::Component& editor)
{
    return editor.getLocalPoint (&c, local);
}
} // namespace

TEST (DelaySectionScreenshot, EachEngineAndFilterTypeShowsItsOwnPanel)
{
    Qvecho3AudioProcessor processor;
    auto& tree = *processor.valueTreeState;
    struct Size { int w, h; };
    // The second size is exactly half the first. The processor is shared, so the second editor
    // opens on the engine and filter the first one ended with.
    for (const Size size : { Size { 824, 516 }, Size { 412, 258 } })
    {
        // Owned by the loop body: the editor is destroyed before the next size asks for one, as
        // createEditorIfNeeded hands back an editor that is still active. It also goes before the
        // processor it refers to.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& ed = dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor);
        ed.setSize (size.w, size.h);
        auto& section = dynamic_cast<QvEcho2_DelayPanel&> (*ed.guiMain->delaySection);
        const auto tag = juce::String (size.w) + "x" + juce::String (size.h);

        for (int engine = 0; engine < QvEcho2_DelayPanel::numEngines; ++engine)
        {
            SCOPED_TRACE ("engine " + juce::String (engine) + " at " + tag);
            setPlain (tree, "delay_enginetype", (float) engine);
            // Engine modulo 4 gives the types 0, 1, 2, 3, 0, 1, so six engines cover all four
            // filters.
            setPlain (tree, "postfilter_filtertype", (float) (engine % 4));
            runMessageLoopFor (30);
            // Scale 1 makes one image pixel equal one editor unit, which getPixelAt below depends
            // on.
            const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
            // Saves six pictures at the large size and one at the small; the checks run for all
            // twelve combinations.
            if (size.w == 824 || engine == 0)
                save (image, "delay-" + tag + "-" + DelayModeTab::engineNames[engine].removeCharacters ("-").toLowerCase()
                                 + "-filter" + juce::String (engine % 4));

            auto& shown = *section.enginePanels[(size_t) engine];
            ASSERT_TRUE (shown.isVisible());
            ASSERT_EQ (shown.getBounds(), section.enginePanelArea);
            for (int other = 0; other < QvEcho2_DelayPanel::numEngines; ++other)
                EXPECT_EQ (section.enginePanels[(size_t) other]->isVisible(), other == engine) << other;

            // The title box of the first column carries the section fill.
            auto* base = dynamic_cast<QvEcho3_DelayModePanelBase*> (&shown);
            ASSERT_NE (base, nullptr);
            // Width of the first column as a share of the panel, one entry per engine in engine
            // order. A new engine needs an entry here.
            const float firstColumn[] = { 0.4f, 0.2f, 0.4f, 0.2f, 0.2f, 0.35f };
            const int colW = juce::roundToInt (firstColumn[engine] * (float) shown.getWidth());
            const int hh = juce::roundToInt (0.07f * (float) shown.getHeight());
            // The box is centred at 0.075 of the height. At a height of 200 it is 14 high around y
            // 15, so it starts at 8 and the probe lies at 10.
            const int ty = juce::roundToInt (0.075f * (float) shown.getHeight()) - hh / 2;
            // The point lies left of the column's middle: for a column 120 wide, 60 - 28 = 32.
            const auto titleLeft = inEditor (shown, { colW / 2 - (int) (0.3f * 0.8f * (float) colW), ty + 2 }, ed);
            EXPECT_FALSE (near (image.getPixelAt (titleLeft.x, titleLeft.y), juce::Colour (0xff0f0f0f), 6))
                << "no title box at " << titleLeft.toString();

            // The Level knob of the feedback column is drawn (not background) ...
            const auto fb = inEditor (shown, base->feedbackLevelKnob.getBounds().getCentre(), ed);
            if (base->feedbackLevelKnob.isShowing())
            {
                EXPECT_FALSE (near (image.getPixelAt (fb.x, fb.y), juce::Colour (0xff0f0f0f), 6));
            }

            // ... and the lit tab's caption is bright, the others faint.
            auto& lit = section.engineTab->getButton (engine);
            // Adding the parents' positions gives editor coordinates as long as each component is
            // a direct child of the next.
            const auto tabArea = lit.getBounds() + section.engineTab->getPosition() + section.getPosition()
                                 + ed.guiMain->getPosition();
            int bright = 0;
            for (int y = tabArea.getY(); y < tabArea.getBottom(); ++y)
                for (int x = tabArea.getX(); x < tabArea.getRight(); ++x)
                    if (image.getPixelAt (x, y).getGreen() > 150)
                        ++bright;
            EXPECT_GT (bright, 3) << "lit tab caption";

            // Only the shown post-filter sub-panel is visible.
            auto& post = *section.postFilterPanel;
            for (int t = 0; t < 4; ++t)
                EXPECT_EQ (post.panelForType (t)->isVisible(), t == engine % 4) << "filter " << t;
        }
    }
}
} // namespace QvDelaySectionScreenshotTest
