/*
 * Measures the work the plug-in does outside plain audio processing: switching snapshots,
 * randomizing, and what both cost the audio thread when they run beside it. The first two
 * benchmarks time the calls on a single thread. The third starts a thread that processes blocks at
 * the pace of a real device while the benchmark thread keeps changing the state, and reports block
 * times as counters. All of them build whole processors, so the scratch folders have to be in
 * place first.
 */
#include "shell/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Every processor reads and writes the per-user settings file; the benchmarks
// keep theirs in a scratch folder instead of the user's own.
struct ScratchUserFolders
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("qvecho3-bench-user", {}, false);

    ScratchUserFolders()
    {
        folder.createDirectory();
        // The last argument makes setenv replace a value the user's environment already has.
        setenv ("XDG_CONFIG_HOME", folder.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchUserFolders() { folder.deleteRecursively(); }
};

// Objects of one source file are initialised in order of definition, so the folders are redirected
// before the benchmarks below are even registered. The folder is deleted at program exit.
const ScratchUserFolders scratchUserFolders;

// Values are normalised, 0 to 1. The bypass is left out so that a random draw cannot switch it.
void automateAll (Qvecho3AudioProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (64) != "Output Bypass")
            parameter->setValueNotifyingHost (random.nextFloat());
}
} // namespace

// One A/B switch: 269 values stored, 269 loaded through the parameter tree.
static void BM_SnapshotSwitch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Qvecho3AudioProcessor processor;
    juce::Random random (1);
    automateAll (processor, random);
    processor.switchSnapshot (1);
    automateAll (processor, random);

    // Index 1 was selected last, so the first iteration goes to 0, the next to 1, and each one
    // asks for the index not in use.
    int toB = 0;
    for (auto _ : state)
    {
        processor.switchSnapshot (toB);
        toB = 1 - toB;
    }
}
BENCHMARK (BM_SnapshotSwitch)->Unit (benchmark::kMicrosecond);

// One randomize with every group on, the largest blocks selected.
static void BM_RandomizeAllGroups (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Qvecho3AudioProcessor processor;
    processor.valueTreeState->getParameter ("delay_enginetype")->setValueNotifyingHost (1.0f); // PM
    processor.valueTreeState->getParameter ("mod_typemenu1")->setValueNotifyingHost (0.6f);    // grid sequencer
    processor.valueTreeState->getParameter ("mod_typemenu2")->setValueNotifyingHost (0.6f);

    for (auto _ : state)
        processor.randomize (false);
}
BENCHMARK (BM_RandomizeAllGroups)->Unit (benchmark::kMicrosecond);

// The audio thread at 96 kHz / 64 samples (a 667 us budget per block) while
// the message thread switches snapshots and randomizes without pause: the
// worst block must stay well inside the budget.
static void BM_WorstBlockWhileSwitchingAndRandomizing (benchmark::State& state)
{
    constexpr double sampleRate = 96000.0;
    constexpr int blockSize = 64;
    const auto blockPeriod = std::chrono::duration<double> (blockSize / sampleRate);

    juce::ScopedJuceInitialiser_GUI juce;
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    double worstMicroseconds = 0.0, totalMicroseconds = 0.0;
    juce::int64 blocks = 0;

    for (auto _ : state)
    {
        std::atomic<bool> running { true };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random noise (2);
            auto deadline = std::chrono::steady_clock::now();

            while (running)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);

                const auto start = std::chrono::steady_clock::now();
                processor.processBlock (buffer, midi);
                const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();

                // These plain variables need no lock: only the audio thread touches them while it
                // runs, and the benchmark thread reads them after join().
                worstMicroseconds = std::max (worstMicroseconds, us);
                totalMicroseconds += us;
                ++blocks;

                // The deadline advances by a fixed period instead of restarting from the current
                // time, so sleep errors don't add up. After an overrun it already lies in the past
                // and the next block starts at once.
                deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockPeriod);
                std::this_thread::sleep_until (deadline);
            }
        });

        for (int round = 0; round < 100; ++round)
        {
            processor.switchSnapshot (round % 2);
            processor.randomize (round % 4 == 3);
        }

        // The thread holds references to locals of this iteration, so it must be joined before
        // they go out of scope.
        running = false;
        audio.join();
    }

    state.counters["worst_block_us"] = worstMicroseconds;
    // The thread may see the flag cleared before its first block, hence the guard.
    state.counters["mean_block_us"] = blocks > 0 ? totalMicroseconds / (double) blocks : 0.0;
    state.counters["blocks"] = (double) blocks;
}
BENCHMARK (BM_WorstBlockWhileSwitchingAndRandomizing)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
