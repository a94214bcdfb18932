#include "fxlib/QvFxLib_FxCatalogue.h"
#include "fxlib/QvFxLib_FxSlotUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <vector>

namespace
{
    // The panel's default knob and switch values of each built effect type
    // (knob1..knob5, then button1..button4).
    struct TypeDefaults
    {
        int type;
        float values[9];
    };

    constexpr TypeDefaults typeDefaults[] = {
        { 0,  { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 1,  { 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 2,  { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 3,  { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 4,  { 0.5f, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0 } },
        { 5,  { 0.3f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0 } },
        { 16, { 0, 0, 0, 1, 0, 0, 0, 0, 0 } },
        { 23, { 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0 } },
    };

    void selectWithDefaults (QvFxLib_FxSlotUnit& slot, const juce::String& prefix, const TypeDefaults& d)
    {
        slot.parameterChanged (prefix + "fxtype", (float) d.type);
        for (int k = 0; k < 5; ++k)
            slot.parameterChanged (prefix + "knob" + juce::String (k + 1), d.values[k]);
        for (int k = 0; k < 4; ++k)
            slot.parameterChanged (prefix + "button" + juce::String (k + 1), d.values[5 + k]);
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    }

    // Noise blocks made before timing starts; each iteration copies the next one in.
    struct NoiseBank
    {
        NoiseBank (int blockSize) : bank (2, blockSize * 64), size (blockSize)
        {
            juce::Random random (1);
            fillNoise (bank, random);
        }

        void next (juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, bank, ch, position * size, size);
            position = (position + 1) % 64;
        }

        juce::AudioBuffer<float> bank;
        int size, position = 0;
    };

    // CPU time of the calling thread: a preempted block does not count.
    double threadMicroseconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
    }
}

// Real-time factor of one slot running each effect at its default settings:
// seconds of audio per second of CPU time.
static void BM_FxSlotPerEffect (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto& defaults = typeDefaults[state.range (2)];

    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, blockSize);
    selectWithDefaults (slot, "fxslot1_", defaults);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    NoiseBank noise (blockSize);
    juce::int64 samples = 0;

    for (auto _ : state)
    {
        noise.next (buffer);
        slot.process (buffer, midi, blockSize, false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += blockSize;
    }

    state.SetLabel (juce::String ("type " + juce::String (defaults.type)).toStdString());
    state.counters["rtf"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_FxSlotPerEffect)
    ->ArgsProduct ({ { 48000, 96000 }, { 64, 512 }, benchmark::CreateDenseRange (0, 7, 1) })
    ->ArgNames ({ "rate", "block", "entry" })
    ->Unit (benchmark::kMicrosecond);

namespace
{
    // The costliest panel settings of every effect type (knob1..knob5, then
    // button1..button4): long times, most feedback, fastest and deepest
    // modulation, the stereo width switch on, dry and wet both mixed, the
    // Compressor always compressing, every M-Tap tap sounding and spread.
    constexpr TypeDefaults typeHeaviest[] = {
        { 1,  { 1, 1, 1, 0.5f, 1, 0, 0, 0, 0 } },
        { 2,  { 1, 1, 1, 0.5f, 1, 0, 0, 0, 0 } },
        { 3,  { 1, 1, 1, 1, 1, 0, 0, 0, 0 } },
        { 4,  { 1, 1, 1, 1, 1, 0, 0, 0, 0 } },
        { 5,  { 1, 1, 1, 0.5f, 0, 0, 0, 0, 0 } },
        { 6,  { 1, 1, 1, 0.5f, 0.5f, 1, 0, 0, 0 } },
        { 7,  { 1, 1, 1, 0.5f, 0.5f, 1, 0, 0, 0 } },
        { 8,  { 1, 1, 1, 0.5f, 0.5f, 1, 0, 0, 0 } },
        { 9,  { 1, 1, 1, 1, 0.5f, 1, 0, 0, 0 } },
        { 10, { 1, 1, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0 } },
        { 11, { 1, 1, 1, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 12, { 1, 0.5f, 0.5f, 0.5f, 0, 1, 0, 0, 0 } },
        { 13, { 1, 1, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0 } },
        { 14, { 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0 } },
        { 15, { 1, 1, 1, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 16, { 1, 1, 0.5f, 0.5f, 0, 1, 0, 0, 0 } },
        { 17, { 0.5f, 0.5f, 1, 0.5f, 0.5f, 1, 0, 0, 0 } },
        { 18, { 1, 1, 1, 1, 0.5f, 1, 0, 0, 0 } },
        { 19, { 1, 1, 1, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 20, { 0, 1, 0, 1, 0.5f, 0, 0, 0, 0 } },
        { 21, { 1, 1, 0.5f, 0.5f, 0, 0, 0, 0, 0 } },
        { 22, { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0 } },
        { 23, { 1, 1, 1, 1, 1, 0, 1, 0, 0 } },
    };
}

// Real-time factor of one slot running each effect type at its heaviest
// settings (above), on noise at half scale.
static void BM_FxSlotPerEffectHeaviest (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const auto& heaviest = typeHeaviest[state.range (2)];

    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (rate, blockSize);
    selectWithDefaults (slot, "fxslot1_", heaviest);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    NoiseBank noise (blockSize);
    juce::int64 samples = 0;

    for (int i = 0; i < 64; ++i)
    {
        noise.next (buffer);
        slot.process (buffer, midi, blockSize, false);   // past the first ticks' ramps
    }

    for (auto _ : state)
    {
        noise.next (buffer);
        slot.process (buffer, midi, blockSize, false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        samples += blockSize;
    }

    state.SetLabel (qvFxTypeCatalogue[heaviest.type].menuText);
    state.counters["rtf"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_FxSlotPerEffectHeaviest)
    ->ArgsProduct ({ { 96000 }, { 64, 512 }, benchmark::CreateDenseRange (0, (int) std::size (typeHeaviest) - 1, 1) })
    ->ArgNames ({ "rate", "block", "entry" })
    ->Unit (benchmark::kMicrosecond);

// The slowest single block at 96 kHz / 64 samples while both slots jump
// among the delay-type effects every block, toggle on and off, restart and
// get clear requests. A block lasts 667 us. The control run (types:0) does
// the same with "None" only: what it shows is the machine's, not the code's.
static void BM_FxSlotsSwitchingWorstBlock (benchmark::State& state)
{
    constexpr double rate = 96000.0;
    constexpr int blockSize = 64;
    const bool control = state.range (0) == 0;
    std::vector<int> types;
    for (int type = 0; type < QvFxLib_FxSlotUnit::numEffects; ++type)
        if (qvFxIsDelayType (type))
            types.push_back (control ? 0 : type);
    const int numTypes = (int) types.size();

    QvFxLib_FxSlotUnit slot1 (0), slot2 (1);
    slot1.prepareToPlay (rate, blockSize);
    slot2.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    NoiseBank noise (blockSize);
    double worst = 0.0, worstCpu = 0.0;
    std::vector<double> times;
    times.reserve (1 << 20);
    int block = 0;

    for (auto _ : state)
    {
        noise.next (buffer);
        slot1.parameterChanged ("fxslot1_fxtype", (float) types[(size_t) (block % numTypes)]);
        slot2.parameterChanged ("fxslot2_fxtype", (float) types[(size_t) ((block + 2) % numTypes)]);
        slot1.parameterChanged ("fxslot1_onoff", (float) (block % 7 != 3));
        slot2.parameterChanged ("fxslot2_onoff", (float) (block % 5 != 1));
        if (block % 11 == 0)
        {
            slot1.requestClear();
            slot2.requestClear();
        }
        const bool restart = block % 13 == 0;

        const double cpuStart = threadMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        slot1.process (buffer, midi, blockSize, restart);
        slot2.process (buffer, midi, blockSize, restart);
        const auto end = std::chrono::steady_clock::now();
        worstCpu = std::max (worstCpu, threadMicroseconds() - cpuStart);

        const double us = std::chrono::duration<double, std::micro> (end - start).count();
        worst = std::max (worst, us);
        if (times.size() < times.capacity())
            times.push_back (us);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++block;
    }

    // On a shared machine the single worst block may be the scheduler's;
    // the high percentiles show what the code itself costs.
    std::sort (times.begin(), times.end());
    auto percentile = [&times] (double p) { return times.empty() ? 0.0 : times[(size_t) (p * (double) (times.size() - 1))]; };
    state.counters["worst_block_us"] = worst;
    state.counters["worst_block_cpu_us"] = worstCpu;
    state.counters["p99_9_us"] = percentile (0.999);
    state.counters["p99_99_us"] = percentile (0.9999);
}

BENCHMARK (BM_FxSlotsSwitchingWorstBlock)->Arg (1)->Arg (0)->ArgName ("types")->Unit (benchmark::kMicrosecond);
