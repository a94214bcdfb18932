#include "fxlib/FxTestSupport.h"
#include "fxlib/QvFxLib_ChorusProc.h"
#include "fxlib/QvFxLib_CombProc.h"
#include "fxlib/QvFxLib_FlangerProc.h"
#include "fxlib/QvFxLib_FreqShifterProc.h"
#include "fxlib/QvFxLib_LofiProc.h"
#include "fxlib/QvFxLib_PhaserProc.h"
#include "fxlib/QvFxLib_TremoloPanProc.h"
#include "fxlib/QvFxLib_VowelProc.h"

#include <gtest/gtest.h>

namespace QvModulationEffectsTest
{
namespace
{
    // D/W 1 and Gain 0: the output is the wet path alone (the dry gain is about 8e-20).
    constexpr std::pair<int, float> wetOnly[] = { { 3, 0.0f }, { 4, 1.0f } };

    template <typename Effect>
    float rateAt (float knob)
    {
        EffectRig<Effect> rig;
        rig.set ({ { 0, knob } }).settle (1, 32);
        return rig.fx.getPhasor().getRate();
    }

    // The loudest sample, either side, of the last of eight seconds of
    // silence after half a second of noise.
    template <typename Effect>
    float tailPeakAfterNoise (double rate, std::initializer_list<std::pair<int, float>> settings)
    {
        EffectRig<Effect> rig (rate);
        rig.set (settings).settle (200, 64);
        Stereo x = Stereo::noise ((int) rate / 2, 0.5f, 7);
        rig.run (x);
        Stereo silence ((int) rate * 8);
        rig.run (silence);
        const int lastSecond = silence.size() - (int) rate;
        return std::max (peakIn (silence.left, lastSecond, silence.size()), peakIn (silence.right, lastSecond, silence.size()));
    }

