/*
 * Drives the effect slot panels of a real editor and checks menu, knobs, captions, switches and
 * slot parameters against each other. A type can arrive by two paths: through the menu, which also
 * loads the type's default knob values, or through the parameter, which only relabels the panel.
 * The fixture's helpers pick() and setPlain() stand for these two paths, and the tests depend on
 * keeping them apart. Since the panel reacts through messages, the loop has to run between a
 * change and its check. The last test also renders audio with the parameter values before and
 * after each switch click.
 */
#include "fxlib/FxTestSupport.h"
#include "gui/PluginEditor.h"
#include "gui/sections/QvEcho3_FxPanelTables.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace QvFxPanelTest
{
namespace
{
struct FxPanelFixture : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder { processor.createEditorIfNeeded() };
    QvEcho3_GuiMain& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*editorHolder).guiMain;
    // Panel index 0 belongs to the parameters named fxslot1, index 1 to those named fxslot2.
    QvEcho3_FxPanelMain& panel = *gui.fxPanels[0];

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.valueTreeState->getParameter (id); }
    float plain (const juce::String& id) { return processor.valueTreeState->getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // Acts as the user's own choice in the menu. Item ids are the type plus one because a JUCE
    // ComboBox keeps id 0 for "nothing selected"; type 6 is therefore id 7. The notification is
    // asynchronous, so the loop must run before the parameters hold the result.
    void pick (int type)
    {
        panel.fxTypeMenu.setSelectedId (type + 1, juce::sendNotificationAsync);
        runMessageLoopFor (20);
    }
    // Reads the parameters, not the sliders, so a comparison shows what was really written. The
    // slot number counts from 1, as in the parameter names.
    std::array<float, 5> knobValues (int slot = 1)
    {
        std::array<float, 5> v {};
        for (int n = 0; n < 5; ++n)
            v[(size_t) n] = plain ("fxslot" + juce::String (slot) + "_knob" + juce::String (n + 1));
        return v;
    }
};
} // namespace

TEST (FxPanelTables, BrightenedColoursAndDefaultsOfSomeTypes)
{
    struct Case { int type; juce::uint32 c, b; };
    // The brightened values fit a rule that divides each channel's distance from 255 by 1.3 and
    // drops the fraction. For type 3, 0x80 is 128, 127 short of 255; 127 / 1.3 is 97.7, which
    // leaves 157, or 0x9d. A channel already at 0xff stays there.
    for (const Case k : { Case { 0, 0xff323232, 0xff616161 }, Case { 3, 0xff808000, 0xff9d9d3a },
                          Case { 6, 0xff0073e6, 0xff3a93eb }, Case { 17, 0xffffd700, 0xffffe03a },
                          Case { 23, 0xffdbebc4, 0xffe3efd1 }, Case { 26, 0xff323232, 0xff616161 } })
    {
        EXPECT_EQ (qvfxpanel::typeColour (k.type).getARGB(), k.c) << k.type;
        EXPECT_EQ (qvfxpanel::brightenedColour (k.type).getARGB(), k.b) << k.type;
    }
    // The range runs past both ends of the type list on purpose: a negative or too large type must
    // still yield a row that can be read, with its switches off.
    for (int type = -3; type < 35; ++type)
    {
        const auto& d = qvfxpanel::defaults (type);
        EXPECT_EQ (d[5] > 0.0f, type == 6) << type; // only Chorus switches its function on
        EXPECT_FALSE (d[6] > 0.0f || d[7] > 0.0f || d[8] > 0.0f);
    }
    EXPECT_EQ (qvfxpanel::functionText (15), "Width");
    EXPECT_EQ (qvfxpanel::functionText (11), "---");
    EXPECT_EQ (qvfxpanel::menuText (40), "None");
}

