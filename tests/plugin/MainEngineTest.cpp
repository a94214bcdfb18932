#include "engine/QvEcho3_MainEngine.h"
#include "support/TestPlayHead.h"
#include "shell/ParameterTable.h"

#include <gtest/gtest.h>

#include <random>

namespace QvMainEngineTest
{
namespace
{
// What the chain's stages saw, in the order they ran.
struct Trace
{
    struct Entry { int stage; float firstSample; bool transportRestart; };
    std::vector<Entry> entries;
};

constexpr int delayStageId = 100;

struct RecordingDelayStage : QvEcho3_DelayModeMainProc
{
    explicit RecordingDelayStage (Trace& t) : trace (t) {}

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, const juce::AudioBuffer<float>&,
                  const bool*, const bool*, int, bool transportRestart) override
    {
        trace.entries.push_back ({ delayStageId, buffer.getSample (0, 0), transportRestart });
    }

    Trace& trace;
};

struct RecordingSlot : QvFxLib_FxSlotUnit
{
    RecordingSlot (int index, Trace& t) : QvFxLib_FxSlotUnit (index), trace (t) {}

    using QvFxLib_FxSlotUnit::process;

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int, bool transportRestart) override
    {
        trace.entries.push_back ({ getSlotIndex(), buffer.getSample (0, 0), transportRestart });
    }

    Trace& trace;
};

struct TracingEngine : QvEcho3_MainEngine
{
    Trace trace;

protected:
    std::unique_ptr<QvEcho3_DelayModeMainProc> createDelayStage() override
    {
        return std::make_unique<RecordingDelayStage> (trace);
    }

    std::unique_ptr<QvFxLib_FxSlotUnit> createFxSlot (int index) override
    {
        return std::make_unique<RecordingSlot> (index, trace);
    }
};

struct EngineFixture : ::testing::Test
{
    EngineFixture()
    {
        engine.updateSampleRate();
        engine.initialise();
        engine.prepareToPlay (48000.0, 512);
        engine.setPlayHead (&playHead);
    }

    void run (int numSamples, float value = 0.5f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
        engine.process (buffer, midi, numSamples);
        lastOutput.makeCopyOf (buffer);
    }

    TracingEngine engine;
    TestPlayHead playHead;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> lastOutput;
};
} // namespace

// The transport is read at the start of each host block that reports a position.
TEST_F (EngineFixture, TransportRestartIsFlaggedOnceAfterAStop)
{
    // Playing from the very first tick is no restart.
    playHead.playing = true;
    const bool sequence[] = { true, true, false, false, true, true };
    const bool expected[] = { false, false, false, false, true, false };

    for (size_t i = 0; i < std::size (sequence); ++i)
    {
        playHead.playing = sequence[i];
        engine.trace.entries.clear();
        run (512);
        ASSERT_FALSE (engine.trace.entries.empty());
        for (const auto& e : engine.trace.entries)
            EXPECT_EQ (e.transportRestart, expected[i]) << "tick " << i;
    }

    // A block without a position, or with one that tells nothing, keeps the
    // transport as it was: no restart when the position comes back, whether
    // it played or stood meanwhile.
    for (const bool empty : { false, true })
    {
        for (const bool playing : { true, false })
        {
            playHead.playing = playing;
            run (512);
            playHead.hasPosition = empty;
            playHead.playing = false;
            playHead.reportsSongPosition = ! empty;
            playHead.bpm = empty ? 0.0 : 120.0;
            run (512);
            playHead = TestPlayHead (playing);
            engine.trace.entries.clear();
            run (512);
            EXPECT_FALSE (engine.trace.entries.front().transportRestart) << "playing " << playing << ", empty " << empty;
        }
    }

    // Only a stopped position stops it; a start after that is a restart.
    playHead.hasPosition = false;
    run (512);
    playHead.hasPosition = true;
    playHead.playing = true;
    engine.trace.entries.clear();
    run (512);
    EXPECT_TRUE (engine.trace.entries.front().transportRestart);
}