    // The left impulse response, the impulse sent at the start of a block
    // whose first phase is `phase`.
    template <typename Effect>
    std::vector<float> impulseResponseAt (EffectRig<Effect>& rig, float phase, int length)
    {
        auto& phasor = rig.fx.getPhasor();
        phasor.setPhase (phase - phasor.getIncrement());
        Stereo x = Stereo::impulse (length);
        rig.run (x);
        return x.left;
    }
}

//==============================================================================
TEST (LfoFrame, RateKnobSpansEachEffectsRange)
{
    struct Case { const char* name; float (*rate) (float); float lowest, highest, knob, atKnob; };
    const Case cases[] = {
        { "Chorus", rateAt<QvFxLib_ChorusProc>, 0.15f, 0.75f, 0.3f, 0.243098f },
        { "Flanger", rateAt<QvFxLib_FlangerProc>, 0.05f, 10.0f, 0.3f, 0.245064f },
        { "Phaser", rateAt<QvFxLib_PhaserProc>, 0.05f, 20.0f, 0.3f, 0.301709f },
        { "Comb", rateAt<QvFxLib_CombProc>, 0.05f, 20.0f, 0.3f, 0.301709f },
        { "Formant", rateAt<QvFxLib_VowelProc>, 0.05f, 8.0f, 0.3f, 0.229195f },
        { "Freq Shift", rateAt<QvFxLib_FreqShifterProc>, 10.0f, 200.0f, 0.3f, 24.564561f },
        { "Tremolo/Pan", rateAt<QvFxLib_TremoloPanProc>, 0.1f, 12.0f, 0.5f, 1.0954451f },
        { "Lofi", rateAt<QvFxLib_LofiProc>, 0.05f, 10.0f, 0.3f, 0.24506371f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.rate (0.0f), c.lowest);
        EXPECT_EQ (c.rate (1.0f), c.highest);
        EXPECT_NEAR (c.rate (c.knob), c.atKnob, c.atKnob * 1e-5f);
    }
}

TEST (LfoFrame, WidthPutsTheRightPhaseHalfACycleOnWithoutWrappingOne)
{
    EffectRig<QvFxLib_ChorusProc> rig;   // width is on by default
    for (float phase : { 0.6f, 0.5f, 0.25f })
    {
        auto& phasor = rig.fx.getPhasor();
        phasor.setPhase (phase - phasor.getIncrement());
        Stereo x (1);
        rig.run (x);
        const float p = rig.fx.getPhases (0)[0];
        ASSERT_FLOAT_EQ (p, phase);
        EXPECT_EQ (rig.fx.getPhases (1)[0], p + 0.5f > 1.0f ? p - 0.5f : p + 0.5f) << phase;
    }
    EXPECT_NEAR (rig.fx.getPhases (1)[0], 0.75f, 1e-6f);

    rig.set ({ { 5, 0.0f } });
    Stereo x (64);
    x.left[10] = x.right[10] = 1.0f;
    rig.run (x);
    EXPECT_FALSE (rig.fx.isWidthOn());
}

// The wet gain ramps across exactly one block, reaching its new value on the
// block's last sample; the dry level over floor(0.0004 x rate) blocks, 17 at
// 44.1 kHz, each block's step spread the same way.
TEST (LfoFrame, GainRampsInOneBlockAndDryInSeventeen)
{
    EffectRig<QvFxLib_ChorusProc> rig (44100.0, 64);
    rig.set ({ { 2, 0.0f }, { 3, 0.0f }, { 4, 0.5f } });
    rig.dc (1.0f, 64 * 2000);   // DC passes the line, the feedback high-pass removes it from the loop
    const float before = rig.dc (1.0f, 64);
    EXPECT_NEAR (before, 0.75f + 1.3f * 0.75f, 1e-3f);

    rig.set ({ { 3, 1.0f } });
    Stereo x (64);
    std::fill (x.left.begin(), x.left.end(), 1.0f);
    rig.run (x);
    const float after = 0.75f + 1.3f * 0.75f * std::pow (10.0f, 0.6f);
    EXPECT_NEAR (x.left[0], before + (after - before) / 64.0f, 1e-3f);
    EXPECT_GT (x.left[63], before + 0.9f * (after - before));
    EXPECT_NEAR (rig.dc (1.0f, 64), after, 2e-3f);

    // D/W 0: the wet path (about 8e-20) goes within the first block, the dry
    // level climbs from 0.75 to 1 over 17.
    rig.set ({ { 4, 0.0f } });
    std::vector<float> blockEnds;
    for (int b = 0; b < 20; ++b)
        blockEnds.push_back (rig.dc (1.0f, 64));
    EXPECT_NEAR (blockEnds[1], 0.75f + 0.25f * 2.0f / 17.0f, 1e-3f);
    for (int b = 2; b < 17; ++b)
        EXPECT_GT (blockEnds[(size_t) b], blockEnds[(size_t) b - 1] + 1e-3f) << b;
    EXPECT_FLOAT_EQ (blockEnds[16], 1.0f);
    EXPECT_FLOAT_EQ (blockEnds[19], 1.0f);
}

TEST (LfoFrame, TableLfoIsABumpFollowedByAFivePercentSmoother)
{
    QvFxLib_WaveTableLfo lfo;
    EXPECT_EQ (lfo.tableValue (0.0f), 0.0f);
    EXPECT_NEAR (lfo.tableValue (0.5f), 1.0f, 1e-3f);
    EXPECT_NEAR (lfo.tableValue (1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (lfo.getValue (0.5f), 0.05f, 1e-4f);
    EXPECT_NEAR (lfo.getValue (0.5f), 0.0975f, 1e-4f);
    // A phase off its range is held to it instead of reading outside the table.
    EXPECT_TRUE (std::isfinite (lfo.tableValue (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_NEAR (lfo.tableValue (7.0f), 0.0f, 1e-6f);
}

//==============================================================================
// The chorus echo sits at 7 ms plus the swept share of 15 ms: 7 to 14.5 ms as
// built, "Mod" moving the top from 7 ms (0) to 22 ms (1).
TEST (Chorus, EchoFollowsTheSweep)
{
    struct Case { float mod; float phaseAtRead; double ms; };
    const Case cases[] = {
        { -1.0f, 0.0f, 7.0 }, { -1.0f, 0.5f, 14.5 },
        { 0.0f, 0.5f, 7.0 }, { 1.0f, 0.5f, 22.0 }, { 1.0f, 0.25f, 10.75 },
    };

    for (const auto& c : cases)
    {
        for (double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (testing::Message() << "mod " << c.mod << " phase " << c.phaseAtRead << " at " << rate);
            EffectRig<QvFxLib_ChorusProc> rig (rate);
            rig.set ({ { 0, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } });
            if (c.mod >= 0.0f)
                rig.set ({ { 1, c.mod } });
            rig.settle();

            // Start early enough that the phase reaches its mark as the echo is read.
            const float travel = (float) (c.ms * 0.001) * 0.15f;
            const auto y = impulseResponseAt (rig, c.phaseAtRead - travel, (int) (0.05 * rate));
            EXPECT_NEAR (peakIndex (y, 1), c.ms * 0.001 * rate, 2.0);
        }
    }
}

TEST (Chorus, FeedbackAtZeroStillFeedsATenthBack)
{
    EffectRig<QvFxLib_ChorusProc> rig;
    rig.set ({ { 0, 0.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } }).settle();
    const auto y = impulseResponseAt (rig, 0.0f, 2000);
    const float first = peakIn (y, 300, 320), second = peakIn (y, 610, 630);
    EXPECT_NEAR (second / first, 0.1f, 0.015f);
}

// Phase 0: the echo 1 sample + 2 ms back with "Mod" at 1, + 10 ms with "Mod" at 0.
TEST (Flanger, EchoSitsOnTheManualDelayAtPhaseZero)
{
    for (double rate : { 44100.0, 96000.0 })
        for (float mod : { 1.0f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << "mod " << mod << " at " << rate);
            EffectRig<QvFxLib_FlangerProc> rig (rate);
            rig.set ({ { 0, 0.0f }, { 1, mod }, { 3, 0.0f }, { 4, 1.0f } }).settle();
            const auto y = impulseResponseAt (rig, 0.0f, (int) (0.02 * rate));
            const double expected = 1.0 + (mod == 1.0f ? 0.002 : 0.010) * rate;
            EXPECT_NEAR (peakIndex (y, 1), expected, 1.0);
        }
}

TEST (Comb, PeriodAndOutputScale)
{
    struct Case { float fb; double scale; };
    for (const auto& c : { Case { 0.0f, 0.5 }, Case { 1.0f, 0.995 } })
    {
        SCOPED_TRACE (c.fb);
        EffectRig<QvFxLib_CombProc> rig;
        rig.set ({ { 0, 0.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, c.fb }, { 4, 1.0f } }).settle();
        const auto y = impulseResponseAt (rig, 0.0f, 4096);

        // 0.1 x 30 ms: the line delays by 132.3 samples (the loop's filters
        // add a little to each later round).
        EXPECT_NEAR (peakIndex (y, 1, 200), 132.3, 1.0);

        // The all-pass read keeps the echo's sum; the output stage adds 1.1.
        double sum = 0.0;
        for (int i = 120; i < 145; ++i)
            sum += y[(size_t) i];
        EXPECT_NEAR (sum, 1.1 * c.scale, 0.01);
    }
}

// Glide lengths in blocks at 44.1 kHz: Comb's "Delay" 44, Formant's frequencies
// 28 and band gains 26.
TEST (Comb, DelayAndFormantGlidesTakeTheirBlocks)
{
    EffectRig<QvFxLib_CombProc> comb;
    comb.settle();
    comb.set ({ { 2, 0.0f } });
    comb.settle (43, 64);
    EXPECT_TRUE (comb.fx.getCore (0).timeRamp.isSmoothing());
    comb.settle (1, 64);
    EXPECT_FALSE (comb.fx.getCore (0).timeRamp.isSmoothing());

    EffectRig<QvFxLib_VowelProc> formant;
    formant.set ({ { 1, 0.0f } }).settle();
    formant.set ({ { 2, 1.0f } });
    std::vector<float> centres;
    for (int b = 0; b < 30; ++b)
    {
        formant.settle (1, 64);
        centres.push_back (formant.fx.getCore (0).getCentre (1));
    }
    EXPECT_NE (centres[26], centres[27]);
    EXPECT_NEAR (centres[27], 1200.0f, 0.01f);
    EXPECT_EQ (centres[29], centres[27]);
}

// With "Mod" at 0 the stages stay put: the response does not depend on the
// LFO, and in Hz it is the same at 44.1 and 96 kHz.
TEST (Phaser, ModZeroIsTimeInvariantAndRateIndependent)
{
    const double freqs[] = { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0 };
    std::vector<double> responses[2];
    const double rates[] = { 44100.0, 96000.0 };

    for (int r = 0; r < 2; ++r)
    {
        EffectRig<QvFxLib_PhaserProc> rig (rates[r]);
        rig.set ({ { 0, 1.0f }, { 1, 0.0f }, { 2, 0.5f }, { 3, 0.0f }, { 4, 0.5f } }).settle (2000, 32);
        const int length = (int) rates[r];
        const auto a = impulseResponseAt (rig, 0.0f, length);
        rig.settle (100, 32);
        const auto b = impulseResponseAt (rig, 0.5f, length);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-6f) << i;

        for (double f : freqs)
            responses[r].push_back (toDb (std::abs (dft (a, f, rates[r]))));
    }

    for (size_t k = 0; k < std::size (freqs); ++k)
        EXPECT_NEAR (responses[0][k], responses[1][k], 0.5) << freqs[k] << " Hz";
    // The notches are real: the response is not flat.
    EXPECT_GT (*std::max_element (responses[0].begin(), responses[0].end())
                   - *std::min_element (responses[0].begin(), responses[0].end()), 6.0);
}

// "Mod" at 0: the knob's vowel alone; the first two formant peaks within 2 %,
// the third within 5 %.
TEST (Formant, PeaksSitOnTheVowelsFormants)
{
    struct Case { float knob; double f1, f2, f3; };
    const Case cases[] = { { 0.0f, 375, 1810, 2500 }, { 0.25f, 530, 1500, 2500 }, { 1.0f, 500, 1200, 2675 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        EffectRig<QvFxLib_VowelProc> rig;
        rig.set ({ { 1, 0.0f }, { 2, c.knob }, { 3, 0.0f }, { 4, 1.0f } }).settle (200, 64);
        Stereo x = Stereo::impulse (8192);
        rig.run (x, 8192);

        auto peakNear = [&] (double f)
        {
            double best = 0.0, bestF = 0.0;
            for (double g = f * 0.9; g <= f * 1.1; g += 1.0)
            {
                const double m = std::abs (dft (x.left, g, rig.rate));
                if (m > best)
                {
                    best = m;
                    bestF = g;
                }
            }
            return bestF;
        };

        EXPECT_NEAR (peakNear (c.f1), c.f1, 0.02 * c.f1);
        EXPECT_NEAR (peakNear (c.f2), c.f2, 0.02 * c.f2);
        EXPECT_NEAR (peakNear (c.f3), c.f3, 0.05 * c.f3);
    }
}

// After noise, silence: the band-passes fall silent within seconds instead of
// ringing on at a low level, most easily at a high rate and a low formant.
TEST (Formant, TailEndsInSilenceAtEveryRateAndVowel)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const float vowel : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            EXPECT_EQ ((tailPeakAfterNoise<QvFxLib_VowelProc> (rate, { { 1, 0.0f }, { 2, vowel }, { 3, 0.0f }, { 4, 1.0f } })), 0.0f)
                << rate << " Hz, vowel " << vowel;
}

//==============================================================================
TEST (FreqShift, ShiftZeroPassesBitForBit)
{
    EffectRig<QvFxLib_FreqShifterProc> rig;
    rig.set ({ { 0, 0.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f } });
    Stereo x = Stereo::noise (8192);
    const Stereo in = x;
    rig.run (x, 300);
    EXPECT_EQ (x.left, in.left);
    EXPECT_EQ (x.right, in.right);
}

// One sideband: 1 kHz moves to 1044.7 Hz; the lower one stays 30 dB below.
TEST (FreqShift, MovesEveryPartialUpByTheShift)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        EffectRig<QvFxLib_FreqShifterProc> rig (rate);
        rig.set ({ { 0, 0.5f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } }).settle (200, 64);
        const int n = 32768;
        Stereo x = Stereo::sine (n + 8192, 1000.0, rate);
        rig.run (x);
        const double shift = 10.0 * std::sqrt (20.0);
        const double up = toneAmplitude (x.left, 1000.0 + shift, rate, 8192, n);
        const double down = toneAmplitude (x.left, 1000.0 - shift, rate, 8192, n);
        EXPECT_GT (up, 0.5);
        EXPECT_GT (toDb (up / down), 30.0);
    }
}

// The shift, its level and the lower sideband's rejection are the same at
// every rate: 1 kHz at -6 dBFS, Shift 1 (200 Hz), moves to 1.2 kHz at
// 1.2 x its level, the lower sideband at least 40 dB down.
TEST (FreqShift, SameShiftLevelAndRejectionAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        EffectRig<QvFxLib_FreqShifterProc> rig (rate);
        rig.set ({ { 0, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } }).settle (400, 64);
        const int settleLength = (int) (0.2 * rate), n = (int) (0.5 * rate);
        Stereo x = Stereo::sine (settleLength + n, 1000.0, rate, 0.5f);
        rig.run (x);
        const double up = toneAmplitude (x.left, 1200.0, rate, settleLength, n);
        const double down = toneAmplitude (x.left, 800.0, rate, settleLength, n);
        EXPECT_NEAR (toDb (up / (0.5 * 1.2)), 0.0, 0.1);
        EXPECT_GT (toDb (up / down), 40.0);
    }
}

// After noise, silence: the all-pass network falls silent instead of holding
// a low tone at the shift frequency.
TEST (FreqShift, TailEndsInSilenceAtEveryRate)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const float shift : { 0.1f, 0.55f, 1.0f })
            EXPECT_EQ ((tailPeakAfterNoise<QvFxLib_FreqShifterProc> (rate, { { 0, shift }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } })), 0.0f)
                << rate << " Hz, shift " << shift;
}

