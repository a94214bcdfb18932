#include "engine/QvEnvFollowerUnit.h"
#include "engine/QvGridSeqUnit2.h"
#include "engine/QvLfoUnit.h"
#include "engine/QvStepSeqUnit2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace QvModGeneratorsTest
{
namespace
{
constexpr double fs = 48000.0;

// Runs a generator over total samples in blocks (sizes taken in turn from
// blockSizes), handing each block the song position at its start as a host
// playing at bpm from startPpq would.
std::vector<float> runInBlocks (const std::function<void (float*, int, double)>& processBlock, int total,
                                std::vector<int> blockSizes, double startPpq = 0.0, double bpm = 120.0)
{
    std::vector<float> out ((size_t) total);
    size_t turn = 0;
    for (int pos = 0; pos < total;)
    {
        const int n = std::min (blockSizes[turn++ % blockSizes.size()], total - pos);
        processBlock (out.data() + pos, n, startPpq + (double) pos * bpm / (60.0 * fs));
        pos += n;
    }
    return out;
}

// Sample indexes at which the output changes value.
std::vector<int> changes (const std::vector<float>& x)
{
    std::vector<int> at;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] != x[i - 1])
            at.push_back ((int) i);
    return at;
}

// The sequence of values that the output steps through, one per step.
std::vector<float> stepSequence (const std::vector<float>& x)
{
    std::vector<float> steps { x.front() };
    for (int i : changes (x))
        steps.push_back (x[(size_t) i]);
    return steps;
}

float wrapped (double p) { return (float) (p - std::floor (p)); }
} // namespace

//==============================================================================
TEST (Lfo, FreeAndSyncedRates)
{
    QvLfoUnit lfo;
    lfo.setSampleRate ((float) fs);

    const std::pair<float, double> freeRates[] = { { 0.0f, 0.1 }, { 0.5f, 1.41421 }, { 1.0f, 20.0 } };
    for (const auto& [rate, hz] : freeRates)
    {
        lfo.setRate (rate);
        EXPECT_NEAR (lfo.getFrequency(), hz, hz * 1e-4) << "free rate " << rate;
    }

    lfo.setSyncOn (true);
    lfo.setRate (1.0f);
    EXPECT_EQ (lfo.getSyncType(), 21);
    lfo.setRate (0.999f);
    EXPECT_EQ (lfo.getSyncType(), 20);

    // At 120 BPM a bar lasts 2 s; dotted entries run at 0.67 of the plain rate.
    lfo.setBpm (120.0f);
    const std::pair<int, double> synced[] = { { 0, 0.0625 }, { 6, 0.5 }, { 7, 0.67 }, { 21, 24.0 } };
    for (const auto& [entry, hz] : synced)
    {
        lfo.setRate (((float) entry + 0.5f) / 21.0f);
        ASSERT_EQ (lfo.getSyncType(), entry);
        EXPECT_NEAR (lfo.getFrequency(), hz, hz * 1e-5) << "entry " << entry;
    }

    // Leaving sync returns to the free rate of the same knob value.
    lfo.setRate (0.5f);
    lfo.setSyncOn (false);
    EXPECT_NEAR (lfo.getFrequency(), 1.41421, 1e-4);
}

TEST (Lfo, TableShapesAndPhaseOffset)
{
    struct Case
    {
        const char* name;
        int wave;
        float offset;
        std::function<double (double)> shape;
    };
    const double twoPi = 6.283185307179586;
    const Case cases[] = {
        { "bell", 0, 0.0f, [=] (double p) { return 0.46 - 0.5 * std::cos (twoPi * p) + 0.04 * std::cos (2 * twoPi * p); } },
        { "triangle", 1, 0.0f, [] (double p) { return p < 0.5 ? 2 * p : 2 - 2 * p; } },
        { "rising ramp", 2, 0.0f, [] (double p) { return p; } },
        { "falling ramp", 3, 0.0f, [] (double p) { return 1 - p; } },
        { "square", 4, 0.0f, [] (double p) { return p < 0.5 ? 1.0 : 0.0; } },
        { "phase 1 is 0.99 cycles, never a whole one", 2, 1.0f, [] (double p) { return (double) wrapped (p + 0.99); } },
    };

    for (const auto& c : cases)
    {
        QvLfoUnit lfo;
        lfo.setSampleRate ((float) fs);
        lfo.setRate (2.3025851f / 5.2983174f); // 1 Hz: a cycle of 48000 samples
        lfo.setWave (c.wave);
        lfo.setPhaseOffset (c.offset);

        // One cycle for the output smoother to settle, then the second cycle.
        const auto out = runInBlocks ([&] (float* x, int n, double) { lfo.process (x, n, false, 0.0); }, 96000, { 512 });
        for (double p : { 0.02, 0.1, 0.25, 0.4, 0.6, 0.75, 0.9, 0.97 })
        {
            const auto i = (size_t) (48000 + (int) (p * 48000.0) - 1);
            EXPECT_NEAR (out[i], c.shape (p), 0.01) << c.name << " at phase " << p;
        }
    }
}

