#include "delay/QvFormantFilterUnit.h"
#include "engine/QvFastMath.h"

#include <cmath>

namespace
{
    // -1, -5 and -28 dB: the upper formants sit well below the first.
    constexpr float bandGainTargets[3] = { 0.8912509f, 0.56234133f, 0.039810717f };
}

QvFormantFilterUnit::QvFormantFilterUnit()
{
    for (auto& band : bandPass)
        band.updateCoefficients (band.centre);

    for (auto& smoother : freqSmoothers)
        smoother.setCutoff (0.5f);

    vowelModDepth1.reset (44100.0, QvControlClock::gainGlide);
    vowelModDepth2.reset (44100.0, QvControlClock::gainGlide);

    // The band gains rise from 0.
    for (int k = 0; k < numFormants; ++k)
    {
        bandGain[k].reset (44100.0, QvControlClock::formantGainGlide);
        bandGain[k].setTargetValue (bandGainTargets[k]);
    }
}

void QvFormantFilterUnit::setSampleRate (float rate)
{
    sampleRate = rate;

    for (auto& band : bandPass)
    {
        band.setSampleRate (rate);
        band.updateCoefficients (band.centre);
    }

    for (auto& smoother : freqSmoothers)
        smoother.setSampleRate (rate);

    for (auto& gain : bandGain)
        gain.reset ((double) rate, QvControlClock::formantGainGlide);

    vowelModDepth1.reset ((double) rate, QvControlClock::gainGlide);
    vowelModDepth2.reset ((double) rate, QvControlClock::gainGlide);
}

void QvFormantFilterUnit::resetFilters() noexcept
{
    for (auto& band : bandPass)
        band.s1 = band.s2 = 0.0f;
}

void QvFormantFilterUnit::setGlideCorner (float hz) noexcept
{
    for (auto& smoother : freqSmoothers)
        smoother.setCutoff (hz);
}

void QvFormantFilterUnit::BandPass::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
}

void QvFormantFilterUnit::BandPass::updateCoefficients (float fc) noexcept
{
    centre = fc;
    const float x = belowNyquist (3.1415927f * fc * inverseSampleRate);
    const float x2 = x * x;
    const float g = x + 0.333333f * x * x2 + 0.133333f * x * x2 * x2;
    const float h = k * g;
    const float l = 1.0f / (1.0f + h + g * g);
    b0 = h * l;
    b2 = -b0;
    a1 = 2.0f * (g * g - 1.0f) * l;
    a2 = (1.0f - h + g * g) * l;
}

int QvFormantFilterUnit::vowelFor (int base, float m) noexcept
{
    float v = m * 5.0f + (float) base;

    // Folded by whole turns of 4 at once: a loop of single turns would not
    // end on an infinite value.
    if (! std::isfinite (v))
        return base;
    if (v > 4.0f)
        v -= 4.0f * std::ceil ((v - 4.0f) * 0.25f);
    else if (v < 0.0f)
        v += 4.0f * std::ceil (-v * 0.25f);

    return juce::jlimit (0, numVowels - 1, (int) v);
}

void QvFormantFilterUnit::beginBlock (const float* mod1, const float* mod2, bool mod1On, bool mod2On,
                                      int numSamples, float* gains) noexcept
{
    const float d1 = vowelModDepth1.getTickValue (tickPart.continuesTick());
    const float d2 = vowelModDepth2.getTickValue (tickPart.continuesTick());
    const bool active1 = mod1On && d1 != 0.0f;
    const bool active2 = mod2On && d2 != 0.0f;

    // One vowel per tick, picked by its first modulation value: the only one
    // every part of a tick can know before it runs.
    if (! tickPart.continuesTick() && numSamples > 0)
    {
        int vowel = baseVowel;
        if (active1 || active2)
        {
            const float m = (active1 ? mod1[0] * d1 : 0.0f) + (active2 ? mod2[0] * d2 : 0.0f);
            vowel = vowelFor (baseVowel, juce::jlimit (-1.0f, 1.0f, m));
        }

        if (vowel != currentVowel)
        {
            currentVowel = vowel;
            for (int k = 0; k < numFormants; ++k)
                formantFreq[k] = formantTable[vowel][k];
        }
    }

    for (int k = 0; k < numFormants; ++k)
        gains[k] = 4.0f * bandGain[k].getTickValue (tickPart.continuesTick());
}

bool QvFormantFilterUnit::glidesSettled() const noexcept
{
    // A glide whose next step lands where it is repeats that step for as
    // long as its target stays, and its band's coefficients stay too once
    // they were worked out for its centre.
    for (int k = 0; k < numFormants; ++k)
    {
        const auto& smoother = freqSmoothers[k];
        const float glide = smoother.state[0];
        const float v = (formantFreq[k] - glide) * smoother.coefficient;
        const float centre = glide + v;
        if (centre + v + smoother.denormalOffset != glide || centre != bandPass[k].centre)
            return false;
    }
    return true;
}

