#include "fxlib/FxTestSupport.h"

#include "fxlib/QvFxLib_EnvDelayProc.h"
#include "fxlib/QvFxLib_ReverseDelayProc.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace QvDelayEffectTest
{
namespace
{
    // A prepared slot running one effect type, settled on silence.
    struct SlotRun
    {
        SlotRun (double rateToUse, int type, const Settings& settings, double bpm = 120.0)
            : rate (rateToUse)
        {
            playHead.bpm = bpm;
            slot.prepareToPlay (rate, 256);
            slot.setPlayHead (&playHead);
            setSlot (slot, type, settings);
            runSilence (slot, 3.0, rate);
        }

        Stereo run (Stereo x) { runBlocks (slot, x); return x; }
        int samples (double seconds) const { return (int) std::lround (seconds * rate); }

        double rate;
        TestPlayHead playHead { true };
        QvFxLib_FxSlotUnit slot { 0 };
    };

    // Delay knob order: Time, FB, HiDamp, Pan, Lev, Sync.
    Settings delayKnobs (float time, bool sync, float fb = 0.0f)
    {
        return { { 0, time }, { 1, fb }, { 2, 0.0f }, { 3, 0.5f }, { 4, 0.5f }, { 5, sync ? 1.0f : 0.0f } };
    }
}

struct DelayEchoCase
{
    double rate;
    float time;
    bool sync;
    double bpm;
    double seconds;
};

class DelayEffectEcho : public ::testing::TestWithParam<DelayEchoCase> {};

// The echo of an impulse lands where the time rule puts it, within a sample,
// also on the exact synced times at high rates where a single-precision glide
// would stall short.
TEST_P (DelayEffectEcho, LandsAtTheTimeOfTheTimeRule)
{
    const auto c = GetParam();
    SlotRun run (c.rate, 1, delayKnobs (c.time, c.sync), c.bpm);
    const int expected = run.samples (c.seconds);
    const Stereo y = run.run (Stereo::impulse (expected + 2000, 0.1f));

    EXPECT_NEAR (peakIndex (y.left, 10), expected, 1) << c.rate << " " << c.time << " " << c.sync << " " << c.bpm;
    EXPECT_NEAR (peakIndex (y.right, 10), expected, 1);
}

INSTANTIATE_TEST_SUITE_P (Times, DelayEffectEcho, ::testing::Values (
    DelayEchoCase { 48000.0, 0.0f, false, 120.0, 0.03 },
    DelayEchoCase { 48000.0, 0.5f, false, 120.0, 8314.0 / 48000.0 },
    DelayEchoCase { 48000.0, 1.0f, false, 120.0, 1.0 },
    DelayEchoCase { 48000.0, 0.0f, true, 120.0, 0.0625 },
    DelayEchoCase { 48000.0, 0.5f, true, 120.0, 0.25 },
    DelayEchoCase { 48000.0, 1.0f, true, 120.0, 1.0 },
    DelayEchoCase { 48000.0, 1.0f, true, 20.0, 4.0 },
    DelayEchoCase { 48000.0, 0.5f, true, 0.0, 0.25 },      // no tempo reported: 120 stays
    DelayEchoCase { 48000.0, 0.7f, true, 120.0, 0.5 },
    DelayEchoCase { 96000.0, 0.7f, true, 120.0, 0.5 },
    DelayEchoCase { 192000.0, 0.7f, true, 120.0, 0.5 }),
    [] (const ::testing::TestParamInfo<DelayEchoCase>& param)
    {
        const auto& c = param.param;
        return "rate" + std::to_string ((int) c.rate) + "_time" + std::to_string ((int) std::lround (c.time * 100.0f))
             + (c.sync ? "_synced" : "_free") + "_bpm" + std::to_string ((int) c.bpm);
    });

// The first echo's level against the impulse, and each repeat's against the
// one before. Synced 250 ms (and Env 0) keeps the reads on whole samples.
TEST (DelayTypeEffects, FirstEchoAndRepeatLevels)
{
    struct Case { const char* what; int type; Settings knobs; float first, repeat, repeatTolerance; };
    const Case cases[] = {
        { "Delay, FB 0.5", 1, delayKnobs (0.5f, true, 0.5f), 0.4875f, 0.522f, 0.003f },
        { "EnvDelay, FB 0.25", 2, { { 0, 0.5f }, { 1, 0.0f }, { 2, 0.25f }, { 3, 0.5f }, { 4, 0.5f }, { 5, 1.0f } },
          0.45f, 0.5f, 0.004f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SlotRun run (48000.0, c.type, c.knobs);
        const int t = run.samples (0.25);
        const Stereo y = run.run (Stereo::impulse (3 * t + 100, 0.01f));

        EXPECT_NEAR (y.left[(size_t) t] / 0.01f, c.first, 0.002f);
        EXPECT_NEAR (y.right[(size_t) t] / 0.01f, c.first, 0.002f);
        EXPECT_NEAR (y.left[(size_t) (2 * t)] / y.left[(size_t) t], c.repeat, c.repeatTolerance);
    }
}

TEST (DelayEffect, FollowsTheHostTempoOnEveryBlock)
{
    SlotRun run (48000.0, 1, delayKnobs (0.5f, true));
    run.playHead.bpm = 60.0;   // a quarter... an eighth note is now 0.5 s
    runSilence (run.slot, 3.0, 48000.0);
    const Stereo y = run.run (Stereo::impulse (30000, 0.1f));
    EXPECT_NEAR (peakIndex (y.left, 10), 24000, 1);
}

// A clear request reaches only "Delay" and waits there until it next runs.
TEST (DelayEffect, ClearRequestWaitsInTheDelayEffectUntilItRuns)
{
    for (bool request : { false, true })
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (48000.0, 256);
        auto& delay = slot.getEffect (1);
        Stereo settle (3 * 48000);
        runBlocks (delay, settle);
        Stereo feed = Stereo::impulse (2000, 0.5f);
        runBlocks (delay, feed);   // an echo is now in flight, 173 ms after the impulse

        if (request)
            slot.requestClear();
        runSilence (slot, 0.5, 48000.0);   // the slot runs "None" meanwhile

        Stereo tail (20000);
        runBlocks (delay, tail);
        EXPECT_EQ (peakIn (tail.left, 0, tail.size()) > 0.01f, ! request) << request;
    }
}

TEST (DelayEffect, RestartEmptiesTheLines)
{
    SlotRun run (48000.0, 1, delayKnobs (0.5f, false, 0.8f));
    run.run (Stereo::impulse (4000, 0.5f));
    Stereo tail (48000);
    runBlocks (run.slot, tail, 256, true);
    EXPECT_EQ (peakIn (tail.left, 0, tail.size()), 0.0f);
}

//==============================================================================
// How the slot drives its effects, watched through the "Delay" effect.
namespace
{
    // The echo a slot's "Delay" effect gives on its own (run directly, after
    // settling): the index of its peak, or -1 when it stays silent.
    int echoOfDelayEffect (QvFxLib_FxSlotUnit& slot)
    {
        auto& delay = slot.getEffect (1);
        Stereo settle (3 * 48000);
        runBlocks (delay, settle);
        Stereo x = Stereo::impulse (60000, 0.1f);
        runBlocks (delay, x);
        const int at = peakIndex (x.left, 10);
        return std::abs (x.left[(size_t) at]) > 1.0e-4f ? at : -1;
    }
}

// Knob values belong to the slot: whichever effect it selects sounds the
// values last sent, whenever they were sent.
TEST (FxSlotWithDelay, KnobValuesReachTheEffectTheSlotSelects)
{
    // Sent after the type change: the new effect takes it (level 0, no echo).
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (48000.0, 256);
        setSlot (slot, 1, { { 4, 0.0f } });
        runSilence (slot, 0.01, 48000.0);
        EXPECT_EQ (echoOfDelayEffect (slot), -1);
    }
    // Sent before it, while "None" ran: "Delay" takes it when selected.
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (48000.0, 256);
        slot.parameterChanged ("fxslot1_knob5", 0.0f);
        slot.parameterChanged ("fxslot1_fxtype", 1.0f);
        runSilence (slot, 0.01, 48000.0);
        EXPECT_EQ (echoOfDelayEffect (slot), -1);
    }
    // Sent just before leaving "Delay": when selected again it sounds it
    // (Time 1: 1 s), though its reset in between forgot it.
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (48000.0, 256);
        setSlot (slot, 1);
        runSilence (slot, 0.01, 48000.0);
        slot.parameterChanged ("fxslot1_knob1", 1.0f);
        slot.parameterChanged ("fxslot1_fxtype", 0.0f);
        runSilence (slot, 0.01, 48000.0);
        slot.parameterChanged ("fxslot1_fxtype", 1.0f);
        runSilence (slot, 0.01, 48000.0);
        EXPECT_NEAR (echoOfDelayEffect (slot), 48000, 1);
    }
    // The other slot's identifiers reach nothing here.
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (48000.0, 256);
        setSlot (slot, 1);
        slot.parameterChanged ("fxslot2_knob5", 0.0f);
        runSilence (slot, 0.01, 48000.0);
        EXPECT_GT (echoOfDelayEffect (slot), 0);
    }
}

