/*
 * Checks a stereo delay engine's echo times, decay, side routing, feedback dip and clearing. Most
 * tests build a SettledSimple, which sets rate, tempo and parameters and then runs silence, so
 * that the smoothed time stands still before sound goes in. Input is written to left and right,
 * the runner replaces it with the output, and peak helpers measure the echoes by sample index. The
 * clear test works differently: it feeds two engines the same noise, clears one through the engine
 * and wipes the other's memory by hand, then demands identical tails.
 */
#include "delay/QvSimpleDelayUnit.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace QvSimpleDelayUnitTest
{
namespace
{
    using P = QvSimpleDelayUnit;

    // A SIMPLE engine at 48 kHz whose time smoothing has settled.
    struct SettledSimple
    {
        // Parameters go in before the silence, so their glides are over when the constructor
        // returns. One changed later glides during the measurement unless the test runs more
        // silence first.
        explicit SettledSimple (float rate = 48000.0f, std::initializer_list<std::pair<int, float>> params = {},
                                float bpm = 120.0f)
        {
            engine.setSampleRate (rate);
            engine.setBpm (bpm);
            for (const auto& [index, value] : params)
                engine.setParameter (index, value);
            runner.runSilence (3.0);
        }

        // Runs `seconds` with an impulse on the chosen sides at sample 0.
        void impulse (double seconds, bool onLeft, bool onRight)
        {
            // The buffers are input and output at once: after the run, an index in left or right
            // is the delay in samples since the impulse. The length is cut to whole samples and
            // must be at least 1, as element 0 is written.
            left.assign ((size_t) (seconds * engine.getSampleRate()), 0.0f);
            right = left;
            left[0] = onLeft ? 1.0f : 0.0f;
            right[0] = onRight ? 1.0f : 0.0f;
            runner.run (left, right);
        }

        // The engine must be declared before the runner, which is initialised with it; members are
        // constructed in order of declaration.
        QvSimpleDelayUnit engine;
        EngineRunner runner { engine };
        std::vector<float> left, right;
    };

    // A short windowed 1 kHz burst, where the feedback filters are flat.
    std::vector<float> burst (int length, float rate)
    {
        // Only the first 10 ms carry sound (480 samples at 48 kHz); the rest stays zero and leaves
        // room for echoes. The length must cover those 10 ms, or the loop writes past the end. The
        // raised-cosine window starts and ends near zero, which keeps the energy close to 1 kHz.
        std::vector<float> x ((size_t) length, 0.0f);
        const int n = (int) (0.01f * rate);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.05f * std::sin (2.0f * 3.14159265f * 1000.0f * (float) i / rate)
                            * (0.5f - 0.5f * std::cos (2.0f * 3.14159265f * (float) i / (float) n));
        return x;
    }
}

// The smoothed time must land on its target exactly: a synced 0.5 s echo
// repeats every 0.5 s at every rate, with no drift over the train.
TEST (SimpleDelayUnit, SyncedTimeSettlesExactlyOnTheBeatAtEveryRate)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        // 1/4 note at 120 BPM, feedback 0.5
        SettledSimple s (rate, { { P::timeSyncIndex, 1.0f }, { P::delayTimeIndex, 0.7f }, { P::feedbackIndex, 0.5f } });
        s.impulse (1.1, true, false);

        // The period is a whole number of samples at each of these rates, for example 22,050 at
        // 44.1 kHz. A time that stopped just short of its target would fall between samples, smear
        // the impulse and pull the peak below 1.
        const int period = (int) (0.5f * rate);
        EXPECT_EQ (peakIndex (s.left), period) << rate << " Hz";
        EXPECT_NEAR (s.left[(size_t) period], 1.0f, 1e-6f) << rate;
    }
}

