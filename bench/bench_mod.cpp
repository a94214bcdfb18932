/*
 * Times the modulation stage on its own, once for each combination of sample rate, block size and
 * generator kind. Each run builds a fresh stage, gives it a play head, prepares it and then
 * selects the generator by sending parameter changes straight to the stage. The same block of
 * seeded noise is fed in on every iteration, while the play head is moved on by hand after each
 * block so that the song position keeps pace with the audio.
 */
#include "engine/QvEcho3_ModSigGenProc.h"

#include "BenchPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
    // Generator kinds of the stage benchmark: 0..5 the LFO waves, then the
    // follower, the step sequencer and the grid sequencer.
    constexpr int followerKind = 6, stepKind = 7, gridKind = 8;

    void setBothSources (QvEcho3_ModSigGenProc& stage, int kind)
    {
        for (const juce::String n : { "1", "2" })
        {
            // Kinds 0 to 5 share menu entry 0 and differ only in the wave sent below; kinds 6, 7
            // and 8 become entries 1, 2 and 3, with the wave held at 5.
            const float type = kind < followerKind ? 0.0f : (float) (kind - followerKind + 1);
            stage.parameterChanged ("mod_typemenu" + n, type);
            stage.parameterChanged ("mod_lfo" + n + "_wave", (float) juce::jmin (kind, 5));
            stage.parameterChanged ("mod_lfo" + n + "_ratesync", 1.0f);
            stage.parameterChanged ("mod_lfo" + n + "_rate", 0.5f);
            stage.parameterChanged ("mod_stepseq" + n + "_spd", 0.0f);
            stage.parameterChanged ("mod_gridseq" + n + "_spd", 0.0f);
            for (int k = 1; k <= 16; ++k)
            {
                stage.parameterChanged ("mod_stepseq" + n + "_step" + juce::String (k), (float) k / 16.0f);
                stage.parameterChanged ("mod_gridseq" + n + "_step" + juce::String (k), (float) (k % 2));
            }
        }
    }
}

// Real-time factor of the modulation stage with both sources running the
// same generator: seconds of audio per second of CPU time.
static void BM_ModStagePerGenerator (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);

    QvEcho3_ModSigGenProc stage;
    BenchPlayHead head;
    stage.setPlayHead (&head);
    stage.prepareToPlay (rate, blockSize);
    setBothSources (stage, (int) state.range (2));

    juce::AudioBuffer<float> input (2, blockSize), modSignals (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    bool on1 = false, on2 = false;
    juce::int64 samples = 0;
    for (auto _ : state)
    {
        stage.generateModSignals (input, modSignals, blockSize, on1, on2);
        benchmark::DoNotOptimize (modSignals.getReadPointer (1));
        // Two quarter notes per second, or 120 BPM: a 64-sample block at 48 kHz moves the position
        // by 64 * 2 / 48000, about 0.0027.
        head.ppq += (double) blockSize * 2.0 / rate;
        samples += blockSize;
    }

    state.counters["rtf"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_ModStagePerGenerator)
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 }, { 0, 1, 2, 3, 4, 5, followerKind, stepKind, gridKind } })
    ->ArgNames ({ "rate", "block", "kind" })
    ->Unit (benchmark::kMicrosecond);