TEST_F (FxPanelFixture, EachTypeShowsItsKnobGroupSwitchesAndCaptions)
{
    struct Case
    {
        int type;
        int knobsShown;
        bool enabled;
        const char* caption1;
        const char* functionText;
        std::array<int, 4> switchUnderKnob; // function, knobSwitch1, knobSwitch2, mode; 0 = hidden
    };
    // The last column counts knobs from 1. Type 16, for example, has { 2, 1, 0, 0 }: the function
    // switch sits under knob 2, the first knob switch under knob 1, and the other two are hidden.
    // Types 24 and 28 still show five knobs, but disabled and without a caption.
    const Case cases[] = {
        { 0, 5, false, "---", "---", { 0, 0, 0, 0 } },     { 1, 5, true, "Time", "Sync", { 1, 0, 0, 0 } },
        { 2, 5, true, "Time", "Sync", { 1, 2, 0, 0 } },    { 3, 5, true, "Time", "Sync", { 1, 0, 0, 4 } },
        { 5, 4, true, "Pre", "---", { 0, 0, 0, 0 } },      { 6, 5, true, "Rate", "Width", { 2, 0, 0, 0 } },
        { 12, 4, true, "Rate", "Width", { 2, 0, 0, 0 } },  { 15, 5, true, "Shift", "Width", { 0, 0, 0, 0 } },
        { 16, 4, true, "Shift", "Detune", { 2, 1, 0, 0 } }, { 17, 5, true, "Thresh", "Fold", { 1, 2, 0, 0 } },
        { 18, 5, true, "Rate", "Width", { 1, 0, 0, 0 } },  { 21, 4, true, "Attack", "---", { 0, 1, 2, 0 } },
        { 23, 5, true, "Time", "Sync", { 1, 0, 0, 2 } },   { 24, 5, false, "", "---", { 0, 0, 0, 0 } },
        { 28, 5, false, "", "---", { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type));
        // The type is set through the parameter, so this test covers the relabelling path and
        // loads no defaults.
        setPlain ("fxslot1_fxtype", (float) c.type);
        runMessageLoopFor (5);
        EXPECT_EQ (panel.fxType, c.type);
        EXPECT_EQ (panel.fxTypeMenu.getText(), qvfxpanel::menuText (c.type));
        for (int n = 0; n < 5; ++n)
        {
            EXPECT_EQ (panel.fxKnobs[(size_t) n].isVisible(), n < c.knobsShown) << n;
            EXPECT_EQ (panel.fxKnobs[(size_t) n].fxType, c.type);
        }
        EXPECT_EQ (panel.fxKnobs[0].isEnabled(), c.enabled);
        EXPECT_EQ (panel.fxKnobs[0].getName(), c.caption1);
        EXPECT_EQ (panel.functionButton.getButtonText(), c.functionText);
        EXPECT_EQ (panel.fxKnobs[0].findColour (juce::Slider::trackColourId), qvfxpanel::brightenedColour (c.type));

        juce::TextButton* switches[4] = { &panel.functionButton, &panel.knobSwitch1, &panel.knobSwitch2,
                                          &panel.modeButton };
        for (int s = 0; s < 4; ++s)
        {
            const int under = c.switchUnderKnob[(size_t) s];
            ASSERT_EQ (switches[s]->isVisible(), under > 0) << "switch " << s;
            if (under > 0)
            {
                // Halving the centres in integer arithmetic absorbs a pixel of rounding between
                // items of different width: centres 100 and 101 both become 50.
                EXPECT_EQ (switches[s]->getBounds().getCentreX() / 2,
                           panel.fxKnobs[(size_t) under - 1].getBounds().getCentreX() / 2) << "switch " << s;
            }
        }
    }
    setPlain ("fxslot1_fxtype", 3.0f);
    runMessageLoopFor (5);
    EXPECT_EQ (panel.modeButton.getButtonText(), "pingpong");
}

