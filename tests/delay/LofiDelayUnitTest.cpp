#include "delay/QvLofiDelayUnit.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    using L = QvLofiDelayUnit;

    // A lo-fi stage with the amounts the engine derives from its parameters.
    QvLofiStage stageWith (std::initializer_list<std::pair<int, float>> params)
    {
        L engine;
        engine.setSampleRate (48000.0f);
        for (const auto& [index, value] : params)
            engine.setParameter (index, value);
        EngineRunner (engine).runSilence (0.01);
        return engine.getLofiStage();
    }

    void runStage (QvLofiStage& stage, std::vector<float>& left, std::vector<float>& right, int blockSize = 64)
    {
        for (int pos = 0; pos < (int) left.size(); pos += blockSize)
        {
            const int n = std::min (blockSize, (int) left.size() - pos);
            stage.process (left.data() + pos, right.data() + pos, nullptr, nullptr, false, false, n);
        }
    }

}

// A constant input settles at an envelope of its square root, so the
// quantiser sees 0.3 for an input of 0.09 and rounds it on its grid.
TEST (LofiStage, BitValueSetsTheStepsPerUnit)
{
    struct Case { float bit; float steps; };
    for (const auto c : { Case { 0.0f, 65536.0f }, Case { 0.25f, 512.0f }, Case { 1.0f, 4.0f } })
    {
        auto stage = stageWith ({ { L::bitIndex, c.bit }, { L::resampleIndex, 0.0f } });
        std::vector<float> l (48000, 0.09f), r (l);
        runStage (stage, l, r);

        const float normalised = l.back() / stage.envelope[0];
        const double x = 0.09 / stage.envelope[0];
        const double expected = std::floor ((x + 1.0) * c.steps + 0.5) / c.steps - 1.0;
        EXPECT_NEAR (stage.envelope[0], 0.3f, 1e-5f);
        EXPECT_NEAR (normalised, expected, 2e-7) << c.steps;
        EXPECT_NEAR (r.back(), l.back(), 1e-9f);
    }
}

// The held value changes only where the phase wraps: with random signs
// the sign of the output changes at whole multiples of the hold length.
TEST (LofiStage, ResampleValueSetsTheHoldLength)
{
    struct Case { float resample; int shortest; int multipleOf; };
    for (const auto c : { Case { 0.0f, 1, 1 }, Case { 0.5f, 4, 1 }, Case { 1.0f, 100, 100 } })
    {
        auto stage = stageWith ({ { L::bitIndex, 0.0f }, { L::resampleIndex, c.resample } });
        std::mt19937 rng (3);
        std::vector<float> l (48000), r;
        for (auto& x : l)
            x = (rng() & 1) != 0 ? 0.25f : -0.25f;
        r = l;
        runStage (stage, l, r);

        int last = -1, shortest = 1 << 30, changes = 0;
        for (int i = 24000; i < 48000; ++i)
        {
            if ((l[(size_t) i] > 0) == (l[(size_t) i - 1] > 0))
                continue;
            if (last >= 0)
            {
                shortest = std::min (shortest, i - last);
                EXPECT_EQ ((i - last) % c.multipleOf, 0) << c.resample;
            }
            last = i;
            ++changes;
        }
        EXPECT_EQ (shortest, c.shortest) << c.resample;
        EXPECT_GT (changes, 24000 / c.shortest / 4) << c.resample;
        EXPECT_NEAR (std::abs (l.back()), 0.25f, 1e-4f) << "envelope 0.5 times the normalised 0.5";
    }
}

TEST (LofiStage, EnvelopeFollowsTheSquareRootOfTheLevelDownToItsFloor)
{
    for (const auto& [level, envelope] : { std::pair { 0.25f, 0.5f }, std::pair { 0.0f, QvLofiStage::envelopeFloor },
                                           std::pair { 1e-6f, QvLofiStage::envelopeFloor } })
    {
        auto stage = stageWith ({ { L::resampleIndex, 0.0f } });
        std::vector<float> l (96000, level), r (l);
        runStage (stage, l, r);
        EXPECT_NEAR (stage.envelope[0], envelope, envelope * 1e-4f) << level;
        EXPECT_NEAR (stage.envelope[1], envelope, envelope * 1e-4f) << level;
    }
}

// "Pre" is the stage followed by a clean line: every repeat carries the one
// degradation of the input. "Post" is a clean line followed by the stage.
TEST (LofiDelayUnit, StageSitsBeforeOrAfterTheLineButNeverInTheLoop)
{
    for (float post : { 0.0f, 1.0f })
    {
        const std::initializer_list<std::pair<int, float>> line {
            { L::timeRangeIndex, 1 }, { L::delayTimeIndex, 0.0f }, { L::feedbackIndex, 0.6f }, { L::crossFeedbackIndex, 0.2f }
        };
        SettledEngine<L> lofi (line);
        lofi.set ({ { L::bitIndex, 1.0f }, { L::resampleIndex, 0.3f }, { L::prePostIndex, post } });
        lofi.runner.runSilence (0.1);

        SettledEngine<QvSimpleDelayUnit> simple (line, 48000.0f, 3.1);
        auto stage = lofi.engine.getLofiStage();

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> l (24000, 0.0f), r (l);
        for (int i = 0; i < 2400; ++i) { l[(size_t) i] = noise (rng); r[(size_t) i] = noise (rng); }

        auto lofiL = l, lofiR = r;
        lofi.runner.run (lofiL, lofiR);

        for (int pos = 0; pos < (int) l.size(); pos += 64)
        {
            float* bl = l.data() + pos;
            float* br = r.data() + pos;
            if (post == 0.0f)
                stage.process (bl, br, nullptr, nullptr, false, false, 64);
            simple.engine.process (bl, br, simple.runner.mods, false, false, 64, false);
            if (post != 0.0f)
                stage.process (bl, br, nullptr, nullptr, false, false, 64);
        }

        EXPECT_GT (peakIn (lofiL, 4800, 24000), 0.05f) << "echoes";
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (lofiL[i], l[i], 1e-6f) << post << " at " << i;
            ASSERT_NEAR (lofiR[i], r[i], 1e-6f) << post << " at " << i;
        }
    }
}

// The time offset of SIMPLE only dips the feedback here; both sides keep one time.
TEST (LofiDelayUnit, TimeOffsetOnlyDipsTheFeedback)
{
    // The first repeat (0.316 s, block 237 of 64) is fed back with the dip at
    // its depth of 0.83 when the change comes 32 blocks before; the stage
    // sits before the line, so the line's repeats stay linear.
    const std::initializer_list<std::pair<int, float>> settings {
        { L::resampleIndex, 0.0f }, { L::bitIndex, 0.0f }, { L::feedbackIndex, 0.5f }, { L::prePostIndex, 0.0f } };
    SettledEngine<L> changed (settings), twin (settings);
    EXPECT_NEAR (feedbackScaleAfterChange (changed, twin, { { L::timeOffsetIndex, 1.0f } }, (237 - 32) * 64, 30200, 30500),
                 0.83f, 2e-3f);

    SettledEngine<L> s (settings);
    s.set ({ { L::timeOffsetIndex, 1.0f } });

    s.impulse (1.0, 0.5f, 0.5f);
    EXPECT_NEAR (peakIndex (s.left), 0.31622777 * 48000.0, 1.0);
    EXPECT_EQ (s.left, s.right);
}