TEST (Lfo, RandomWaveHoldsLevelsFromHalfToOneAndNeverRepeatsItsSequence)
{
    QvLfoUnit lfo;
    lfo.setSampleRate ((float) fs);
    lfo.setRate (1.0f); // 20 Hz: 2400 samples per held level
    lfo.setWave (QvLfoUnit::randomWave);

    const auto out = runInBlocks ([&] (float* x, int n, double) { lfo.process (x, n, false, 0.0); }, 2400 * 200, { 64 });

    std::set<float> held;
    float lowest = 1.0f, highest = 0.0f;
    for (size_t i = 2 * 2400; i < out.size(); ++i)
    {
        lowest = std::min (lowest, out[i]);
        highest = std::max (highest, out[i]);
    }
    for (size_t k = 2; k < 200; ++k)
        held.insert (out[k * 2400 + 2300]);

    EXPECT_GE (lowest, 0.5f);
    EXPECT_LT (highest, 1.0f);
    EXPECT_LT (lowest, 0.55f);
    EXPECT_GT (highest, 0.95f);
    // A generator seeded anew per block would repeat itself in a fast render.
    EXPECT_GE (held.size(), 190u);
}

TEST (Lfo, SyncedPhaseFollowsTheSongPositionWhateverTheBlocks)
{
    const double count = 48000.0; // one second of output per run

    struct Run
    {
        const char* name;
        double startPpq;
        std::vector<int> blocks;
    };
    // 24 Hz at 120 BPM is 12 cycles per beat: positions 0 and 14400 beats
    // are the same place in the cycle, and so is the count-in bar at -4.
    const Run runs[] = {
        { "blocks of 64", 0.0, { 64 } },
        { "blocks of 1000", 0.0, { 1000 } },
        { "varying blocks", 0.0, { 1, 700, 33, 4096, 64, 2 } },
        { "far into the song", 14400.0, { 64 } },
        { "count-in", -4.0, { 100, 37 } },
    };

    std::vector<float> reference;
    for (const auto& r : runs)
    {
        QvLfoUnit lfo;
        lfo.setSampleRate ((float) fs);
        lfo.setBpm (120.0f);
        lfo.setWave (2);
        lfo.setSyncOn (true);
        lfo.setRate (1.0f);

        // The free phase before the run must not matter.
        std::vector<float> scratch (333);
        lfo.process (scratch.data(), 333, false, 0.0);

        const auto out = runInBlocks ([&] (float* x, int n, double ppq) { lfo.process (x, n, true, ppq); },
                                      (int) count, r.blocks, r.startPpq);
        EXPECT_GE (lfo.getPhase(), 0.0) << r.name;
        EXPECT_LT (lfo.getPhase(), 1.0) << r.name;

        if (reference.empty())
        {
            reference = out;
            continue;
        }

        float worst = 0.0f;
        for (size_t i = 1000; i < out.size(); ++i) // after the output smoother forgot the free run
            worst = std::max (worst, std::abs (out[i] - reference[i]));
        EXPECT_LT (worst, 1e-4f) << r.name;
    }
}

