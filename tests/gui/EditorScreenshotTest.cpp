#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"
#include "support/ScreenshotFolder.h"
#include "gui/PluginEditor.h"
#include "gui/sections/QvEcho3_FxPanelTables.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace QvEditorScreenshotTest
{
// Renders the editor at its smallest, default and largest size into PNG files
// (QVECHO3_SCREENSHOT_DIR, else a folder in the working directory) and probes
// pixels, so a blank or broken editor fails. Under xvfb-run the editor is
// also put on the desktop, as a host shows it.
namespace
{
bool onDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Share of pixels in the area whose colour is within a small distance of c.
double shareOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c)
{
    int match = 0, total = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            ++total;
            if (std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen())
                    + std::abs (p.getBlue() - c.getBlue()) < 12)
                ++match;
        }
    return total > 0 ? (double) match / total : 0.0;
}

// The message box the editor shows, if any.
juce::AlertWindow* messageBoxIn (juce::Component& editor)
{
    juce::AlertWindow* box = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (child))
            box = alert;
    return box;
}

// The editor as it shows now, at a scale, into the pictures' folder.
void expectPictureWritten (juce::Component& editor, float scale, const juce::String& fileName)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    const auto file = screenshotFolder().getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Pixels that are clearly lighter than the teal: the white lettering.
int lightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.85f)
                ++count;
    return count;
}
} // namespace

