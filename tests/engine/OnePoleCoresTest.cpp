#include "engine/QvOnePoleCores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace QvOnePoleCoresTest
{
TEST (OnePoleCores, CoefficientsAndSmootherFollowTheRate)
{
    OnePoleLpCore lp;
    OnePoleHpCore hp;
    EXPECT_NEAR (lp.coefficient, 0.70991844f, 1e-6f);
    EXPECT_NEAR (hp.coefficient, 0.00142273f, 1e-7f);
    EXPECT_FLOAT_EQ (lp.cutoffTable.front(), 100.0f);
    EXPECT_NEAR (lp.cutoffTable.back(), 17977.2f, 0.1f);
    EXPECT_NEAR (hp.cutoffTable.back(), 2995.8f, 0.1f);

    lp.processSample (0, 1.0f);
    lp.processSample (1, 1.0f);
    lp.setSampleRate (48000.0f);
    EXPECT_NEAR (lp.smoothingPole, 0.8774694f, 1e-6f);
    EXPECT_EQ (lp.state[0], 0.0f);
    EXPECT_EQ (lp.state[1], 0.0f);

    lp.setSampleRate (44100.0f);
    EXPECT_NEAR (lp.smoothingPole, 0.867417f, 1e-6f);
    EXPECT_NEAR (lp.smoothingGain, 0.13258302f, 1e-6f);
    EXPECT_NEAR (lp.coefficient, 0.70991844f, 1e-6f);
}

TEST (OnePoleCores, ChannelsKeepSeparateMemory)
{
    OnePoleLpCore lp;
    lp.processSample (1, 0.5f);
    EXPECT_EQ (lp.state[0], 0.0f);
    EXPECT_NE (lp.state[1], 0.0f);
}

TEST (OnePoleCores, ModulatedCutoffSettlesOnTableOffsetAndClamp)
{
    struct Case { bool highPass; float mod; float expected; };
    for (const auto c : { Case { false, 0.0f, 1100.0f }, Case { true, 0.0f, 1010.0f },
                          Case { false, 1.0f, 18000.0f }, Case { true, 1.0f, 3995.8f } })
    {
        std::vector<float> x (4000, 0.1f), m (x.size(), c.mod);
        float settled = 0.0f;
        if (c.highPass)
        {
            OnePoleHpCore core;
            core.setCutoff (1000.0f);
            core.processModulated (x.data(), m.data(), (int) x.size());
            settled = core.smoothedCutoff;
        }
        else
        {
            OnePoleLpCore core;
            core.setCutoff (1000.0f);
            core.processModulated (x.data(), m.data(), (int) x.size());
            settled = core.smoothedCutoff;
        }
        EXPECT_NEAR (settled, c.expected, c.expected * 1e-4f) << "high-pass " << c.highPass << " mod " << c.mod;
    }
}

// Only one modulation value in 17 is read, and the count carries across runs:
// a first run of 20 samples re-evaluates on 0 and 17, the next one on its 14.
TEST (OnePoleCores, ModulationIsReadEverySeventeenthSampleAcrossRuns)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> input (100), sparse (100), dense (100);
    for (size_t i = 0; i < input.size(); ++i)
    {
        input[i] = dist (rng);
        dense[i] = dist (rng);
        sparse[i] = dist (rng);
    }
    for (int i : { 0, 17, 34, 51, 68, 85 })
        sparse[(size_t) i] = dense[(size_t) i];

    OnePoleLpCore a, b;
    std::vector<float> ya (input), yb (input);
    a.processModulated (ya.data(), dense.data(), 20);
    a.processModulated (ya.data() + 20, dense.data() + 20, 80);
    b.processModulated (yb.data(), sparse.data(), 20);
    b.processModulated (yb.data() + 20, sparse.data() + 20, 80);
    EXPECT_EQ (ya, yb);

    OnePoleLpCore c;
    std::vector<float> y (input);
    c.processModulated (y.data(), dense.data(), 20);
    EXPECT_EQ (c.modCounter, 14);
    c.processModulated (y.data(), dense.data(), 0);
    EXPECT_EQ (c.modCounter, 14);
}

