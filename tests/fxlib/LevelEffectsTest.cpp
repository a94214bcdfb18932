/*
 * Runs single effects, or a whole slot for the static curves, on synthetic signals and compares
 * the output with figures worked out from the knob laws. A typical test sets knobs on a rig, runs
 * silence so the ramps reach their targets, then processes a constant, a sine, an impulse or noise
 * in place and measures the result. Some tests also read state from an effect's core, such as its
 * cut-off, pan position or draw count. Settings take effect at the next block, so the order of
 * setting, settling and re-preparing is part of what several tests check.
 */
#include "fxlib/FxTestSupport.h"
#include "fxlib/QvFxLib_EnvShaperProc.h"
#include "fxlib/QvFxLib_FoldBackerProc.h"
#include "fxlib/QvFxLib_GateProc.h"
#include "fxlib/QvFxLib_LofiProc.h"
#include "fxlib/QvFxLib_OnePoleFilterProc.h"
#include "fxlib/QvFxLib_OverDriveProc.h"
#include "fxlib/QvFxLib_QvCompressorProc.h"
#include "fxlib/QvFxLib_RingModProc.h"
#include "fxlib/QvFxLib_RndPannerProc.h"

#include <gtest/gtest.h>

#include <limits>

namespace QvLevelEffectsTest
{
namespace
{
    // A constant input turns an effect's output into a direct reading of its gain or curve. The
    // two channels take separate levels so that a test can tell linked from independent
    // processing.
    Stereo constant (int n, float left, float right)
    {
        Stereo x (n);
        std::fill (x.left.begin(), x.left.end(), left);
        std::fill (x.right.begin(), x.right.end(), right);
        return x;
    }
}

//==============================================================================
TEST (RandomPan, RangeBoundsThePositions)
{
    struct Case { float range; float lowest, highest; bool coversField; };
    for (const auto& c : { Case { 0.0f, 0.45f, 0.55f, false }, Case { 1.0f, 0.0f, 1.0f, true } })
    {
        SCOPED_TRACE (c.range);
        EffectRig<QvFxLib_RndPannerProc> rig;
        // With the rate knob at 1 about 20 draws a second are due, which is 1.86 per 4096-sample
        // block. The limit of one per block therefore gives a fresh position for practically each
        // of the 400 readings below.
        rig.set ({ { 0, 1.0f }, { 1, c.range }, { 3, 0.0f }, { 4, 1.0f } });
        // The bounds start inverted, so the first reading sets both of them.
        float low = 1.0f, high = 0.0f;
        for (int b = 0; b < 400; ++b)
        {
            rig.settle (1, 4096);
            low = std::min (low, rig.fx.getCore().getPosition());
            high = std::max (high, rig.fx.getCore().getPosition());
        }
        EXPECT_GE (low, c.lowest);
        EXPECT_LE (high, c.highest);
        if (c.coversField)
        {
            // The limits above would also pass a panner that never moved; these check the spread.
            // If positions fall evenly over the field, 400 draws miss the lowest 5 % with a chance
            // of 0.95^400, about one in a billion.
            EXPECT_LT (low, 0.05f);
            EXPECT_GT (high, 0.95f);
        }
        else
        {
            EXPECT_LT (low, 0.46f);
            EXPECT_GT (high, 0.54f);
        }
    }
}

// About 0.1 x 200^v draws per second, never more than one per block.
TEST (RandomPan, DrawsAtTheRateOnePerBlockAtMost)
{
    struct Case { float knob; int block; double seconds; double expectedDraws; };
    // Row one: 0.1 x 200^0.5 is 1.41 draws a second, so about 28 in 20 s. Row two: 20 a second for
    // 5 s gives 100. Row three expects the number of blocks, 53.8, because the limit and not the
    // rate decides.
    const Case cases[] = {
        { 0.5f, 512, 20.0, 20.0 * 0.1 * std::sqrt (200.0) },
        { 1.0f, 512, 5.0, 5.0 * 20.0 },
        { 1.0f, 4096, 5.0, 5.0 * 44100.0 / 4096.0 },   // 1.86 due per block: one drawn
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.knob << " / " << c.block);
        EffectRig<QvFxLib_RndPannerProc> rig (44100.0, c.block);
        rig.set ({ { 0, c.knob } });
        const int blocks = (int) (c.seconds * 44100.0 / c.block);
        rig.settle (blocks, c.block);
        // The tolerance of 1.5 covers the block count being cut to a whole number (53.8 becomes
        // 53) and the point within the draw period at which the run starts and ends.
        EXPECT_NEAR (rig.fx.getCore().getDrawCount(), c.expectedDraws, 1.5);
    }
}