TEST (FxSlotWithDelay, SwitchingOffFadesOutAndThenLeavesTheAudioAlone)
{
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (48000.0, 256);
    setSlot (slot, 1, { { 1, 0.9f } });
    runSilence (slot, 3.0, 48000.0);
    Stereo x = Stereo::impulse (4000, 0.5f);
    runBlocks (slot, x);   // echoes in flight

    slot.parameterChanged ("fxslot1_onoff", 0.0f);
    slot.parameterChanged ("fxslot1_onoff", 0.0f);
    const Stereo input = Stereo::noise (48000, 0.5f);
    Stereo y = input;
    runBlocks (slot, y);
    const int fade = (int) (QvFxLib_FxSlotUnit::fadeSeconds * 48000.0);
    EXPECT_TRUE (std::equal (y.left.begin() + fade, y.left.end(), input.left.begin() + fade));

    // Switched on, the effect starts empty.
    slot.parameterChanged ("fxslot1_onoff", 1.0f);
    Stereo tail (48000);
    runBlocks (slot, tail);
    EXPECT_EQ (peakIn (tail.left, 0, tail.size()), 0.0f);
}

TEST (FxSlotWithDelay, ATypeChangeResetsTheEffectLeftAlsoWhileOff)
{
    // Loud echoes in the line, then "None" and back: nothing is replayed.
    for (bool off : { false, true })
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (48000.0, 256);
        setSlot (slot, 1, { { 0, 0.3f }, { 1, 0.9f }, { 4, 1.0f } });
        Stereo loud = Stereo::noise (24000, 1.0f);
        runBlocks (slot, loud);
        if (off)
            slot.parameterChanged ("fxslot1_onoff", 0.0f);
        slot.parameterChanged ("fxslot1_fxtype", 0.0f);
        runSilence (slot, 0.01, 48000.0);
        slot.parameterChanged ("fxslot1_fxtype", 1.0f);
        slot.parameterChanged ("fxslot1_onoff", 1.0f);
        Stereo after (48000);
        runBlocks (slot, after);
        EXPECT_LT (peakIn (after.left, 0, after.size()), 1.0e-9f) << off;
    }

    // Leaving another type leaves "Delay" as it was.
    QvFxLib_FxSlotUnit slot (0);
    slot.prepareToPlay (48000.0, 256);
    setSlot (slot, 5);
    runSilence (slot, 0.01, 48000.0);
    slot.getEffect (1).setParameter (0, 1.0f);
    setSlot (slot, 0);
    runSilence (slot, 0.01, 48000.0);
    EXPECT_NEAR (echoOfDelayEffect (slot), 48000, 1);
}