// The input stage runs its four filters through one pass; each must give, bit
// for bit, what its own process or processModulated gives, across runs of
// uneven length (the modulation counters carry over) and with a cut-off
// change between runs. A modulation held long enough for the cut-offs to
// settle runs as an unmodulated block and must still give the same.
TEST (OnePoleCores, HighThenLowPassInOnePassMatchesTheCoresOneByOne)
{
    enum Modulation { none, moving, held };
    for (const auto kind : { none, moving, held })
    {
        const bool modulated = kind != none;
        OnePoleHpCore hl, hr, refHl, refHr;
        OnePoleLpCore ll, lr, refLl, refLr;
        for (auto* c : { &hl, &hr, &refHl, &refHr })
            c->setSampleRate (48000.0f), c->setCutoff (120.0f);
        for (auto* c : { &ll, &lr, &refLl, &refLr })
            c->setSampleRate (48000.0f), c->setCutoff (6000.0f);

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
        // The last run is silence, long enough for the states to come down
        // to where their denormal offsets count.
        for (const int n : { 1, 16, 17, 100, 513, 3, 4000, 700, 5, 1, 60000 })
        {
            std::vector<float> l ((size_t) n), r ((size_t) n), hm ((size_t) n), lm ((size_t) n);
            for (int i = 0; i < n; ++i)
                l[(size_t) i] = unit (rng), r[(size_t) i] = unit (rng), hm[(size_t) i] = unit (rng), lm[(size_t) i] = unit (rng);
            if (n == 60000)
                std::fill (l.begin(), l.end(), 0.0f), std::fill (r.begin(), r.end(), 0.0f);
            if (kind == held)
                std::fill (hm.begin(), hm.end(), 0.3f), std::fill (lm.begin(), lm.end(), -0.2f);
            auto refL = l, refR = r;

            runHighThenLowPass (hl, hr, ll, lr, l.data(), r.data(), modulated ? hm.data() : nullptr,
                                modulated ? lm.data() : nullptr, n);
            if (modulated)
            {
                refHl.processModulated (refL.data(), hm.data(), n);
                refHr.processModulated (refR.data(), hm.data(), n);
                refLl.processModulated (refL.data(), lm.data(), n);
                refLr.processModulated (refR.data(), lm.data(), n);
            }
            else
            {
                refHl.process (refL.data(), n);
                refHr.process (refR.data(), n);
                refLl.process (refL.data(), n);
                refLr.process (refR.data(), n);
            }
            ASSERT_EQ (l, refL) << "run of " << n << ", modulation " << kind;
            ASSERT_EQ (r, refR) << "run of " << n << ", modulation " << kind;

            // The held modulation settles within the long run: the next
            // runs take the unmodulated way.
            if (kind == held && n == 4000)
            {
                ASSERT_TRUE (hl.isSettledAt (0.3f) && hr.isSettledAt (0.3f) && ll.isSettledAt (-0.2f) && lr.isSettledAt (-0.2f));
            }

            if (kind != held || n < 700)
                for (auto* c : { &hl, &hr, &refHl, &refHr })
                    c->setCutoff (c->cutoff * 1.5f);
        }
    }
}

// A smoother over a constant value stops computing once it has arrived; its
// output and state stay those of the sample-by-sample run.
TEST (OnePoleCores, SmootherOverAConstantMatchesTheFullRun)
{
    for (const float corner : { 0.5f, 1.0f, 50.0f })
    {
        OnePoleLpSmoother fast, full;
        fast.setCutoff (corner, 48000.0f);
        full.setCutoff (corner, 48000.0f);
        float value = 0.3f;
        for (int block = 0; block < 400; ++block)
        {
            if (block == 200)
                value = 1.7f;
            const int n = 1 + (block * 37) % 900;
            std::vector<float> a ((size_t) n), b ((size_t) n, value);
            fast.runConstant (a.data(), n, value, 1.0e-25);
            full.run (b.data(), n, 1.0e-25);
            ASSERT_EQ (a, b) << "corner " << corner << ", block " << block;
            ASSERT_EQ (fast.state, full.state);
        }
    }
}
} // namespace QvOnePoleCoresTest
