#include "engine/QvLofiReducers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace QvLofiReducersTest
{
TEST (BitReduce, LandsOnEvenLevelsAndRoundsHalvesAwayFromZero)
{
    // s = 3: seven levels from -1 to 1.
    std::vector<float> x { 0.0f, 0.2f, 0.5f, -1.0f, 1.0f, -0.5f, 0.1f };
    const std::vector<float> expected { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, -1.0f, 1.0f, -1.0f / 3.0f, 0.0f };
    std::vector<float> steps (x.size(), 3.0f), inverse (x.size(), 1.0f / 3.0f);

    bitReduce (x.data(), steps.data(), inverse.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (x[i], expected[i], 1e-6f) << i;
}

TEST (BitReduce, FineStepsMoveASampleByAtMostHalfAStep)
{
    const int n = 1000;
    std::vector<float> x (n), original (n), steps (n, 65535.0f), inverse (n, 1.0f / 65535.0f);
    for (int i = 0; i < n; ++i)
        original[(size_t) i] = x[(size_t) i] = -1.0f + 2.0f * (float) i / (float) (n - 1) * 0.9999f;

    bitReduce (x.data(), steps.data(), inverse.data(), n);

    for (int i = 0; i < n; ++i)
        EXPECT_LE (std::abs (x[(size_t) i] - original[(size_t) i]), 0.5f / 65535.0f + 1e-6f) << i;
}

// Every value rounds as x s rounded in double precision would, including
// the floats just below a half, negative halves, signed zeros, values past
// 2^23 and non-finite ones, at every position of a block.
TEST (BitReduce, RoundsExactlyAsInDoublePrecision)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> values { 0.49999997f, 0.5f, -0.5f, -0.49999997f, 1.5f, -1.5f, -2.5f, 2.4999998f, 0.0f,
                                      -0.0f, -0.3f, -0.7f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 1.0e30f,
                                      -1.0e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0e-30f, -1.0e-30f,
                                      3.7f, -1234.5f, 0.25f, -0.75f };
    for (const float s : { 1.0f, 3.0f, 65536.0f, 0.37f })
    {
        for (size_t start = 0; start < 4; ++start)
        {
            std::vector<float> x (values.begin() + (long) start, values.end());
            std::vector<float> steps (x.size(), s), inverse (x.size(), 1.0f / s);
            const auto original = x;
            bitReduce (x.data(), steps.data(), inverse.data(), (int) x.size());

            for (size_t i = 0; i < x.size(); ++i)
            {
                const float expected = (float) std::floor ((double) (original[i] * s) + 0.5) * (1.0f / s);
                EXPECT_EQ (std::memcmp (&x[i], &expected, sizeof (float)), 0)
                    << original[i] << " x " << s << " gave " << x[i] << ", not " << expected;
            }
        }
    }
}

namespace
{
    std::vector<float> ramp (int n)
    {
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) i;
        return x;
    }
}

TEST (SampleRateReducer, HoldsEachTakenSampleUntilThePhaseWraps)
{
    QvSampleRateReducer reducer;
    auto x = ramp (8);
    std::vector<float> increments (8, 0.25f);
    reducer.process (x.data(), increments.data(), 8);
    EXPECT_EQ (x, (std::vector<float> { 0, 0, 0, 3, 3, 3, 3, 7 }));

    // The held sample and the phase carry over into the next block.
    std::vector<float> next { 10, 11, 12, 13 };
    reducer.process (next.data(), increments.data(), 4);
    EXPECT_EQ (next, (std::vector<float> { 7, 7, 7, 13 }));

    // Increments of 1 pass everything; the last sample stays held.
    QvSampleRateReducer passing;
    auto y = ramp (5);
    std::vector<float> ones (5, 1.0f);
    passing.process (y.data(), ones.data(), 5);
    EXPECT_EQ (y, ramp (5));
    EXPECT_EQ (passing.heldSample, 4.0f);
}

// Increments of any size, even non-finite ones, must let the run finish;
// a hold that can never end is fine for 0, but the block must return.
TEST (SampleRateReducer, ReturnsForEveryIncrement)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float increment; std::vector<float> expected; };
    const Case cases[] = {
        { 0.0f, { 0, 0, 0, 0 } },      // the first sample is taken, then held
        { 1e30f, { 0, 1, 2, 3 } },
        { 2.5f, { 0, 1, 2, 3 } },
        { inf, { 0, 1, 2, 3 } },
        { nan, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        QvSampleRateReducer reducer;
        auto x = ramp (4);
        std::vector<float> increments (4, c.increment);
        reducer.process (x.data(), increments.data(), 4);
        EXPECT_EQ (x, c.expected) << c.increment;
        EXPECT_TRUE (std::isfinite (reducer.phase)) << c.increment;
        EXPECT_GE (reducer.phase, 0.0f);
        EXPECT_LT (reducer.phase, 1.0f);

        // After a non-finite run ordinary increments work again.
        auto y = ramp (8);
        std::vector<float> quarter (8, 0.25f);
        reducer.process (y.data(), quarter.data(), 8);
        EXPECT_TRUE (std::isfinite (y[7])) << c.increment;
    }
}
} // namespace QvLofiReducersTest
