#include "delay/QvFormantFilterUnit.h"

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

    vowelModDepth1.reset (44100.0, 0.0004);
    vowelModDepth2.reset (44100.0, 0.0004);

    // The band gains rise from 0.
    for (int k = 0; k < numFormants; ++k)
    {
        bandGain[k].reset (44100.0, 0.0006);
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
        gain.reset ((double) rate, 0.0006);

    vowelModDepth1.reset ((double) rate, 0.0004);
    vowelModDepth2.reset ((double) rate, 0.0004);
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
    const float x = 3.1415927f * fc * inverseSampleRate;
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

void QvFormantFilterUnit::process (float* samples, const float* mod1, const float* mod2, bool mod1On, bool mod2On,
                                   int numSamples) noexcept
{
    const float d1 = vowelModDepth1.getBlockValue (continuesBlock);
    const float d2 = vowelModDepth2.getBlockValue (continuesBlock);
    const bool active1 = mod1On && d1 != 0.0f;
    const bool active2 = mod2On && d2 != 0.0f;

    // One vowel per host block, picked by its first modulation value: the
    // only one every part of a long block can know before it runs.
    if (! continuesBlock && numSamples > 0)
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

    const float g1 = 4.0f * bandGain[0].getBlockValue (continuesBlock);
    const float g2 = 4.0f * bandGain[1].getBlockValue (continuesBlock);
    const float g3 = 4.0f * bandGain[2].getBlockValue (continuesBlock);

    // The three formants run side by side, each its own chain of the
    // frequency glide and the band-pass, so the chains overlap instead of
    // each waiting on its own last result. A band's coefficients are worked
    // out on every 16th sample, and only when its centre has moved.
    struct Lane
    {
        float target, glide, pole, offset;
        float b0, b2, a1, a2, s1, s2;
    };
    Lane lanes[numFormants];
    for (int k = 0; k < numFormants; ++k)
    {
        const auto& band = bandPass[k];
        lanes[k] = { formantFreq[k], freqSmoothers[k].state[0], freqSmoothers[k].coefficient, freqSmoothers[k].denormalOffset,
                     band.b0, band.b2, band.a1, band.a2, band.s1, band.s2 };
    }

    auto step = [this, &lanes] (int k, float x) noexcept
    {
        auto& lane = lanes[k];
        const float v = (lane.target - lane.glide) * lane.pole;
        const float centre = lane.glide + v;
        lane.glide = centre + v + lane.offset;

        auto& band = bandPass[k];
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

        const float y = lane.b0 * x + lane.s1;
        float s1 = lane.s2 - lane.a1 * y;
        float s2 = lane.b2 * x - lane.a2 * y;
        // Both states at once: zeroing one alone, as it passes zero on every
        // cycle of a dying tone, feeds the tone and keeps it ringing for ever
        // (near -100 dBFS at 192 kHz). Together, the tail ends once it is
        // this quiet, before the states could turn subnormal.
        if (std::abs (s1) <= 1e-8f && std::abs (s2) <= 1e-8f)
            s1 = s2 = 0.0f;
        lane.s1 = s1;
        lane.s2 = s2;
        return y;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float y1 = step (0, x);
        const float y2 = step (1, x);
        const float y3 = step (2, x);
        samples[i] = g1 * y1 + g2 * y2 + g3 * y3;
    }

    for (int k = 0; k < numFormants; ++k)
    {
        freqSmoothers[k].state[0] = lanes[k].glide;
        bandPass[k].s1 = lanes[k].s1;
        bandPass[k].s2 = lanes[k].s2;
    }
}
