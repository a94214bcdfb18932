#include "engine/QvOnePoleCores.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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