// The pan glide lasts floor(0.0004 x rate) blocks at every rate ("Smooth" at
// 0); "Smooth" at 1 stretches it to the time between draws.
TEST (RandomPan, GlideLengthAtEveryRateAndWithSmooth)
{
    struct Case { double rate; float smooth; int minBlocks, maxBlocks; };
    // The glide lengths before rounding down are 17.64, 19.2 and 38.4 blocks, so rounding to
    // nearest would fail the first row with 18.
    const Case cases[] = {
        { 44100.0, 0.0f, 17, 17 }, { 48000.0, 0.0f, 19, 19 }, { 96000.0, 0.0f, 38, 38 },
        { 48000.0, 1.0f, 80, 94 },   // 2 draws a second, 64-sample blocks: 375 blocks between draws
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " smooth " << c.smooth);
        EffectRig<QvFxLib_RndPannerProc> rig (44100.0, 64);
        // The rig is built at 44.1 kHz and then prepared again, so a glide length kept from the
        // first rate would show up as 17 blocks in the other rows.
        rig.fx.prepareToPlay (c.rate, 64);
        // The rate knob is solved from the draw law: 200^(log 20 / log 200) is 20, and 0.1 x 20
        // gives 2 draws a second.
        rig.set ({ { 0, std::log (20.0f) / std::log (200.0f) }, { 1, 1.0f }, { 2, c.smooth }, { 3, 0.0f }, { 4, 1.0f } });

        // The right output's level per block of a constant input; count the
        // blocks it keeps moving after each draw.
        int draws = 0, moving = 0, longest = 0;
        // No level in the output is near -1, so the first block counts as a move. That cannot
        // inflate the result, since the counter restarts at the next draw.
        float previous = -1.0f;
        // Four seconds at 2 draws a second bring about 8 draws, which leaves room above the 5
        // required below.
        for (int b = 0; b < (int) (c.rate * 4.0 / 64.0); ++b)
        {
            const int before = rig.fx.getCore().getDrawCount();
            Stereo x = constant (64, 1.0f, 1.0f);
            rig.run (x);
            if (rig.fx.getCore().getDrawCount() != before)
            {
                ++draws;
                // The reset comes before the movement check, so the block in which the draw
                // happens is itself counted as the first block of the glide.
                moving = 0;
            }
            // A draw that lands close to the old position may move less than 1e-4 per block and be
            // undercounted. Taking the longest run over several draws keeps such short moves from
            // deciding the result.
            if (std::abs (x.right[63] - previous) > 1e-4f)
                longest = std::max (longest, ++moving);
            previous = x.right[63];
        }
        EXPECT_GE (draws, 5);
        if (c.smooth == 0.0f)
            EXPECT_EQ (longest, c.minBlocks);
        else
            EXPECT_GE (longest, c.minBlocks);
        // With "Smooth" at 1 the bound is the 375 blocks between draws, since a glide is cut off
        // by the next draw.
        EXPECT_LE (longest, c.smooth == 0.0f ? c.maxBlocks : 375);
    }
}

//==============================================================================
// A sine of f times (1 + carrier) x 1.4: f at 1.4, f +- 100 Hz at 0.7; the
// shaped carrier adds its third harmonic, f +- 300 Hz.
TEST (RingMod, SidebandsOfTheCarrier)
{
    struct Case { float shapeKnob; double third; };
    for (const auto& c : { Case { 0.0f, 0.0 }, Case { 0.5f, 0.05 } })
    {
        SCOPED_TRACE (c.shapeKnob);
        const double rate = 44100.0;
        EffectRig<QvFxLib_RingModProc> rig (rate);
        // The knobs are settled first so that no ramp of the carrier or the mix spreads energy
        // around the lines measured below.
        rig.set ({ { 0, 0.5f }, { 1, c.shapeKnob }, { 2, 0.0f }, { 3, 1.0f } }).settle (100, 64);
        // One second holds a whole number of periods of each measured tone. The tones lie at least
        // 100 Hz apart, so under the Hann window they do not leak into one another.
        const int n = 44100;
        Stereo x = Stereo::sine (n, 1000.0, rate);
        rig.run (x);
        EXPECT_NEAR (rig.fx.getCarrierFrequency(), 100.0f, 1e-3f);
        EXPECT_NEAR (toneAmplitude (x.left, 1000.0, rate, 0, n), 1.4, 0.01);
        if (c.shapeKnob == 0.0f)
        {
            EXPECT_NEAR (toneAmplitude (x.left, 900.0, rate, 0, n), 0.7, 0.01);
            EXPECT_NEAR (toneAmplitude (x.left, 1100.0, rate, 0, n), 0.7, 0.01);
            EXPECT_LT (toneAmplitude (x.left, 700.0, rate, 0, n), 1e-3);
            EXPECT_LT (toneAmplitude (x.left, 1300.0, rate, 0, n), 1e-3);
        }
        else
        {
            EXPECT_GT (toneAmplitude (x.left, 700.0, rate, 0, n), c.third);
            EXPECT_GT (toneAmplitude (x.left, 1300.0, rate, 0, n), c.third);
        }
    }
}

