#include "shell/PluginProcessor.h"

#include "BenchPlayHead.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace
{
    using Settings = std::vector<std::pair<const char*, float>>;

    // Real-time factor of the whole plug-in with the given plain parameter
    // values: seconds of audio processed per second of CPU time (higher is better).
    void runProcessor (benchmark::State& state, const Settings& settings)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const double sampleRate = (double) state.range (0);
        const int blockSize = (int) state.range (1);

        Qvecho3AudioProcessor processor;
        BenchPlayHead head;
        processor.setPlayHead (&head);

        for (const auto& [id, plain] : settings)
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));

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
            head.ppq += (double) blockSize * 2.0 / sampleRate;
            samples += blockSize;
        }

        state.counters["rtf"] = benchmark::Counter ((double) samples / sampleRate, benchmark::Counter::kIsRate);
    }
}

static void BM_ProcessorDefaultPatch (benchmark::State& state)
{
    runProcessor (state, {});
}

// Both sources modulating: an LFO on the delay time, pan and wet level, a
// step sequencer on the feedback, the delay output and the dry level.
static void BM_ProcessorBothSourcesModulating (benchmark::State& state)
{
    runProcessor (state, { { "mod_typemenu1", 0.0f }, { "mod_lfo1_rate", 0.6f }, { "mod_typemenu2", 2.0f },
                           { "mod_stepseq2_step1", 1.0f }, { "mod_stepseq2_step5", 0.5f },
                           { "simple_timemod1", 0.6f }, { "delaymain_panmod1", 0.8f }, { "output_wetmod1", 0.3f },
                           { "delayshared_fbmod2", 0.7f }, { "delaymain_outmod2", 0.3f }, { "output_drymod2", 0.4f } });
}

BENCHMARK (BM_ProcessorDefaultPatch)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_ProcessorBothSourcesModulating)
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
