#pragma once

#include "shell/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <functional>

// Real-time factor of the whole plug-in (seconds of audio processed per
// second of CPU time, higher is better) on noise, after configure has set
// its parameters. state.range (0) is the rate, state.range (1) the block.
inline void runProcessorBenchmark (benchmark::State& state, const std::function<void (Qvecho3AudioProcessor&)>& configure)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);

    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    configure (processor);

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
