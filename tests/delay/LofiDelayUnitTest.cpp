#include "delay/QvLofiDelayUnit.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace QvLofiDelayUnitTest
{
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

    double rms2 (const std::vector<float>& x, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return sum / (to - from);
    }
}

// The quantiser works on the signal divided by its envelope, which settles at
// the square root of the mean magnitude: uniform noise of +-0.25 gives 0.354.
// The grid on the output is then 0.354 / steps apart, and a busy signal
// carries a rounding error of a grid step / sqrt(12) RMS.
TEST (LofiStage, BitValueSetsTheStepsPerUnit)
{
    struct Case { float bit; double steps; };
    for (const auto c : { Case { 0.0f, 65536.0 }, Case { 0.25f, 512.0 }, Case { 0.5f, 68.6 }, Case { 1.0f, 4.0 } })
    {
        auto stage = stageWith ({ { L::bitIndex, c.bit }, { L::resampleIndex, 0.0f } });
        std::mt19937 rng (4);
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
        std::vector<float> l (96000), r;
        for (auto& x : l)
            x = noise (rng);
        r = l;
        const auto input = l;
        runStage (stage, l, r);

        double squares = 0.0;
        for (size_t i = 48000; i < l.size(); ++i)
            squares += ((double) l[i] - input[i]) * ((double) l[i] - input[i]);
        const double errorRms = std::sqrt (squares / 48000.0);
        const double expected = std::sqrt (0.125) / c.steps / std::sqrt (12.0);
        EXPECT_NEAR (errorRms / expected, 1.0, 0.15) << c.bit;
        EXPECT_EQ (l, r);
    }
}

// Zero is a level of the grid at every bit value, so silence stays silence:
// no offset while the input is silent, none after a phrase ends.
TEST (LofiDelayUnit, SilenceGivesSilenceAtEveryBitValue)
{
    for (const float post : { 0.0f, 1.0f })
        for (const float bit : { 0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "bit " << bit << (post > 0.0f ? " post" : " pre"));
            SettledEngine<L> s ({ { L::bitIndex, bit }, { L::resampleIndex, 0.3f }, { L::prePostIndex, post },
                                  { L::feedbackIndex, 0.0f } },
                                48000.0f, 0.5);
            s.runner.runSilence (0.5);
            std::vector<float> l (24000, 0.0f), r (l);
            s.runner.run (l, r);
            EXPECT_LT (peakIn (l, 0, 24000) + peakIn (r, 0, 24000), 1.0e-20f) << "silence in";

            std::mt19937 rng (6);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            l.assign (96000, 0.0f);
            r = l;
            for (int i = 0; i < 9600; ++i) { l[(size_t) i] = noise (rng); r[(size_t) i] = noise (rng); }
            s.runner.run (l, r);
            EXPECT_GT (peakIn (l, 0, 48000), 0.05f) << "the phrase echoes";
            EXPECT_LT (std::max (peakIn (l, 36000, 96000), peakIn (r, 36000, 96000)), 1.0e-6f)
                << "after the echo of the phrase";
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

// The time offset of SIMPLE only dips the feedback here; both sides keep one
// time. Two twins recirculate the same noise; the one whose offset moves
// repeats what it writes during the dip (under 0.1 s) at 0.83 of the level at
// the deepest, and nothing else changes.
TEST (LofiDelayUnit, TimeOffsetOnlyDipsTheFeedback)
{
    const std::initializer_list<std::pair<int, float>> settings { { L::resampleIndex, 0.0f }, { L::bitIndex, 0.0f },
                                                                   { L::feedbackIndex, 0.5f } };
    SettledEngine<L> moved (settings), still (settings);

    std::mt19937 rng (12);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> phrase (48000);
    for (size_t i = 0; i < 24000; ++i)
        phrase[i] = noise (rng);
    for (auto* s : { &moved, &still })
    {
        auto l = phrase, r = phrase;
        s->runner.run (l, r);
    }

    moved.set ({ { L::timeOffsetIndex, 1.0f } });
    const int period = 15179, length = 2 * period;
    std::vector<float> outputs[2][2];
    for (int k = 0; k < 2; ++k)
    {
        auto* s = k == 0 ? &moved : &still;
        outputs[k][0].assign ((size_t) length, 0.0f);
        outputs[k][1].assign ((size_t) length, 0.0f);
        s->runner.run (outputs[k][0], outputs[k][1]);
    }

    EXPECT_EQ (outputs[0][0], outputs[0][1]) << "one time on both sides";
    for (int i = 0; i < period - 2; ++i)
        ASSERT_EQ (outputs[0][0][(size_t) i], outputs[1][0][(size_t) i]) << "what the line held plays unchanged";

    // Level ratio over 10 ms windows of the repeat of what was written during the dip.
    float deepest = 1.0f;
    const int window = 480;
    for (int from = period; from + window <= period + 9600; from += window)
        deepest = std::min (deepest, (float) std::sqrt (rms2 (outputs[0][0], from, from + window)
                                                        / rms2 (outputs[1][0], from, from + window)));
    EXPECT_NEAR (deepest, 0.83f, 0.02f);
    EXPECT_NEAR (std::sqrt (rms2 (outputs[0][0], length - 4800, length) / rms2 (outputs[1][0], length - 4800, length)), 1.0, 0.01)
        << "recovered";
}
} // namespace QvLofiDelayUnitTest