//==============================================================================
namespace
{
    // EnvDelay knob order: Time, Env, FB, Pan, Lev, Sync, button2.
    Settings envKnobs (float time, float env, float fb, bool down = false)
    {
        return { { 0, time }, { 1, env }, { 2, fb }, { 3, 0.5f }, { 4, 0.5f }, { 5, 0.0f }, { 6, down ? 1.0f : 0.0f } };
    }

    // The delay of EnvDelay under a steady full-scale 1 kHz sine: the sine's
    // sign flips once at a crest, and the flip shows in the wet part as the
    // largest jump between neighbouring samples.
    double envDelayUnderSine (const Settings& knobs)
    {
        constexpr double rate = 48000.0;
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 480);
        setSlot (slot, 2, knobs);
        Stereo settle = Stereo::sine (3 * 48000, 1000.0, rate);
        runBlocks (slot, settle, 480);

        const int flipAt = 4812;   // 1 kHz crest: 12 samples into a period of 48
        Stereo input = Stereo::sine (96000, 1000.0, rate);
        for (int i = flipAt; i < input.size(); ++i)
            input.left[(size_t) i] = -input.left[(size_t) i];
        Stereo y = input;
        runBlocks (slot, y, 480);

        int best = flipAt + 1;
        float largest = 0.0f;
        for (int i = flipAt + 1; i < y.size(); ++i)
        {
            const float jump = std::abs ((y.left[(size_t) i] - input.left[(size_t) i]) - (y.left[(size_t) i - 1] - input.left[(size_t) i - 1]));
            if (jump > largest) { largest = jump; best = i; }
        }
        return (best - flipAt) / rate;
    }
}

