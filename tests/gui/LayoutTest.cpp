/*
 * Pins the editor's layout to exact pixels and checks some behaviour that goes with it, such as
 * which controls are shown and how the level meter updates. Most tests use a fixture that builds a
 * new processor and its real editor, then compare component bounds with literal rectangles at one
 * or more sizes. The FORMANT panel and the meter are also built on their own, so a test can choose
 * their size directly. Where a test clicks, changes a parameter or sets a meter Value, it runs the
 * message loop before looking, because the effect may arrive asynchronously.
 */
#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace QvLayoutTest
{
namespace
{
using R = juce::Rectangle<int>;

// Member order matters here: each member is initialised from the one before it, and destruction
// runs in reverse, so the editor is gone before the processor it refers to.
struct EditorFixture : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder { processor.createEditorIfNeeded() };
    // Casting to a reference throws std::bad_cast if the processor hands out another editor type,
    // so a test cannot go on with a wrong pointer.
    Qvecho3AudioProcessorEditor& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*editorHolder);
    QvEcho3_GuiMain& gui = *editor.guiMain;
};
} // namespace

TEST_F (EditorFixture, MainSurfaceAtDefaultAndMinimumSize)
{
    // The table below holds only for this size, so a different default size stops the test here
    // instead of failing row after row.
    ASSERT_EQ (editor.getBounds(), R (0, 0, 824, 516));
    // The columns share edges with the delay section: the right one ends at 559 + 253 = 812, just
    // as the section does at 12 + 800. Stacked panels are 2 pixels apart, as 267 + 117 = 384 and
    // the next starts at 386.
    const std::pair<juce::Component*, R> atDefault[] = {
        { gui.delaySection.get(), { 12, 32, 800, 232 } },
        { gui.modPanels[0].get(), { 12, 267, 271, 117 } },   { gui.modPanels[1].get(), { 12, 386, 271, 117 } },
        { gui.fxPanels[0].get(), { 285, 267, 271, 117 } },   { gui.fxPanels[1].get(), { 285, 386, 271, 117 } },
        { gui.outputPanel.get(), { 559, 267, 253, 117 } },   { gui.duckerPanel.get(), { 559, 386, 253, 103 } },
        { &gui.versionButton, { 222, 8, 58, 16 } },          { &gui.menuButton, { 381, 8, 54, 16 } },
        { &gui.presetButton, { 439, 8, 152, 16 } },          { &gui.presetLeftButton, { 595, 8, 14, 16 } },
        { &gui.presetRightButton, { 613, 8, 14, 16 } },      { &gui.compareButton, { 111, 8, 41, 16 } },
        { &gui.copyButton, { 156, 8, 41, 16 } },             { &gui.undoButton, { 651, 8, 33, 16 } },
        { &gui.redoButton, { 688, 8, 33, 16 } },
    };
    for (const auto& [child, expected] : atDefault)
        EXPECT_EQ (child->getBounds(), expected) << child->getComponentID() << " " << child->getName();
    EXPECT_EQ (gui.getHeaderBar(), R (3, 3, 818, 26));

    // Half the default size, yet the bounds are not simply halved: the delay section's top goes
    // from 32 to 17, not 16. Expected values for another size have to come from the layout
    // arithmetic, not from scaling the table above.
    editor.setSize (412, 258);
    EXPECT_EQ (gui.delaySection->getBounds(), R (6, 17, 400, 116));
    EXPECT_EQ (gui.duckerPanel->getBounds(), R (281, 194, 125, 50));
}