// The feedback returns after 11.6 ms at every rate and whatever the host's
// block sizes: blocks that vary sound exactly like blocks of 512.
TEST (FreqShift, FeedbackReturnsAfterAFixedTime)
{
    for (double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto run = [rate] (bool varying)
        {
            EffectRig<QvFxLib_FreqShifterProc> rig (rate);
            rig.set ({ { 0, 0.5f }, { 2, 1.0f }, { 3, 0.0f }, { 4, 1.0f } }).settle (400, 64);
            // A 2 ms burst of 3 kHz, then silence.
            Stereo x = Stereo::sine ((int) (0.05 * rate), 3000.0, rate, 0.5f);
            std::fill (x.left.begin() + (int) (0.002 * rate), x.left.end(), 0.0f);
            std::fill (x.right.begin() + (int) (0.002 * rate), x.right.end(), 0.0f);
            if (! varying)
            {
                rig.run (x, 512);
                return x;
            }
            juce::MidiBuffer midi;
            const int sizes[] = { 700, 13, 512, 3000, 1, 64 };
            for (int pos = 0, k = 0; pos < x.size(); ++k)
            {
                const int len = std::min (sizes[k % 6], x.size() - pos);
                float* channels[] = { x.left.data() + pos, x.right.data() + pos };
                juce::AudioBuffer<float> view (channels, 2, len);
                rig.fx.process (view, midi, len, false);
                pos += len;
            }
            return x;
        };

        const Stereo steady = run (false);
        const Stereo varying = run (true);
        for (int i = 0; i < steady.size(); ++i)
            ASSERT_NEAR (varying.left[(size_t) i], steady.left[(size_t) i], 1.0e-5f) << i;

        // Quiet between the burst's own ringing and the return, loud after it.
        const int returnAt = (int) std::lround (512.0 / 44100.0 * rate) + (int) (0.002 * rate);
        EXPECT_LT (peakIn (steady.left, (int) (0.007 * rate), (int) (0.0115 * rate)), 0.01f);
        EXPECT_GT (peakIn (steady.left, returnAt - (int) (0.001 * rate), returnAt + (int) (0.002 * rate)), 0.05f);
    }
}

