#include "fxlib/FxTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

namespace QvReverbPitchTest
{
namespace
{
    struct EffectRun
    {
        EffectRun (double rateToUse, int type, const Settings& settings, double settleSeconds = 1.0)
            : rate (rateToUse)
        {
            slot.prepareToPlay (rate, 256);
            setSlot (slot, type, settings);
            runSilence (slot, settleSeconds, rate);
        }

        // The wet part of the output for input x (output minus input).
        Stereo wet (const Stereo& x)
        {
            Stereo y = x;
            runBlocks (slot, y);
            for (int i = 0; i < y.size(); ++i)
            {
                y.left[(size_t) i] -= x.left[(size_t) i];
                y.right[(size_t) i] -= x.right[(size_t) i];
            }
            return y;
        }

        double rate;
        QvFxLib_FxSlotUnit slot { 0 };
    };

    // Reverb knob order: Pre, Decay, HiDamp, Mix.
    Settings reverbKnobs (float pre, float decay, float mix = 0.5f) { return { { 0, pre }, { 1, decay }, { 2, 0.5f }, { 3, mix } }; }

    // Slope in dB per second of the level of x between two times, from a
    // straight-line fit through the levels of 20 ms frames.
    double decaySlope (const std::vector<float>& x, double rate, double from, double to)
    {
        const int frame = (int) (0.02 * rate);
        std::vector<double> t, db;
        for (int start = (int) (from * rate); start + frame <= (int) (to * rate); start += frame)
        {
            double sum = 0.0;
            for (int i = start; i < start + frame; ++i)
                sum += (double) x[(size_t) i] * x[(size_t) i];
            t.push_back ((start + frame / 2) / rate);
            db.push_back (10.0 * std::log10 (sum / frame + 1e-30));
        }
        const double n = (double) t.size();
        double st = 0, sd = 0, stt = 0, std_ = 0;
        for (size_t i = 0; i < t.size(); ++i)
        {
            st += t[i]; sd += db[i]; stt += t[i] * t[i]; std_ += t[i] * db[i];
        }
        return (n * std_ - st * sd) / (n * stt - st * st);
    }

    constexpr double excitation = 1.5;

    // Low noise (below about 150 Hz, which the damping leaves alone) for
    // longer than the tank's round trip, so the tail starts evenly spread;
    // then silence until the given time.
    Stereo lowNoise (double seconds, double rate)
    {
        Stereo x = Stereo::noise ((int) (seconds * rate), 1.0f, 9);
        const float g = (float) (2.0 * juce::MathConstants<double>::pi * 150.0 / rate);
        float s = 0.0f;
        for (int i = 0; i < x.size(); ++i)
        {
            s += g * (x.left[(size_t) i] - s);
            x.left[(size_t) i] = x.right[(size_t) i] = i < (int) (excitation * rate) ? s : 0.0f;
        }
        return x;
    }
}

TEST (ReverbEffect, OnsetIsThePreDelayPlusTheTankDelayAtEveryRate)
{
    struct Case { float pre; double seconds; };
    const Case cases[] = { { 0.0f, 0.001 }, { 0.5f, 0.0223607 }, { 1.0f, 0.5 } };

    for (double rate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, Pre " << c.pre);
            EffectRun run (rate, 5, reverbKnobs (c.pre, 0.5f));
            const Stereo y = run.wet (Stereo::impulse ((int) (0.7 * rate), 1.0f));
            const double preDelay = std::floor (c.seconds * rate);
            EXPECT_NEAR (firstAbove (y.left, 1.0e-6f, 1), preDelay + std::lround (4453 * rate / 44100.0), 1.0);
            EXPECT_NEAR (firstAbove (y.right, 1.0e-6f, 1), preDelay + std::lround (4217 * rate / 44100.0), 1.0);
        }
}

// The pre-delay keeps its setting across a change of rate, as when a project
// is reopened at another rate.
TEST (ReverbEffect, PreDelaySurvivesARateChange)
{
    EffectRun run (44100.0, 5, reverbKnobs (1.0f, 0.5f));
    run.slot.prepareToPlay (96000.0, 256);
    runSilence (run.slot, 0.1, 96000.0);
    const Stereo y = run.wet (Stereo::impulse (96000, 1.0f));
    EXPECT_NEAR (firstAbove (y.left, 1.0e-6f, 1), 48000 + std::lround (4453 * 96000.0 / 44100.0), 1.0);
}

TEST (ReverbEffect, TailDecaysAlikeAtEveryRateAndWithTheDecayGain)
{
    auto slope = [] (double rate, float decay, double from, double to)
    {
        EffectRun run (rate, 5, reverbKnobs (0.0f, decay));
        const Stereo y = run.wet (lowNoise (excitation + to + 0.1, rate));
        return decaySlope (y.left, rate, excitation + from, excitation + to);
    };

    const double at44 = slope (44100.0, 0.5f, 0.1, 1.0);
    const double at96 = slope (96000.0, 0.5f, 0.1, 1.0);
    EXPECT_LT (at44, -5.0);
    EXPECT_NEAR (at96 / at44, 1.0, 0.05);

    // Four decay gains per round trip of the tank: the level falls in
    // proportion to -log of the gain (measured over the first 40 dB or so).
    const double low = slope (44100.0, 0.0f, 0.05, 0.5);
    const double high = slope (44100.0, 1.0f, 2.0, 8.0);
    EXPECT_NEAR (low / at44, std::log (0.3) / std::log (0.81), 0.15 * std::log (0.3) / std::log (0.81));
    EXPECT_NEAR (high / at44, std::log (0.98) / std::log (0.81), 0.15 * std::log (0.98) / std::log (0.81));
}

TEST (ReverbEffect, MixAndInputSum)
{
    // Mix 0: the input passes unchanged once the gain has ramped down.
    EffectRun dry (44100.0, 5, reverbKnobs (0.2f, 0.9f, 0.0f));
    const Stereo input = Stereo::noise (44100, 0.5f);
    Stereo y = input;
    runBlocks (dry.slot, y);
    EXPECT_EQ (y.left, input.left);

    // The network hears (left + right) / 2: a mono and a stereo input with
    // the same sum give the same wet signal.
    EffectRun mono (44100.0, 5, reverbKnobs (0.2f, 0.9f));
    EffectRun stereo (44100.0, 5, reverbKnobs (0.2f, 0.9f));
    Stereo m = Stereo::noise (20000, 0.3f, 4);
    m.right = m.left;
    Stereo s (20000);
    for (int i = 0; i < 20000; ++i)
        s.left[(size_t) i] = 2.0f * m.left[(size_t) i];
    const Stereo wm = mono.wet (m);
    const Stereo ws = stereo.wet (s);
    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_NEAR (wm.left[(size_t) i], ws.left[(size_t) i], 1.0e-6f) << i;
        ASSERT_NEAR (wm.right[(size_t) i], ws.right[(size_t) i], 1.0e-6f) << i;
    }
}