TEST (EnvDelayEffect, TimeFollowsTheInputLevel)
{
    struct Case { Settings knobs; double seconds; };
    const Case cases[] = {
        { envKnobs (1.0f, 0.0f, 0.0f), 0.99 },           // 1 s is held to 0.99 s
        { envKnobs (0.5f, 1.0f, 0.0f), 0.1732 + 0.7071 },
        { envKnobs (0.5f, 1.0f, 0.0f, true), 0.03 },      // shortened past the bottom
        { envKnobs (0.5f, 0.0f, 0.0f), 0.1732 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (envDelayUnderSine (c.knobs), c.seconds, 0.002) << c.seconds;
}

//==============================================================================
TEST (PingPongEffect, EchoesCrossSidesAtTheOffsetTimes)
{
    // Time 0.5 synced (250 ms), Offset 0.5 (right line 1.045 x), FB 0.5.
    SlotRun run (48000.0, 3, { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.5f }, { 3, 0.5f }, { 4, 0.5f }, { 5, 1.0f } });
    const int t = run.samples (0.25);
    Stereo x (4 * t);
    x.left[0] = 0.01f;
    const Stereo y = run.run (x);

    const int rightTime = (int) std::lround (1.045 * t);
    EXPECT_NEAR (peakIndex (y.left, 10, t + 100), t, 1);
    EXPECT_NEAR (y.left[(size_t) t] / 0.01f, 0.6f, 0.003f);
    EXPECT_LT (peakIn (y.right, 0, t + rightTime - 100), 1.0e-6f);
    EXPECT_NEAR (peakIndex (y.right, 10), t + rightTime, 1);
    EXPECT_NEAR (peakIndex (y.left, t + 100), 2 * t + rightTime, 1);
}

TEST (PingPongEffect, BandPassAtItsLowestCentresOn300Hz)
{
    auto wetLevel = [] (double hz)
    {
        SlotRun run (48000.0, 3, { { 0, 0.0f }, { 1, 0.5f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f }, { 6, 1.0f } });
        const Stereo input = Stereo::sine (48000, hz, 48000.0, 0.1f);
        const Stereo y = run.run (input);
        double sum = 0.0;
        for (int i = 24000; i < 48000; ++i)
            sum += std::pow (y.left[(size_t) i] - input.left[(size_t) i], 2.0);
        return std::sqrt (sum / 24000.0);
    };

    const double centre = wetLevel (300.0);
    EXPECT_GT (centre, 2.0 * wetLevel (100.0));
    EXPECT_GT (centre, 2.0 * wetLevel (900.0));
    EXPECT_GT (centre, 1.2 * wetLevel (240.0));
    EXPECT_GT (centre, 1.2 * wetLevel (375.0));
}

//==============================================================================
namespace
{
    // The loudest magnitude within half a period of a 2 kHz carrier at 48 kHz.
    float envelopeAt (const std::vector<float>& x, int at) { return peakIn (x, at - 12, at + 13); }

    struct ReverseRun
    {
        explicit ReverseRun (float offset)
        {
            // Time 0.5 (0.2236 s), FB 0, HiDamp 0, Lev 1; the 0.3 Hz time glide settles first.
            slot.prepareToPlay (48000.0, 256);
            setSlot (slot, 4, { { 0, 0.5f }, { 1, 0.0f }, { 2, 0.0f }, { 3, offset }, { 4, 1.0f } });
            runSilence (slot, 10.0, 48000.0);

            // A 2 kHz tone swelling from nothing, starting on a block after
            // more than half a second of silence: a chunk starts with it.
            input = Stereo::sine (96000, 2000.0, 48000.0);
            for (int i = 0; i < input.size(); ++i)
            {
                input.left[(size_t) i] *= (float) i / (float) input.size();
                input.right[(size_t) i] = input.left[(size_t) i];
            }
            output = input;
            runBlocks (slot, output);
            for (int i = 0; i < output.size(); ++i)
            {
                output.left[(size_t) i] -= input.left[(size_t) i];
                output.right[(size_t) i] -= input.right[(size_t) i];
            }
        }

        QvFxLib_FxSlotUnit slot { 0 };
        Stereo input, output;   // output holds the wet part only
    };

    // Checks the reversed half-chunks of one channel whose chunk length and
    // delay are given in samples: silent at each seam, falling within.
    void expectFallingHalfChunks (const std::vector<float>& wet, double chunk, double delay)
    {
        for (int j = 2; j < 7; ++j)
        {
            const int seam = (int) std::lround (delay + j * chunk / 2.0);
            const int quarter = (int) std::lround (chunk / 8.0);
            const float early = envelopeAt (wet, seam + quarter);
            const float late = envelopeAt (wet, seam + 3 * quarter);
            SCOPED_TRACE (j);
            EXPECT_LT (envelopeAt (wet, seam), 0.05f * early);
            EXPECT_GT (early, 1.05f * late);   // the swell plays backwards
        }
    }
}

TEST (ReverseDelayEffect, PlaysChunksBackwardsThroughTheWindow)
{
    ReverseRun run (0.0f);
    const double chunk = (int) (0.2236068f * 48000.0f);
    expectFallingHalfChunks (run.output.left, chunk, 0.2236068 * 48000.0);
    EXPECT_EQ (run.output.left, run.output.right);
}

// A move of "Time" glides at the same pace in seconds at every rate: 90 %
// of the way from 1.0 to 0.05 s in 1.23 s.
TEST (ReverseDelayEffect, TimeGlidesAlikeAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        QvFxLib_ReverseDelayProc fx;
        fx.prepareToPlay (rate, 256);
        fx.setParameter (0, 1.0f);
        Stereo settle ((int) (8.0 * rate));
        runBlocks (fx, settle, 256);
        const float from = fx.getCore (0).getGlidingTime();
        EXPECT_NEAR (from, 1.0f, 1.0e-4f);

        fx.setParameter (0, 0.0f);
        const int block = 64;
        int blocks = 0;
        for (; blocks < (int) (5.0 * rate) / block; ++blocks)
        {
            Stereo x (block);
            runBlocks (fx, x, block);
            if (fx.getCore (0).getGlidingTime() <= from - 0.9f * (from - 0.05f))
                break;
        }
        EXPECT_NEAR (blocks * block / rate, 1.23, 0.01);
    }
}