TEST (EditorScreenshot, RendersEverySizeWithHeaderTextsAndKnobs)
{
    Qvecho3AudioProcessor processor;
    processor.presetName = "Shimmer Hall";

    struct Case { int width, height; };
    for (const Case c : { Case { 824, 516 }, Case { 412, 258 }, Case { 8240, 5160 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& ed = dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor);
        ed.setSize (c.width, c.height);
        ASSERT_EQ (ed.getWidth(), c.width);
        ASSERT_EQ (ed.getHeight(), c.height);

        if (onDisplay())
        {
            ed.addToDesktop (0);
            ed.setVisible (true);
            runMessageLoopFor (200);
        }

        const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
        const auto file = screenshotFolder().getChildFile ("editor-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        // The largest picture is too big to look at whole: a reduced copy
        // and the output panel at full size go beside it.
        if (c.width > 4000)
        {
            const auto preview = image.rescaled (1030, 646, juce::Graphics::highResamplingQuality);
            const auto panel = image.getClippedImage (ed.guiMain->outputPanel->getBounds());
            for (const auto& [name, picture] : { std::pair<const char*, juce::Image> { "preview", preview }, { "output-panel", panel } })
            {
                const auto extra = screenshotFolder().getChildFile ("editor-" + juce::String (c.width) + "x" + juce::String (c.height) + "-" + name + ".png");
                extra.deleteFile();
                juce::FileOutputStream out (extra);
                ASSERT_TRUE (out.openedOk());
                ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
            }
        }

        auto& gui = *ed.guiMain;
        const auto header = gui.getHeaderBar();
        const juce::Colour teal (0xff159d82), background (0xff181818), sectionFill (0xff2f2f2f);

        // Background between the sections and below the header.
        const auto delay = gui.delaySection->getBounds();
        EXPECT_GT (shareOfColour (image, { delay.getX(), header.getBottom() + 1, delay.getWidth(), juce::jmax (1, delay.getY() - header.getBottom() - 1) }, background), 0.9);

        // The header bar is teal outside its buttons and texts.
        const int tealStripX = gui.copyButton.getRight() + 2;
        const juce::Rectangle<int> tealStrip (tealStripX, header.getY() + 1, juce::jmax (1, gui.versionButton.getX() - tealStripX - 2),
                                              juce::jmax (1, gui.versionButton.getY() - header.getY() - 1));
        EXPECT_GT (shareOfColour (image, tealStrip, teal), 0.95);

        // Product and maker names are drawn in white inside the header, and
        // the white does not run into the header's edges (nothing clipped).
        const int nameX = juce::roundToInt (0.016f * (float) c.width);
        EXPECT_GT (lightPixels (image, { nameX, header.getY(), gui.compareButton.getX() - nameX, header.getHeight() }),
                   header.getHeight());
        const int makerX = juce::roundToInt (0.905f * (float) c.width);
        EXPECT_GT (lightPixels (image, { makerX, header.getY(), juce::roundToInt (0.986f * (float) c.width) - makerX, header.getHeight() }),
                   header.getHeight());
        EXPECT_EQ (lightPixels (image, { header.getX(), header.getY(), header.getWidth(), 1 }), 0);
        EXPECT_EQ (lightPixels (image, { header.getX(), header.getBottom() - 1, header.getWidth(), 1 }), 0);

        // The Dry knob's dark body at its place in the output panel.
        auto& dry = gui.outputPanel->dryKnob;
        const auto dryBounds = dry.getBounds() + gui.outputPanel->getPosition();
        const auto bodyCentre = juce::Point<int> (dryBounds.getCentreX(), dryBounds.getY() + juce::roundToInt (0.62f * (float) dryBounds.getHeight()));
        const auto bodyPixel = image.getPixelAt (bodyCentre.x, bodyCentre.y);
        EXPECT_LT (bodyPixel.getPerceivedBrightness(), 0.3f);
        EXPECT_GT (std::abs (bodyPixel.getRed() - sectionFill.getRed()) + std::abs (bodyPixel.getGreen() - sectionFill.getGreen()), 3)
            << "the knob face differs from the section behind it";
        // Its value ring is drawn in the track colour (default 0.8 for output_wet, Dry's own default is non-zero too).
        int ringPixels = 0;
        for (int y = dryBounds.getY(); y < dryBounds.getBottom(); ++y)
            for (int x = dryBounds.getX(); x < dryBounds.getRight(); ++x)
                if (image.getPixelAt (x, y).getGreen() > 200 && image.getPixelAt (x, y).getRed() < 100)
                    ++ringPixels;
        EXPECT_GT (ringPixels, dryBounds.getWidth());

        // The randomizer panel in place of the output controls.
        if (c.width == 824)
        {
            gui.outputPanel->randomizerButton.setToggleState (true, juce::sendNotificationSync);
            const auto withRandomizer = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
            const auto extra = screenshotFolder().getChildFile ("editor-824x516-randomizer.png");
            extra.deleteFile();
            juce::FileOutputStream out (extra);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (withRandomizer, out));
            const auto frame = gui.outputPanel->randomizerPanel->frameRect + gui.outputPanel->randomizerPanel->getPosition()
                               + gui.outputPanel->getPosition();
            EXPECT_GT (shareOfColour (withRandomizer, frame.reduced (frame.getWidth() / 4, frame.getHeight() / 3)
                                                          .withWidth (2), juce::Colour (0xff031613)), 0.3);
            gui.outputPanel->randomizerButton.setToggleState (false, juce::sendNotificationSync);
        }

        if (onDisplay())
            ed.removeFromDesktop();
    }
}

// Every effect type in both slots and every modulation source (the LFO in
// each wave), one picture each; probes make a blank or overlapping panel fail.
TEST (EditorScreenshot, EffectTypesAndModulationSources)
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& ed = dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor);
    auto& gui = *ed.guiMain;
    // The editor opens at the size stored last, which may be another test's;
    // the pictures are at the size their names give.
    ed.setSize (824, 516);
    ASSERT_EQ (ed.getBounds(), juce::Rectangle<int> (0, 0, 824, 516));
    const auto sizeTag = [&] { return juce::String (ed.getWidth()) + "x" + juce::String (ed.getHeight()); };
    if (onDisplay())
    {
        ed.addToDesktop (0);
        ed.setVisible (true);
    }
    const auto setPlain = [&] (const juce::String& id, float v)
    {
        auto* p = processor.valueTreeState->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    const auto snapshot = [&] (const juce::String& name)
    {
        runMessageLoopFor (onDisplay() ? 60 : 20);
        const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (sizeTag(), "824x516");
        const auto file = screenshotFolder().getChildFile ("editor-" + sizeTag() + "-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        return image;
    };

    for (int type = 0; type < 29; ++type)
    {
        SCOPED_TRACE ("effect type " + juce::String (type));
        setPlain ("fxslot1_fxtype", (float) type);
        setPlain ("fxslot2_fxtype", (float) type);
        for (int n = 1; n <= 5; ++n)
            setPlain ("fxslot1_knob" + juce::String (n), 0.75f);
        const auto image = snapshot ("fx-" + juce::String (type).paddedLeft ('0', 2));

        auto& panel = *gui.fxPanels[0];
        const auto knob = panel.fxKnobs[0].getBounds() + panel.getPosition();
        const bool effect = type >= 1 && type <= 23;
        const auto arc = qvfxpanel::brightenedColour (type);
        // The type's own colour lights the first knob's value arc; a disabled
        // knob of a type without effect shows no such arc.
        if (effect)
        {
            EXPECT_GT (shareOfColour (image, knob, arc), 0.01);
        }
        EXPECT_EQ (panel.fxKnobs[0].isEnabled(), effect);
        // Section background under the header, beside the knobs: no stray drawing.
        const auto gapArea = juce::Rectangle<int> (panel.getX() + 1, panel.getBottom() - 3, panel.getWidth() - 2, 2);
        EXPECT_GT (shareOfColour (image, gapArea, juce::Colour (0xff2f2f2f)), 0.9);
    }
    setPlain ("fxslot1_fxtype", 0.0f);
    setPlain ("fxslot2_fxtype", 0.0f);

    for (int wave = 0; wave < 6; ++wave)
    {
        SCOPED_TRACE ("lfo wave " + juce::String (wave));
        setPlain ("mod_typemenu1", 0.0f);
        setPlain ("mod_lfo1_wave", (float) wave);
        auto& lfo = *gui.modPanels[0]->lfoPanel;
        runMessageLoopFor (10);
        lfo.timerCallback(); // not waiting for the wave poll without a display
        lfo.waveDisplay.handleAsyncUpdate();
        const auto image = snapshot ("lfo-" + juce::String (LFO_WaveformButton::lfoWaveNames[wave]));
        EXPECT_TRUE (lfo.isVisible());
        const auto display = lfo.waveDisplay.getBounds() + lfo.getPosition() + gui.modPanels[0]->getPosition();
        EXPECT_GT (shareOfColour (image, display, juce::Colour (0xff151515)), 0.5);
        if (wave != 5)
        {
            EXPECT_GT (1.0 - shareOfColour (image, display, juce::Colour (0xff151515)), 0.01) << "the outline shows";
        }
    }

    // The other sources with live data in their displays; without a display
    // the editor is never showing, so the updates are run by hand.
    auto& mod = *gui.modPanels[0];
    const auto inEditor = [&] (juce::Component& c) { return ed.getLocalArea (&c, c.getLocalBounds()); };
    // Share of pixels in an LED tinted red by its veil.
    const auto litShare = [&] (const juce::Image& image, juce::Label& led)
    {
        const auto area = inEditor (led);
        int lit = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                lit += image.getPixelAt (x, y).getRed() > image.getPixelAt (x, y).getGreen() + 25 ? 1 : 0;
        return (double) lit / juce::jmax (1, area.getWidth() * area.getHeight());
    };
    const auto closeUp = [&] (const juce::String& name)
    {
        const auto picture = mod.createComponentSnapshot (mod.getLocalBounds(), true, 2.0f);
        const auto file = screenshotFolder().getChildFile ("editor-" + sizeTag() + "-mod1-" + name + "-x2.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    };

    {
        SCOPED_TRACE ("envelope follower");
        setPlain ("mod_typemenu1", 1.0f);
        auto& trace = mod.envPanel->levelDisplay;
        for (int i = 0; i < 90; ++i)
        {
            trace.levelSource = 0.45 + 0.4 * std::sin (i * 0.21) * std::exp (-0.01 * i);
            trace.handleAsyncUpdate();
        }
        const auto image = snapshot ("env");
        EXPECT_TRUE (mod.envPanel->isVisible());
        EXPECT_GT (1.0 - shareOfColour (image, inEditor (trace), juce::Colour (0xff151515)), 0.1) << "the trace shows";
    }

    {
        SCOPED_TRACE ("step sequencer");
        for (int k = 1; k <= 16; ++k)
            setPlain ("mod_stepseq1_step" + juce::String (k), (float) ((k * 7) % 16) / 15.0f);
        setPlain ("mod_typemenu1", 2.0f);
        auto& bars = *mod.stepPanel->stepDisplay;
        bars.positionValue = 5;
        bars.handleAsyncUpdate();
        const auto image = snapshot ("step");
        closeUp ("step");
        EXPECT_TRUE (mod.stepPanel->isVisible());
        EXPECT_GT (1.0 - shareOfColour (image, inEditor (bars), juce::Colour (0xff2f2f2f)), 0.05) << "the bars show";
        EXPECT_GT (litShare (image, bars.stepLeds[5]), 0.8);
        EXPECT_EQ (litShare (image, bars.stepLeds[4]), 0.0);
    }

    {
        SCOPED_TRACE ("grid sequencer");
        for (int k : { 1, 3, 5, 6, 9, 12, 13, 16 })
            setPlain ("mod_gridseq1_step" + juce::String (k), 1.0f);
        setPlain ("mod_typemenu1", 3.0f);
        auto& row = *mod.gridPanel->gridDisplay;
        row.positionValue = 2;
        row.handleAsyncUpdate();
        const auto image = snapshot ("grid");
        closeUp ("grid");
        EXPECT_TRUE (mod.gridPanel->isVisible());
        const juce::Colour offFill (0xff181818);
        EXPECT_LT (shareOfColour (image, inEditor (row.cells[0]), offFill),
                   shareOfColour (image, inEditor (row.cells[1]), offFill) - 0.2) << "on and off cells differ";
        EXPECT_GT (litShare (image, row.stepLeds[2]), 0.3); // over an on cell
        EXPECT_EQ (litShare (image, row.stepLeds[1]), 0.0);
    }

    for (int source = 4; source < 6; ++source)
    {
        SCOPED_TRACE ("modulation source " + juce::String (source));
        setPlain ("mod_typemenu1", (float) source);
        const auto image = snapshot ("mod-source-" + juce::String (source));
        const auto panel = mod.getBounds();
        // No view: the panel's plain fill below its header.
        EXPECT_GT (shareOfColour (image, panel.withTrimmedTop (mod.sourceArea.getY() + 2).reduced (2), juce::Colour (0xff2f2f2f)), 0.98);
    }

    if (onDisplay())
        ed.removeFromDesktop();
}

// A preset name far longer than the header's field is cut with an ellipsis
// rather than squeezed past reading, and the message that a name is too long
// stands in a box inside the editor, at its smallest size too.
TEST (EditorScreenshot, ALongPresetNameAndATooLongNameMessageFitTheEditor)
{
    if (! onDisplay())
        GTEST_SKIP() << "a message box lays itself out on a display (ctest runs this under xvfb-run)";
    Qvecho3AudioProcessor processor;
    processor.presetName = "Warm Tape Echo for the slow ballad in the second half of the set, long tails";
    const auto folder = juce::File::createTempFile ("qvlongnames");
    ASSERT_TRUE (folder.createDirectory());

    for (const int width : { 824, 412 })
    {
        SCOPED_TRACE (width);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto& ed = dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor);
        ed.setSize (width, Qvecho3AudioProcessorEditor::heightForWidth (width));
        if (onDisplay())
        {
            ed.addToDesktop (0);
            ed.setVisible (true);
            runMessageLoopFor (100);
        }

        ed.saveAsChosen (folder.getChildFile (juce::String::repeatedString ("Long", 63)));
        auto* box = messageBoxIn (ed);
        ASSERT_NE (box, nullptr) << "the message is shown inside the editor";
        EXPECT_TRUE (ed.getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true, "*").isEmpty());

        expectPictureWritten (ed, 1.0f, "editor-long-name-" + juce::String (width) + ".png");

        box->exitModalState (0);
        runMessageLoopFor (20);
    }
    folder.deleteRecursively();
}

// Every kind of message box (a long path in a sentence, a question with two
// buttons, lines of their own) stands whole inside the editor at its
// smallest, default and a large size, at the host's scale 1 and 2. The
// settings live below a long path without a space and are read-only, as a
// user's may be.
TEST (EditorScreenshot, EveryMessageBoxFitsTheEditor)
{
    if (! onDisplay())
        GTEST_SKIP() << "a message box lays itself out on a display (ctest runs this under xvfb-run)";

    ScopedEnvironment environment { "XDG_CONFIG_HOME" };
    const auto scratch = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-boxes");
    ASSERT_TRUE (scratch.isDirectory());
    ScopedEnvironment::set ("XDG_CONFIG_HOME", scratch.getChildFile ("home/someone-with-a-rather-long-user-name/.config").getFullPathName());
    Qvecho3AudioProcessor processor;
    ASSERT_EQ (::chmod (processor.settingsFile.getFullPathName().toRawUTF8(), 0444), 0);
    const auto preset = scratch.getChildFile ("Presets/A Long Preset Name For The Evening Set.qvpreset");

    struct Message
    {
        const char* name;
        std::function<void (Qvecho3AudioProcessorEditor&)> show;
    };
    const Message messages[] = {
        { "window-size", [&] (Qvecho3AudioProcessorEditor& ed)
          {
              processor.windowWidth = 0; // the size shown is one the settings do not hold yet
              ed.timerCallback (Qvecho3AudioProcessorEditor::windowSizeTimer);
          } },
        { "preset-folder", [&] (Qvecho3AudioProcessorEditor& ed) { ed.presetFolderChosen (scratch.getChildFile ("My Presets")); } },
        { "about", [] (Qvecho3AudioProcessorEditor& ed) { ed.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuAbout); } },
        { "replace", [&] (Qvecho3AudioProcessorEditor& ed) { ed.saveAsChosen (preset.getSiblingFile ("Another Long Name For The Evening Set.qvpreset")); } },
        { "read-only-preset", [&] (Qvecho3AudioProcessorEditor& ed)
          {
              processor.lastPresetFolder = preset.getFullPathName();
              ed.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
          } },
    };
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText ("<QVECHO3/>");
    preset.getSiblingFile ("Another Long Name For The Evening Set.qvpreset").replaceWithText ("<QVECHO3/>");
    ::chmod (preset.getFullPathName().toRawUTF8(), 0444);

    for (const int width : { 412, 824, 1648 })
        for (const float scale : { 1.0f, 2.0f })
            for (const auto& m : messages)
            {
                const auto tag = juce::String (m.name) + "-" + juce::String (width) + "-x" + juce::String ((int) scale);
                SCOPED_TRACE (tag);
                processor.windowWidth = width;
                std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
                auto& ed = dynamic_cast<Qvecho3AudioProcessorEditor&> (*editor);
                ed.setScaleFactor (scale);
                ed.addToDesktop (0);
                ed.setVisible (true);
                runMessageLoopFor (50);

                m.show (ed);
                auto* box = messageBoxIn (ed);
                ASSERT_NE (box, nullptr) << "the message is shown inside the editor";
                EXPECT_TRUE (ed.getLocalBounds().contains (box->getBounds())) << box->getBounds().toString() << " in " << ed.getLocalBounds().toString();
                // The framework squeezes a box taller than this, its text under its buttons.
                EXPECT_LT (box->getHeight(), ed.getHeight() - 50);
                for (auto* child : box->getChildren())
                    if (auto* button = dynamic_cast<juce::Button*> (child))
                    {
                        EXPECT_TRUE (box->getLocalBounds().contains (button->getBounds())) << button->getButtonText();
                    }

                runMessageLoopFor (20);
                expectPictureWritten (ed, scale, "editor-message-" + tag + ".png");

                box->exitModalState (0);
                runMessageLoopFor (20);
                ed.removeFromDesktop();
            }
    scratch.deleteRecursively();
}
} // namespace QvEditorScreenshotTest