TEST_F (EditorFixture, OutputPanelAndRandomizerLayout)
{
    auto& out = *gui.outputPanel;
    ASSERT_EQ (out.getWidth(), 253);
    ASSERT_EQ (out.getHeight(), 117);

    // The randomizer panel starts at y = 21, right under the title strip, and covers the area of
    // the knobs, buttons and meter. The lock and the randomizer switch lie inside the strip, so
    // they stay clear of it.
    const std::pair<juce::Component*, R> expected[] = {
        { &out.outLockButton, { 59, 4, 13, 13 } },   { &out.dryKnob, { 20, 29, 45, 58 } },
        { &out.modKnobs[0], { 20, 89, 19, 19 } },    { &out.modKnobs[1], { 46, 89, 19, 19 } },
        { &out.modKnobs[2], { 188, 89, 19, 19 } },   { &out.modKnobs[3], { 214, 89, 19, 19 } },
        { &out.wetKnob, { 188, 29, 45, 58 } },       { &out.limitButton, { 88, 36, 76, 18 } },
        { &out.bypassButton, { 88, 60, 76, 18 } },   { &out.levelMeter, { 88, 87, 76, 19 } },
        { &out.randomizerButton, { 181, 4, 67, 13 } }, { out.randomizerPanel.get(), { 3, 21, 247, 97 } },
    };
    for (const auto& [child, bounds] : expected)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << " " << child->getComponentID();
    EXPECT_EQ (out.titleStrip, R (0, 0, 253, 21));

    auto& rnd = *out.randomizerPanel;
    // The frame is inset by 5 on each side: 247 - 10 = 237 and 97 - 10 = 87. At 400 x 300 below
    // the inset is 15, so it grows with the panel.
    EXPECT_EQ (rnd.frameRect, R (5, 5, 237, 87));
    EXPECT_EQ (rnd.randomizeButton.getBounds(), R (17, 73, 47, 14));
    EXPECT_EQ (rnd.resetButton.getBounds(), R (64, 73, 47, 14));
    // The first eight toggles fill two columns row by row, even indices left and odd ones right;
    // the last four form a wider column of their own. The loop for the larger size relies on the
    // same index order.
    const R groups[] = { { 9, 10, 47, 14 }, { 64, 10, 47, 14 }, { 9, 25, 47, 14 }, { 64, 25, 47, 14 },
                         { 9, 40, 47, 14 }, { 64, 40, 47, 14 }, { 9, 55, 47, 14 }, { 64, 55, 47, 14 },
                         { 136, 14, 95, 12 }, { 136, 32, 95, 12 }, { 136, 50, 95, 12 }, { 136, 68, 95, 12 } };
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (rnd.groupToggles[i].getBounds(), groups[i]) << rnd.groupToggles[i].getButtonText();

    // Resizes the panel alone, without its parent, to proportions it does not have in the editor.
    // This shows that positions follow width and height separately.
    rnd.setSize (400, 300);
    EXPECT_EQ (rnd.frameRect, R (15, 15, 370, 270));
    EXPECT_EQ (rnd.randomizeButton.getBounds(), R (35, 225, 72, 42));
    EXPECT_EQ (rnd.resetButton.getBounds(), R (107, 225, 72, 42));
    for (int k = 0; k < 4; ++k)
    {
        // For k = 1 this is toggle 2 at y = 32 + 43 = 75, with toggle 3 beside it and toggle 9 at
        // y = 44 + 56 = 100.
        EXPECT_EQ (rnd.groupToggles[(size_t) (2 * k)].getBounds(), R (14, 32 + 43 * k, 72, 42));
        EXPECT_EQ (rnd.groupToggles[(size_t) (2 * k + 1)].getBounds(), R (107, 32 + 43 * k, 72, 42));
        EXPECT_EQ (rnd.groupToggles[(size_t) (8 + k)].getBounds(), R (220, 44 + 56 * k, 145, 39));
    }
}

TEST_F (EditorFixture, RandomizerSwitchSwapsTheOutputControls)
{
    auto& out = *gui.outputPanel;
    juce::Component* controls[] = { &out.dryKnob, &out.wetKnob, &out.modKnobs[0], &out.modKnobs[1], &out.modKnobs[2],
                                    &out.modKnobs[3], &out.limitButton, &out.bypassButton, &out.levelMeter };
    EXPECT_FALSE (out.randomizerPanel->isVisible());
    EXPECT_FALSE (out.randomizerButton.getToggleState());

    // The first click must show the panel and the second must bring the controls back, so the
    // order true, false follows the state checked above.
    for (bool on : { true, false })
    {
        out.randomizerButton.triggerClick();
        // triggerClick only posts the click; without running the loop the visibility checks would
        // still see the old state.
        runMessageLoopFor (20);
        EXPECT_EQ (out.randomizerPanel->isVisible(), on);
        for (auto* c : controls)
            EXPECT_EQ (c->isVisible(), ! on);
        EXPECT_TRUE (out.outLockButton.isVisible());
        EXPECT_TRUE (out.randomizerButton.isVisible());
    }
}