// A host's song position that is off in its last bits (summed block by
// block) leaves the synced phase running on as it would have, also where
// the host reports its tempo rounded to float (as LV2 does) and the phase
// drifts from the song and is moved back; a relocation moves it to the
// song. The random wave's phase too, which decides when it draws.
TEST (Lfo, SyncedPhaseRunsOnThroughRoundingAndFollowsARelocation)
{
    struct Host { const char* name; double reportedBpm, songBpm; };
    const Host hosts[] = { { "tempo as the song moves", 120.0, 120.0 },
                           { "tempo rounded to float", (double) 97.3f, 97.3 } };
    for (const auto& host : hosts)
        for (const int wave : { 2, QvLfoUnit::randomWave })
        {
            SCOPED_TRACE (std::string (host.name) + ", wave " + std::to_string (wave));
            QvLfoUnit exact, rounded;
            for (auto* lfo : { &exact, &rounded })
            {
                lfo->setSampleRate ((float) fs);
                lfo->setBpm (host.reportedBpm);
                lfo->setWave (wave);
                lfo->setSyncOn (true);
                lfo->setRate (1.0f);   // 12 cycles per beat
            }

            std::vector<float> outExact (512), outRounded (512);
            double ppq = 1.0;
            double worstApart = 0.0;
            for (int block = 0; block < 6000; ++block, ppq += 512.0 * host.songBpm / (60.0 * fs))
            {
                if (block == 100)
                {
                    ppq += 0.37;
                    const double before = exact.getPhase();
                    exact.process (outExact.data(), 0, true, ppq);
                    EXPECT_NE (exact.getPhase(), before);
                    EXPECT_NEAR (exact.getPhase(), 12.0 * ppq - std::floor (12.0 * ppq), 1.0e-9);
                }
                // Both hosts report the relocation alike.
                const double off = block == 100 ? 0.0 : block % 2 == 0 ? 1.0e-11 : -1.0e-11;
                exact.process (outExact.data(), 512, true, ppq);
                rounded.process (outRounded.data(), 512, true, ppq + off);
                ASSERT_EQ (exact.getPhase(), rounded.getPhase()) << "block " << block;
                if (wave != QvLfoUnit::randomWave)
                {
                    ASSERT_EQ (outExact, outRounded) << "block " << block;
                }

                const double next = 12.0 * (ppq + 512.0 * host.songBpm / (60.0 * fs));
                const double apart = exact.getPhase() - (next - std::floor (next));
                worstApart = std::max (worstApart, std::abs (apart - std::round (apart)));
            }
            EXPECT_LT (worstApart, 12.0 * 2.0e-6) << "the phase stays with the song";
        }
}

TEST (Lfo, PublishesPhaseAndOutputWhenTheDisplayAsks)
{
    QvLfoUnit lfo;
    lfo.setSampleRate ((float) fs);
    lfo.setWave (2);
    lfo.setPhaseOffset (0.5f);
    std::vector<float> out (4800);

    // Due from construction: the first block publishes, the next hand-over takes it.
    lfo.process (out.data(), 4800, false, 0.0);
    auto shown = lfo.takeDisplay();
    const double expectedPhase = wrapped (lfo.getPhase() + 0.99 * 0.5);
    ASSERT_TRUE (shown.phase && shown.output);
    EXPECT_NEAR (*shown.phase, expectedPhase, 1e-6);
    EXPECT_FLOAT_EQ ((float) *shown.output, out.back());

    // One publication per request: the empty block after the due one shows
    // nothing; an empty block that is due shows phase 0.
    lfo.process (out.data(), 100, false, 0.0);
    const double after100 = wrapped (lfo.getPhase() + 0.99 * 0.5);
    lfo.process (out.data(), 0, false, 0.0);
    shown = lfo.takeDisplay();
    ASSERT_TRUE (shown.phase);
    EXPECT_NEAR (*shown.phase, after100, 1e-6);
    EXPECT_FALSE (lfo.takeDisplay().phase) << "nothing published since";
    lfo.process (out.data(), 0, false, 0.0);
    shown = lfo.takeDisplay();
    ASSERT_TRUE (shown.phase);
    EXPECT_EQ (*shown.phase, 0.0);

    // The random wave shows its raw phase, without the offset.
    lfo.setWave (QvLfoUnit::randomWave);
    lfo.process (out.data(), 100, false, 0.0);
    shown = lfo.takeDisplay();
    ASSERT_TRUE (shown.phase);
    EXPECT_NEAR (*shown.phase, lfo.getPhase(), 1e-9);
}

