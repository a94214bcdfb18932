/*
 * Feeds impulses and silence to a multi-tap delay engine and checks when, on which side and how
 * loudly the echoes come out. Most tests build a SettledEngine from a parameter list, pick the
 * sounding taps with onlyTaps, run silence so gains glide and old sound leaves the line, then send
 * an impulse and read the output in left and right. Others use a bare engine and read its gain
 * targets and tap count gain directly. A last test hands two parameter lists to a shared helper
 * that compares block reading with sample-by-sample reading.
 */
#include "delay/QvMTapDelayUnit.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace QvMTapDelayUnitTest
{
namespace
{
    using M = QvMTapDelayUnit;

    // 0.5 s synced at 120 BPM: the taps fall every 3,000 samples.
    std::initializer_list<std::pair<int, float>> halfSecond { { M::timeSyncIndex, 1 }, { M::delayTimeIndex, 0.7f } };

    // Writes the listed switches as 1 and the rest as 0, so no tap from an earlier call stays on.
    // Indices count from 0: { 3 } is the tap at 4 x 3,000 = 12,000 samples. Gains glide after a
    // switch, so run silence before measuring.
    void onlyTaps (SettledEngine<M>& s, std::initializer_list<int> on)
    {
        for (int k = 0; k < M::numTaps; ++k)
            s.engine.setParameter (M::tap1Index + k, std::find (on.begin(), on.end(), k) != on.end() ? 1.0f : 0.0f);
    }
}

TEST (MTapDelayUnit, EachTapEchoesOnceAtItsEighthOfTheTime)
{
    SettledEngine<M> s (halfSecond);
    s.set ({ { M::feedbackIndex, 0 }, { M::spreadIndex, 0 } });

    // One engine serves all passes, so each must flush the one before: 0.6 s is 28,800 samples,
    // longer than the whole 24,000-sample delay. The impulse run has the same length and so
    // reaches the last tap.
    for (int k = 0; k < M::numTaps; ++k)
    {
        onlyTaps (s, { k });
        s.runner.runSilence (0.6);   // the gains glide and the line empties
        s.impulse (0.6, 1, 1);

        for (const auto* side : { &s.left, &s.right })
        {
            const auto echoes = echoesOf (*side);
            // The assert must come before echoes[0], which does not exist when the list is empty.
            // A second echo would mean another tap or feedback still sounds.
            ASSERT_EQ (echoes.size(), 1u) << "tap " << k + 1;
            EXPECT_EQ (echoes[0].first, (k + 1) * 3000);
            EXPECT_NEAR (echoes[0].second, 0.98995f, 1e-4f);   // 0.7071 x 1.4
        }
    }
}

TEST (MTapDelayUnit, SpreadPlacesTheActiveTapsByTheirCount)
{
    // Positions holds one pan q for each tap that is on, in rising tap order. The gains are sqrt(1
    // - q) left and sqrt(q) right, so 0.5 is the centre and 1 is fully right.
    struct Case { std::vector<int> on; float spread; std::vector<float> positions; };
    // A tap's place depends on its rank among the active taps: tap index 7 sits at 0.75 alone but
    // at 1.0 among eight. Spread scales the distance from the centre, so 0.2855 at full spread
    // becomes 0.5 - 0.2145 / 2 = 0.39275 at half.
    const Case cases[] = {
        { { 7 }, 1.0f, { 0.75f } },
        { { 2, 5 }, 1.0f, { 0.5f, 1.0f } },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, 1.0f, { 0.5f, 0.4285f, 0.357f, 0.2855f, 0.786f, 0.8575f, 0.929f, 1.0f } },
        { { 0, 3, 6 }, 0.0f, { 0.5f, 0.5f, 0.5f } },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, 0.5f, { 0.5f, 0.46425f, 0.4285f, 0.39275f, 0.643f, 0.67875f, 0.7145f, 0.75f } },
    };

    for (const auto& c : cases)
    {
        M engine;
        for (int k = 0; k < M::numTaps; ++k)
            engine.setParameter (M::tap1Index + k, std::find (c.on.begin(), c.on.end(), k) != c.on.end() ? 1.0f : 0.0f);
        engine.setParameter (M::spreadIndex, c.spread);
        // The checks read gain targets, not the gliding gains, so a short run is enough.
        EngineRunner (engine).runSilence (0.01);

        size_t j = 0;
        for (int k = 0; k < M::numTaps; ++k)
        {
            const bool on = std::find (c.on.begin(), c.on.end(), k) != c.on.end();
            const float q = on ? c.positions[j++] : 0.0f;
            EXPECT_NEAR (engine.getTapGainTarget (k, 0), on ? std::sqrt (1.0f - q) : 0.0f, 1e-5f) << k;
            EXPECT_NEAR (engine.getTapGainTarget (k, 1), on ? std::sqrt (q) : 0.0f, 1e-5f) << k;
        }
    }

    // One tap at full spread, heard: 0.5 and 0.866, times 1.4.
    SettledEngine<M> s (halfSecond);
    s.set ({ { M::feedbackIndex, 0 }, { M::spreadIndex, 1 } });
    onlyTaps (s, { 3 });
    s.runner.runSilence (0.1);
    s.impulse (0.3, 1, 1);
    EXPECT_NEAR (s.left[12000], 0.7f, 1e-4f);
    EXPECT_NEAR (s.right[12000], 1.2124f, 1e-4f);
}