namespace
{
    // One formant of one side: its frequency glide and band-pass, in locals.
    struct FormantLane
    {
        float target, glide, pole, offset;
        float b0, b2, a1, a2, s1, s2;
    };

    // The band-pass step; its two states flushed together (near -100 dBFS
    // at 192 kHz a tone would ring on for ever with each flushed alone).
    inline float bandPassStep (FormantLane& lane, float x) noexcept
    {
        const float y = lane.b0 * x + lane.s1;
        float s1 = lane.s2 - lane.a1 * y;
        float s2 = lane.b2 * x - lane.a2 * y;
        qvFlushTinyPair (s1, s2);
        lane.s1 = s1;
        lane.s2 = s2;
        return y;
    }

    // Where a countdown of 1..16 (0 counts as 1) stands after n samples.
    inline int countdownAfter (int countdown, int n) noexcept
    {
        const int from = countdown < 1 ? 1 : countdown;
        return ((from - 1 - n) % 16 + 16) % 16 + 1;
    }
}

template <int numSides, bool settled>
void QvFormantFilterUnit::run (QvFormantFilterUnit* const* units, float* const* io, const float (*gains)[numFormants],
                               int numSamples) noexcept
{
    // The formants (of both sides) run side by side, each its own chain of
    // the frequency glide and the band-pass, so the chains overlap instead
    // of each waiting on its own last result. A band's coefficients are
    // worked out on every 16th sample, and only when its centre has moved;
    // settled glides skip both.
    FormantLane lanes[(size_t) numSides][numFormants];
    for (int side = 0; side < numSides; ++side)
    {
        for (int k = 0; k < numFormants; ++k)
        {
            const auto& unit = *units[side];
            const auto& band = unit.bandPass[k];
            const auto& smoother = unit.freqSmoothers[k];
            lanes[side][k] = { unit.formantFreq[k], smoother.state[0], smoother.coefficient, smoother.denormalOffset,
                               band.b0, band.b2, band.a1, band.a2, band.s1, band.s2 };
        }
    }

    auto step = [&lanes, units] (int side, int k, float x) noexcept
    {
        auto& lane = lanes[side][k];
        if constexpr (! settled)
        {
            const float v = (lane.target - lane.glide) * lane.pole;
            const float centre = lane.glide + v;
            lane.glide = centre + v + lane.offset;

            auto& band = units[side]->bandPass[k];
            if (band.countdown <= 1)
            {
                if (centre != band.centre)
                {
                    band.updateCoefficients (centre);
                    lane.b0 = band.b0; lane.b2 = band.b2; lane.a1 = band.a1; lane.a2 = band.a2;
                }
                band.countdown = 16;
            }
            else
            {
                --band.countdown;
            }
        }
        return bandPassStep (lane, x);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        for (int side = 0; side < numSides; ++side)
        {
            const float x = io[side][i];
            const float y1 = step (side, 0, x);
            const float y2 = step (side, 1, x);
            const float y3 = step (side, 2, x);
            io[side][i] = gains[side][0] * y1 + gains[side][1] * y2 + gains[side][2] * y3;
        }
    }

    for (int side = 0; side < numSides; ++side)
    {
        for (int k = 0; k < numFormants; ++k)
        {
            auto& unit = *units[side];
            unit.freqSmoothers[k].state[0] = lanes[side][k].glide;
            unit.bandPass[k].s1 = lanes[side][k].s1;
            unit.bandPass[k].s2 = lanes[side][k].s2;
            if constexpr (settled)
                unit.bandPass[k].countdown = countdownAfter (unit.bandPass[k].countdown, numSamples);
        }
    }
}

void QvFormantFilterUnit::process (float* samples, const float* mod1, const float* mod2, bool mod1On, bool mod2On,
                                   int numSamples) noexcept
{
    float gains[1][numFormants];
    beginBlock (mod1, mod2, mod1On, mod2On, numSamples, gains[0]);

    QvFormantFilterUnit* units[] = { this };
    float* io[] = { samples };
    if (glidesSettled())
        run<1, true> (units, io, gains, numSamples);
    else
        run<1, false> (units, io, gains, numSamples);
}

void QvFormantFilterUnit::processPair (QvFormantFilterUnit& left, QvFormantFilterUnit& right, float* leftSamples,
                                       float* rightSamples, const float* mod1, const float* mod2, bool mod1On,
                                       bool mod2On, int numSamples) noexcept
{
    float gains[2][numFormants];
    left.beginBlock (mod1, mod2, mod1On, mod2On, numSamples, gains[0]);
    right.beginBlock (mod1, mod2, mod1On, mod2On, numSamples, gains[1]);

    QvFormantFilterUnit* units[] = { &left, &right };
    float* io[] = { leftSamples, rightSamples };
    if (left.glidesSettled() && right.glidesSettled())
        run<2, true> (units, io, gains, numSamples);
    else
        run<2, false> (units, io, gains, numSamples);
}