TEST (SimpleDelayUnit, TimeFollowsRangeSyncAndTempo)
{
    // The field seconds is the delay expected after limiting. A whole note at 30 BPM lasts 4 x 2 s
    // = 8 s and is cut to 4 s, while too short a note is raised to 0.03 s.
    struct Case { bool sync; float range; float value; float bpm; double seconds; };
    const Case cases[] = {
        { false, 1.0f, 0.5f, 120.0f, 0.31622777 },   // default: 10^-0.5
        { false, 0.0f, 0.0f, 120.0f, 0.03 },
        { false, 2.0f, 1.0f, 120.0f, 3.2 },
        { true, 1.0f, 1.0f, 120.0f, 2.0 },            // 1/1
        { true, 1.0f, 0.5f, 120.0f, 0.1875 },         // index 10
        { true, 1.0f, 0.0f, 120.0f, 0.03 },           // 1/128 raised to 30 ms
        { true, 1.0f, 1.0f, 30.0f, 4.0 },             // 8 s limited to 4 s
        { true, 1.0f, 0.7f, 0.0f, 0.5 },              // no tempo: 120 BPM
    };

    for (const auto& c : cases)
    {
        SettledSimple s (48000.0f, { { P::timeRangeIndex, c.range }, { P::delayTimeIndex, c.value },
                                     { P::timeSyncIndex, c.sync ? 1.0f : 0.0f }, { P::feedbackIndex, 0.0f } }, c.bpm);
        // The extra 0.05 s keeps the expected echo inside the buffer. With feedback at 0 no later
        // echo can be mistaken for the peak.
        s.impulse (c.seconds + 0.05, true, true);

        // The all-pass read spreads a fractional delay over two samples.
        const double expected = c.seconds * 48000.0;
        // The default time is 15,178.93 samples, so the peak may land on either neighbour and one
        // sample of tolerance is needed.
        EXPECT_NEAR (peakIndex (s.left), expected, 1.0) << c.seconds << " s";
        EXPECT_NEAR (peakIndex (s.right), expected, 1.0) << c.seconds << " s";
    }
}

TEST (SimpleDelayUnit, EchoTrainDecaysByTheFeedbackAmount)
{
    for (float v : { 0.25f, 0.5f, 0.8f })
    {
        // The low cut at its bottom and the high cut at its top keep the filters away from the 1
        // kHz burst, so the loss per pass is the feedback amount alone.
        SettledSimple s (48000.0f, { { P::timeRangeIndex, 1.0f }, { P::delayTimeIndex, 0.0f }, { P::feedbackIndex, v },
                                     { P::feedbackLowCutIndex, 0.0f }, { P::feedbackHighCutIndex, 1.0f } });
        s.left = burst (48000, 48000.0f);
        s.right = s.left;
        s.runner.run (s.left, s.right);

        // The parameter is not the gain itself: 0.5 becomes 0.5^0.7 x 1.1 = 0.677, and 0.8 becomes
        // 0.941.
        const float amount = std::pow (v, 0.7f) * 1.1f;
        const int period = 4800;   // 0.1 s
        for (int k = 1; k <= 3; ++k)
        {
            // Window k holds echo k whole, as the 480-sample burst is far shorter than the
            // 4,800-sample period. Dividing neighbouring echoes cancels the input level. Counting
            // starts at 1 because window 0 belongs to the input.
            const float ratio = peakIn (s.left, (k + 1) * period, (k + 2) * period) / peakIn (s.left, k * period, (k + 1) * period);
            EXPECT_NEAR (ratio, amount, amount * 0.01f) << "feedback " << v << ", echo " << k;
        }
    }
}

