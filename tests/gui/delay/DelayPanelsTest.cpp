/*
 * Checks the delay section's panels against fixed expectations, both through the static readout
 * functions, fed from value tables, and through whole panels built on a real processor's parameter
 * tree. The fixture sets parameters in plain units, panels built on the same tree pick them up,
 * and the message loop has to run before the effect of a later change or click can be read from
 * labels, visibility or bounds. Write counters record the plain values a parameter receives from
 * whatever source, which shows whether a panel sends back a value it was only meant to follow.
 */
#include "gui/delay/QvEcho2_DelayPanel.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "gui/delay/QvEcho3_InputPanelMain.h"
#include "gui/delay/QvEcho3_PostFilterPanels.h"
#include "gui/delay/QvEcho3_SimpleDelayPanel.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ParameterWriteCounter.h"

#include <gtest/gtest.h>

namespace QvDelayPanelsTest
{
namespace
{
using R = juce::Rectangle<int>;

// GoogleTest builds a new fixture for each TEST_F, so parameters start from their defaults and a
// test cannot lean on values left by another.
struct DelayPanels : ::testing::Test
{
    // The processor has to be declared first: members are initialised in declaration order and the
    // tree reference is taken from it. Panels are locals of the test bodies, so they are gone
    // before the tree they listen to is destroyed.
    Qvecho3AudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = *processor.valueTreeState;

    // EXPECT is used because ASSERT cannot be used in a function that returns a value; it puts the
    // mistaken id in the log.
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = tree.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
    // Plain means the parameter's own unit, such as a range index or an engine number. The host
    // call takes 0 to 1, hence the conversion.
    void setPlain (const char* id, float plain) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (plain)); }
    float plain (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }
};

} // namespace

