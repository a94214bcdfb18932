#include "delay/QvDualDelayUnit.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

namespace QvDualDelayUnitTest
{
namespace
{
    using D = QvDualDelayUnit;

    // Synced at 120 BPM: 0.7 selects 1/4 (0.5 s), 0.55 selects 1/8 (0.25 s), 0.83 selects 1/2 (1 s).
    constexpr float quarter = 0.7f, eighth = 0.55f, half = 0.83f;

    using Echoes = std::vector<std::pair<int, float>>;
}

// Without feedback the output is two plain delays; ping-pong moves only the
// right side of the line it belongs to.
TEST (DualDelayUnit, TwoPlainDelaysAndTheirPingPong)
{
    struct Case
    {
        const char* what;
        float time1, time2, pingPong1, pingPong2;
        float inLeft, inRight;
        Echoes left, right;
    };
    const float m = 0.707f;
    const Case cases[] = {
        { "both sides", quarter, eighth, 0, 0, 1, 1, { { 12000, 1 }, { 24000, 1 } }, { { 12000, 1 }, { 24000, 1 } } },
        { "equal times add up", quarter, quarter, 0, 0, 1, 0, { { 24000, 2 } }, {} },
        { "line 1 ping-pong", quarter, eighth, 1, 0, 1, 0, { { 12000, 1 }, { 24000, m } }, { { 48000, m } } },
        { "line 2 ping-pong", half, eighth, 0, 1, 0, 1, {}, { { 24000, 1 }, { 48000, 1 } } },
    };

    for (const auto& c : cases)
    {
        SettledEngine<D> s ({ { D::time1SyncIndex, 1 }, { D::delayTime1Index, c.time1 }, { D::pingPong1Index, c.pingPong1 },
                              { D::time2SyncIndex, 1 }, { D::delayTime2Index, c.time2 }, { D::pingPong2Index, c.pingPong2 },
                              { D::feedbackIndex, 0 } });
        s.impulse (1.1, c.inLeft, c.inRight);

        for (const auto& [got, expected] : { std::pair { echoesOf (s.left), c.left }, std::pair { echoesOf (s.right), c.right } })
        {
            ASSERT_EQ (got.size(), expected.size()) << c.what;
            for (size_t k = 0; k < got.size(); ++k)
            {
                EXPECT_EQ (got[k].first, expected[k].first) << c.what;
                EXPECT_NEAR (got[k].second, expected[k].second, 1e-5f) << c.what;
            }
        }
    }
}

// Line 2 carries the feedback; with its ping-pong both paths are fed from
// the right, so a left-only echo of line 2 does not come round again.
TEST (DualDelayUnit, FeedbackRunsThroughLineTwo)
{
    for (float pingPong2 : { 0.0f, 1.0f })
    {
        SettledEngine<D> s ({ { D::time1SyncIndex, 1 }, { D::delayTime1Index, half }, { D::time2SyncIndex, 1 },
                              { D::delayTime2Index, eighth }, { D::pingPong2Index, pingPong2 },
                              { D::feedbackIndex, 0.5f }, { D::feedbackLowCutIndex, 0 }, { D::feedbackHighCutIndex, 1 } });
        s.impulse (0.8, 1, 0);

        EXPECT_NEAR (s.left[12000], 1.0f, 1e-5f);
        for (int at : { 24000, 36000 })
        {
            const float repeat = peakIn (s.left, at - 100, at + 100);
            if (pingPong2 > 0)
                EXPECT_LT (repeat, 1e-4f) << at;
            else
                EXPECT_GT (repeat, 0.1f) << at;
        }
    }
}

TEST (DualDelayUnit, TimeChangesDipTheFeedback)
{
    // Line 2 repeats a 1/8 note (12000 samples); line 1 stays beyond the
    // measured half second. A change posted 32 blocks before the first repeat
    // is fed back has taken the dip's 33 steps to its depth when it is.
    struct Case { float range1; int index; float value; float dip; };
    const Case cases[] = {
        { 1, D::delayTime2Index, 0.56f, 0.7f },                                 // any line-2 time, here the same 1/8
        { 1, D::delayTime1Index, 1.0f, 0.99f - 0.59f * (1.0f - 0.03f) / 3.17f },  // 1 s, medium range
        { 2, D::delayTime1Index, 1.0f, 0.99f - 0.59f * (3.2f - 0.03f) / 3.17f },  // 3.2 s, long range
    };

    for (const auto& c : cases)
    {
        const std::initializer_list<std::pair<int, float>> settings {
            { D::timeRange1Index, c.range1 }, { D::delayTime1Index, 0.9f }, { D::time2SyncIndex, 1 },
            { D::delayTime2Index, eighth }, { D::feedbackIndex, 0.5f }, { D::feedbackLowCutIndex, 0 },
            { D::feedbackHighCutIndex, 1 } };
        SettledEngine<D> changed (settings), twin (settings);
        const float scale = feedbackScaleAfterChange (changed, twin, { { c.index, c.value } },
                                                      (12000 / 64 - 32) * 64, 23900, 24100);
        EXPECT_NEAR (scale, c.dip, 1e-3f) << c.index << " " << c.value;
    }
}
} // namespace QvDualDelayUnitTest