//==============================================================================
namespace
{
struct Follower
{
    explicit Follower (double rate = fs) { env.setSampleRate ((float) rate); }

    // n samples of a constant stereo input; returns the output.
    std::vector<float> run (float left, float right, int n, int block = 512)
    {
        std::vector<float> l ((size_t) n, left), r ((size_t) n, right), out ((size_t) n);
        for (int pos = 0; pos < n; pos += block)
            env.process (l.data() + pos, r.data() + pos, out.data() + pos, std::min (block, n - pos), true);
        return out;
    }

    QvEnvFollowerUnit env;
};
} // namespace

// Two LFOs through one pass give, bit for bit, what each gives on its own,
// whatever their shapes, rates, offsets and sync, and over blocks of
// changing length; a random wave in the pair falls back to one at a time.
TEST (Lfo, PairInOnePassMatchesEachOnItsOwn)
{
    struct Setup { int wave; float rate; float offset; bool sync; };
    const Setup setups[][2] = {
        { { 0, 0.6f, 0.0f, false }, { 1, 0.3f, 0.5f, false } },
        { { 2, 0.9f, 0.99f, true }, { 4, 0.1f, 0.25f, false } },
        { { 3, 0.5f, 0.0f, true }, { 5, 0.7f, 0.0f, false } },
    };

    for (const auto& pair : setups)
    {
        QvLfoUnit a, b, refA, refB;
        QvLfoUnit* units[] = { &a, &b, &refA, &refB };
        for (int u = 0; u < 4; ++u)
        {
            const auto& setup = pair[u % 2];
            units[u]->setSampleRate (48000.0f);
            units[u]->setWave (setup.wave);
            units[u]->setSyncOn (setup.sync);
            units[u]->setRate (setup.rate);
            units[u]->setPhaseOffset (setup.offset);
        }

        double ppq = 3.7;
        for (const int n : { 1, 64, 500, 17, 4096, 3 })
        {
            std::vector<float> outA ((size_t) n), outB ((size_t) n), refOutA ((size_t) n), refOutB ((size_t) n);
            QvLfoUnit::processPair (a, outA.data(), b, outB.data(), n, true, ppq);
            refA.process (refOutA.data(), n, true, ppq);
            refB.process (refOutB.data(), n, true, ppq);
            if (pair[1].wave != QvLfoUnit::randomWave)
            {
                ASSERT_EQ (outB, refOutB) << "block of " << n;
            }
            ASSERT_EQ (outA, refOutA) << "block of " << n;
            ASSERT_EQ (a.getPhase(), refA.getPhase());
            ASSERT_EQ (a.getOutput(), refA.getOutput());
            ppq += n / 48000.0 * 2.0;
        }
    }
}

TEST (EnvFollower, AttackAndReleaseTimeConstants)
{
    struct Case { float setting; double attackSeconds, releaseSeconds; };
    const Case cases[] = { { 0.0f, 0.03, 0.08 }, { 0.5f, 0.065, 0.54 }, { 1.0f, 0.1, 1.0 } };

    for (const auto& c : cases)
    {
        Follower f;
        f.env.setAttack (c.setting);
        f.env.setRelease (c.setting);

        const int attackSamples = (int) std::lround (c.attackSeconds * fs);
        auto out = f.run (0.5f, 0.5f, attackSamples);
        EXPECT_NEAR (out.back(), 0.5f * 0.632f, 0.002f) << "attack " << c.setting;

        f.run (0.5f, 0.5f, (int) (20 * c.attackSeconds * fs)); // settled at 0.5
        out = f.run (0.0f, 0.0f, (int) std::lround (c.releaseSeconds * fs));
        EXPECT_NEAR (out.back(), 0.5f * 0.368f, 0.002f) << "release " << c.setting;
    }
}

TEST (EnvFollower, DetectorReadsTheMagnitudeOfTheLargerSignedSample)
{
    struct Case { float left, right, detected; };
    const Case cases[] = { { -0.8f, -0.2f, 0.2f }, { 0.8f, -0.9f, 0.8f }, { -0.3f, -0.3f, 0.3f }, { 0.0f, 0.6f, 0.6f } };

    for (const auto& c : cases)
    {
        Follower f;
        f.env.setAttack (0.0f);
        EXPECT_NEAR (f.run (c.left, c.right, 48000).back(), c.detected, 1e-4f) << c.left << ", " << c.right;
    }
}