TEST (ReverbEffect, RestartSilencesTheTail)
{
    EffectRun run (44100.0, 5, reverbKnobs (0.0f, 1.0f));
    run.wet (Stereo::impulse (88200, 1.0f));
    Stereo before (4410);
    runBlocks (run.slot, before);
    Stereo after (4410);
    runBlocks (run.slot, after, 256, true);
    EXPECT_GT (peakIn (before.left, 0, 4410), 1.0e-3f);
    EXPECT_LT (peakIn (after.left, 0, 4410), 1.0e-3f * peakIn (before.left, 0, 4410));
}

//==============================================================================
namespace
{
    // Frequency of the strongest component between lo and hi Hz (Goertzel
    // power on a coarse grid, then refined).
    double strongestFrequency (const std::vector<float>& x, int from, int to, double rate, double lo, double hi)
    {
        auto power = [&] (double f)
        {
            const double c = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * f / rate);
            double s1 = 0.0, s2 = 0.0;
            for (int i = from; i < to; ++i)
            {
                const double s0 = x[(size_t) i] + c * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            return s1 * s1 + s2 * s2 - c * s1 * s2;
        };

        double best = lo;
        for (double step : { 8.0, 1.0, 0.1 })
        {
            const double a = std::max (lo, best - 10.0 * step), b = std::min (hi, best + 10.0 * step);
            double bestPower = -1.0;
            for (double f = (step == 8.0 ? lo : a); f <= (step == 8.0 ? hi : b); f += step)
                if (const double p = power (f); p > bestPower) { bestPower = p; best = f; }
        }
        return best;
    }

    // Pitch Shift knob order: Shift, Offset, Gain, D/W, (knob5), Detune, button2.
    Settings pitchKnobs (float shift, float offset, bool detune, bool down)
    {
        return { { 0, shift }, { 1, offset }, { 2, 0.0f }, { 3, 1.0f }, { 5, detune ? 1.0f : 0.0f }, { 6, down ? 1.0f : 0.0f } };
    }
}

TEST (PitchShiftEffect, ShiftsA440HzToneAtEveryRate)
{
    struct Case { Settings knobs; double left, right; };
    const Case cases[] = {
        { pitchKnobs (1.0f, 0.0f, false, false), 880.0, 880.0 },
        { pitchKnobs (1.0f, 0.0f, false, true), 220.0, 220.0 },
        { pitchKnobs (1.0f, 0.0f, true, false), 470.8, 470.8 },
        { pitchKnobs (1.0f, 1.0f, false, false), 880.0, 1012.0 },
    };

    for (double rate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, expecting " << c.left << " / " << c.right);
            EffectRun run (rate, 16, c.knobs, 0.2);
            Stereo y = Stereo::sine ((int) (0.6 * rate), 440.0, rate, 0.5f);
            runBlocks (run.slot, y);
            const int from = (int) (0.3 * rate), to = y.size();
            EXPECT_NEAR (strongestFrequency (y.left, from, to, rate, 150.0, 1100.0), c.left, 2.0);
            EXPECT_NEAR (strongestFrequency (y.right, from, to, rate, 150.0, 1100.0), c.right, 2.0);
        }
}