TEST (MTapDelayUnit, FeedbackShrinksWithTheTapCountAndComesFromTheFullTap)
{
    // The factors fit 1 - (n - 1) / 70 for n active taps: two give 0.98571 and eight give 0.9.
    // With no tap on it stays at 1 and does not rise above it.
    struct Case { std::vector<int> on; float factor; };
    for (const auto& c : { Case { { 2 }, 1.0f }, Case { { 0, 7 }, 0.98571f }, Case { { 0, 1, 2, 3 }, 0.95714f },
                           Case { { 0, 1, 2, 3, 4, 5, 6, 7 }, 0.9f }, Case { {}, 1.0f } })
    {
        M engine;
        EngineRunner runner (engine);
        runner.runSilence (0.1);
        for (int k = 0; k < M::numTaps; ++k)
            engine.setParameter (M::tap1Index + k, std::find (c.on.begin(), c.on.end(), k) != c.on.end() ? 1.0f : 0.0f);

        // Pins the glide length from both sides: after 16 blocks of 64 samples the gain must still
        // differ from its target, and one further block must bring it there.
        std::vector<float> l (64 * 16, 0.0f), r (l);
        runner.run (l, r);
        EXPECT_NE (engine.getTapCountGain(), c.factor) << "still gliding after 16 blocks";
        std::vector<float> one (64, 0.0f), oneR (one);
        runner.run (one, oneR);
        EXPECT_NEAR (engine.getTapCountGain(), c.factor, 1e-5f) << c.on.size() << " taps";
    }

    // Only tap 1 sounds, yet the line recirculates from the full tap: the
    // recirculated impulse passes tap 1 again an eighth after a whole time.
    for (float feedback : { 0.0f, 0.5f })
    {
        SettledEngine<M> s (halfSecond);
        s.set ({ { M::feedbackIndex, feedback }, { M::spreadIndex, 0 } });
        onlyTaps (s, { 0 });
        s.runner.runSilence (0.6);
        s.impulse (0.6, 1, 1);
        EXPECT_NEAR (s.left[3000], 0.98995f, 1e-4f);
        // The full tap lies at 24,000 samples and tap 1 another 3,000 later, hence 27,000.
        // Feedback taken from tap 1 itself would return at 6,000 instead.
        const float again = peakIn (s.left, 27000 - 100, 27000 + 100);
        if (feedback > 0)
            EXPECT_GT (again, 0.1f);
        else
            EXPECT_LT (again, 1e-6f);
    }
}

TEST (MTapDelayUnit, SilentUntilATapOrSpreadArrivesAndWithNoTapOn)
{
    {
        // With no parameters passed the output must be exactly zero, a stricter demand than the
        // small tolerance used once taps have been switched off.
        SettledEngine<M> s;
        s.impulse (0.5, 1, 1);
        EXPECT_EQ (peakIn (s.left, 0, (int) s.left.size()), 0.0f) << "fresh";
    }
    {
        SettledEngine<M> s (halfSecond);
        onlyTaps (s, {});
        s.runner.runSilence (0.6);
        s.impulse (0.6, 1, 1);
        EXPECT_LT (peakIn (s.left, 0, (int) s.left.size()), 1e-6f) << "no tap on";
        EXPECT_LT (peakIn (s.right, 0, (int) s.right.size()), 1e-6f) << "no tap on";
    }
}

// The taps are read over stretches of samples before the stretch's feedback
// is written: at the shortest times the nearest tap lies only a few frames
// back, and taps switched on and off change which are read.
TEST (MTapDelayUnit, ReadingAheadSoundsAsSampleBySample)
{
    // The same shortest time spans fewer frames at a lower rate, so 8,000 Hz brings the reads
    // closest to the write position.
    for (float rate : { 8000.0f, 44100.0f, 96000.0f })
        expectSampleBySampleSoundsTheSame<M> (
            { { M::timeRangeIndex, 0 }, { M::delayTimeIndex, 0 }, { M::timeMod1Index, 0.9f }, { M::timeMod2Index, 0.2f },
              { M::feedbackIndex, 0.9f }, { M::feedbackMod1Index, 0.8f }, { M::crossFeedbackIndex, 0.5f },
              { M::spreadIndex, 0.7f }, { M::tap1Index + 2, 0 }, { M::tap1Index + 5, 0 } },
            { { M::tap1Index, 0 }, { M::tap1Index + 2, 1 }, { M::tap1Index + 7, 0 }, { M::delayTimeIndex, 0.3f } }, rate);
}
} // namespace QvMTapDelayUnitTest