//==============================================================================
// The static curves: a constant input, D/W 1, settles to the curve's level
// (the distortion effects' DC blockers off, which would take it all out).
TEST (StaticCurves, ConstantInputSettlesToTheCurve)
{
    constexpr int clipper = 17, lofi = 18, overDrive = 19, compressor = 20;
    // The rounding cases need the exact step: their inputs of step / 4, doubled inside the effect,
    // must land precisely on the tie at half a step.
    const float step = QvFxLib_LofiCore::stepFor (1.0f);
    // This scales the drive 0 curve so that an input of 1 gives 1. It has to use the effect's own
    // sine approximation: a true sine would give 3.24 here, not the 2.78 checked at the end of the
    // test.
    const float odNorm = 1.0f / QvFxLib_OverDriveCore::sinApprox (0.31415927f);
    const auto db = [] (double v) { return (float) std::pow (10.0, v / 20.0); };
    const auto clip = [] (float thresh, float bias, float gain, bool fold) -> Settings
    { return { { 0, thresh }, { 1, bias }, { 2, 0.0f }, { 3, gain }, { 4, 1.0f }, { 5, fold ? 1.0f : 0.0f } }; };
    const auto quantise = [] (float amount) -> Settings { return { { 1, 0.0f }, { 2, amount }, { 3, 0.0f }, { 4, 1.0f } }; };
    const auto drive = [] (float d) -> Settings { return { { 0, 0.0f }, { 1, d }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f } }; };
    const auto compress = [] (float thresh, float ratio, float gain) -> Settings
    { return { { 0, thresh }, { 1, ratio }, { 2, 0.3f }, { 3, 0.3f }, { 4, gain } }; };
    // The fixed part keeps a usable tolerance for the cases whose expected output is 0, where a
    // purely relative one would vanish.
    const auto relative = [] (float out) { return 1e-4f + 1e-4f * std::abs (out); };

    struct Case { const char* what; int type; Settings knobs; float in, out, tolerance; };
    // With the clipper's threshold at 0.1, folding mirrors the signal at +-0.1. An input of 0.15
    // returns to 0.2 - 0.15 = 0.05; 0.3 reaches the lower edge at -0.1; 0.5 has turned there and
    // climbed back to 0.1. For full drive, 0.125 reaches the crest of the sine, and an input eight
    // times as large lies two whole periods along, at 0.
    const Case cases[] = {
        { "clip", clipper, clip (0.0f, 0.0f, 0.0f, false), 0.5f, 0.1f, relative (0.1f) },
        { "clip", clipper, clip (0.0f, 0.0f, 0.0f, false), -0.5f, -0.1f, relative (0.1f) },
        { "fold", clipper, clip (0.0f, 0.0f, 0.0f, true), 0.15f, 0.05f, relative (0.05f) },
        { "fold", clipper, clip (0.0f, 0.0f, 0.0f, true), 0.3f, -0.1f, relative (0.1f) },
        { "fold", clipper, clip (0.0f, 0.0f, 0.0f, true), 0.5f, 0.1f, relative (0.1f) },
        { "fold", clipper, clip (0.0f, 0.0f, 0.0f, true), 0.05f, 0.05f, relative (0.05f) },
        { "bias mutes", clipper, clip (1.0f, 0.5f, 0.0f, false), 0.009f, 0.0f, relative (0.0f) },
        { "bias mutes", clipper, clip (1.0f, 0.5f, 0.0f, false), -0.0099f, 0.0f, relative (0.0f) },
        { "bias", clipper, clip (1.0f, 0.5f, 0.0f, false), 0.5f, 0.5f + 0.33f * (std::sqrt (20.0f) - 1.0f) / 19.0f, relative (0.56f) },
        { "gain", clipper, clip (1.0f, 0.0f, 1.0f, false), 0.05f, 0.05f * 6.3095734f, relative (0.32f) },
        // 0.6 on the doubled signal rounds to one step of 0.9.
        { "quantise", lofi, quantise (1.0f), 0.3f, 0.45f, 1e-4f },
        // Exactly half a step rounds away from zero.
        { "quantise", lofi, quantise (1.0f), step / 4.0f, step / 2.0f, 1e-5f },
        { "quantise", lofi, quantise (1.0f), -step / 4.0f, -step / 2.0f, 1e-5f },
        { "quantise", lofi, quantise (0.0f), 0.3f, 0.3f, 5e-5f },
        { "quantise", lofi, quantise (0.0f), -0.7123f, -0.7123f, 5e-5f },
        { "quantise", lofi, quantise (0.0f), 0.0123f, 0.0123f, 5e-5f },
        { "drive", overDrive, drive (0.0f), 1.0f, 1.0f, 1e-4f },
        { "drive", overDrive, drive (0.0f), 0.5f, QvFxLib_OverDriveCore::sinApprox (0.5f * 0.31415927f) * odNorm, 1e-4f },
        { "drive", overDrive, drive (1.0f), 0.125f, 1.0f, 1e-4f },
        { "drive", overDrive, drive (1.0f), 1.0f, 0.0f, 1e-4f },
        // Levels in dBFS, within 0.02 dB.
        { "compress", compressor, compress (0.5f, 1.0f, 0.0f), db (0.0), db (-26.52), 0.0023f * db (-26.52) },
        { "compress", compressor, compress (0.5f, 0.5f, 0.0f), db (0.0), db (-16.85), 0.0023f * db (-16.85) },
        { "compress", compressor, compress (0.0f, 0.5f, 0.0f), db (-20.0), db (-44.96), 0.0023f * db (-44.96) },
        { "compress", compressor, compress (0.0f, 0.0f, 0.0f), db (-20.0), db (-20.0), 0.0023f * db (-20.0) },
        { "compress", compressor, compress (1.0f, 1.0f, 0.0f), db (0.0), db (0.0), 0.0023f },
        { "compress", compressor, compress (1.0f, 1.0f, 1.0f), db (-10.0), db (6.0), 0.0023f * db (6.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.what << " in " << c.in);
        // A new slot for each case keeps envelopes, filters and ramps of the previous case out of
        // the result.
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (44100.0, 512);
        // The cast yields null if another class sits at this index. The blocker then stays on and
        // the clipper cases fail on their values instead of crashing here.
        if (auto* fx = dynamic_cast<QvFxLib_FoldBackerProc*> (&slot.getEffect (clipper)))
            fx->getCore (0).dcBlockerOn = fx->getCore (1).dcBlockerOn = false;
        if (auto* fx = dynamic_cast<QvFxLib_OverDriveProc*> (&slot.getEffect (overDrive)))
            fx->getCore (0).dcBlockerOn = fx->getCore (1).dcBlockerOn = false;
        setSlot (slot, c.type, c.knobs);
        // One second leaves time for the parameter ramps and the compressor's envelope to settle;
        // only the last sample is compared.
        Stereo x = constant (44100, c.in, c.in);
        runBlocks (slot, x, 512);
        EXPECT_NEAR (x.left.back(), c.out, c.tolerance);
    }
    EXPECT_NEAR (odNorm, 2.78f, 0.01f);
}