TEST_F (EditorFixture, KnobsReturnToTheirParameterDefaultOnDoubleClick)
{
    auto& out = *gui.outputPanel;
    auto* wet = processor.valueTreeState->getParameter ("output_wet");
    // The parameter keeps its default in the 0 to 1 range while the knob works in plain units, so
    // the default is converted before comparing.
    EXPECT_DOUBLE_EQ (out.wetKnob.getDoubleClickReturnValue(), wet->convertFrom0to1 (wet->getDefaultValue()));
    EXPECT_DOUBLE_EQ (out.modKnobs[2].getDoubleClickReturnValue(), 0.5);
}

TEST_F (EditorFixture, CornerResizerSideFollowsWidth)
{
    // The 8240 case catches a side scaled from an already rounded one: 8 times the 23 of width
    // 1030 would be 184, not 183.
    for (const auto& [w, side] : { std::pair<int, int> { 824, 18 }, { 412, 9 }, { 1030, 23 }, { 8240, 183 } })
    {
        // At 824 the ratio gives 516.8, rounded to 517, not the default 516. The check therefore
        // reads the height back from the editor.
        editor.setSize (w, juce::roundToInt (w * 646.0 / 1030.0));
        EXPECT_EQ (editor.cornerResizer->getBounds(), R (w - side, editor.getHeight() - side, side, side)) << w;
    }
}

// The FORMANT panel at 600 x 300: vowel column, time column, feedback and
// output columns, every product in single precision.
TEST_F (EditorFixture, FormantPanelAt600By300)
{
    FormantDelayPanel formant (*processor.valueTreeState);
    formant.setBounds (0, 0, 600, 300);
    // The modulation knobs come in index pairs that span the control they belong to. For 6 and 7
    // the feedback knob runs from 258 to 258 + 57 = 315, and knob 7 ends at 289 + 26 = 315 too.
    auto& mod = formant.modKnobs;
    const std::pair<juce::Component*, R> cases[] = {
        { formant.vowelPrePostSelector.get(), { 12, 264, 96, 24 } }, { formant.vowelLeftSelector.get(), { 8, 44, 51, 138 } },
        { formant.vowelRightSelector.get(), { 60, 44, 51, 138 } },   { &mod[2], { 8, 188, 23, 23 } },
        { &mod[3], { 36, 188, 23, 23 } },                              { &mod[4], { 60, 188, 23, 23 } },
        { &mod[5], { 88, 188, 23, 23 } },                              { &formant.smoothSlider, { 21, 220, 78, 27 } },
        { formant.timeRangeTab.get(), { 129, 263, 102, 25 } },         { &formant.timeSlider, { 149, 56, 62, 80 } },
        { &mod[0], { 149, 145, 26, 26 } },                             { &mod[1], { 185, 145, 26, 26 } },
        { &formant.timeReadoutLabel, { 135, 180, 90, 22 } },           { &formant.syncButton, { 129, 214, 51, 16 } },
        { &formant.pingPongButton, { 180, 214, 51, 16 } },             { &formant.feedbackLevelKnob, { 258, 51, 57, 74 } },
        { &mod[6], { 258, 132, 26, 26 } },                             { &mod[7], { 289, 132, 26, 26 } },
        { &formant.xfbButton, { 345, 87, 57, 34 } },                   { &formant.feedbackLoCutKnob, { 258, 172, 57, 74 } },
        { &formant.feedbackHiCutKnob, { 345, 172, 57, 74 } },          { &formant.panKnob, { 438, 51, 57, 74 } },
        { &mod[8], { 438, 132, 26, 26 } },                             { &mod[9], { 469, 132, 26, 26 } },
        { formant.panPrePostSelector.get(), { 438, 167, 57, 112 } },   { &formant.outputLevelKnob, { 525, 51, 57, 74 } },
        { &mod[10], { 525, 132, 26, 26 } },                            { &mod[11], { 556, 132, 26, 26 } },
        { &formant.outputGainKnob, { 525, 192, 57, 74 } },
    };
    for (const auto& [child, expected] : cases)
        EXPECT_EQ (child->getBounds(), expected) << child->getName() << " " << child->getComponentID();
}