TEST (ReverseDelayEffect, OffsetMakesTheRightSideTenPercentLonger)
{
    ReverseRun run (1.0f);
    expectFallingHalfChunks (run.output.left, (int) (0.2236068f * 48000.0f), 0.2236068 * 48000.0);
    expectFallingHalfChunks (run.output.right, (int) (1.1f * 0.2236068f * 48000.0f), 1.1 * 0.2236068 * 48000.0);
}

//==============================================================================
namespace
{
    // M-Tap knob order: Time, Mode, FB, HiDamp, Lev, Sync, Sprd.
    Settings mtapKnobs (float time, float modeKnob, bool spread, bool sync = false)
    {
        return { { 0, time }, { 1, modeKnob }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f }, { 5, sync ? 1.0f : 0.0f }, { 6, spread ? 1.0f : 0.0f } };
    }

    // Indices where a channel's wet part has a local peak above threshold.
    std::vector<int> peaksOf (const std::vector<float>& y, float threshold, int from)
    {
        std::vector<int> found;
        for (int i = from; i + 1 < (int) y.size(); ++i)
            if (std::abs (y[(size_t) i]) > threshold && std::abs (y[(size_t) i]) >= std::abs (y[(size_t) i - 1])
                && std::abs (y[(size_t) i]) > std::abs (y[(size_t) i + 1]))
                found.push_back (i);
        return found;
    }
}

// The 12 kHz input low-pass puts an impulse's peak one sample after the tap.
constexpr int mtapInputFilterLag = 1;

TEST (MTapEffect, AllFourTapsSitAtQuartersOfTheTime)
{
    SlotRun run (48000.0, 23, mtapKnobs (0.5f, 1.0f, false));
    const Stereo y = run.run (Stereo::impulse (9000, 0.1f));
    const auto peaks = peaksOf (y.left, 0.02f, 100);
    ASSERT_EQ (peaks.size(), 4u);
    const double quarter = 0.25 * 0.173205 * 48000.0;
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (peaks[(size_t) j], (j + 1) * quarter + mtapInputFilterLag, 1.0) << j;
}