namespace
{
    // Power of x in each octave band below Nyquist (the top band is
    // rate/4 .. rate/2), from averaged Hann-windowed spectra.
    std::vector<double> octaveBandPowers (const std::vector<float>& x, int from, int bands)
    {
        constexpr int order = 12, size = 1 << order;
        juce::dsp::FFT fft (order);
        std::vector<double> spectrum (size / 2 + 1, 0.0);
        std::vector<float> frame (2 * size);
        for (int start = from; start + size <= (int) x.size(); start += size / 2)
        {
            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = x[(size_t) (start + i)]
                                  * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
            std::fill (frame.begin() + size, frame.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (frame.data());
            for (int k = 0; k <= size / 2; ++k)
                spectrum[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
        }
        std::vector<double> powers;
        for (int band = 0; band < bands; ++band)
        {
            const int hi = (size / 2) >> band, lo = hi / 2;
            double sum = 0.0;
            for (int k = lo; k < hi; ++k)
                sum += spectrum[(size_t) k];
            powers.push_back (sum);
        }
        return powers;
    }
}

// White noise shifted up (an octave, and a fifth with the second voice):
// no octave band of the output rises more than 1 dB above the input's level
// in that band, up to the top octave, at 48 and 96 kHz.
TEST (PitchShiftEffect, ShiftingNoiseUpRaisesNoOctaveBand)
{
    for (double rate : { 48000.0, 96000.0 })
        for (float shift : { 1.0f, 0.6f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, Shift " << shift);
            EffectRun run (rate, 16, pitchKnobs (shift, 1.0f, false, false), 0.2);
            const Stereo in = Stereo::noise ((int) (2.0 * rate), 0.5f, 3);
            Stereo y = in;
            runBlocks (run.slot, y);
            const int from = (int) (0.1 * rate);
            const auto inBands = octaveBandPowers (in.left, from, 9);
            const auto outBands = octaveBandPowers (y.left, from, 9);
            for (size_t band = 0; band < inBands.size(); ++band)
                EXPECT_LT (10.0 * std::log10 (outBands[band] / inBands[band]), 1.0) << "octave " << band << " below the top";
            EXPECT_LT (peakIn (y.left, from, y.size()), 2.0f * peakIn (in.left, from, in.size()));
        }
}

// A steady tone shifted an octave up keeps its level within 1.5 dB as the
// taps cross over: the windows sum to a constant.
TEST (PitchShiftEffect, SteadyToneKeepsItsLevel)
{
    constexpr double rate = 48000.0;
    EffectRun run (rate, 16, pitchKnobs (1.0f, 0.0f, false, false), 0.2);
    Stereo y = Stereo::sine ((int) rate, 440.0, rate, 0.5f);
    runBlocks (run.slot, y);
    float lowest = 1.0f, highest = 0.0f;
    const int window = (int) (rate / 880.0) + 1;
    for (int at = (int) (0.3 * rate); at + window < y.size(); at += window / 2)
    {
        const float p = peakIn (y.left, at, at + window);
        lowest = std::min (lowest, p);
        highest = std::max (highest, p);
    }
    EXPECT_LT (toDb (highest / lowest), 1.5);
}

TEST (PitchShiftEffect, SmallestShiftStillRaisesByATenthOfAPercent)
{
    EffectRun run (44100.0, 16, pitchKnobs (0.0f, 0.0f, false, false), 0.2);
    Stereo y = Stereo::sine (4 * 44100, 440.0, 44100.0, 0.5f);
    runBlocks (run.slot, y);
    EXPECT_NEAR (zeroCrossingFrequency (y.left, 22050, y.size(), 44100.0) / 440.0, 1.001, 0.0001);
}

// The effect sounds the slot's knobs from its first block, also those sent
// before it was selected: "D/W" at 0.5 gives the dry signal at 0.75 at once,
// and the unshifted repeat about 25 ms late, at every rate.
TEST (PitchShiftEffect, SelectedEffectSoundsTheKnobsSentBefore)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        QvFxLib_FxSlotUnit slot (0);
        slot.prepareToPlay (rate, 256);
        slot.parameterChanged ("fxslot1_knob4", 0.5f);
        slot.parameterChanged ("fxslot1_fxtype", 16.0f);
        runSilence (slot, 0.01, rate);
        Stereo y = Stereo::impulse ((int) (0.1 * rate), 1.0f, 100);
        runBlocks (slot, y);
        const double late = 1102.5 * rate / 44100.0;
        EXPECT_NEAR (y.left[100], 0.75f, 1.0e-3f) << rate;   // the dry signal
        EXPECT_NEAR (peakIndex (y.left, 101) - 100, late, 1.0) << rate;
        // Half-way between samples the interpolator spreads the impulse
        // over four; their sum is its gain.
        const int echo = peakIndex (y.left, 101);
        double sum = 0.0;
        for (int i = echo - 3; i <= echo + 3; ++i)
            sum += y.left[(size_t) i];
        EXPECT_NEAR (sum, 0.75, 0.02) << rate;
    }
}
} // namespace QvReverbPitchTest