TEST_F (FxPanelFixture, DefaultsLoadOnlyOnTheUsersOwnPick)
{
    pick (6); // Chorus
    const std::array<float, 5> chorus { 0.3f, 0.5f, 0.0f, 0.0f, 0.5f };
    for (size_t n = 0; n < 5; ++n)
        EXPECT_NEAR (knobValues()[n], chorus[n], 1e-6f) << n;
    EXPECT_EQ (plain ("fxslot1_fxtype"), 6.0f);
    EXPECT_EQ (plain ("fxslot1_button1"), 1.0f);
    EXPECT_TRUE (panel.fxKnobs[0].syncFlag); // the function switch reports through its click
    // The parameter default is a float, so the expected number is widened from 0.3f; the double
    // 0.3 is a slightly different value and would fail the exact comparison.
    EXPECT_DOUBLE_EQ (panel.fxKnobs[0].getDoubleClickReturnValue(), (double) 0.3f);

    // A type from the host, undo or a restore relabels only.
    setPlain ("fxslot1_knob1", 0.9f);
    setPlain ("fxslot1_fxtype", 20.0f);
    runMessageLoopFor (20);
    EXPECT_EQ (panel.fxType, 20);
    EXPECT_EQ (panel.fxKnobs[0].getName(), "Thresh");
    EXPECT_NEAR (plain ("fxslot1_knob1"), 0.9f, 1e-6f);
    EXPECT_EQ (plain ("fxslot1_button1"), 1.0f);

    // Nor while a snapshot or preset is loading.
    processor.paramLoadBusy = 1;
    // While the busy flag is set, the pick still writes the type and relabels the panel, but it
    // must leave the knobs alone: a load in progress supplies its own values, and defaults would
    // overwrite them.
    pick (1);
    EXPECT_EQ (panel.fxType, 1);
    EXPECT_EQ (plain ("fxslot1_fxtype"), 1.0f);
    EXPECT_NEAR (plain ("fxslot1_knob1"), 0.9f, 1e-6f);
    processor.paramLoadBusy = 0;

    // The other slot is bound to its own parameters and untouched.
    EXPECT_EQ (plain ("fxslot2_fxtype"), 0.0f);
    auto& second = *gui.fxPanels[1];
    // Id 4 is type 3, whose default for the third knob, index 2 below, is 0.5.
    second.fxTypeMenu.setSelectedId (4, juce::sendNotificationAsync);
    runMessageLoopFor (20);
    EXPECT_EQ (plain ("fxslot2_fxtype"), 3.0f);
    EXPECT_NEAR (knobValues (2)[2], 0.5f, 1e-6f);
    EXPECT_NEAR (plain ("fxslot1_knob1"), 0.9f, 1e-6f);
}

TEST_F (FxPanelFixture, ArrowsStepThroughTheEffectsAndWrap)
{
    struct Case { int fromId; const char* arrow; int expectedId; };
    // Arrows walk the ids 1 to 24. The results to the right fit id % 24 + 1, so 24 and 0 both lead
    // to 1 and 25 leads to 2. To the left, 0 and 1 wrap to 24 and larger ids drop by one, so 29
    // becomes 28.
    const Case cases[] = {
        { 24, "right", 1 },  { 1, "left", 24 },  { 0, "left", 24 }, { 0, "right", 1 },
        { 25, "right", 2 },  { 25, "left", 24 }, { 29, "left", 28 }, { 5, "right", 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromId) + " " + c.arrow);
        // Setting the start without a notification leaves the parameter as it was, so a new value
        // found there later comes from the arrow.
        panel.fxTypeMenu.setSelectedId (c.fromId, juce::dontSendNotification);
        (juce::String (c.arrow) == "left" ? panel.leftButton : panel.rightButton).triggerClick();
        runMessageLoopFor (20);
        EXPECT_EQ (panel.fxTypeMenu.getSelectedId(), c.expectedId);
        EXPECT_EQ (plain ("fxslot1_fxtype"), (float) (c.expectedId - 1)); // each arrow writes
    }
}

