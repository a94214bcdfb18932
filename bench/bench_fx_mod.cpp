#include "fxlib/QvFxLib_FxCatalogue.h"
#include "fxlib/QvFxLib_FxSlotUnit.h"

#include <benchmark/benchmark.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <ctime>

namespace
{
    // The slot panel's defaults (knob1..knob5, button1) of the modulation,
    // filter, dynamics and distortion effects; "Freq Shift" at Shift 0.5, as
    // its default of 0 passes the audio untouched.
    struct Defaults { int type; std::array<float, 6> values; };
    constexpr Defaults defaults[] = {
        { 6, { 0.3f, 0.5f, 0.0f, 0.0f, 0.5f, 1.0f } },
        { 7, { 0.35f, 0.6f, 0.5f, 0.0f, 0.5f, 0.0f } },
        { 8, { 0.35f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f } },
        { 9, { 0.35f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f } },
        { 10, { 0.4f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
        { 11, { 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f } },
        { 12, { 0.3f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f } },
        { 13, { 0.3f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
        { 14, { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f } },
        { 15, { 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
        { 17, { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
        { 18, { 0.3f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f } },
        { 19, { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f } },
        { 20, { 1.0f, 0.0f, 0.3f, 0.5f, 0.0f, 0.0f } },
        { 21, { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } },
        { 22, { 0.5f, 0.3f, 0.5f, 0.0f, 1.0f, 0.0f } },
    };

    void pick (QvFxLib_FxSlotUnit& slot, const Defaults& d)
    {
        const juce::String prefix = slot.getSlotIndex() == 0 ? "fxslot1_" : "fxslot2_";
        slot.parameterChanged (prefix + "fxtype", (float) d.type);
        for (int k = 0; k < 5; ++k)
            slot.parameterChanged (prefix + "knob" + juce::String (k + 1), d.values[(size_t) k]);
        slot.parameterChanged (prefix + "button1", d.values[5]);
    }

    double threadCpuMicroseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    }
}

// Real-time factor of one effect in one slot at its panel defaults: seconds
// of audio per second of CPU time ("rtf"; 100 means 1 % of a core).
static void BM_FxModEffect (benchmark::State& state)
{
    const auto& d = defaults[state.range (0)];
    const double rate = (double) state.range (1);
    const int block = (int) state.range (2);
    state.SetLabel (qvFxTypeCatalogue[d.type].menuText);

    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, block);
    pick (slot, d);

    juce::AudioBuffer<float> noise (2, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    fillNoise (noise, random);
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        slot.process (buffer, midi, block, false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += block;
    }

    state.counters["rtf"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_FxModEffect)
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, (int) std::size (defaults) - 1, 1), { 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "fx", "rate", "block" })
    ->Unit (benchmark::kMicrosecond);

// Both slots step to the next of all 29 types on every block, 96 kHz and
// 64-sample blocks: the worst block's time ("worst_us"; the block lasts
// 667 us). On a loaded machine one preemption dominates that wall-clock
// figure, so the worst block's thread CPU time ("worst_cpu_us", blind to
// time spent switched out) and the worst over the type pairs of each pair's
// best visit ("worst_pair_us") are reported beside it.
static void BM_FxSlotsStepThroughAllTypes (benchmark::State& state)
{
    const double rate = 96000.0;
    const int block = 64;
    QvFxLib_FxSlotUnit first (0), second (1);
    QvFxLib_FxSlotUnit* slots[] = { &first, &second };
    for (auto* slot : slots)
        slot->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    double worst = 0.0, worstCpu = 0.0;
    std::array<double, QvFxLib_FxSlotUnit::numTypes> bestOfPair;
    bestOfPair.fill (1.0e9);
    int type = 0;

    for (auto _ : state)
    {
        fillNoise (buffer, random);
        for (int s = 0; s < 2; ++s)
        {
            const juce::String prefix = s == 0 ? "fxslot1_" : "fxslot2_";
            slots[s]->parameterChanged (prefix + "fxtype", (float) ((type + 14 * s) % QvFxLib_FxSlotUnit::numTypes));
            for (int k = 0; k < 5; ++k)
                slots[s]->parameterChanged (prefix + "knob" + juce::String (k + 1), random.nextFloat());
        }
        const int pair = type % QvFxLib_FxSlotUnit::numTypes;
        ++type;

        const double cpuStart = threadCpuMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        for (auto* slot : slots)
            slot->process (buffer, midi, block, false);
        const auto elapsed = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        worstCpu = std::max (worstCpu, threadCpuMicroseconds() - cpuStart);
        worst = std::max (worst, elapsed);
        bestOfPair[(size_t) pair] = std::min (bestOfPair[(size_t) pair], elapsed);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["worst_us"] = worst;
    state.counters["worst_cpu_us"] = worstCpu;
    const auto worstPair = std::max_element (bestOfPair.begin(), bestOfPair.end());
    state.counters["worst_pair_us"] = *worstPair;
    state.counters["worst_pair_type"] = (double) (worstPair - bestOfPair.begin());
}

BENCHMARK (BM_FxSlotsStepThroughAllTypes)->Unit (benchmark::kMicrosecond)->Iterations (29 * 400);