// After a rate change the low-pass sits where "HiDamp" says (18 kHz at 0),
// not at the filter's 16 kHz construction value.
TEST (Clipper, LowPassFollowsHiDampAcrossARateChange)
{
    EffectRig<QvFxLib_FoldBackerProc> rig (48000.0);
    EXPECT_EQ (rig.fx.getCore (0).getFilterCutoff(), 18000.0f);
    rig.set ({ { 2, 1.0f } }).settle (40, 64);
    // The damped cut-off has to survive the second prepare. A filter reset to its construction
    // value, or coefficients tied to the old rate, would leave this reading away from 100 Hz.
    rig.fx.prepareToPlay (96000.0, 512);
    EXPECT_NEAR (rig.fx.getCore (1).getFilterCutoff(), 100.0f, 0.01f);
}

//==============================================================================
TEST (OverDrive, SilentBlocksPassUntouchedEvenAtVolumeZero)
{
    EffectRig<QvFxLib_OverDriveProc> rig;
    rig.set ({ { 1, 1.0f }, { 3, 1.0f }, { 4, 0.0f } }).settle();
    // Noise at 1e-7 is about -140 dBFS: not digital zero, yet low enough for the effect to treat
    // as silence. The comparison below is exact, so even a gain of 1 with rounding would show.
    Stereo x = Stereo::noise (4096, 1.0e-7f);
    const Stereo in = x;
    rig.run (x);
    EXPECT_EQ (x.left, in.left);
    EXPECT_EQ (x.right, in.right);

    // Sound returns: the volume of 0 applies.
    Stereo loud = Stereo::noise (512, 0.5f);
    rig.run (loud);
    // The peak is taken from the first sample on, so the volume must already stand at 0 when sound
    // returns and may not ramp down to it.
    EXPECT_EQ (peakIn (loud.left, 0, 512), 0.0f);
}

