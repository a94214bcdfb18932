#include "shell/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Real-time factor of the whole plug-in with its default patch: seconds of
// audio processed per second of CPU time (higher is better).
static void BM_ProcessorDefaultPatch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);

    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += blockSize;
    }

    state.counters["rtf"] = benchmark::Counter ((double) samples / sampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_ProcessorDefaultPatch)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
