/*
 * Covers the modulation panel from its source menu down to the drawing of its displays. The
 * fixture tests set parameters or click buttons, let the message loop run, and then check that the
 * chosen source's view is the one shown and that the random and reset buttons write to that source
 * alone. The LFO and envelope display tests need no editor: they set the display's input directly,
 * call its update by hand and measure the resulting paths.
 */
#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <set>

namespace QvModPanelTest
{
namespace
{
struct ModPanelFixture : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder { processor.createEditorIfNeeded() };
    QvEcho3_GuiMain& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*editorHolder).guiMain;
    // This is the first slot, whose parameters carry the number 1 in their names, such as
    // mod_typemenu1 and mod_lfo1_rate.
    QvEcho3_ModPanelMain& panel = *gui.modPanels[0];

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.valueTreeState->getParameter (id); }
    float plain (const juce::String& id) { return processor.valueTreeState->getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }
};
} // namespace

TEST_F (ModPanelFixture, EachSourceValueShowsItsMenuItemAndView)
{
    struct Case { float value; const char* text; int source; };
    // Values 4 and 5 have no source: the menu text is empty, the selection is -1 and all four
    // views are hidden. The final return to 0 shows that the panel recovers from that state.
    for (const Case c : { Case { 0, "LFO", 0 }, Case { 1, "Env Follower", 1 }, Case { 2, "Step SEQ", 2 },
                          Case { 3, "Grid SEQ", 3 }, Case { 4, "", -1 }, Case { 5, "", -1 }, Case { 0, "LFO", 0 } })
    {
        SCOPED_TRACE (c.value);
        setPlain ("mod_typemenu1", c.value);
        runMessageLoopFor (5);
        EXPECT_EQ (panel.sourceMenu.getText(), c.text);
        EXPECT_EQ (panel.selectedSource, c.source);
        const juce::Component* views[] = { panel.lfoPanel.get(), panel.envPanel.get(), panel.stepPanel.get(),
                                           panel.gridPanel.get() };
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ (views[v]->isVisible(), c.source == v) << "view " << v;
        // Without a source the index is -1 and would read before the start of the array.
        if (c.source >= 0)
        {
            EXPECT_EQ (views[c.source]->getBounds(), panel.sourceArea);
        }
    }
    EXPECT_EQ (gui.modPanels[1]->sourceMenu.getText(), "LFO"); // the other slot keeps its own source
}

TEST_F (ModPanelFixture, ArrowsWrapAndEachWrites)
{
    struct Case { float from; const char* arrow; float expected; };
    // From a value without a source the arrows still land on a real one: right from 5 gives 0, and
    // left from 4 gives 3.
    for (const Case c : { Case { 3, "right", 0 }, Case { 0, "left", 3 }, Case { 5, "right", 0 }, Case { 4, "left", 3 },
                          Case { 1, "right", 2 }, Case { 2, "left", 1 } })
    {
        SCOPED_TRACE (juce::String (c.from) + c.arrow);
        setPlain ("mod_typemenu1", c.from);
        runMessageLoopFor (5);
        (juce::String (c.arrow) == "left" ? panel.leftButton : panel.rightButton).triggerClick();
        runMessageLoopFor (20);
        EXPECT_EQ (plain ("mod_typemenu1"), c.expected);
        EXPECT_EQ (panel.selectedSource, (int) c.expected);
    }
}

TEST_F (ModPanelFixture, ResetAndRandomWriteTheLfoControls)
{
    // Each control is moved away from its reset value first, so that the reset has something
    // visible to undo.
    setPlain ("mod_lfo1_wave", 4.0f);
    setPlain ("mod_lfo1_rate", 0.9f);
    setPlain ("mod_lfo1_phase", 0.7f);
    setPlain ("mod_lfo1_ratesync", 1.0f);
    runMessageLoopFor (10);
    EXPECT_TRUE (panel.lfoPanel->rateKnob.syncMode);

    panel.rstButton.triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (plain ("mod_lfo1_wave"), 0.0f);
    EXPECT_NEAR (plain ("mod_lfo1_rate"), 0.3f, 1e-6f);
    EXPECT_EQ (plain ("mod_lfo1_phase"), 0.0f);
    EXPECT_EQ (plain ("mod_lfo1_ratesync"), 0.0f);
    EXPECT_FALSE (panel.lfoPanel->rateKnob.syncMode);

    std::set<int> waves;
    // If the six waves are equally likely, the chance that 60 draws miss one of them is about 6 *
    // (5/6)^60, or one in nine thousand.
    for (int i = 0; i < 60; ++i)
    {
        panel.rndButton.triggerClick();
        runMessageLoopFor (3);
        waves.insert ((int) plain ("mod_lfo1_wave"));
    }
    EXPECT_EQ (waves.size(), 6u); // every wave, the last one included

    // With no source shown the buttons write nothing.
    setPlain ("mod_typemenu1", 5.0f);
    runMessageLoopFor (5);
    const float rate = plain ("mod_lfo1_rate");
    panel.rstButton.triggerClick();
    runMessageLoopFor (20);
    EXPECT_EQ (plain ("mod_lfo1_rate"), rate);
}

