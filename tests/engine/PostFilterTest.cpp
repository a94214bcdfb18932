#include "engine/QvEcho3_PostFilterProc.h"
#include "support/StageRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace QvPostFilterTest
{
namespace
{
struct PostFilterRig : StageRig<QvEcho3_PostFilterProc>
{
    explicit PostFilterRig (int type = 0, double rate = 44100.0, int blockSize = 512) : StageRig (rate, blockSize)
    {
        // The parameters' defaults, as the plug-in hands them over at start.
        for (const auto& [id, value] : { std::pair<const char*, float> { "postfilter_hplp_locut", 0.0f },
                                         { "postfilter_hplp_hicut", 1.0f },
                                         { "postfilter_threeband_lowgain", 0.5f }, { "postfilter_threeband_lowfreq", 0.5f },
                                         { "postfilter_threeband_midgain", 0.5f }, { "postfilter_threeband_midfreq", 0.5f },
                                         { "postfilter_threeband_highgain", 0.5f }, { "postfilter_threeband_highfreq", 0.5f },
                                         { "postfilter_svf_cf", 0.5f }, { "postfilter_svf_cfmod1", 0.5f },
                                         { "postfilter_svf_cfmod2", 0.5f }, { "postfilter_svf_reso", 0.0f },
                                         { "postfilter_svf_morph", 0.0f }, { "postfilter_tilt_tilt", 0.5f },
                                         { "postfilter_tilt_crossfreq", 0.5f } })
            set (id, value);

        set ("postfilter_onoff", 1.0f);
        set ("postfilter_filtertype", (float) type);
    }

    // Runs n blocks of low noise, for ramps to move.
    void runBlocks (int count, int blockSize = 64)
    {
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                l[(size_t) i] = r[(size_t) i] = 0.01f * (random.nextFloat() - 0.5f);
            process (l.data(), r.data(), blockSize);
        }
    }

    double gainDb (double frequency)
    {
        return sine_response::gainDb (processor(), frequency, sampleRate);
    }

    PostFilterProcBase& unit (int type) { return stage.getUnit (type); }
    PostFilterSvf& svf() { return static_cast<PostFilterSvf&> (unit (2)); }
    PostFilterTilt& tilt() { return static_cast<PostFilterTilt&> (unit (3)); }

    juce::Random random { 5 };
};

std::vector<float> noise (int seed, int n, float amplitude = 0.5f)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return v;
}

float approxSqrtOf (double x) { return approxSqrt ((float) x); }
} // namespace

