#include "delay/QvEcho3_DelayModeMainProc.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace
{
    struct StageBench
    {
        StageBench (double rate, int blockSize, int engine)
            : buffer (2, blockSize), mods (2, blockSize)
        {
            stage.prepareToPlay (rate, blockSize);
            stage.parameterChanged ("delay_enginetype", (float) engine);
            mods.clear();
        }

        void block (bool restart = false)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            stage.processWithModRestart (buffer, midi, mods, &modOn, &modOn, buffer.getNumSamples(), restart);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        QvEcho3_DelayModeMainProc stage;
        juce::AudioBuffer<float> buffer, mods;
        juce::MidiBuffer midi;
        juce::Random random { 1 };
        bool modOn = false;
    };
}

// Real-time factor of the delay stage per engine: seconds of audio per second
// of CPU time. Engines 1..5 are silent stand-ins for now.
static void BM_DelayStagePerEngine (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    StageBench bench (rate, blockSize, (int) state.range (2));
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        bench.block();
        samples += blockSize;
    }

    state.counters["rtf"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_DelayStagePerEngine)
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 }, { 0, 1, 2, 3, 4, 5 } })
    ->ArgNames ({ "rate", "block", "engine" })
    ->Unit (benchmark::kMicrosecond);

// The slowest single block while the engine switches every 8th block (each
// switch resets the engine left, clearing its 20 s lines) and the transport
// restarts every 16th (clearing the running engine's lines). It must stay
// below the block's duration.
static void BM_DelayStageWorstBlockWhileSwitching (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    StageBench bench (rate, blockSize, 0);
    const double blockMicroseconds = 1.0e6 * blockSize / rate;
    double worst = 0.0;
    int count = 0, switches = 0, restarts = 0;

    for (auto _ : state)
    {
        const bool restart = count % 16 == 15;
        if (count % 8 == 7)
        {
            // SIMPLE every other switch, so the one engine with real lines is reset often.
            bench.stage.parameterChanged ("delay_enginetype", (float) (switches % 2 == 0 ? 1 + (switches / 2) % 5 : 0));
            ++switches;
        }
        restarts += restart ? 1 : 0;

        const auto start = std::chrono::steady_clock::now();
        bench.block (restart);
        const auto end = std::chrono::steady_clock::now();
        worst = std::max (worst, std::chrono::duration<double, std::micro> (end - start).count());
        ++count;
    }

    state.counters["worst_us"] = worst;
    state.counters["block_us"] = blockMicroseconds;
    state.counters["switches"] = switches;
    state.counters["restarts"] = restarts;
    if (worst >= blockMicroseconds)
        state.SkipWithError ("a block took longer than it lasts");
}

BENCHMARK (BM_DelayStageWorstBlockWhileSwitching)
    ->Args ({ 96000, 64 })
    ->ArgNames ({ "rate", "block" })
    ->Iterations (200000)
    ->Unit (benchmark::kMicrosecond);

// For comparison: what wiping one engine's two 20 s lines would cost on the
// audio thread. The engines' clear skips this and reads the lines as silent
// instead (the tests check that the output is identical to a wipe).
static void BM_WipeTwentySecondStereoLine (benchmark::State& state)
{
    const int frames = (int) state.range (0) * 20 + 1;
    juce::AudioBuffer<float> line (2, frames);
    line.clear();

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memset (line.getWritePointer (ch), 0, sizeof (float) * (size_t) frames);
        benchmark::ClobberMemory();
    }

    state.counters["block64_us"] = 1.0e6 * 64.0 / (double) state.range (0);
}

BENCHMARK (BM_WipeTwentySecondStereoLine)
    ->Arg (96000)->Arg (192000)
    ->ArgNames ({ "rate" })
    ->Unit (benchmark::kMicrosecond);