TEST (EnvFollower, GainRampsPerBlockAndClipsOnlyAwayFromUnity)
{
    Follower f;
    f.env.setAttack (0.0f);
    f.run (0.01f, 0.01f, 48000);

    // +24 dB ramps over floor(0.0005 fs) = 24 blocks, whatever their length.
    f.env.setGain (1.0f);
    const float target = 0.01f * 15.848932f;
    std::vector<float> out;
    for (int b = 0; b < 23; ++b)
        out = f.run (0.01f, 0.01f, b % 2 == 0 ? 64 : 700, 700);
    EXPECT_LT (out.back(), target * 0.99f) << "the ramp ended early";
    out = f.run (0.01f, 0.01f, 64, 64);
    EXPECT_NEAR (out.back(), target, 1e-4f);

    out = f.run (0.5f, 0.5f, 48000);
    for (float v : out)
        ASSERT_LE (v, 1.0f);
    EXPECT_EQ (out.back(), 1.0f);

    // At exactly 0 dB an input above full scale passes unclipped.
    f.env.setGain (0.5f);
    out = f.run (1.5f, 1.5f, 48000);
    EXPECT_NEAR (out.back(), 1.5f, 1e-4f);

    // A sample-rate change completes a running ramp at once.
    f.env.setGain (0.0f);
    f.env.setSampleRate (96000.0f);
    EXPECT_NEAR (f.run (1.5f, 1.5f, 64).back(), 1.5f * 0.0630957f, 1e-4f);
}

TEST (EnvFollower, PublishesTheBlockPeakPlusLessThanOneTenMillionth)
{
    Follower f;
    f.env.setAttack (0.0f);
    f.run (0.5f, 0.5f, 48000);

    double previous = -1.0;
    for (int k = 0; k < 5; ++k)
    {
        f.env.takeDisplayLevel(); // asks for the next
        const auto out = f.run (0.5f, 0.5f, 256, 256);
        const auto level = f.env.takeDisplayLevel();
        ASSERT_TRUE (level);
        const double shown = *level;
        const float peak = *std::max_element (out.begin(), out.end());
        EXPECT_GE (shown, (double) peak);
        EXPECT_LT (shown, (double) peak + 1e-7);
        EXPECT_NE (shown, previous) << "a steady level must still notify";
        previous = shown;
    }

    // One publication per request: the silent blocks after it show nothing.
    f.run (0.5f, 0.5f, 256);
    f.run (0.0f, 0.0f, 48000);
    const auto level = f.env.takeDisplayLevel();
    ASSERT_TRUE (level);
    EXPECT_GT (*level, 0.49);
}

//==============================================================================
namespace
{
// A step sequencer at 48 kHz and 120 BPM whose step k holds k / 15, so the
// output names the step being played.
struct Steps
{
    Steps (int type = 7, int size = 16, int direction = 0, float tempo = 120.0f) : bpm (tempo)
    {
        seq.setSampleRate ((float) fs);
        seq.setBpm (tempo);
        seq.setSpeed (type);
        seq.setSize (size);
        seq.setDirection (direction);
        for (int k = 0; k < 16; ++k)
            seq.setStepValue (k, (float) k / 15.0f);
    }

    std::vector<float> run (int total, double startPpq = 0.0, std::vector<int> blocks = { 512 })
    {
        return runInBlocks ([this] (float* x, int n, double ppq) { seq.process (x, n, true, ppq); }, total, blocks, startPpq, bpm);
    }

    // The step index in the middle of each of the next numSteps steps.
    std::vector<int> indexes (int numSteps, int stepLength, double startPpq = 0.0)
    {
        const auto out = run (numSteps * stepLength, startPpq);
        std::vector<int> result;
        for (int k = 0; k < numSteps; ++k)
            result.push_back ((int) std::lround (out[(size_t) (k * stepLength + stepLength / 2)] * 15.0f));
        return result;
    }

    float bpm;
    QvStepSeqUnit2 seq;
};
} // namespace