// Phases of any size are reduced in one step; a huge or infinite input
// returns at once and the next block is clean.
TEST (OverDrive, HugeAndInfiniteInputsReturnAtOnce)
{
    for (float bad : { 1.0e30f, -1.0e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (bad);
        EffectRig<QvFxLib_OverDriveProc> rig;
        rig.set ({ { 1, 1.0f }, { 3, 1.0f }, { 4, 1.0f } }).settle();
        Stereo x = constant (512, bad, bad);
        rig.run (x);
        // The second block shows whether the bad input left anything behind: a NaN held in a
        // filter or DC blocker would keep coming out long after the input is normal again.
        Stereo after = Stereo::noise (512, 0.5f);
        rig.run (after);
        for (float s : after.left)
            ASSERT_TRUE (std::isfinite (s));
        EXPECT_LE (peakIn (after.left, 0, 512), 2.0f);
    }
    EXPECT_EQ (QvFxLib_OverDriveCore::shape (1.0e30f), QvFxLib_OverDriveCore::sinApprox (std::remainder (1.0e30f, 6.2831855f)));
    // The IEEE remainder of infinity is NaN, so this case needs an answer of its own, and shape
    // gives 0.
    EXPECT_EQ (QvFxLib_OverDriveCore::shape (std::numeric_limits<float>::infinity()), 0.0f);
}

// The overdrive's own phase wrap gives exactly the library's IEEE remainder:
// ties at odd and even half periods, the ends of its fast range, and a sweep
// of driven samples from tiny to beyond the range.
TEST (Distortion, OverDrivePhaseWrapIsTheExactRemainder)
{
    constexpr float period = 6.2831855f;
    // At exactly half a period the quotient 0.5 rounds to the even 0 and the result stays +half.
    // One float step higher it rounds to 1 and the result jumps to about -half, so the smallest
    // error in the wrap flips the sign.
    std::vector<float> phases { 0.0f, -0.0f, 1.0e-30f, -1.0e-30f, 0.5f * period, -0.5f * period,
                                1.5f * period, -1.5f * period, 2.5f * period, period, -period,
                                std::nextafter (0.5f * period, 0.0f), std::nextafter (0.5f * period, 10.0f),
                                999999.94f, -999999.94f, 1.0e6f, 3.0e7f, -1.0e30f };
    for (int k = -3000; k <= 3000; ++k)
    {
        // The product is rounded to float and may miss the true tie, so its neighbours on both
        // sides are added too. The targets 2e6 and -2e6 only give nextafter a direction.
        const float half = ((float) k + 0.5f) * period;
        phases.insert (phases.end(), { half, std::nextafter (half, 0.0f), std::nextafter (half, 2.0e6f),
                                       std::nextafter (half, -2.0e6f), (float) k * period });
    }
    juce::Random random (3);
    // The exponent is spread evenly from -6 to 6, so tiny phases are tried as often as large ones.
    // The fixed seed makes a mismatch repeatable.
    for (int i = 0; i < 200000; ++i)
        phases.push_back ((random.nextFloat() * 2.0f - 1.0f) * std::pow (10.0f, random.nextFloat() * 12.0f - 6.0f));

    int mismatches = 0;
    // The signs are compared separately because -0.0 equals 0.0: the remainder of -period is a
    // negative zero, which the first test alone would accept as either. Only the first five
    // mismatches are printed, but all are counted.
    for (float w : phases)
        if (QvFxLib_OverDriveCore::phaseRemainder (w) != std::remainder (w, period)
            || std::signbit (QvFxLib_OverDriveCore::phaseRemainder (w)) != std::signbit (std::remainder (w, period)))
            if (++mismatches <= 5)
                ADD_FAILURE() << "phase " << w << ": " << QvFxLib_OverDriveCore::phaseRemainder (w) << " against "
                              << std::remainder (w, period);
    EXPECT_EQ (mismatches, 0);
}

// Bias and rectification shift the wet signal: none of it leaves as DC. A
// 100 Hz sine at -6 dBFS, the mean of the output over whole periods once
// the blocker has settled, at 44.1 and 192 kHz.
TEST (Distortion, NoDcOutOfClipperAndOverDrive)
{
    struct Case { const char* name; bool overDrive; Settings knobs; };
    const Case cases[] = {
        { "Clipper Bias 1", false, { { 0, 0.3f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } } },
        { "Clipper Bias 1 Gain 1", false, { { 0, 0.3f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f } } },
        { "Clipper Bias 1 negative, Fold", false, { { 0, 0.1f }, { 1, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f }, { 6, 1.0f } } },
        { "Clipper Bias 0.5 half wet", false, { { 0, 0.5f }, { 1, 0.5f }, { 4, 0.5f } } },
        { "OverDrive Rect 1", true, { { 0, 1.0f }, { 1, 0.0f }, { 3, 1.0f }, { 4, 1.0f } } },
        { "OverDrive Rect 1 Drive 1", true, { { 0, 1.0f }, { 1, 1.0f }, { 3, 1.0f }, { 4, 1.0f } } },
        { "OverDrive Rect 0.5 HiDamp 1", true, { { 0, 0.5f }, { 1, 0.5f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f } } },
    };

    for (const auto& c : cases)
        for (double rate : { 44100.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate);
            // A generic lambda serves both rigs, which are unrelated types. It sets the parameters
            // directly because the rig's own set takes an initializer list and not a Settings
            // vector.
            auto measure = [&] (auto& rig)
            {
                for (const auto& [index, value] : c.knobs)
                    rig.fx.setParameter (index, value);
                // A period is 441 samples at 44.1 kHz and 1920 at 192 kHz. Being whole, it lets
                // the sine itself average to zero, so what remains is DC from the effect.
                const int period = (int) (rate / 100.0);
                Stereo x = Stereo::sine (period * 200, 100.0, rate, 0.5f);
                rig.run (x);
                double sum = 0.0, energy = 0.0;
                // The run lasts 2 s and only its last 50 periods, half a second, are averaged; the
                // 1.5 s before are for the blocker to settle.
                for (int i = x.size() - 50 * period; i < x.size(); ++i)
                {
                    sum += x.left[(size_t) i];
                    energy += (double) x.left[(size_t) i] * x.left[(size_t) i];
                }
                // A muted output would have no DC either, so the signal must be shown to be
                // present.
                EXPECT_GT (energy, 0.0);
                return std::abs (sum / (50 * period));
            };
            double dc = 0.0;
            if (c.overDrive)
            {
                EffectRig<QvFxLib_OverDriveProc> rig (rate);
                dc = measure (rig);
            }
            else
            {
                EffectRig<QvFxLib_FoldBackerProc> rig (rate);
                dc = measure (rig);
            }
            EXPECT_LT (dc, 1.0e-3);
        }
}

// A "HiDamp" move during silence is not lost when sound returns.
TEST (OverDrive, HiDampMovedDuringSilenceTakesEffect)
{
    EffectRig<QvFxLib_OverDriveProc> rig;
    rig.settle();
    // All audio up to here is silent, so the cut-off can reach 100 Hz only if the filter is
    // updated on blocks that skip the processing.
    rig.set ({ { 2, 1.0f } }).settle (40, 64);
    EXPECT_NEAR (rig.fx.getCore (0).getFilterCutoff(), 100.0f, 0.01f);
}

//==============================================================================
// -3 dB at each cut-off, the other knob open, before and after re-preparing at 96 kHz.
TEST (Hplp, CutOffsSitAtTheirKnobs)
{
    struct Case { float lowCut, highCut; double hz; };
    for (const auto& c : { Case { 0.5f, 1.0f, 316.22777 }, Case { 0.0f, 0.5f, 1341.6408 } })
    {
        EffectRig<QvFxLib_OnePoleFilterProc> rig;
        rig.set ({ { 0, c.lowCut }, { 1, c.highCut }, { 2, 0.0f }, { 3, 1.0f } }).settle (100, 64);
        for (double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << rate);
            rig.fx.prepareToPlay (rate, 512);
            // Preparing the effect does not change the rig's own rate field, so it is kept in step
            // by hand.
            rig.rate = rate;
            rig.settle (4, 64);
            // The transform of an impulse response is the frequency response. The impulse has
            // height 1, so the magnitude at the cut-off reads as gain with no scaling.
            Stereo x = Stereo::impulse (1 << 15);
            rig.run (x);
            EXPECT_NEAR (toDb (std::abs (dft (x.left, c.hz, rate))), -3.0103, 0.3);
        }
    }
}