TEST_F (FxPanelFixture, UndoingATypeChangeRestoresTypeAndKnobsAndKeepsRedo)
{
    auto& undo = *processor.undoManager;
    // The processor closes an undo step after a quiet spell of 50 ms.
    const auto settle = [&] { runMessageLoopFor (150); };
    pick (6); // Chorus
    // Moves knob 2 away from the Chorus default of 0.5. Without this, an undo that wrongly
    // reloaded the defaults would look the same as one that restored the knobs.
    setPlain ("fxslot1_knob2", 0.8f);
    // Closes the undo step here, so that the next pick forms a step of its own and one undo does
    // not take the knob change with it.
    settle();
    const auto before = knobValues();

    pick (20);
    settle();
    const auto picked = knobValues();
    ASSERT_EQ (plain ("fxslot1_fxtype"), 20.0f);
    // Guards the rest of the test: if both sets of values were equal, the comparisons after undo
    // and redo would prove nothing.
    ASSERT_NE (picked, before) << "the pick loaded the new type's defaults";

    // A single undo has to take back the type and the defaults loaded with it. The panel then sees
    // the type change from the parameter side; any write it made in answer would spoil the knobs
    // and discard the redo step.
    ASSERT_TRUE (undo.undo());
    settle();
    EXPECT_EQ (plain ("fxslot1_fxtype"), 6.0f);
    EXPECT_EQ (panel.fxType, 6);
    EXPECT_EQ (knobValues(), before) << "the restored type loaded no defaults over its knobs";
    EXPECT_TRUE (undo.canRedo());

    ASSERT_TRUE (undo.redo());
    settle();
    EXPECT_EQ (plain ("fxslot1_fxtype"), 20.0f);
    EXPECT_EQ (knobValues(), picked);
}