TEST (StepSeq, StepLengthsFollowTypeAndTempo)
{
    struct Case { int type; float bpm; double stepSamples; };
    const Case cases[] = {
        { 7, 120.0f, 6000.0 },        // 1/16: 125 ms
        { 9, 120.0f, 8955.2 },        // dotted 1/16 with the 0.67 factor: 186.57 ms
        { 0, 200.0f, 450.0 },         // 1/128: 9.375 ms
        { 19, 60.0f, 192000.0 },      // one bar: 4 s
        { 7, 999.0f, 720.72 },
    };

    for (const auto& c : cases)
    {
        Steps s (c.type, 16, 0, c.bpm);
        const auto at = changes (s.run ((int) (c.stepSamples * 3.5), 0.0, { 8192, 100, 512 }));
        ASSERT_EQ (at.size(), 3u) << "type " << c.type;
        for (size_t k = 0; k < at.size(); ++k)
            EXPECT_NEAR (at[k], c.stepSamples * (double) (k + 1), 1.5) << "type " << c.type << ", step " << k + 1;
    }
}

TEST (StepSeq, BlocksStartWhereTheSongPositionPutsThem)
{
    const std::pair<double, int> cases[] = { { 0.0, 0 }, { 0.25, 1 }, { 1.5, 6 }, { 4.0, 0 }, { 2.6, 10 }, { -0.5, 14 } };

    for (const auto& [ppq, step] : cases)
    {
        Steps s;
        EXPECT_EQ (std::lround (s.run (1, ppq).front() * 15.0f), step) << "position " << ppq;
        EXPECT_EQ (s.seq.getShownIndex(), step);
    }
}

// A song position off in its last bits leaves the steps where they were:
// with the steps' boundaries on the ticks' first samples, those bits would
// otherwise decide in which sample a step begins.
TEST (StepSeq, RunsOnThroughRoundingOfTheSongPosition)
{
    Steps exact, rounded;
    std::vector<float> outExact (512), outRounded (512);
    double ppq = 0.0;
    for (int block = 0; block < 1000; ++block, ppq += 512.0 * 120.0 / (60.0 * fs))
    {
        exact.seq.process (outExact.data(), 512, true, ppq);
        rounded.seq.process (outRounded.data(), 512, true, ppq + (block % 2 == 0 ? 1.0e-11 : -1.0e-11));
        ASSERT_EQ (outExact, outRounded) << "block " << block;
    }
}

TEST (StepSeq, DirectionsPlayTheirOrders)
{
    struct Case { int size, direction; std::vector<int> cycle; };
    const Case cases[] = {
        { 4, 0, { 0, 1, 2, 3 } },
        { 4, 1, { 3, 2, 1, 0 } },
        { 4, 2, { 0, 1, 2, 3, 2, 1 } },
        { 4, 3, { 0, 1, 2, 3, 3, 2, 1, 0 } },
        { 2, 2, { 0, 1 } },
        { 16, 2, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 } },
    };

    for (const auto& c : cases)
    {
        Steps s (7, c.size, c.direction);
        EXPECT_EQ (s.seq.getPositions(), (int) c.cycle.size());

        // Two cycles; the step length stays 6000 samples whatever the cycle.
        auto expected = c.cycle;
        expected.insert (expected.end(), c.cycle.begin(), c.cycle.end());
        EXPECT_EQ (s.indexes ((int) expected.size(), 6000), expected) << "size " << c.size << ", direction " << c.direction;
    }
}

TEST (StepSeq, RandomDirectionsStayWithinTheSizeAlsoAfterItShrinks)
{
    for (int direction : { 4, 5 })
    {
        Steps s (0, 16, direction); // 1/128: 750 samples a step
        std::vector<int> before = s.indexes (200, 750);
        s.seq.setSize (4);
        const double ppq = 750.0 * 200 * 2.0 / fs;
        std::vector<int> after = s.indexes (200, 750, ppq);

        std::set<int> seen (before.begin(), before.end());
        // A random pick reaches most steps in 200 turns; the walk, one step at a time, fewer.
        EXPECT_GT (seen.size(), direction == 4 ? 10u : 4u) << "direction " << direction;
        for (int j : after)
            ASSERT_TRUE (j >= 0 && j < 4) << "direction " << direction << ": step " << j;
        EXPECT_LT (s.seq.getShownIndex(), 4);

        // The walk moves one step at a time.
        if (direction == 5)
        {
            for (size_t k = 1; k < after.size(); ++k)
                EXPECT_EQ (std::abs (after[k] - after[k - 1]), 1);
        }
    }
}