// Gain and volume take two steps a block while they move: 0 to +12 dB in 9 blocks.
TEST (Hplp, GainRisesInNineBlocks)
{
    EffectRig<QvFxLib_OnePoleFilterProc> rig (44100.0, 64);
    // The reference differs only in the gain knob, so dividing the two outputs cancels the
    // filters' response and leaves the gain alone.
    EffectRig<QvFxLib_OnePoleFilterProc> reference (44100.0, 64);
    for (auto* r : { &rig, &reference })
        r->set ({ { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f } }).settle (100, 64);

    rig.set ({ { 2, 1.0f } });
    Stereo x = Stereo::sine (64 * 12, 1000.0, 44100.0);
    Stereo y = x;
    rig.run (x);
    reference.run (y);
    // Each block's step is spread across it: a block ends on its gain.
    for (int b = 0; b < 12; ++b)
    {
        const size_t i = (size_t) (b * 64 + 63);
        const float ratio = x.left[i] / y.left[i];
        // Blocks count from 0, so index 8 is the ninth. Two steps in each of nine blocks make 18,
        // and the full gain is 10^(12/20) = 3.981.
        if (b < 8)
            EXPECT_LT (ratio, 3.97f) << b;
        else
            EXPECT_NEAR (ratio, 3.9810717f, 1e-3f) << b;
    }
}