// Every switch the panel shows, for each of the 23 effects, writes the switch
// that effect reads for the knob or function it sits under, and so changes
// its sound. Where a type has switches under two knobs, the other knob stands
// at 0, where its own switch changes nothing: a switch bound to the other
// knob's switch, or to one no effect reads, leaves the sound as it was.
TEST_F (FxPanelFixture, EverySwitchShownChangesTheSoundOfItsEffect)
{
    // These values index the switches array further down, so both must keep the same order.
    enum Switch { function, knobSwitch1, knobSwitch2, mode };
    // The knobs are pairs of a zero-based index and a value: { 1, 0.8f } sets knob 2 to 0.8.
    struct Row { int type; Switch which; const char* what; Settings knobs; };
    const Row rows[] = {
        { 1, function, "Delay Sync", {} },
        { 2, function, "EnvDelay Sync", {} },
        { 2, knobSwitch1, "EnvDelay Env sign", { { 1, 0.8f } } },
        { 3, function, "PingPong Sync", {} },
        { 3, mode, "PingPong band-pass", {} },
        { 4, function, "RvrsDelay Sync", {} },
        { 6, function, "Chorus Width", {} },
        { 7, function, "Flanger Width", {} },
        { 8, function, "Phaser Width", {} },
        { 9, function, "Comb Width", {} },
        { 10, function, "Tremolo/Pan Width", {} },
        { 12, function, "Ring Mod Width", {} },
        { 13, function, "Formant Width", { { 1, 0.5f } } },
        { 16, function, "Pitch Shift Detune", { { 0, 0.5f } } },
        { 16, knobSwitch1, "Pitch Shift direction", { { 0, 0.5f } } },
        { 17, function, "Clipper Fold", { { 0, 0.3f } } },
        { 17, knobSwitch1, "Clipper bias sign", { { 0, 0.5f }, { 1, 0.5f } } },
        { 18, function, "Lofi Width", { { 1, 0.5f } } },
        { 21, knobSwitch1, "EnvShaper Attack boost", { { 0, 1.0f }, { 1, 0.0f } } },
        { 21, knobSwitch2, "EnvShaper Sustain boost", { { 0, 0.0f }, { 1, 1.0f } } },
        { 23, function, "M-Tap Sync", {} },
        { 23, mode, "M-Tap spread", {} },
    };

    // Bursts of noise with sharp onsets, for the envelopes and the echoes.
    Stereo input = Stereo::noise (44100, 0.5f, 3);
    for (int i = 0; i < input.size(); ++i)
    {
        // The envelope restarts every 8820 samples, 0.2 s at 44100 Hz, and has fallen to about exp
        // (-5.88) = 0.003 of its start by then, so each burst begins with a clear onset after near
        // silence.
        const float envelope = std::exp (-(float) (i % 8820) / 1500.0f);
        input.left[(size_t) i] *= envelope;
        input.right[(size_t) i] *= envelope;
    }
    const auto render = [&] (int type, const std::array<float, 9>& values)
    {
        // A new slot for each render means that no delay line or envelope carries over. Both
        // renders get the same input and play head settings, so the difference comes from the
        // changed values.
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (44100.0, 512);
        TestPlayHead playHead (true);
        slot.setPlayHead (&playHead);
        Settings settings;
        for (int k = 0; k < 9; ++k)
            settings.push_back ({ k, values[(size_t) k] });
        setSlot (slot, type, settings);
        Stereo y = input;
        runBlocks (slot, y, 512);
        return y;
    };
    const auto values = [&]
    {
        std::array<float, 9> v {};
        // Keeps the index order that render() passes on: 0 to 4 are the knobs, 5 to 8 the
        // switches. Index 5 reads button1 and index 8 reads button4.
        for (int k = 0; k < 9; ++k)
            v[(size_t) k] = plain (k < 5 ? "fxslot1_knob" + juce::String (k + 1) : "fxslot1_button" + juce::String (k - 4));
        return v;
    };

    juce::TextButton* switches[4] = { &panel.functionButton, &panel.knobSwitch1, &panel.knobSwitch2, &panel.modeButton };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The pick comes first because it loads the type's defaults, which would overwrite the
        // knob values of the row.
        pick (row.type);
        for (const auto& [index, value] : row.knobs)
            setPlain ("fxslot1_knob" + juce::String (index + 1), value);
        runMessageLoopFor (5);
        auto& button = *switches[row.which];
        ASSERT_TRUE (button.isVisible());

        const auto before = values();
        button.triggerClick();
        runMessageLoopFor (20);
        const auto after = values();
        int written = 0;
        // Counts only the four switches, since the click must flip exactly one of them; a click
        // that writes two, or none, stops the test here.
        for (int k = 5; k < 9; ++k)
            written += before[(size_t) k] != after[(size_t) k] ? 1 : 0;
        ASSERT_EQ (written, 1) << "one slot switch per panel switch";

        const Stereo off = render (row.type, before), on = render (row.type, after);
        double difference = 0.0, level = 0.0;
        for (int i = 0; i < input.size(); ++i)
        {
            const double dl = (double) on.left[(size_t) i] - off.left[(size_t) i];
            const double dr = (double) on.right[(size_t) i] - off.right[(size_t) i];
            difference += dl * dl + dr * dr;
            level += (double) off.left[(size_t) i] * off.left[(size_t) i] + (double) off.right[(size_t) i] * off.right[(size_t) i];
        }
        // Compares the energy of the difference with that of the first render. The limit of -40 dB
        // is a ratio of 0.0001, about 1 % in amplitude. The tiny addend keeps the logarithm
        // finite: identical renders give -300 dB and fail, instead of minus infinity.
        EXPECT_GT (10.0 * std::log10 (difference / level + 1.0e-30), -40.0);
    }

    // The switches and what they write for every type (the types without a
    // switch under a knob keep button3 and button4).
    for (int type = 0; type < qvfxpanel::numTypes; ++type)
    {
        // A place of 0 means the switch is hidden, and the table then has to name button 3 for the
        // first knob switch and button 4 for the second. Any other button number has to go with a
        // visible switch.
        const auto places = qvfxpanel::switchPlaces (type);
        EXPECT_EQ (qvfxpanel::knobSwitchButton (type, 0) != 3, places.knobSwitch1 > 0) << type;
        EXPECT_EQ (qvfxpanel::knobSwitchButton (type, 1) != 4, places.knobSwitch2 > 0) << type;
    }
}
} // namespace QvFxPanelTest