TEST_F (EngineFixture, EffectSlotsRunBeforeOrAfterTheDelayAtHalfLevel)
{
    engine.parameterChanged ("fxslot1_prepost", 0.0f);
    engine.parameterChanged ("fxslot2_prepost", 1.0f);
    run (512, 0.5f);

    ASSERT_EQ (engine.trace.entries.size(), 3u);
    EXPECT_EQ (engine.trace.entries[0].stage, 0);
    EXPECT_EQ (engine.trace.entries[1].stage, delayStageId);
    EXPECT_EQ (engine.trace.entries[2].stage, 1);
    // The input stage shapes what the first slot sees; the delay stage gets
    // half of that and hands back double.
    const float shaped = engine.trace.entries[0].firstSample;
    EXPECT_NE (shaped, 0.0f);
    EXPECT_FLOAT_EQ (engine.trace.entries[1].firstSample, 0.5f * shaped);
    EXPECT_FLOAT_EQ (engine.trace.entries[2].firstSample, shaped);

    engine.trace.entries.clear();
    engine.parameterChanged ("fxslot1_prepost", 1.0f);
    engine.parameterChanged ("fxslot2_prepost", 0.0f);
    run (512);
    ASSERT_EQ (engine.trace.entries.size(), 3u);
    EXPECT_EQ (engine.trace.entries[0].stage, 1);
    EXPECT_EQ (engine.trace.entries[1].stage, delayStageId);
    EXPECT_EQ (engine.trace.entries[2].stage, 0);
}

// The stages see one tick at most: the work buffers hold a tick whatever the
// host announces or sends, and nothing allocates on the audio thread.
TEST_F (EngineFixture, WorkBuffersHoldATickWhateverTheBlockSize)
{
    EXPECT_EQ (engine.getWorkBufferSize(), 512);
    for (int n : { 513, 8192, 1, 7, 8192, 3 })
        run (n);
    EXPECT_EQ (engine.getWorkBufferSize(), 512);
    EXPECT_TRUE (lastOutput.findMinMax (0, 0, 3).getEnd() < 10.0f);

    engine.prepareToPlay (48000.0, 4096);
    EXPECT_EQ (engine.getWorkBufferSize(), 512);

    // A host block passes through the whole chain in parts that end on
    // ticks; a transport start inside a tick starts one at the block's first
    // sample and is flagged on the part that starts it.
    playHead.playing = false;
    run (64);
    run (1000);   // 448, then 512 and 40 of the next tick
    playHead.playing = true;
    engine.trace.entries.clear();
    run (2500);   // 512 x 4, then 452
    ASSERT_EQ (engine.trace.entries.size(), 5u * 3u);
    for (size_t i = 0; i < engine.trace.entries.size(); ++i)
        EXPECT_EQ (engine.trace.entries[i].transportRestart, i < 3) << "entry " << i;
    EXPECT_EQ (engine.getTickPosition(), 452);

    // A stop inside a tick starts one there too, without a restart.
    playHead.playing = false;
    engine.trace.entries.clear();
    run (100);
    EXPECT_EQ (engine.getTickPosition(), 100);
    ASSERT_FALSE (engine.trace.entries.empty());
    EXPECT_FALSE (engine.trace.entries.front().transportRestart);
}

TEST_F (EngineFixture, DryAndWetLevelsMixAfterTheirRamps)
{
    // Defaults: dry 1 -> gain 1, wet 0.8 -> (e^(2.9957323*0.8) - 1) / 19.
    engine.parameterChanged ("output_dry", 1.0f);
    engine.parameterChanged ("output_wet", 0.8f);
    for (int i = 0; i < 40; ++i)
        run (512, 0.5f);

    // The wet path is what the last slot saw (the stand-in delay and the
    // post filter, off, leave it), scaled by the wet level.
    const float wetGain = (std::exp (2.9957323f * 0.8f) - 1.0f) / 19.0f;
    const float wetPath = engine.trace.entries.back().firstSample;
    EXPECT_NEAR (lastOutput.getSample (0, 0), 0.5f + wetGain * wetPath, 1.0e-5f);

    engine.parameterChanged ("output_dry", 0.0f);
    engine.parameterChanged ("output_wet", 0.0f);
    for (int i = 0; i < 40; ++i)
        run (512, 0.5f);
    EXPECT_NEAR (lastOutput.getSample (1, 5), 0.0f, 1.0e-6f);
}

TEST_F (EngineFixture, MetersPublishOnceAfterEachTick)
{
    // The hand-over that takes a published level also arms the next
    // publication. Each publication is the peak of one whole control tick.
    run (512, 0.3f); // the first whole control tick after start publishes
    const float first = engine.getPublishedMeterLevel (0);
    EXPECT_GT (first, 0.0f);

    run (512, 0.9f); // no hand-over in between: nothing new
    EXPECT_EQ (engine.getPublishedMeterLevel (0), first);

    auto taken = engine.takeMeterLevels();
    ASSERT_TRUE (taken);
    EXPECT_EQ ((*taken)[0], first);
    EXPECT_FALSE (engine.takeMeterLevels()) << "nothing published since";
    run (512, 0.9f);
    const float high = engine.getPublishedMeterLevel (0);
    EXPECT_GT (high, first);

    // A falling level halves its distance per publication.
    taken = engine.takeMeterLevels();
    ASSERT_TRUE (taken);
    EXPECT_EQ ((*taken)[0], high);
    run (512, -0.4f);
    EXPECT_LT (engine.getPublishedMeterLevel (0), high);
}