//==============================================================================
TEST (Compressor, ChannelsAreIndependentAndTimesSurviveARateChange)
{
    EffectRig<QvFxLib_QvCompressorProc> rig;
    rig.set ({ { 0, 0.5f }, { 1, 1.0f }, { 3, 0.5f } });
    // The right channel sits at -40 dBFS, below the threshold. If the louder left channel drove a
    // shared envelope, the right would be pulled down by some 26 dB as well.
    Stereo x = constant (44100, 1.0f, 0.01f);
    rig.run (x);
    EXPECT_NEAR (toDb (x.left.back()), -26.52, 0.02);
    EXPECT_FLOAT_EQ (x.right.back(), 0.01f);

    // The release covers 99 % of a step in the knob's time at either rate.
    auto releaseSeconds = [] (EffectRig<QvFxLib_QvCompressorProc>& r)
    {
        // One second at full level brings the gain down to its resting value, so the release
        // measured next starts from the same depth at both rates.
        r.dc (1.0f, (int) r.rate);
        Stereo quiet = constant ((int) r.rate, 0.001f, 0.001f);
        r.run (quiet);
        const float full = quiet.left.back() / 0.001f;
        const float start = quiet.left[0] / 0.001f;
        // Output over input is the gain, and the time is read where it has covered 90 % of its
        // rise. Using a share of the rise keeps the measure free of the actual depth of
        // compression.
        for (int i = 0; i < quiet.size(); ++i)
            if (quiet.left[(size_t) i] / 0.001f - start >= 0.9f * (full - start))
                return i / r.rate;
        // If the rise is never found, the negative time fails the lower bound on t44 below.
        return -1.0;
    };
    EffectRig<QvFxLib_QvCompressorProc> at44;
    EffectRig<QvFxLib_QvCompressorProc> at96;
    // The short settle makes both compressors take up the release knob at 44.1 kHz. Only then is
    // one moved to 96 kHz, so its coefficient must be worked out again from the stored time.
    for (auto* r : { &at44, &at96 })
        r->set ({ { 0, 0.5f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.5f } }).settle (2, 32);
    at96.fx.prepareToPlay (96000.0, 512);
    at96.rate = 96000.0;
    const double t44 = releaseSeconds (at44), t96 = releaseSeconds (at96);
    EXPECT_GT (t44, 0.005);
    EXPECT_NEAR (t96, t44, 0.05 * t44);
}

//==============================================================================
TEST (EnvShaper, NeutralKnobsSaturateOnly)
{
    EffectRig<QvFxLib_EnvShaperProc> rig;
    rig.set ({ { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 3, 1.0f } }).settle();
    // Noise up to twice full scale reaches well into the bent part of the saturation curve, where
    // a wrong or doubled saturation stands out.
    Stereo x = Stereo::noise (8192, 2.0f);
    const Stereo in = x;
    rig.run (x);
    for (size_t i = 0; i < in.left.size(); i += 5)
    {
        ASSERT_NEAR (x.left[i], QvFxLib_EnvShaperCore::saturate (in.left[i]), 1e-6f) << i;
        ASSERT_NEAR (x.right[i], QvFxLib_EnvShaperCore::saturate (in.right[i]), 1e-6f) << i;
    }
    EXPECT_NEAR (QvFxLib_EnvShaperCore::saturate (1.0e30f), 1.0f, 0.01f);
}

// Onset against body of a tone burst: lifted by "Attack", cut with button2;
// opposite channels cancel in the level, so nothing is shaped.
TEST (EnvShaper, AttackShapesTheOnset)
{
    auto onsetToBody = [] (float attack, float cut, bool antiPhase)
    {
        EffectRig<QvFxLib_EnvShaperProc> rig;
        rig.set ({ { 0, attack }, { 1, 0.0f }, { 2, 0.0f }, { 3, 1.0f }, { 6, cut } }).settle();
        Stereo x (44100);
        // The burst starts after 0.1 s of silence, so the envelope rises from rest. The onset is
        // read 90 to 590 samples later and the body after more than half a second of steady tone.
        for (int i = 4410; i < x.size(); ++i)
        {
            x.left[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * i / 44100.0);
            x.right[(size_t) i] = antiPhase ? -x.left[(size_t) i] : x.left[(size_t) i];
        }
        rig.run (x);
        return peakIn (x.left, 4500, 5000) / peakIn (x.left, 30000, 40000);
    };

    // The neutral ratio comes from the same burst through the same saturation, so the comparisons
    // below show only what the shaping adds.
    const float neutral = onsetToBody (0.0f, 0.0f, false);
    EXPECT_GT (onsetToBody (1.0f, 0.0f, false), neutral * 1.08f);
    EXPECT_LT (onsetToBody (1.0f, 1.0f, false), neutral * 0.85f);
    EXPECT_NEAR (onsetToBody (1.0f, 0.0f, true), neutral, 1e-4f);
}