//==============================================================================
TEST (PostFilterStage, SwitchAndTypeSelection)
{
    PostFilterRig rig;
    rig.set ("postfilter_onoff", 0.0f);
    rig.set ("postfilter_filtertype", 1.0f);
    rig.set ("postfilter_threeband_midgain", 1.0f);

    // Off: bit for bit.
    auto left = noise (1, 512), right = noise (2, 512);
    const auto inLeft = left, inRight = right;
    rig.process (left.data(), right.data(), 512);
    EXPECT_EQ (left, inLeft);
    EXPECT_EQ (right, inRight);
    EXPECT_FALSE (rig.stage.isOn());

    rig.set ("postfilter_onoff", 0.5f);
    rig.process (left.data(), right.data(), 512);
    EXPECT_TRUE (rig.stage.isOn());
    EXPECT_NE (left, inLeft);

    // The type is truncated, and a value outside the range (which the
    // parameter should never give) still picks a unit.
    struct Case { float value; int type; };
    for (const auto c : { Case { 2.7f, 2 }, Case { 0.99f, 0 }, Case { 3.0f, 3 }, Case { 7.5f, 3 },
                          Case { -1.0f, 0 }, Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
    {
        rig.set ("postfilter_filtertype", c.value);
        rig.process (left.data(), right.data(), 16);
        EXPECT_EQ (rig.stage.getFilterType(), c.type) << c.value;
    }
}

// A unit that is left fades out, then keeps its ramps and memories: it
// stands still while other types run, and goes on from there when selected
// again.
TEST (PostFilterStage, ALeftUnitStandsStillUntilSelectedAgain)
{
    PostFilterRig rig (1);
    rig.set ("postfilter_threeband_midgain", 1.0f);
    rig.runBlocks (5);   // the mid gain ramp is part way

    rig.set ("postfilter_filtertype", 0.0f);
    rig.runBlocks (8);   // beyond the 5 ms fade

    const auto& mid = static_cast<PostFilter3BandEq&> (rig.unit (1)).getSection (1, 0);
    const float ic1 = mid.ic1, ic2 = mid.ic2;
    const int countdown = mid.gainRamp.getCountdown();
    ASSERT_GT (countdown, 1);
    ASSERT_NE (ic1, 0.0f);

    rig.runBlocks (10);
    rig.set ("postfilter_filtertype", 3.0f);
    rig.runBlocks (3);
    EXPECT_EQ (mid.ic1, ic1);
    EXPECT_EQ (mid.ic2, ic2);
    EXPECT_EQ (mid.gainRamp.getCountdown(), countdown);

    rig.set ("postfilter_filtertype", 1.0f);
    rig.runBlocks (1);
    EXPECT_EQ (mid.gainRamp.getCountdown(), countdown - 1) << "the ramp goes on from where it stood";
}

// A prepare at the rate already held leaves the units as they are (here the
// high/low cut's first sweep from 0 Hz); a new rate lands every ramp.
TEST (PostFilterStage, PrepareTouchesTheUnitsOnlyForANewRate)
{
    PostFilterRig rig (0);
    auto& hplp = static_cast<PostFilterHpLpUnit&> (rig.unit (0));

    rig.runBlocks (1);
    EXPECT_NEAR (hplp.getLowCut(), 20.0f / 22.0f, 1e-4f);
    rig.stage.prepareToPlay (44100.0, 512);
    rig.runBlocks (1);
    EXPECT_NEAR (hplp.getLowCut(), 40.0f / 22.0f, 1e-4f);

    // Settings posted before the prepare are what the ramps jump to.
    rig.set ("postfilter_hplp_locut", 0.5f);
    rig.stage.prepareToPlay (48000.0, 512);
    EXPECT_NEAR (hplp.getLowCut(), 710.8f, 0.1f);
    EXPECT_NEAR (hplp.getHighCut(), 17000.0f, 0.5f);
}

//==============================================================================
TEST (PostFilterHpLp, CutsSitWhereTheirCurvesPutThem)
{
    const double rate = 44100.0;
    struct Case { float v; double lowCut, highCut; };
    for (const auto c : { Case { 0.0f, 20.0, 250.0 }, Case { 0.5f, 710.8, 3311.0 }, Case { 1.0f, 3800.0, 17000.0 } })
    {
        SCOPED_TRACE (c.v);
        {
            PostFilterRig rig (0);
            rig.set ("postfilter_hplp_locut", c.v);
            rig.set ("postfilter_hplp_hicut", 1.0f);
            const double f = sine_response::warped (c.lowCut, rate);
            const double other = sine_response::onePoleDb (false, tangentSeriesAt (17000.0f, 1.0f / (float) rate), f, rate);
            EXPECT_NEAR (rig.gainDb (f), -3.0103 + other, 0.03);
        }
        {
            PostFilterRig rig (0);
            rig.set ("postfilter_hplp_locut", 0.0f);
            rig.set ("postfilter_hplp_hicut", c.v);
            const double f = sine_response::warped (c.highCut, rate);
            const double other = sine_response::onePoleDb (true, tangentSeriesAt (20.0f, 1.0f / (float) rate), f, rate);
            EXPECT_NEAR (rig.gainDb (f), -3.0103 + other, 0.03);
        }
    }
}

//==============================================================================
TEST (PostFilter3Band, NeutralGainsLeaveTheSignalBitForBit)
{
    PostFilterRig rig (1);
    rig.set ("postfilter_threeband_lowfreq", 0.9f);
    rig.set ("postfilter_threeband_midfreq", 0.1f);
    rig.set ("postfilter_threeband_highfreq", 0.6f);

    for (int b = 0; b < 30; ++b)
    {
        auto l = noise (b, 256), r = noise (b + 50, 256);
        const auto il = l, ir = r;
        rig.process (l.data(), r.data(), 256);
        ASSERT_EQ (l, il);
        ASSERT_EQ (r, ir);
    }
}

// Each band peaks at the frequency the series puts its centre on: the mid
// band the full setting, the low and high bands half of it, moved by
// approxSqrt of the gain (below for a low boost and a high cut).
TEST (PostFilter3Band, BandGainsAtTheirCentres)
{
    const double rate = 44100.0;
    const float inv = 1.0f / (float) rate;
    const double lowA = std::pow (10.0, 0.6), highA = std::pow (10.0, -0.6);

    struct Case { const char* what; const char* id; float gain; double centre; double expectedDb; bool peak; };
    const Case cases[] = {
        { "mid +24 dB", "postfilter_threeband_midgain", 1.0f,
          sine_response::frequencyOfG (tangentSeriesAt (1000.0f, inv), rate), 24.0, true },
        { "low +12 dB below its frequency", "postfilter_threeband_lowgain", 1.0f,
          sine_response::frequencyOfG (tangentSeriesAt (109.5445f, inv) / approxSqrtOf (lowA), rate), 12.0, true },
        { "high -12 dB below its frequency", "postfilter_threeband_highgain", 0.0f,
          sine_response::frequencyOfG (tangentSeriesAt (5477.226f, inv) * approxSqrtOf (highA), rate), -12.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PostFilterRig rig (1);
        rig.set (c.id, c.gain);
        rig.runBlocks (40);   // past the first centre sweep and the gain ramp

        EXPECT_NEAR (rig.gainDb (c.centre), c.expectedDb, 0.05);
        const double side = c.peak ? -1.0 : 1.0;
        EXPECT_GT (side * (rig.gainDb (c.centre * 1.3) - rig.gainDb (c.centre)), 0.1);
        EXPECT_GT (side * (rig.gainDb (c.centre / 1.3) - rig.gainDb (c.centre)), 0.1);
    }

    // Low and high centres sit about an octave below their set frequencies.
    EXPECT_NEAR (cases[1].centre / 109.5445, 0.5, 0.05);
    EXPECT_NEAR (cases[2].centre / 5477.226, 0.5, 0.05);
}

//==============================================================================
// Damping 1: the three pure outputs, each -6.02 dB at the cut-off, telling
// themselves apart two octaves and more below it.
TEST (PostFilterSvf, MorphSelectsLowBandAndHighPass)
{
    const double rate = 44100.0;
    const double centre = sine_response::warped (948.683, rate);

    struct Case { float morph; double lowMin, lowMax; };
    for (const auto c : { Case { 0.0f, -0.05, 0.05 }, Case { 0.5f, -26.0, -22.0 }, Case { 1.0f, -50.0, -45.0 } })
    {
        SCOPED_TRACE (c.morph);
        PostFilterRig rig (2);
        rig.set ("postfilter_svf_morph", c.morph);
        EXPECT_NEAR (rig.gainDb (centre), -6.0206, 0.03);
        const double low = rig.gainDb (centre / 16.0);
        EXPECT_GT (low, c.lowMin);
        EXPECT_LT (low, c.lowMax);
    }

    PostFilterRig rig (2);
    rig.set ("postfilter_svf_morph", 0.25f);
    rig.runBlocks (17);
    EXPECT_FLOAT_EQ (rig.svf().coreLeft.lowPassGain, 0.75f);
    EXPECT_FLOAT_EQ (rig.svf().coreLeft.bandPassGain, 0.75f);
    EXPECT_EQ (rig.svf().coreLeft.highPassGain, 0.0f);
}

TEST (PostFilterSvf, ResonanceRingsButDecays)
{
    struct Case { float reso; float damping; };
    for (const auto c : { Case { 0.0f, 1.0f }, Case { 0.5f, 0.29289f }, Case { 1.0f, 0.005f } })
    {
        PostFilterRig rig (2);
        rig.set ("postfilter_svf_reso", c.reso);
        rig.runBlocks (17);
        EXPECT_NEAR (rig.svf().coreLeft.damping, c.damping, 1e-5f) << c.reso;
    }

    // At the highest resonance an impulse still rings after 50 ms and has
    // died away after two seconds.
    PostFilterRig rig (2);
    rig.set ("postfilter_svf_reso", 1.0f);
    rig.runBlocks (20);
    std::vector<float> l (88200, 0.0f), r (88200, 0.0f);
    l[0] = r[0] = 1.0f;
    for (int pos = 0; pos < (int) l.size(); pos += 441)
        rig.process (l.data() + pos, r.data() + pos, 441);

    auto peakIn = [&] (int from, int to)
    {
        float p = 0.0f;
        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (l[(size_t) i]));
        return p;
    };
    EXPECT_GT (peakIn (2205, 2646), 0.01f * peakIn (0, 100));
    EXPECT_LT (peakIn (84000, 88200), 1e-6f);
}

// Where a steady modulation value of +1 or -1 takes the cut-off from 948.7 Hz.
TEST (PostFilterSvf, ModulationMovesTheCutoff)
{
    auto tableAt = [] (float amount) { return 100.0 * std::pow (180.0, std::sqrt ((double) (int) (amount * 2047.0f) / 2048.0)); };

    struct Case { const char* what; float mod1Param, mod2Param; bool on1, on2; float m1, m2; double cutoff; };
    const Case cases[] = {
        { "+1 opens to 18 kHz", 1.0f, 0.5f, true, false, 1.0f, 0.0f, 18000.0 },
        { "-1 closes to 50 Hz", 1.0f, 0.5f, true, false, -1.0f, 0.0f, 50.0 },
        { "amount 0.25 is -0.125", 0.25f, 0.5f, true, false, 1.0f, 0.0f, 948.683 - tableAt (0.125f) },
        { "two sources clip at 1", 1.0f, 1.0f, true, true, 1.0f, 1.0f, 18000.0 },
        { "source 2 alone", 0.5f, 0.25f, false, true, 0.0f, 1.0f, 948.683 - tableAt (0.125f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PostFilterRig rig (2);
        rig.modulate (c.on1, c.m1, c.on2, c.m2);
        rig.set ("postfilter_svf_cfmod1", c.mod1Param);
        rig.set ("postfilter_svf_cfmod2", c.mod2Param);
        rig.runBlocks (200);
        EXPECT_NEAR (rig.svf().coreLeft.smoothedCutoff, c.cutoff, c.cutoff * 1e-3);
        EXPECT_EQ (rig.svf().coreRight.smoothedCutoff, rig.svf().coreLeft.smoothedCutoff);
    }

    // Amount 0 keeps the unmodulated run, on which the smoother stands still.
    PostFilterRig rig (2);
    rig.modulate (true, 1.0f);
    rig.runBlocks (50);
    EXPECT_EQ (rig.svf().coreLeft.smoothedCutoff, 0.0f);
}

// Only one modulation value in 17 is read, counted across blocks.
TEST (SvfCoreTest, ModulationIsReadEverySeventeenthSampleAcrossBlocks)
{
    juce::Random random (3);
    std::vector<float> input (200), sparse (200), dense (200);
    for (size_t i = 0; i < input.size(); ++i)
    {
        input[i] = random.nextFloat() - 0.5f;
        dense[i] = random.nextFloat() * 2.0f - 1.0f;
        sparse[i] = random.nextFloat() * 2.0f - 1.0f;
    }
    for (int i = 16; i < 200; i += 17)
        sparse[(size_t) i] = dense[(size_t) i];

    SvfCore a, b;
    for (auto* core : { &a, &b })
        core->setSampleRate (44100.0f);
    auto x = input, y = input;
    int pos = 0;
    for (const int n : { 20, 3, 60, 117 })
    {
        a.processModulated (x.data() + pos, dense.data() + pos, n);
        b.processModulated (y.data() + pos, sparse.data() + pos, n);
        pos += n;
    }
    EXPECT_EQ (x, y);

    sparse[33] += 0.5f;  // a value that is read
    SvfCore c;
    c.setSampleRate (44100.0f);
    auto z = input;
    c.processModulated (z.data(), sparse.data(), 200);
    EXPECT_NE (z, x);
}

//==============================================================================
// Tilt: neutral in the middle; at the ends the lifted side x1.5 and, with the
// symmetric law, the far side x0.75.
TEST (PostFilterTilt, WeightsLowAgainstHigh)
{
    struct Case { const char* what; float tilt, crossover; double frequency, expected; };
    const Case cases[] = {
        { "neutral low", 0.5f, 0.5f, 40.0, 1.0 },
        { "neutral high", 0.5f, 0.5f, 9000.0, 1.0 },
        { "tilt 1 lifts far above", 1.0f, 0.0f, 12000.0, 1.5 },
        { "tilt 1 lowers far below", 1.0f, 1.0f, 30.0, 0.75 },
        { "tilt 0 lifts far below", 0.0f, 1.0f, 30.0, 1.5 },
        { "tilt 0 lowers far above", 0.0f, 0.0f, 12000.0, 0.75 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PostFilterRig rig (3);
        rig.set ("postfilter_tilt_tilt", c.tilt);
        rig.set ("postfilter_tilt_crossfreq", c.crossover);
        const double gain = sine_response::gain (rig.processor(), c.frequency, 44100.0);
        EXPECT_NEAR (gain, c.expected, 0.01);
    }
}

TEST (PostFilterTilt, CrossoverRampsInSeventeenBlocks)
{
    struct Case { float v; float hz; };
    for (const auto c : { Case { 0.0f, 100.0f }, Case { 0.5f, 1095.445f }, Case { 1.0f, 12000.0f } })
    {
        PostFilterRig rig (3);
        rig.set ("postfilter_tilt_crossfreq", c.v);
        rig.runBlocks (16);
        EXPECT_GT (std::abs (rig.tilt().getCrossover() - c.hz), 1.0f) << c.v;
        rig.runBlocks (1);
        EXPECT_NEAR (rig.tilt().getCrossover(), c.hz, c.hz * 1e-4f) << c.v;
    }

    // A new rate mid-ramp lands the tilt on its target with matching gains.
    PostFilterRig rig (3);
    rig.set ("postfilter_tilt_tilt", 1.0f);
    rig.runBlocks (5);
    rig.stage.prepareToPlay (96000.0, 512);
    EXPECT_FLOAT_EQ (rig.tilt().getHighGain(), 2.0f);
    EXPECT_FLOAT_EQ (rig.tilt().getLowGain(), 0.5f);
}
} // namespace QvPostFilterTest