// At the smallest window every component of the editor, shown or hidden,
// whichever engine, filter, modulation source and effect is selected, has a
// size of zero or more.
TEST_F (EditorFixture, NothingNegativeAtTheSmallestWindow)
{
    auto& tree = *processor.valueTreeState;
    // Takes the value in the parameter's own units and normalises it, as setValueNotifyingHost
    // expects 0 to 1. A failed ASSERT leaves only this lambda; the calling test carries on.
    auto setPlain = [&tree] (const char* id, float plain)
    {
        auto* p = tree.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    };
    // A std::function because the check calls itself by name for each child. getChildren also
    // returns hidden components, so panels that are not selected are measured as well.
    std::function<void (juce::Component&, const juce::String&)> check = [&] (juce::Component& c, const juce::String& where)
    {
        EXPECT_GE (c.getWidth(), 0) << where << " " << c.getName() << " " << c.getComponentID();
        EXPECT_GE (c.getHeight(), 0) << where << " " << c.getName() << " " << c.getComponentID();
        for (auto* child : c.getChildren())
            check (*child, where);
    };

    // Shrinks the window first, so that the panels switched in below are laid out at the small
    // size.
    editor.setSize (412, 258);
    for (int i = 0; i < 6; ++i)
    {
        // Six passes cover combinations rather than every pairing. Pass 2, for example, sets
        // engine 2, filter 2, modulation types 2 and 3, and effects 10 and 18; the effect numbers
        // move in steps of 5, upwards in slot 1 and downwards in slot 2.
        setPlain ("delay_enginetype", (float) i);
        setPlain ("postfilter_filtertype", (float) (i % 4));
        setPlain ("mod_typemenu1", (float) i);
        setPlain ("mod_typemenu2", (float) (5 - i));
        setPlain ("fxslot1_fxtype", (float) (i * 5));
        setPlain ("fxslot2_fxtype", (float) (28 - i * 5));
        runMessageLoopFor (30);
        check (editor, "setting " + juce::String (i));
    }
}

TEST (LevelMeter, BarsFollowTheSquareRootOfTheLevel)
{
    QvLevelMeterUnit meter;
    meter.setSize (100, 50);
    // Two equal bars with a gap of 9 between them fill the height: 20.5 + 9 + 20.5 = 50.
    EXPECT_EQ (meter.barRectLeft, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 20.5f));
    EXPECT_EQ (meter.barRectRight, juce::Rectangle<float> (0.0f, 29.5f, 100.0f, 20.5f));
    EXPECT_EQ (meter.levelLeft, 0.0f);

    juce::Value left, right;
    // referTo makes the meter share the test's Value, so later assignments reach it. The listener
    // goes on the left one only, which is what the later checks depend on.
    meter.meterValueLeft.referTo (left);
    meter.meterValueLeft.addListener (&meter);
    meter.meterValueRight.referTo (right);

    // Set before the left channel but read in the same update. 1.5 is beyond full scale and must
    // end at 1.
    right = 1.5;
    left = 0.1;
    left = 0.3;
    runMessageLoopFor (30);
    EXPECT_EQ (meter.getNumUpdates(), 1) << "a burst of changes gives one update";
    // The last value of the burst counts. A bare root of 0.3 would be about 0.548; 0.5 is the root
    // of 0.25, so the level is scaled down before the root is taken.
    EXPECT_NEAR (meter.levelLeft, 0.5f, 1e-6f);
    EXPECT_EQ (meter.levelRight, 1.0f);

    right = 0.3;
    runMessageLoopFor (30);
    EXPECT_EQ (meter.levelRight, 1.0f) << "only the left Value triggers an update";

    // A negative level must give an empty bar rather than the root of a negative number. The same
    // update picks up the 0.3 still waiting on the right.
    left = -0.1;
    runMessageLoopFor (30);
    EXPECT_EQ (meter.levelLeft, 0.0f);
    EXPECT_NEAR (meter.levelRight, 0.5f, 1e-6f);
}
} // namespace QvLayoutTest