//==============================================================================
// The gate's gain seen through a DC input, D/W 1.
struct GateRig : EffectRig<QvFxLib_GateProc>
{
    // Settling in the constructor lets the ramps finish and leaves the gate at rest after silence
    // before a test sets its knobs.
    explicit GateRig (double r = 44100.0) : EffectRig (r) { settle(); }

    std::vector<float> gains (float level, int n)
    {
        Stereo x = constant (n, level, level);
        run (x);
        for (auto& s : x.left)
            s /= level;
        return x.left;
    }
};

TEST (Gate, OpensAtTheThresholdAndRisesLinearly)
{
    {
        GateRig rig;
        rig.set ({ { 3, 0.0f }, { 4, 1.0f } });
        // The two levels straddle the default threshold of -27 dB, which is 0.0446684. The second
        // equals it, so a level exactly at the threshold must open the gate. The rig is reused,
        // which is fine as the first level left it shut.
        EXPECT_LT (rig.gains (0.0446f, 4410).back(), 1e-6f);
        EXPECT_FLOAT_EQ (rig.gains (0.044668358f, 4410).back(), 1.0f);
    }

    GateRig rig;
    rig.set ({ { 1, 0.3f }, { 3, 0.0f }, { 4, 1.0f } });
    const auto g = rig.gains (0.5f, 512);
    // The attack time is 0.5 ms x 1000^v. At 0.3 that is 3.97 ms or 175.15 samples, so 175 steps
    // reach 0.9992 and the next one is held at exactly 1.
    const float step = 1.0f / (0.5f * std::pow (1000.0f, 0.3f) * 0.001f * 44100.0f);
    for (int i = 0; i < 175; ++i)
        ASSERT_NEAR (g[(size_t) i], (float) (i + 1) * step, 1e-4f) << i;
    EXPECT_EQ (g[175], 1.0f);

    // Thresh 1 (+6 dB) keeps a full-scale signal shut.
    GateRig shut;
    shut.set ({ { 0, 1.0f }, { 3, 0.0f }, { 4, 1.0f } });
    Stereo x = Stereo::sine (8192, 440.0, 44100.0);
    shut.run (x);
    EXPECT_LT (peakIn (x.left, 0, 8192), 1e-6f);
}

// Hold as long as the release time, also at a rate set after the knob; then
// a linear fall, and a reopening that carries on from the gain reached.
TEST (Gate, HoldReleaseAndReopen)
{
    struct Case { double rate; int hold; };
    for (const auto& c : { Case { 44100.0, 5401 }, Case { 48000.0, 5879 } })
    {
        SCOPED_TRACE (c.rate);
        GateRig rig;
        rig.set ({ { 1, 0.0f }, { 2, 0.5f }, { 3, 0.0f }, { 4, 1.0f } });
        // One block at the first rate takes up the release knob, so the prepare that follows has
        // to convert a time already in use.
        rig.settle (1, 32);
        rig.fx.prepareToPlay (c.rate, 512);
        // At attack 0 the gate opens in about 22 samples, so this block ends with the gain at 1
        // and the hold ready to start.
        rig.gains (0.5f, 512);
        const auto g = rig.gains (0.01f, c.hold + 3000);
        // The release time of 0.1224745 s gives 5401.1 samples at 44.1 kHz and 5878.8 at 48 kHz,
        // rounded to the nearest whole number.
        EXPECT_EQ (rig.fx.getCore().getHoldLength(), c.hold);
        for (int i = 0; i < c.hold; ++i)
            ASSERT_EQ (g[(size_t) i], 1.0f) << i;
        const float step = 1.0f / (float) (0.1224745 * c.rate);
        EXPECT_NEAR (g[(size_t) c.hold], 1.0f - step, 1e-5f);
        // The fall starts on the sample after the hold, so 2000 samples later 2001 steps have been
        // taken. The wider tolerance allows for rounding errors adding up along the way.
        EXPECT_NEAR (g[(size_t) c.hold + 2000], 1.0f - 2001.0f * step, 1e-3f);

        const float reached = g.back();
        const auto reopened = rig.gains (0.5f, 4);
        EXPECT_GT (reopened[0], reached);
        // One attack step is at most 1 / 22.05 = 0.045, so the first reopened sample may exceed
        // the gain reached by one step. A restart from 0 or a jump to 1 would fail, since the gain
        // here is between 0.44 and 0.49.
        EXPECT_LT (reopened[0], reached + 0.05f);
    }
}
} // namespace QvLevelEffectsTest