// A block longer than the feedback time (512 samples at 44.1 kHz) hears the
// feedback written within it, exactly as the same signal in short blocks.
TEST (FreqShift, BlockLongerThanTheFeedbackTimeSoundsAsShortBlocks)
{
    auto run = [] (int blockSize)
    {
        EffectRig<QvFxLib_FreqShifterProc> rig (44100.0, 4096);
        rig.set ({ { 0, 0.7f }, { 1, 0.5f }, { 2, 1.0f }, { 3, 0.5f }, { 4, 0.8f } }).settle (400, 64);
        Stereo x = Stereo::noise (3 * 4096, 0.5f);
        rig.run (x, blockSize);
        return x;
    };

    const Stereo whole = run (4096);
    const Stereo shortBlocks = run (64);
    for (int i = 0; i < whole.size(); ++i)
    {
        ASSERT_EQ (whole.left[(size_t) i], shortBlocks.left[(size_t) i]) << i;
        ASSERT_EQ (whole.right[(size_t) i], shortBlocks.right[(size_t) i]) << i;
    }
}

// "Offset" 1 sets the right oscillator half a cycle ahead: on a DC input the
// two outputs are mirror images.
TEST (FreqShift, OffsetOneSetsTheRightOscillatorHalfACycleAhead)
{
    EffectRig<QvFxLib_FreqShifterProc> rig;
    rig.set ({ { 0, 0.5f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } });
    rig.dc (0.5f, 44100);
    Stereo x (4410);
    std::fill (x.left.begin(), x.left.end(), 0.5f);
    x.right = x.left;
    rig.run (x);
    double peak = 0.0;
    for (int i = 0; i < x.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (x.left[(size_t) i]));
        EXPECT_NEAR (x.left[(size_t) i], -x.right[(size_t) i], 0.01f) << i;
    }
    EXPECT_GT (peak, 0.2);
    EXPECT_NEAR (rig.fx.getPhases (1)[0], std::fmod (rig.fx.getPhases (0)[0] + 0.5f, 1.0f), 1e-6f);
}