TEST (SimpleDelayUnit, PingPongAndCrossFeedbackPutEchoesOnTheirSides)
{
    // Echoes are numbered from 1, and number k is due at k x 4,800 samples. The impulse enters on
    // the left only, so any echo on the right has crossed over.
    struct Case { bool pingPong; float cross; float offset; std::vector<int> leftEchoes, rightEchoes; };
    const Case cases[] = {
        { false, 0.0f, 0.0f, { 1, 2, 3, 4 }, {} },
        { false, 1.0f, 0.0f, { 1, 3 }, { 2, 4 } },
        { true, 0.0f, 1.0f, { 1, 3 }, { 2, 4 } },   // the time offset has no effect in ping-pong
    };

    for (const auto& c : cases)
    {
        SettledSimple s (48000.0f, { { P::timeRangeIndex, 1.0f }, { P::delayTimeIndex, 0.0f }, { P::feedbackIndex, 0.8f },
                                     { P::pingPongIndex, c.pingPong ? 1.0f : 0.0f }, { P::timeOffsetIndex, c.offset },
                                     { P::crossFeedbackIndex, c.cross } });
        // 0.47 s is 22,560 samples, enough for the fourth echo at 19,200 but ending before a fifth
        // at 24,000.
        s.impulse (0.47, true, false);

        for (int k = 1; k <= 4; ++k)
        {
            const int at = k * 4800;
            const bool wantLeft = std::find (c.leftEchoes.begin(), c.leftEchoes.end(), k) != c.leftEchoes.end();
            const bool wantRight = std::find (c.rightEchoes.begin(), c.rightEchoes.end(), k) != c.rightEchoes.end();
            // Both sides are checked for presence and absence, so an echo on the wrong side fails
            // as surely as a missing one. The 50-sample margin allows for smearing by the filters
            // and the read.
            EXPECT_EQ (peakIn (s.left, at - 50, at + 50) > 0.05f, wantLeft) << "ping-pong " << c.pingPong << " cross " << c.cross << " echo " << k;
            EXPECT_EQ (peakIn (s.right, at - 50, at + 50) > 0.05f, wantRight) << "ping-pong " << c.pingPong << " cross " << c.cross << " echo " << k;
        }

        if (c.pingPong)
        {
            EXPECT_NEAR (peakIn (s.left, 4700, 4900), 0.707f, 0.01f);   // the mono sum
        }
    }

    // Cross-feedback carries the feedback amount a second time.
    SettledSimple s (48000.0f, { { P::timeRangeIndex, 1.0f }, { P::delayTimeIndex, 0.0f }, { P::feedbackIndex, 0.5f },
                                 { P::crossFeedbackIndex, 1.0f }, { P::feedbackLowCutIndex, 0.0f }, { P::feedbackHighCutIndex, 1.0f } });
    // The left echo at 4,800 returns on the right at 9,600. The 10,000-sample buffer cuts that
    // burst after 400 of its 480 samples, but its crest near the middle is still inside.
    s.left = burst (10000, 48000.0f);
    s.right.assign (s.left.size(), 0.0f);
    s.runner.run (s.left, s.right);
    const float g = std::pow (0.5f, 0.7f) * 1.1f;
    // For feedback 0.5 the expected ratio is 0.677 x 0.677 = 0.458, so applying the amount once
    // would miss the 2% tolerance by far.
    EXPECT_NEAR (peakIn (s.right, 9600, 10000) / peakIn (s.left, 4800, 5300), g * g, g * g * 0.02f);
}

TEST (SimpleDelayUnit, TimeOffsetStretchesTheRightSide)
{
    // The right side is due at 15,179 x 1.33, about 20,188 samples or 0.42 s, which fits the 0.5 s
    // run. Feedback 0 leaves one echo per side.
    SettledSimple s (48000.0f, { { P::timeOffsetIndex, 1.0f }, { P::feedbackIndex, 0.0f } });
    s.impulse (0.5, true, true);
    const double left = 0.31622777 * 48000.0;
    EXPECT_NEAR (peakIndex (s.left), left, 1.0);
    EXPECT_NEAR (peakIndex (s.right), left * 1.33, 1.5);
}

// A time change lowers the feedback multiplier for a moment; the echo that
// passes the feedback path then is quieter than without the change.
TEST (SimpleDelayUnit, TimeChangeDipsTheFeedback)
{
    float secondEcho[2] {};
    for (int changed = 0; changed < 2; ++changed)
    {
        SettledSimple s (48000.0f, { { P::timeRangeIndex, 1.0f }, { P::delayTimeIndex, 0.0f }, { P::feedbackIndex, 0.5f } });
        s.left.assign (12000, 0.0f);
        s.right = s.left;
        s.left[0] = 1.0f;
        // The run is split at sample 2,560, after the impulse has entered but before its first
        // echo at 4,800. The change therefore comes early enough to affect that echo on its way
        // back into the line.
        std::vector<float> first (s.left.begin(), s.left.begin() + 2560), firstR (2560, 0.0f);
        s.runner.run (first, firstR);
        if (changed == 1)
            s.engine.setParameter (P::timeOffsetIndex, 0.3f);   // left time unchanged
        std::vector<float> rest (9440, 0.0f), restR (rest);
        s.runner.run (rest, restR);
        // The second echo is due at 9,600 from the start, which is index 7,040 in rest because the
        // first 2,560 samples were run separately.
        secondEcho[changed] = peakIn (rest, 9600 - 2560 - 50, 9600 - 2560 + 50);
    }
    const float ratio = secondEcho[1] / secondEcho[0];
    // The dip must be audible but brief: between 5% and 15% of the echo is lost. Both runs share
    // the same settings otherwise, so filter loss cancels in the ratio.
    EXPECT_LT (ratio, 0.95f);
    EXPECT_GT (ratio, 0.85f);
}

