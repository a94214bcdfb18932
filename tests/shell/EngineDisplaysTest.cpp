/*
 * Plays blocks of constant level through an engine and then calls the displays' timer callbacks by
 * hand, comparing the values a panel reads with what the generators and the meter hold. Data goes
 * one way: the engine's block publishes numbers, a timer callback copies them into the display
 * values. The order of calls therefore matters, since a value read before its callback still shows
 * the earlier hand-over.
 */
#include "shell/QvEngineDisplays.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

namespace QvEngineDisplaysTest
{
// The hand-over runs each display on its own timer; the tests call the timer
// callbacks themselves, as the message thread would.
namespace
{
// The displays are built from a reference to the engine, so the engine is declared before them and
// destroyed after them.
struct EngineWithDisplays
{
    EngineWithDisplays()
    {
        engine.updateSampleRate();
        engine.initialise();
        engine.prepareToPlay (48000.0, 512);
        engine.setPlayHead (&playHead);
    }

    // Both channels are filled again for each block, so whatever the engine left in the buffer
    // never becomes the next input. The play head moves on only after the block, by the same 512
    // samples.
    void run (float input)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, 512);
        engine.process (buffer, midi, 512);
        playHead.advance (512, 48000.0);
    }

    QvEcho3_MainEngine engine;
    QvEngineDisplays displays { engine };
    TestPlayHead playHead { true };
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};
} // namespace

TEST (EngineDisplays, ModulationValuesShowWhatTheGeneratorsHoldAfterTheirBlock)
{
    EngineWithDisplays e;
    auto& engine = e.engine;
    auto& displays = e.displays;
    const std::pair<const char*, float> settings[] = {
        { "mod_typemenu1", 2.0f }, { "mod_stepseq1_spd", 19.0f },   // one bar a step
        { "mod_typemenu2", 0.0f }, { "mod_lfo2_rate", 1.0f },
    };
    for (const auto& [id, value] : settings)
        engine.parameterChanged (id, value);

    auto display1 = displays.getModDisplayValues (0);
    auto display2 = displays.getModDisplayValues (1);
    EXPECT_EQ ((int) display1.stepPositionValue.getValue(), -1) << "no step played yet";
    // Position 12.5 in quarter notes lies half a beat into bar 3, counted from 0 with four beats a
    // bar. At one bar a step that is step 3.
    e.playHead.ppq = 4.0 * 3 + 0.5; // bar 3

    for (int b = 0; b < 30; ++b)
    {
        e.run (0.0f);
        displays.timerCallback (QvEngineDisplays::sequencerTimer);
    }
    EXPECT_EQ ((int) display1.stepPositionValue.getValue(), 3);
    EXPECT_TRUE (display1.stepPositionValue.getValue().isInt());
    EXPECT_EQ ((int) display1.stepPositionValue.getValue(), engine.getModulationStage().getStepSeq (0).getShownIndex());

    // A number asked for, published by the next block and handed over: the
    // panel shows exactly what the generator holds after that block.
    auto& lfo = engine.getModulationStage().getLfo (1);
    displays.timerCallback (QvEngineDisplays::lfoTimer);
    e.run (0.0f);
    displays.timerCallback (QvEngineDisplays::lfoTimer);
    EXPECT_EQ ((double) display2.lfoPhaseValue.getValue(), lfo.getPhase());
    EXPECT_EQ ((double) display2.lfoRandomValue.getValue(), (double) lfo.getOutput());
    EXPECT_GT (lfo.getOutput(), 0.0f);

    // The envelope of a steady input shows its level.
    engine.parameterChanged ("mod_typemenu2", 1.0f);
    for (int b = 0; b < 40; ++b)
        e.run (0.5f);
    displays.timerCallback (QvEngineDisplays::envelopeTimer);
    e.run (0.5f);
    displays.timerCallback (QvEngineDisplays::envelopeTimer);
    EXPECT_GT ((double) display2.envLevelValue.getValue(), 0.1);
}

TEST (EngineDisplays, MeterShowsTheLevelPublishedForItsHandOver)
{
    EngineWithDisplays e;
    auto& displays = e.displays;
    EXPECT_EQ ((double) displays.meterLevelLeft.getValue(), 0.0);

    e.run (0.3f);
    displays.timerCallback (QvEngineDisplays::meterTimer);
    // The value is held as a double and the published level is a float, so it is narrowed back
    // before the exact comparison.
    EXPECT_EQ ((float) (double) displays.meterLevelLeft.getValue(), e.engine.getPublishedMeterLevel (0));
    EXPECT_EQ ((float) (double) displays.meterLevelRight.getValue(), e.engine.getPublishedMeterLevel (1));
    EXPECT_GT ((double) displays.meterLevelLeft.getValue(), 0.0);
}
} // namespace QvEngineDisplaysTest