TEST (MTapEffect, ModesAndSpread)
{
    // Synced 250 ms: every tap lies on a whole sample.
    const int t = 12000;
    auto echoes = [t] (float modeKnob, bool spread, bool leftOnly = false)
    {
        SlotRun run (48000.0, 23, mtapKnobs (0.5f, modeKnob, spread, true));
        Stereo x = Stereo::impulse (2 * t + 100, 0.01f);
        if (leftOnly)
            x.right[0] = 0.0f;
        return run.run (x);
    };

    const Stereo whole = echoes (0.3f, false);
    const Stereo wholeSpread = echoes (0.3f, true);
    EXPECT_NEAR (wholeSpread.left[(size_t) t] / whole.left[(size_t) t], 0.7071f, 0.002f);
    EXPECT_NEAR (wholeSpread.right[(size_t) t] / whole.right[(size_t) t], 0.7071f, 0.002f);
    EXPECT_LT (peakIn (wholeSpread.left, 10, t - 10), 1.0e-5f);   // no other tap

    const Stereo quarterTap = echoes (0.0f, false);
    EXPECT_EQ (peakIndex (quarterTap.left, 10), t / 4 + mtapInputFilterLag);
    EXPECT_EQ (peakIndex (quarterTap.right, 10), t / 4 + mtapInputFilterLag);

    // With spread the whole tap's repeat changes side.
    SlotRun run (48000.0, 23, { { 0, 0.5f }, { 1, 0.3f }, { 2, 0.5f }, { 4, 1.0f }, { 5, 1.0f }, { 6, 1.0f } });
    Stereo x (2 * t + 100);
    x.left[0] = 0.01f;
    const Stereo y = run.run (x);
    EXPECT_GT (std::abs (y.left[(size_t) t]), 1.0e-3f);
    EXPECT_LT (std::abs (y.right[(size_t) t]), 1.0e-6f);
    EXPECT_GT (std::abs (y.right[(size_t) (2 * t)]), 1.0e-4f);
    EXPECT_LT (std::abs (y.left[(size_t) (2 * t)]), 1.0e-6f);
}

TEST (MTapEffect, SoundsBeforeAnyModeIsSent)
{
    SlotRun run (48000.0, 23, {});
    const Stereo y = run.run (Stereo::impulse (9000, 0.1f));
    EXPECT_NEAR (peakIndex (y.left, 100), 0.25 * std::exp (3.5065579 * (0.499 - 1.0)) * 48000.0, 1.5);   // the quarter tap of Time 0.499
}

// Only the echoes are low-passed at 12 kHz, the same at every rate: the dry
// signal passes untouched, and an echo's response at 1, 8 and 12 kHz is the
// same at 44.1, 48, 96 and 192 kHz (within what 44.1 kHz's closeness to
// Nyquist leaves of the analogue curve).
TEST (MTapEffect, EchoesAreLowPassedAlikeAtEveryRateAndTheDryIsNot)
{
    const double probes[] = { 1000.0, 8000.0, 12000.0 };
    const double tolerances[] = { 0.05, 1.0, 1.0 };
    std::vector<double> reference;
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        SlotRun dry (rate, 23, { { 4, 0.0f } });
        runSilence (dry.slot, 0.1, rate);
        const Stereo in = Stereo::noise ((int) (0.1 * rate), 0.5f);
        const Stereo out = dry.run (in);
        EXPECT_EQ (out.left, in.left);
        EXPECT_EQ (out.right, in.right);

        // The quarter tap of Time 0.5 (43.3 ms), HiDamp 0, no feedback.
        SlotRun run (rate, 23, mtapKnobs (0.5f, 0.0f, false));
        const Stereo y = run.run (Stereo::impulse ((int) (0.1 * rate), 0.1f));
        const int echo = (int) (0.25 * 0.1732051 * rate);
        const int from = echo - (int) (0.002 * rate), length = (int) (0.008 * rate);
        std::vector<double> response;
        for (double hz : probes)
            response.push_back (toDb (std::abs (dft (y.left, hz, rate, from, length)) / 0.1 / 1.2));
        // The 12 kHz low-pass and the 17 kHz damping of HiDamp 0.
        EXPECT_NEAR (response[2] - response[0], -4.4, 0.5);
        if (reference.empty())
            reference = response;
        for (size_t k = 0; k < response.size(); ++k)
            EXPECT_NEAR (response[k], reference[k], tolerances[k]) << probes[k] << " Hz";
    }
}