// A clear must sound exactly like wiping the memory, the feedback filters and
// the interpolating reads, whether it comes from a request, a transport
// restart or both, and also after a non-finite sample got into all of them.
namespace
{
    // The reference for a clear: it derives from the engine to reach its inner state and empties
    // that at once, between runs. Parameters and their smoothing are left alone, so the two
    // engines still agree on everything else.
    struct WipeableSimple : QvSimpleDelayUnit
    {
        void wipe()
        {
            for (auto& ring : rings)
                ring.wipe();
            // The arrays decay to pointers in this list, so the zeros land in the engine's own
            // filters and not in copies.
            for (auto* filterState : { feedbackLowCut.state, feedbackHighCut.state })
                filterState[0] = filterState[1] = 0.0f;
            for (auto& reader : readers)
                reader = QvAllpassReader();
        }
    };
}

TEST (SimpleDelayUnit, ClearSoundsExactlyLikeAWipedEngine)
{
    // Request calls requestClear, restart passes true as the last argument of the next run, and
    // both does the two together, which must sound no different from one.
    enum How { request, restart, both };
    for (const bool poisoned : { false, true })
    {
        for (How how : { request, restart, both })
        {
            SCOPED_TRACE (testing::Message() << "how " << how << (poisoned ? ", after a NaN" : ""));
            WipeableSimple lazy, wiped;
            for (auto* e : { &lazy, &wiped })
            {
                e->setSampleRate (48000.0f);
                e->setParameter (P::feedbackIndex, 0.9f);
                e->setParameter (P::timeRangeIndex, 0.0f);   // short, so many echoes fit
                e->setParameter (P::crossFeedbackIndex, 0.3f);
            }

            EngineRunner a (lazy, 100), b (wiped, 100);
            // The fixed seed gives each case the same noise, so a failure can be repeated.
            std::mt19937 rng (7);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            std::vector<float> noiseL (48000), noiseR (48000);
            for (size_t i = 0; i < noiseL.size(); ++i) { noiseL[i] = dist (rng); noiseR[i] = dist (rng); }
            // A NaN stays NaN through the feedback arithmetic. Clearing the rings alone would not
            // be enough, since a filter or reader that still held one would put it back.
            if (poisoned)
                noiseL[45000] = std::numeric_limits<float>::quiet_NaN();

            auto la = noiseL, ra = noiseR, lb = noiseL, rb = noiseR;
            a.run (la, ra);
            b.run (lb, rb);

            if (how != restart)
                lazy.requestClear();
            wiped.wipe();

            std::vector<float> tailA (48000, 0.0f), tailAR (tailA), tailB (tailA), tailBR (tailA);
            // A fresh impulse after the clear gives the tails something to compare; without it two
            // silent outputs would pass. The later check for a peak above 0.1 confirms that it
            // echoes.
            tailA[10] = tailB[10] = 0.5f;
            a.run (tailA, tailAR, how != request);
            b.run (tailB, tailBR);
            // The comparison is exact, sample by sample from the first one, so a clear that took
            // effect late would show. A NaN is unequal even to itself and fails here, but equal
            // infinities would pass, hence the separate finite check.
            EXPECT_EQ (tailA, tailB);
            EXPECT_EQ (tailAR, tailBR);
            EXPECT_GT (peakIn (tailA, 0, 48000), 0.1f);
            EXPECT_TRUE (std::all_of (tailA.begin(), tailA.end(), [] (float x) { return std::isfinite (x); }));
        }
    }
}
} // namespace QvSimpleDelayUnitTest
