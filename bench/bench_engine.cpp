#include "BenchPlayHead.h"
#include "ProcessorBench.h"

// The whole plug-in with its default patch.
static void BM_ProcessorDefaultPatch (benchmark::State& state)
{
    runProcessorBenchmark (state, [] (Qvecho3AudioProcessor&) {});
}

BENCHMARK (BM_ProcessorDefaultPatch)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

// Both sources modulating while the host plays: an LFO on the delay time,
// pan and wet level, a step sequencer on the feedback, the delay output and
// the dry level.
static void BM_ProcessorBothSourcesModulating (benchmark::State& state)
{
    BenchPlayHead head;
    runProcessorBenchmark (state, [&head] (Qvecho3AudioProcessor& processor)
    {
        processor.setPlayHead (&head);
        const std::pair<const char*, float> settings[] = {
            { "mod_typemenu1", 0.0f }, { "mod_lfo1_rate", 0.6f }, { "mod_typemenu2", 2.0f },
            { "mod_stepseq2_step1", 1.0f }, { "mod_stepseq2_step5", 0.5f },
            { "simple_timemod1", 0.6f }, { "delaymain_panmod1", 0.8f }, { "output_wetmod1", 0.3f },
            { "delayshared_fbmod2", 0.7f }, { "delaymain_outmod2", 0.3f }, { "output_drymod2", 0.4f },
        };
        for (const auto& [id, plain] : settings)
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
                    ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    });
}

BENCHMARK (BM_ProcessorBothSourcesModulating)
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