TEST (LfoDisplay, DotFollowsThePhaseWithinTheTables)
{
    LFO_WaveformDisp d;
    struct Case { int shape; double phase; float x, y; };
    // Coordinates are fractions of the display. The phase is held within 0 to 1 and runs from x =
    // 0.03 to 0.97, so 1.5 ends at 0.97 and -0.5 at 0.03. Levels run from y = 0.93 at the bottom
    // to 0.07 at the top, a height of 0.86. A phase that is not a number counts as 0.
    const Case cases[] = {
        { 0, 0.0, 0.03f, 0.93f },  { 0, 1.0, 0.97f, 0.93f },  { 0, 1.5, 0.97f, 0.93f }, { 0, -0.5, 0.03f, 0.93f },
        { 4, 0.25, 0.0f, 0.07f },  { 4, 0.75, 0.0f, 0.93f },  { 2, 1.0, 0.97f, 0.93f - 2047.0f * 0.86f / 2048.0f },
        { 0, std::nan (""), 0.03f, 0.93f },
    };
    for (const auto& c : cases)
    {
        const auto p = d.dotFraction (c.shape, c.phase);
        // An x of 0 in the table means that only y is checked for that case.
        if (c.x > 0.0f)
        {
            EXPECT_NEAR (p.x, c.x, 1e-5f) << c.shape << " " << c.phase;
        }
        EXPECT_NEAR (p.y, c.y, 1e-5f) << c.shape << " " << c.phase;
    }
    // One step is 0.86 / 1024 of the height. Entry 1023 lies one step above the 0.07 line, entry
    // 1022 two steps below it.
    EXPECT_NEAR (d.waveY[1][1023], 0.07f - 0.86f / 1024.0f, 1e-6f);
    EXPECT_NEAR (d.waveY[1][1022], 0.93f - 1022.0f * 0.86f / 1024.0f, 1e-6f);
}

TEST (LfoDisplay, RandomWaveDrawsALevelLineAndNonNumbersReadZero)
{
    LFO_WaveformDisp d;
    d.setSize (200, 100);
    d.waveShape = 5;
    d.phaseSource = 0.5;
    d.randomSource = 0.75;
    // Calling the handler directly rebuilds the paths at once, with no message loop needed.
    d.handleAsyncUpdate();
    EXPECT_NEAR (d.wavePath.getBounds().getY(), 50.0f, 1e-3f);
    EXPECT_NEAR (d.dotPath.getBounds().getCentreX(), 100.0f, 0.5f);

    d.waveShape = 0;
    d.phaseSource = "nan";
    d.handleAsyncUpdate();
    // The text reads as phase 0, so the dot returns to the left end at 0.03 * 200 = 6 pixels.
    EXPECT_NEAR (d.dotPath.getBounds().getCentreX(), 0.03f * 200.0f, 0.5f);
    EXPECT_TRUE (d.dotPath.getBounds().isFinite());
}

TEST_F (ModPanelFixture, EnvelopeViewRandomAndResetWriteOnlyItsKnobs)
{
    setPlain ("mod_typemenu1", 1.0f);
    runMessageLoopFor (5);
    ASSERT_TRUE (panel.envPanel->isVisible());
    // Serves as a witness: the LFO is hidden now, so neither button may change its rate.
    const float rate = plain ("mod_lfo1_rate");
    panel.rndButton.triggerClick();
    runMessageLoopFor (20);
    EXPECT_NE (plain ("mod_env1_gain"), 0.5f);
    EXPECT_NE (plain ("mod_env1_atk"), 0.5f);
    EXPECT_EQ (plain ("mod_lfo1_rate"), rate);
    panel.rstButton.triggerClick();
    runMessageLoopFor (20);
    for (const char* id : { "mod_env1_gain", "mod_env1_atk", "mod_env1_rel" })
        EXPECT_EQ (plain (id), 0.5f) << id;
}