// A level no number can hold (an infinite or NaN input) takes the shortest time.
TEST (EnvDelayEffect, NonFiniteLevelTakesTheShortestTime)
{
    for (float level : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        QvFxLib_EnvDelayCore core (48000.0f, true);
        core.setEnvelopeAmount (1.0f);
        core.setLevel (1.0f);
        std::vector<float> x (256);
        for (int block = 0; block < 3 * 48000 / 256; ++block)
        {
            std::fill (x.begin(), x.end(), 0.0f);
            core.process (x.data(), 256, level);
        }

        std::vector<float> y (4096, 0.0f);
        y[0] = 0.1f;
        for (int pos = 0; pos < 4096; pos += 256)
            core.process (y.data() + pos, 256, level);
        EXPECT_NEAR (peakIndex (y, 10), 1440, 1) << level;
    }
}

// A host tempo that wavers by a thousandth of a beat or ramps 120 -> 130 BPM
// over 8 s keeps the echoes of every delay-type effect that follows it: 2 to
// 3 s after a 100 ms burst they lie within 3 dB of those at a steady 120,
// with Sync off (where the time does not depend on the tempo) and on.
TEST (DelayTypeEffects, EchoesSurviveATempoThatWaversOrRamps)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    // Time 0.5, feedback knob 0.9, level 1.
    const TypeCase cases[] = {
        { "Delay", 1, { { 0, 0.5f }, { 1, 0.9f }, { 2, 0.0f }, { 3, 0.5f }, { 4, 1.0f } } },
        { "PingPong", 3, { { 0, 0.5f }, { 1, 0.5f }, { 2, 0.9f }, { 3, 0.5f }, { 4, 1.0f } } },
        { "RvrsDelay", 4, { { 0, 0.5f }, { 1, 0.9f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } } },
        { "M-Tap", 23, { { 0, 0.5f }, { 1, 0.3f }, { 2, 0.9f }, { 3, 0.0f }, { 4, 1.0f } } },
    };
    enum Tempo { steady, wavering, ramping };

    const auto echoDb = [&] (const TypeCase& c, bool sync, Tempo tempo)
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, block);
        TestPlayHead playHead (true);
        slot.setPlayHead (&playHead);
        Settings knobs = c.knobs;
        knobs.push_back ({ 5, sync ? 1.0f : 0.0f });
        setSlot (slot, c.type, knobs);
        runSilence (slot, 0.1, rate, block);

        Stereo x = Stereo::noise ((int) (3.0 * rate), 0.25f);
        std::fill (x.left.begin() + (int) (0.1 * rate), x.left.end(), 0.0f);
        std::fill (x.right.begin() + (int) (0.1 * rate), x.right.end(), 0.0f);
        runBlocksChanging (slot, x, block, [&] (int k, int pos, int)
        {
            playHead.bpm = tempo == wavering ? (k % 2 == 0 ? 120.0 : 120.001)
                         : tempo == ramping ? 120.0 + 10.0 * pos / (8.0 * rate) : 120.0;
        });
        double energy = 0.0;
        for (int i = (int) (2.0 * rate); i < x.size(); ++i)
            energy += (double) x.left[(size_t) i] * x.left[(size_t) i] + (double) x.right[(size_t) i] * x.right[(size_t) i];
        return 10.0 * std::log10 (energy / (2.0 * rate) + 1.0e-30);
    };

    for (const auto& c : cases)
        for (bool sync : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.what << (sync ? ", Sync on" : ", Sync off"));
            const double reference = echoDb (c, sync, steady);
            const double wavers = echoDb (c, sync, wavering), ramps = echoDb (c, sync, ramping);
            EXPECT_GT (reference, -60.0);
            EXPECT_NEAR (wavers, reference, 3.0);
            EXPECT_NEAR (ramps, reference, 3.0);
            RecordProperty (std::string (c.what) + (sync ? " sync" : " free"),
                            (juce::String (reference, 1) + " dB steady, " + juce::String (wavers, 1) + " wavering, "
                             + juce::String (ramps, 1) + " ramping").toStdString());
        }
}
} // namespace QvDelayEffectTest