//==============================================================================
// DC in, D/W 1: the envelope swings between 1.3 and 1.3 x (1 - depth).
TEST (TremoloPan, EnvelopeDepthAndWidth)
{
    struct Case { float mod; float low; };
    for (const auto& c : { Case { 1.0f, 0.0f }, Case { 0.0f, 0.455f } })
    {
        SCOPED_TRACE (c.mod);
        EffectRig<QvFxLib_TremoloPanProc> rig;
        rig.set ({ { 0, 0.5f }, { 1, c.mod }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } }).settle (2000, 32);
        Stereo x (44100);
        std::fill (x.left.begin(), x.left.end(), 1.0f);
        x.right = x.left;
        rig.run (x);
        EXPECT_NEAR (*std::max_element (x.left.begin(), x.left.end()), 1.3f, 1e-3f);
        EXPECT_NEAR (*std::min_element (x.left.begin(), x.left.end()), c.low, 1e-3f);
    }

    // Width: the sides run half a cycle apart, so at full depth their levels
    // always add up to one full wet level.
    EffectRig<QvFxLib_TremoloPanProc> rig;
    rig.set ({ { 0, 0.8f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f }, { 5, 1.0f } }).settle (2000, 32);
    Stereo x (22050);
    std::fill (x.left.begin(), x.left.end(), 1.0f);
    x.right = x.left;
    rig.run (x);
    for (int i = 0; i < x.size(); i += 7)
        ASSERT_NEAR (x.left[(size_t) i] + x.right[(size_t) i], 1.3f, 1e-4f) << i;
}
} // namespace QvModulationEffectsTest