// Unsynced times run geometrically through their range: 30 * 10^v, 100 * 10^v and 800 * 4^v ms for
// ranges 0, 1 and 2. So 0.5 in the long range gives 800 * 2 = 1600 and not the arithmetic middle
// of 2000. When synced, the value picks a note length and the range plays no part: at 120 a 1/16
// lasts 125 ms, so 1/16D is 187.5 ms.
TEST (DelayTimeReadout, MillisecondsAndNoteNames)
{
    struct Case { float value; bool synced; int range; float tempo; const char* text; };
    // Worked limits: 1/128D at 120 would be 23.4 ms and shows 30, while 1/1 at 40 would be 6000 ms
    // and shows 4000. The note name stays that of the chosen length even when the time is held.
    // Value -1 counts as 0 and range 7 as 2, which gives 800 ms.
    const Case cases[] = {
        { 0.0f, false, 0, 120, "30 ms" },     { 0.0f, false, 1, 120, "100 ms" },    { 0.0f, false, 2, 120, "800 ms" },
        { 1.0f, false, 0, 120, "300 ms" },    { 1.0f, false, 1, 120, "1000 ms" },   { 1.0f, false, 2, 120, "3200 ms" },
        { 0.5f, false, 0, 120, "94.87 ms" },  { 0.5f, false, 1, 120, "316.23 ms" }, { 0.5f, false, 2, 120, "1600 ms" },
        { 0.25f, false, 1, 120, "177.83 ms" },
        { 1.0f, true, 1, 120, "1/1 2000 ms" },  { 0.999f, true, 1, 120, "1/1 2000 ms" }, { 0.95f, true, 1, 120, "1/2D 1500 ms" },
        { 0.5f, true, 0, 120, "1/16D 187.5 ms" }, { 0.5f, true, 2, 120, "1/16D 187.5 ms" },
        { 0.5f, true, 1, 90, "1/16D 250 ms" },
        // The engines hold synced times within 30 ms .. 4 s.
        { 0.05f, true, 1, 120, "1/128D 30 ms" }, { 0.02f, true, 1, 120, "1/64T 30 ms" }, { 0.0f, true, 1, 120, "1/128 30 ms" },
        { 1.0f, true, 1, 40, "1/1 4000 ms" },
        // A tempo the engines would not take reads as theirs, 120.
        { 0.5f, true, 1, 0, "1/16D 187.5 ms" },
        // Out-of-range inputs stay on the table instead of indexing past it.
        { 1.5f, true, 1, 120, "1/1 2000 ms" }, { -1.0f, false, 7, 120, "800 ms" }, { 0.0f, false, -3, 120, "30 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QvEcho3_DelayModePanelBase::delayTimeReadout (c.value, c.synced, c.range, c.tempo), juce::String (c.text))
            << c.value << (c.synced ? " synced" : "") << " range " << c.range << " at " << c.tempo;
    // NaN yields an empty text here, whereas pmTimeReadout reads it as the lowest step.
    EXPECT_EQ (QvEcho3_DelayModePanelBase::delayTimeReadout (std::nanf (""), false, 1, 120), juce::String());
}

// The value times 59 is cut down to a whole step, and that step's time is scaled by the multiplier
// and then by the adjustment, where 0 halves the time and 1 leaves it alone. For { 0.5, 3, 0.0 }
// that is step 29, 59 ms, times 8, halved: 236.
TEST (PmTimeReadout, ShowsTheTimeThatPlays)
{
    struct Case { double value; double multiplier; double adjust; const char* text; };
    // The last row leaves the 0 to 1 range: 1.7 is held at the top step of 256 ms, and -2 at the
    // bottom one.
    const Case cases[] = {
        { 0.5, 0, 1.0, "59" },                   // trunc (29.5) = 29 -> 59 ms; rounding the step would claim 60
        { 30.0 / 59.0, 0, 1.0, "60" },           // the next step starts exactly at its boundary
        { 29.999 / 59.0, 0, 1.0, "59" },
        { 1.0, 0, 1.0, "256" },  { 1.0, 0, 0.0, "128" },
        { 1.0, 7, 1.0, "3072" }, { 0.5, 3, 0.0, "236" }, { 1.0, 4, 1.0, "384" },   // 12x; 8x at half; 1.5x
        { 0.0, 0, 1.0, "1" }, { 1.0 / 59.0, 0, 0.0, "1" },   // 0.1 and 0.25 ms play at the line's 1 ms floor
        { 1.7, 0, 1.0, "256" }, { -2.0, 0, 1.0, "1" }, { std::nan (""), 0, 1.0, "1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PMDelayPanel::pmTimeReadout (c.value, c.multiplier, c.adjust), juce::String (c.text))
            << c.value << " multiplier " << c.multiplier << " adjust " << c.adjust;
}

TEST_F (DelayPanels, PmReadoutsFromTheStartAndWhileLinked)
{
    setPlain ("pm_timeadjust", 0.0f);
    setPlain ("pm_delaytime1", 0.0f);
    setPlain ("pm_delaytime2", 1.0f);
    // The labels are read with no message loop run after construction, so the constructor itself
    // has to fill them in. With the adjustment at 0, B's top step of 256 ms is halved to 128.
    PMDelayPanel panel (tree);
    EXPECT_EQ (panel.adjustLabel.getText(), "50%");
    EXPECT_EQ (panel.timeDisplay.timeLabelA.getText(), "1");
    EXPECT_EQ (panel.timeDisplay.timeLabelB.getText(), "128");

    setPlain ("pm_timeadjust", 1.0f);
    setPlain ("pm_delaytime1", 1.0f);
    runMessageLoopFor (20);
    EXPECT_EQ (panel.adjustLabel.getText(), "100%");
    EXPECT_EQ (panel.timeDisplay.timeLabelA.getText(), "256");

    // Linked, B plays A's time: an outside change of B does not show.
    setPlain ("pm_timelink", 1.0f);
    // On its own, B at 0.5 would read 59, so the 256 below can only be A's time.
    setPlain ("pm_delaytime2", 0.5f);
    runMessageLoopFor (20);
    EXPECT_FALSE (panel.timeSliderB.isEnabled());
    EXPECT_EQ (panel.timeDisplay.timeLabelB.getText(), "256");
    setPlain ("pm_delaytime1", 0.5f);
    runMessageLoopFor (20);
    EXPECT_EQ (panel.timeDisplay.timeLabelB.getText(), "59");

    // Attached after the test's last write to B, so an entry would have to come from the panel as
    // the link opens.
    ParameterWriteCounter timeB (param ("pm_delaytime2"));
    setPlain ("pm_timelink", 0.0f);
    runMessageLoopFor (20);
    EXPECT_TRUE (panel.timeSliderB.isEnabled());
    EXPECT_EQ (panel.timeDisplay.timeLabelB.getText(), "59");
    EXPECT_TRUE (timeB.writes.empty()) << "the panel writes nothing beyond its attachments";
}

TEST_F (DelayPanels, SingleTimeReadoutsAreRightFromTheStartAndFollowEveryInput)
{
    for (auto id : { "simple_delaytime", "mtap_delaytime", "lofi_delaytime", "formant_delaytime" })
        setPlain (id, 0.0f);
    for (auto id : { "simple_timerange", "mtap_timerange", "lofi_timerange", "formant_timerange" })
        setPlain (id, 0.0f);

    // Built after the parameters are set to the short range at 0, so the first check sees what the
    // constructors show: 30 ms, and not the text for the default settings.
    SimpleDelayPanel simple (tree);
    MTapDelayPanel mtap (tree);
    LofiDelayPanel lofi (tree);
    FormantDelayPanel formant (tree);
    const std::vector<std::pair<QvEcho3_DelayModePanelBase*, const char*>> panels = {
        { &simple, "simple" }, { &mtap, "mtap" }, { &lofi, "lofi" }, { &formant, "formant" }
    };
    for (auto& [panel, name] : panels)
        EXPECT_EQ (panel->timeReadoutLabel.getText(), "30 ms") << name;

    // Inputs change one at a time and the earlier ones stay: the long range at 0 gives 800 ms, the
    // time at 1 gives 800 * 4 = 3200, and sync then turns the same value into a whole note, 2000
    // ms at 120.
    for (auto& [panel, name] : panels)
    {
        const auto prefix = juce::String (name) + "_";
        // The raw pointer points into a temporary string that lives until the end of this
        // statement, so it must not be stored for later use.
        setPlain ((prefix + "timerange").toRawUTF8(), 2.0f);
        runMessageLoopFor (20);
        EXPECT_EQ (panel->timeReadoutLabel.getText(), "800 ms") << name << " follows its range";
        setPlain ((prefix + "delaytime").toRawUTF8(), 1.0f);
        runMessageLoopFor (20);
        EXPECT_EQ (panel->timeReadoutLabel.getText(), "3200 ms") << name << " follows its time";
        setPlain ((prefix + "timesync").toRawUTF8(), 1.0f);
        runMessageLoopFor (20);
        EXPECT_EQ (panel->timeReadoutLabel.getText(), "1/1 2000 ms") << name << " follows sync";
    }
}

TEST_F (DelayPanels, DualReadoutsAndRangeTabsAreIndependent)
{
    // Both lines start unsynced in the medium range at 0.5, so they read 100 * 10^0.5 = 316.23 ms.
    DualDelayPanel dual (tree);
    EXPECT_EQ (dual.readoutLabels[0].getText(), "316.23 ms");
    EXPECT_EQ (dual.readoutLabels[1].getText(), "316.23 ms");

    ParameterWriteCounter first (param ("dual_timerange1")), second (param ("dual_timerange2"));
    // triggerClick only posts a message; the click happens while the loop runs below. Tab index 1
    // belongs to the second line, so the first counter has to stay empty.
    dual.timeRangeTabs[1]->getButton (2).triggerClick();
    runMessageLoopFor (60);
    EXPECT_TRUE (first.writes.empty());
    ASSERT_EQ (second.writes.size(), 1u);
    // The counter holds plain values, so 2 is the index of the long range, and 0.5 there reads
    // 1600 ms.
    EXPECT_EQ (second.writes[0], 2.0f);
    EXPECT_EQ (dual.readoutLabels[0].getText(), "316.23 ms");
    EXPECT_EQ (dual.readoutLabels[1].getText(), "1600 ms");
    EXPECT_EQ (dual.timeRangeTabs[1]->getButton (2).getComponentID(), "dual_timerange2");
}

TEST_F (DelayPanels, ResetSwitchesOnOnlyTheTapsThatWereOff)
{
    MTapDelay_TapOnOffButton taps (tree);
    setPlain ("mtap_tap2", 0.0f);
    setPlain ("mtap_tap5", 0.0f);
    runMessageLoopFor (20);
    // Holding the counters by pointer keeps each at one address while the vector grows.
    std::vector<std::unique_ptr<ParameterWriteCounter>> counters;
    // Created after taps 2 and 5 are switched off, so those writes are not counted and what
    // remains comes from the reset button.
    for (int i = 1; i <= 8; ++i)
        counters.push_back (std::make_unique<ParameterWriteCounter> (param (("mtap_tap" + juce::String (i)).toRawUTF8())));

    taps.rstButton.triggerClick();
    runMessageLoopFor (60);
    for (int i = 0; i < 8; ++i)
    {
        // Indices 1 and 4 are taps 2 and 5. The other six are already on and must not be written
        // again, even with the same value.
        EXPECT_EQ (counters[(size_t) i]->writes.size(), (i == 1 || i == 4) ? 1u : 0u) << "tap " << i + 1;
        EXPECT_EQ (plain (("mtap_tap" + juce::String (i + 1)).toRawUTF8()), 1.0f);
    }

    // Random presses draw fresh patterns: across a few presses they differ.
    std::set<int> patterns;
    // The eight buttons are packed into one number, tap 1 in bit 0, so taps 1 and 3 alone give 5.
    // A random draw may repeat an earlier one, so the set needs just two different patterns out of
    // six presses.
    for (int press = 0; press < 6; ++press)
    {
        taps.rndButton.triggerClick();
        runMessageLoopFor (20);
        int bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= (taps.tapButtons[(size_t) i].getToggleState() ? 1 : 0) << i;
        patterns.insert (bits);
    }
    EXPECT_GT (patterns.size(), 1u);
}

TEST_F (DelayPanels, EngineAndFilterPanelsFollowClicksAndOutsideChanges)
{
    QvEcho2_DelayPanel section (tree);
    section.setBounds (0, 0, 800, 232);
    // Returns the indices of all visible panels, so that none shown or two shown at once fails the
    // comparison as well as the wrong one.
    auto shownEngines = [&]
    {
        std::vector<int> shown;
        for (int i = 0; i < QvEcho2_DelayPanel::numEngines; ++i)
            if (section.enginePanels[(size_t) i]->isVisible())
                shown.push_back (i);
        return shown;
    };
    ASSERT_EQ (shownEngines(), std::vector<int> { 0 });

    // A value on a hidden panel survives switching away and back.
    auto& simple = dynamic_cast<SimpleDelayPanel&> (*section.enginePanels[0]);
    // The synchronous notification passes the value on before the engine changes. The checks on
    // simple_timeoffset further down rely on it.
    simple.timeOffsetSlider.setValue (0.25, juce::sendNotificationSync);

    ParameterWriteCounter engineWrites (param ("delay_enginetype"));
    // The sequence starts from engine 0 and no number repeats its predecessor, so each click is a
    // real change and one write per click can be demanded. It ends on 0, which differs from the
    // first outside value, 3.
    for (int engine : { 5, 1, 3, 2, 4, 0 })
    {
        section.engineTab->getButton (engine).triggerClick();
        runMessageLoopFor (40);
        EXPECT_EQ (shownEngines(), std::vector<int> { engine }) << "click " << engine;
        EXPECT_EQ (plain ("delay_enginetype"), (float) engine);
        EXPECT_EQ (section.enginePanels[(size_t) engine]->getBounds(), section.enginePanelArea);
    }
    EXPECT_EQ (engineWrites.writes.size(), 6u) << "one write per click";
    for (int engine : { 3, 0, 5, 2 })
    {
        setPlain ("delay_enginetype", (float) engine);
        runMessageLoopFor (30);
        EXPECT_EQ (shownEngines(), std::vector<int> { engine }) << "outside " << engine;
        EXPECT_TRUE (section.engineTab->getButton (engine).getToggleState());
    }
    // The counter also sees the test's own setPlain calls: 6 clicks plus 4 outside changes make
    // 10. An eleventh would mean that the section writes back what it follows.
    EXPECT_EQ (engineWrites.writes.size(), 10u) << "following writes nothing";
    EXPECT_FLOAT_EQ (plain ("simple_timeoffset"), 0.25f);
    EXPECT_DOUBLE_EQ (simple.timeOffsetSlider.getValue(), 0.25);

    auto& post = *section.postFilterPanel;
    ParameterWriteCounter typeWrites (param ("postfilter_filtertype"));
    auto shownFilters = [&]
    {
        std::vector<int> shown;
        for (int t = 0; t < 4; ++t)
            if (post.panelForType (t)->isVisible())
                shown.push_back (t);
        return shown;
    };
    for (int type : { 3, 1, 2, 0 })
    {
        post.filterTypeSelector->getButton (type).triggerClick();
        runMessageLoopFor (40);
        EXPECT_EQ (shownFilters(), std::vector<int> { type }) << "click " << type;
    }
    EXPECT_EQ (typeWrites.writes, (std::vector<float> { 3, 1, 2, 0 }));
    // Two changes with no loop run between them: the panel has to settle on the later one, and the
    // selector must not write the earlier one back. Four clicks plus these two make the six writes
    // expected below.
    setPlain ("postfilter_filtertype", 2.0f);
    setPlain ("postfilter_filtertype", 1.0f);
    runMessageLoopFor (40);
    EXPECT_EQ (shownFilters(), std::vector<int> { 1 });
    EXPECT_TRUE (post.filterTypeSelector->getButton (1).getToggleState());
    EXPECT_EQ (typeWrites.writes.size(), 6u);
    EXPECT_EQ (plain ("postfilter_filtertype"), 1.0f);

    // The power switch writes only its own parameter and greys nothing.
    ParameterWriteCounter onOff (param ("postfilter_onoff"));
    section.postFilterOnOffButton.triggerClick();
    runMessageLoopFor (40);
    EXPECT_EQ (onOff.writes, std::vector<float> { 1.0f });
    EXPECT_TRUE (post.isEnabled());
}

// Expected rectangles for fixed sizes, relative to each component's parent. A deliberate change of
// proportions means working these numbers out again.
TEST_F (DelayPanels, WorkedLayouts)
{
    DualDelayPanel dual (tree);
    dual.setBounds (0, 0, 640, 300);
    // The columns of the two lines are 128 wide, a fifth of 640, so the second time slider lies at
    // 31 + 128 = 159. Sync and ping-pong are 54 wide each and together span the 108 of the range
    // tabs below them.
    const std::pair<juce::Component*, R> dualCases[] = {
        { &dual.timeSliders[0], { 31, 54, 66, 85 } },   { &dual.modKnobs[0], { 31, 148, 28, 28 } },
        { &dual.modKnobs[1], { 69, 148, 28, 28 } },      { &dual.readoutLabels[0], { 15, 185, 98, 22 } },
        { &dual.syncButtons[0], { 10, 219, 54, 17 } },   { &dual.pingPongButtons[0], { 64, 219, 54, 17 } },
        { dual.timeRangeTabs[0].get(), { 10, 263, 108, 25 } }, { &dual.timeSliders[1], { 159, 54, 66, 85 } },
        { &dual.feedbackLevelKnob, { 275, 51, 61, 79 } }, { &dual.xfbButton, { 367, 87, 61, 36 } },
        { &dual.feedbackLoCutKnob, { 275, 179, 61, 79 } }, { &dual.feedbackHiCutKnob, { 367, 179, 61, 79 } },
        { &dual.panKnob, { 467, 51, 61, 79 } },           { dual.panPrePostSelector.get(), { 467, 174, 61, 105 } },
        { &dual.outputLevelKnob, { 559, 51, 61, 79 } },   { &dual.outputGainKnob, { 559, 192, 61, 79 } },
    };
    for (auto& [c, r] : dualCases)
        EXPECT_EQ (c->getBounds(), r) << "DUAL " << c->getName();

    FormantDelay_VowelButtonPanel vowel (tree, true);
    // Five buttons of height 17 start at y 14, so the last one lies at 14 + 4 * 17 = 82.
    vowel.setBounds (0, 0, 40, 100);
    EXPECT_EQ (vowel.getButton (0).getBounds(), R (1, 14, 38, 17));
    EXPECT_EQ (vowel.getButton (4).getBounds(), R (1, 82, 38, 17));

    DelayTimeTab tab (tree, nullptr, "simple_timerange", 1);
    // One pixel of border on each side leaves 60 by 18, split into three tabs of 20 at x 1, 21 and
    // 41.
    tab.setBounds (0, 0, 62, 20);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tab.getButton (i).getBounds(), R (1 + 20 * i, 1, 20, 18)) << i;

    QvEcho3_InputPanelMain input (tree);
    input.setBounds (0, 0, 200, 180);
    // Knob boxes are about 1.3 times as high as wide: 70 by 91 here, 61 by 79 in the DUAL panel
    // and 54 by 70 in the equaliser.
    EXPECT_EQ (input.levelKnob.getWidth(), 70);
    EXPECT_EQ (input.levelKnob.getHeight(), 91);
    EXPECT_EQ (input.modKnobs[0].getWidth(), 30);

    QvEcho3_3BandEqPanel eq (tree);
    eq.setBounds (0, 0, 200, 200);
    EXPECT_EQ (eq.gainKnobs[0].getBounds(), R (7, 13, 54, 70));
    EXPECT_EQ (eq.freqKnobs[0].getY(), 107);
}

TEST_F (DelayPanels, NothingNegativeAtTheSmallestAndTinySizes)
{
    QvEcho2_DelayPanel section (tree);
    // Half the 800 by 232 used above, then a size too small for borders and captions, then nothing
    // at all, where subtracting margins would go below zero first.
    for (auto [w, h] : { std::pair { 400, 116 }, std::pair { 30, 10 }, std::pair { 0, 0 } })
    {
        section.setBounds (0, 0, w, h);
        for (int engine = 0; engine < QvEcho2_DelayPanel::numEngines; ++engine)
        {
            auto& panel = *section.enginePanels[(size_t) engine];
            // The bounds are given to each engine panel directly, so the hidden ones are laid out
            // too without switching engines.
            panel.setBounds (section.enginePanelArea);
            // A std::function captured by reference lets the lambda call itself and so walk the
            // whole tree of children from the section down.
            std::function<void (juce::Component&)> check = [&] (juce::Component& c)
            {
                EXPECT_GE (c.getWidth(), 0) << engine << " " << c.getName();
                EXPECT_GE (c.getHeight(), 0) << engine << " " << c.getName();
                for (auto* child : c.getChildren())
                    check (*child);
            };
            check (section);
        }
    }
}

TEST_F (DelayPanels, EveryKnobCarriesItsValueText)
{
    QvEcho2_DelayPanel section (tree);
    // The casts fix the order of the engine panels: 0 SIMPLE, 2 M-TAP, 3 LOFI, 5 PM. A reference
    // cast to the wrong type throws, so a changed order fails here before any text is compared.
    auto& simple = dynamic_cast<SimpleDelayPanel&> (*section.enginePanels[0]);
    auto& lofi = dynamic_cast<LofiDelayPanel&> (*section.enginePanels[3]);
    auto& mtap = dynamic_cast<MTapDelayPanel&> (*section.enginePanels[2]);
    auto& pm = dynamic_cast<PMDelayPanel&> (*section.enginePanels[5]);
    auto& input = *section.inputPanel;
    auto& post = *section.postFilterPanel;
    struct Case { juce::Slider* knob; double value; const char* text; };
    const Case cases[] = {
        { &simple.feedbackLevelKnob, 0.5, "68 %" },  { &simple.feedbackLoCutKnob, 0.5, "50" },
        { &simple.feedbackHiCutKnob, 0.25, "25" },   { &simple.panKnob, 0.25, "Left 50" },
        { &simple.outputLevelKnob, 0.25, "-24.63 dB" }, { &simple.outputGainKnob, 0.5, "+3.65 dB" },
        { &simple.timeOffsetSlider, 0.8, "+17.3 %" }, { &simple.delayTimeSlider, 0.5, "" },
        { &simple.modKnobs[0], 0.7, "" },            { &input.driveKnob, 0.25, "+3.00 dB" },
        { &input.levelKnob, 0.5, "-15.00 dB" },      { &input.hpKnob, 0.3, "30" },
        { &input.lpKnob, 0.7, "70" },                { &lofi.bitReduceKnob, 0.5, "7.1 Bit" },
        { &mtap.spreadKnob, 0.8, "80 %" },           { &pm.feedbackSliderA, 0.5, "65 %" },
        { &pm.hiCutSliderB, 0.5, "50" },             { &pm.mixSliderA, 0.5, "50" },
        { &post.hpLpPanel->loCutKnob, 0.5, "50" },   { &post.threeBandPanel->gainKnobs[0], 0.75, "+12.00 dB" },
        { &post.threeBandPanel->freqKnobs[0], 0.5, "109.54 Hz" }, { &post.threeBandPanel->freqKnobs[2], 0.75, "8107.2 Hz" },
        { &post.svfPanel->resoKnob, 0.5, "50" },     { &post.tiltPanel->tiltKnob, 0.75, "-3.0 : +3.0" },
    };
    // getTextFromValue formats the value it is given without moving the knob, so no parameter
    // changes and no message loop is needed. Pan at 0.25, for example, is halfway between the left
    // end and the centre and reads "Left 50".
    for (const auto& c : cases)
        EXPECT_EQ (c.knob->getTextFromValue (c.value), juce::String (c.text)) << c.knob->getName();
}
} // namespace QvDelayPanelsTest