TEST (EnvelopeTrace, SweepsOf128PointsEachStartingWhereTheLastEnded)
{
    EnvF_SignalDisp d;
    d.setSize (300, 100);
    // The margins are 2 % of the width and 5 % of the height, which leaves 300 - 12 = 288 by 100 -
    // 10 = 90 for the trace.
    EXPECT_EQ (d.marginX, 6.0f);
    EXPECT_EQ (d.marginY, 5.0f);
    EXPECT_EQ (d.traceWidth, 288.0f);
    EXPECT_EQ (d.traceHeight, 90.0f);
    EXPECT_EQ (d.lineThickness, 6.0f);

    d.levelSource = 1.0;
    d.handleAsyncUpdate();
    // The first update draws from level 0 at the bottom to level 1 at the top and advances one of
    // 128 points, 288 / 128 = 2.25 pixels.
    EXPECT_EQ (d.tracePath.getBounds(), juce::Rectangle<float> (6.0f, 5.0f, 288.0f / 128.0f, 90.0f));

    d.levelSource = 0.25;
    // Counting starts at 2 because the update above was the first of the sweep.
    for (int i = 2; i <= 128; ++i)
        d.handleAsyncUpdate();
    EXPECT_EQ (d.pointCount, 0u); // the 128th update restarted the sweep
    // The new path holds just its starting point: at the left margin and at the height of the last
    // level, 5 + 0.75 * 90 = 72.5.
    EXPECT_EQ (d.tracePath.getBounds(), juce::Rectangle<float> (6.0f, 5.0f + 0.75f * 90.0f, 0.0f, 0.0f));

    d.levelSource = "not a number";
    d.handleAsyncUpdate();
    EXPECT_TRUE (d.tracePath.getBounds().isFinite());
    EXPECT_EQ (d.tracePath.getBounds().getBottom(), 95.0f); // reads as level 0
}

TEST_F (ModPanelFixture, SequencerRandomAndResetWriteTheRowsControls)
{
    const auto stepValues = [&]
    {
        std::vector<float> v;
        for (int k = 1; k <= 16; ++k)
            v.push_back (plain ("mod_stepseq1_step" + juce::String (k)));
        return v;
    };
    // Packs the sixteen grid cells into one string, so a pattern can be compared in one check and
    // kept in a set.
    const auto cellStates = [&]
    {
        juce::String s;
        for (int k = 1; k <= 16; ++k)
            s << (plain ("mod_gridseq1_step" + juce::String (k)) > 0.5f ? "x" : ".");
        return s;
    };
    // Sets one grid cell before the step sequencer is used; it must survive that source's random
    // button.
    setPlain ("mod_gridseq1_step4", 1.0f);
    const float envGain = plain ("mod_env1_gain");

    setPlain ("mod_typemenu1", 2.0f);
    runMessageLoopFor (5);
    panel.rndButton.triggerClick();
    runMessageLoopFor (30);
    const auto randomSteps = stepValues();
    // Asks for more than 8 different values among 16, which leaves room for chance repeats but
    // rejects one value written to all steps.
    EXPECT_GT (std::set<float> (randomSteps.begin(), randomSteps.end()).size(), 8u);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (panel.stepPanel->stepDisplay->stepSliders[(size_t) k].getValue(), randomSteps[(size_t) k], 1e-6);
    EXPECT_EQ (cellStates(), "...x............") << "the grid is another source";
    panel.rstButton.triggerClick();
    runMessageLoopFor (30);
    EXPECT_EQ (stepValues(), std::vector<float> (16, 0.0f));

    setPlain ("mod_typemenu1", 3.0f);
    runMessageLoopFor (5);
    std::set<juce::String> patterns;
    // Three draws allow for a chance repeat; at least two patterns must differ.
    for (int i = 0; i < 3; ++i)
    {
        panel.rndButton.triggerClick();
        runMessageLoopFor (30);
        patterns.insert (cellStates());
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (panel.gridPanel->gridDisplay->cells[(size_t) k].getToggleState(), cellStates()[k] == 'x');
    }
    EXPECT_GT (patterns.size(), 1u);
    panel.rstButton.triggerClick();
    runMessageLoopFor (30);
    EXPECT_EQ (cellStates(), "................");
    // The steps were reset to 0 earlier, so any other value would mean that the grid's buttons had
    // written to them.
    EXPECT_EQ (stepValues(), std::vector<float> (16, 0.0f));
    EXPECT_EQ (plain ("mod_env1_gain"), envGain);
}
} // namespace QvModPanelTest
