#include "delay/QvEcho3_DelayModeMainProc.h"
#include "engine/QvLofiReducers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    struct StageBench
    {
        StageBench (double rate, int blockSize, int engine, bool heaviest = false)
            : buffer (2, blockSize), mods (2, blockSize)
        {
            stage.prepareToPlay (rate, blockSize);
            stage.parameterChanged ("delay_enginetype", (float) engine);
            mods.clear();
            if (heaviest)
                setHeaviest (engine, blockSize);
        }

        // Both modulation sources on and every modulation depth of the engine
        // in use, plus its most expensive switches.
        void setHeaviest (int engine, int blockSize)
        {
            modOn = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    mods.setSample (ch, i, std::sin (0.01f * (float) (i + 1) * (float) (ch + 1)));

            auto set = [this] (std::initializer_list<std::pair<const char*, float>> values)
            {
                for (const auto& [id, value] : values)
                    stage.parameterChanged (id, value);
            };
            set ({ { "delayshared_feedback", 0.8f }, { "delayshared_fbmod1", 0.8f }, { "delayshared_fbmod2", 0.2f },
                   { "delayshared_xfeedback", 0.5f }, { "delayshared_fbhp", 0.3f }, { "delayshared_fblp", 0.6f } });

            switch (engine)
            {
                case 0: set ({ { "simple_timemod1", 0.7f }, { "simple_timemod2", 0.3f }, { "simple_timeoffset", 0.5f } }); break;
                case 1: set ({ { "dual_time1mod1", 0.7f }, { "dual_time1mod2", 0.3f }, { "dual_time2mod1", 0.7f },
                               { "dual_time2mod2", 0.3f }, { "dual_timepingpong", 1 }, { "dual_timepingpong2", 1 } }); break;
                case 2: set ({ { "mtap_timemod1", 0.7f }, { "mtap_timemod2", 0.3f }, { "mtap_spread", 0.8f } });
                        for (const char* tap : { "mtap_tap1", "mtap_tap2", "mtap_tap3", "mtap_tap4", "mtap_tap5", "mtap_tap6",
                                                 "mtap_tap7", "mtap_tap8" })
                            set ({ { tap, 1 } });
                        break;
                case 3: set ({ { "lofi_timemod1", 0.7f }, { "lofi_bit", 0.5f }, { "lofi_bitmod1", 0.8f }, { "lofi_bitmod2", 0.3f },
                               { "lofi_resample", 0.5f }, { "lofi_rsmod1", 0.8f }, { "lofi_rsmod2", 0.3f } }); break;
                case 4: set ({ { "formant_timemod1", 0.7f }, { "formant_vowelleftmod1", 0.9f }, { "formant_vowelleftmod2", 0.2f },
                               { "formant_vowelrightmod1", 0.1f }, { "formant_vowelrightmod2", 0.8f }, { "formant_vowelprepost", 1 } }); break;
                default: set ({ { "pm_time1mod1", 0.7f }, { "pm_time2mod2", 0.3f }, { "pm_fb1", 0.8f }, { "pm_fb2", 0.8f },
                                { "pm_fb1mod1", 0.8f }, { "pm_fb2mod2", 0.2f }, { "pm_mix2", 1 }, { "pm_hold", 1 }, { "pm_holdrev", 1 } }); break;
            }
        }

        void block (bool restart = false)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            // As the plug-in runs it: its processBlock flushes denormals to zero.
            juce::ScopedNoDenormals noDenormals;
            stage.process (buffer, midi, mods, &modOn, &modOn, buffer.getNumSamples(), restart);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        QvEcho3_DelayModeMainProc stage;
        juce::AudioBuffer<float> buffer, mods;
        juce::MidiBuffer midi;
        juce::Random random { 1 };
        bool modOn = false;
    };
}

// Real-time factor of the delay stage per engine (0 SIMPLE, 1 DUAL, 2 M-TAP,
// 3 LOFI, 4 FORMANT, 5 PM): seconds of audio per second of CPU time, at the
// engine's defaults and at its heaviest settings (every modulation in use,
// eight taps, PM held in reverse).
static void BM_DelayStagePerEngine (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    StageBench bench (rate, blockSize, (int) state.range (2), state.range (3) != 0);
    for (int i = 0; i < 64; ++i)
        bench.block();   // past the first ticks' ramps
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        bench.block();
        samples += blockSize;
    }

    state.counters["rtf"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_DelayStagePerEngine)
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 }, { 0, 1, 2, 3, 4, 5 }, { 0, 1 } })
    ->ArgNames ({ "rate", "block", "engine", "heaviest" })
    ->Unit (benchmark::kMicrosecond);

// The slowest single block while the engine switches among all six every
// 8th block (each switch resets the engine left, clearing its 20 s lines)
// and the transport restarts every 16th (clearing the running engine's
// lines). It must stay below the block's duration.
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
            bench.stage.parameterChanged ("delay_enginetype", (float) ((switches + 1) % 6));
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

// The lo-fi building blocks on one channel of 512 samples: a sample-and-hold
// at a quarter of the rate, then quantising to 512 steps per unit.
static void BM_LofiReducers (benchmark::State& state)
{
    constexpr int n = 512;
    std::vector<float> samples (n), increments (n, 0.25f), steps (n, 512.0f), inverse (n, 1.0f / 512.0f);
    juce::Random random { 3 };
    QvSampleRateReducer reducer;
    juce::int64 processed = 0;

    for (auto _ : state)
    {
        for (auto& x : samples)
            x = random.nextFloat() * 2.0f - 1.0f;
        reducer.process (samples.data(), increments.data(), n);
        bitReduce (samples.data(), steps.data(), inverse.data(), n);
        benchmark::DoNotOptimize (samples.data());
        processed += n;
    }

    state.counters["rtf_48k"] = benchmark::Counter ((double) processed / 48000.0, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_LofiReducers);