TEST (StepSeq, StoppedReadsZeroAndARestartShowsItsStep)
{
    Steps s;
    s.run (6000 * 3 + 10);
    EXPECT_EQ (s.seq.takeDisplayIndex(), std::optional<int> (3));

    s.seq.reset();
    EXPECT_EQ (s.seq.takeDisplayIndex(), std::optional<int> (0));

    // Restart inside step 5 (position 1.25 to 1.5 beats).
    s.run (64, 1.3);
    EXPECT_EQ (s.seq.takeDisplayIndex(), std::optional<int> (5));
}

TEST (StepSeq, AStepValueChangedDuringItsStepSoundsNextTime)
{
    Steps s;
    auto out = s.run (1000);
    s.seq.setStepValue (0, 0.9f);
    out = s.run (1000, 1000.0 * 2.0 / fs);
    EXPECT_FLOAT_EQ (out.back(), 0.0f);

    // From step 15 into step 0 of the next bar.
    out = s.run (6100, 3.75);
    EXPECT_FLOAT_EQ (out.front(), 1.0f);
    EXPECT_FLOAT_EQ (out.back(), 0.9f);
}

//==============================================================================
namespace
{
struct Grid
{
    Grid (int size = 16, int direction = 0)
    {
        seq.setSampleRate ((float) fs);
        seq.setBpm (120.0f);
        seq.setSize (size);
        seq.setDirection (direction);
    }

    std::vector<float> run (int total, double startPpq = 0.0)
    {
        return runInBlocks ([this] (float* x, int n, double ppq) { seq.process (x, n, true, ppq); }, total, { 512 }, startPpq);
    }

    QvGridSeqUnit2 seq;
};
} // namespace

TEST (GridSeq, CellsSwitchBetweenTheOnAndOffValues)
{
    struct Case { const char* name; std::vector<int> onCells; float on, off; std::vector<float> expected; };
    const Case cases[] = {
        { "all off", {}, 1.0f, 0.0f, { 0.0f } },
        { "all on", { 0, 1, 2, 3 }, 0.7f, 0.1f, { 0.7f } },
        { "pattern", { 1, 3 }, 1.0f, 0.0f, { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f } },
        { "inverted", { 1, 3 }, 0.2f, 0.8f, { 0.8f, 0.2f, 0.8f, 0.2f, 0.8f, 0.2f, 0.8f, 0.2f } },
    };

    for (const auto& c : cases)
    {
        Grid g (4);
        g.seq.setOnValue (c.on);
        g.seq.setOffValue (c.off);
        for (int k : c.onCells)
            g.seq.setCell (k, true);
        EXPECT_EQ (stepSequence (g.run (6000 * 8 - 100)), c.expected) << c.name;
    }
}

TEST (GridSeq, ACellWaitsForItsNextTurnButValuesFollowAtOnce)
{
    Grid g (2);
    auto out = g.run (3000);
    g.seq.setCell (0, true);
    g.seq.setOnValue (0.4f);
    out = g.run (2000, 3000.0 * 2.0 / fs);
    EXPECT_EQ (out.back(), 0.0f) << "cell 0 switched on during its own step";
    out = g.run (6100, 0.25); // through cell 1 into cell 0's next turn
    EXPECT_EQ (out.back(), 0.4f);

    g.seq.setOnValue (0.6f);
    out = g.run (100, 0.25 + 6100.0 * 2.0 / fs);
    EXPECT_EQ (out.front(), 0.6f) << "on value changed within an on step";
}

TEST (GridSeq, SizeTwoPingPongRepeatPlaysEachEndTwice)
{
    Grid g (2, 3);
    g.seq.setCell (1, true);
    EXPECT_EQ (changes (g.run (6000 * 8 - 100)), (std::vector<int> { 6000, 18000, 30000, 42000 })) << "cells 0, 1, 1, 0, 0, 1, 1, 0";
}
} // namespace QvModGeneratorsTest