TEST_F (EngineFixture, DuckerLowersTheWetPathByTheKeyAboveItsThreshold)
{
    // Sensitivity 1.95 x s(v) = 1 for this v.
    const float unitSensitivity = std::log (19.0f / 1.95f + 1.0f) / std::log (20.0f);

    struct Case { const char* what; float input, sens, source, dry, expectedDb; };
    const Case cases[] = {
        { "key 30 dB over the threshold", 0.31622777f, unitSensitivity, 0.0f, 0.0f, -29.399f },
        { "key at the threshold", 0.01f, unitSensitivity, 0.0f, 0.0f, 0.0f },
        { "no sensitivity", 0.31622777f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "key from a silent dry signal", 0.31622777f, unitSensitivity, 1.0f, 0.0f, 0.0f },
    };

    // A 1 kHz square wave keeps the key's magnitude constant and passes the
    // input stage's filters; the ducker's gain is the level against a twin
    // engine without the ducker.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        float rms[2] = {};

        for (int ducking = 0; ducking < 2; ++ducking)
        {
            TracingEngine e;
            e.updateSampleRate();
            e.initialise();
            e.parameterChanged ("ducker_onoff", (float) ducking);
            e.parameterChanged ("ducker_sens", c.sens);
            e.parameterChanged ("ducker_source", c.source);
            e.parameterChanged ("output_dry", c.dry);
            e.parameterChanged ("output_wet", 1.0f);
            e.prepareToPlay (48000.0, 512); // a new rate: the levels jump to their targets

            juce::AudioBuffer<float> buffer (2, 480);
            for (int block = 0; block < 120; ++block) // 1.2 s: the 130 ms attack has long settled
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 480; ++i)
                        buffer.setSample (ch, i, (i / 24) % 2 == 0 ? c.input : -c.input);
                e.process (buffer, midi, 480);
            }
            rms[ducking] = buffer.getRMSLevel (0, 0, 480);
        }

        const float gainDb = juce::Decibels::gainToDecibels (rms[1] / rms[0], -200.0f);
        EXPECT_NEAR (gainDb, c.expectedDb, 0.01f);
    }
}

// Told the plug-in's parameters, the engine generates only the sources some
// stage listens to. Its output stays that of an engine generating every
// source in every block: while nothing listens, and after depths move off
// their centres (the sources then go on as if they had run all along).
TEST (MainEngineListening, SoundsAsIfEverySourceRanInEveryBlock)
{
    ParameterTable table;
    table.build();
    QvEcho3_MainEngine listening, always;
    listening.setParameterIdentifiers (juce::StringArray (table.identifiers.getRawDataPointer(), table.identifiers.size()));

    for (auto* e : { &listening, &always })
    {
        e->updateSampleRate();
        e->initialise();
        for (int i = 0; i < table.identifiers.size(); ++i)
            e->parameterChanged (table.identifiers[i], table.defaults[i]);
        e->prepareToPlay (48000.0, 512);
    }

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::MidiBuffer midi;
    auto runBoth = [&] (double seconds, int block, float tolerance)
    {
        for (int done = 0; done < (int) (seconds * 48000.0); done += block)
        {
            juce::AudioBuffer<float> a (2, block), b (2, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    a.setSample (ch, i, noise (rng));
            b.makeCopyOf (a);
            listening.process (a, midi, block);
            always.process (b, midi, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), tolerance) << "at " << done + i;
        }
    };

    runBoth (1.5, 256, 0.0f);
    // Nothing listened: the sources ran their phases only.
    ASSERT_NE (listening.getModulationStage().getLfo (0).getOutput(), always.getModulationStage().getLfo (0).getOutput());

    for (auto* e : { &listening, &always })
    {
        e->parameterChanged ("simple_timemod1", 0.7f);
        e->parameterChanged ("input_lp_mod2", 0.3f);
        e->parameterChanged ("output_wetmod1", 0.4f);
    }
    runBoth (0.5, 64, 1.0e-6f);
}
} // namespace QvMainEngineTest
