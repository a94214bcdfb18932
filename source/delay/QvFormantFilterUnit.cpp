#include "delay/QvFormantFilterUnit.h"

#include <cmath>

namespace
{
    // -1, -5 and -28 dB: the upper formants sit well below the first.
    constexpr float bandGainTargets[3] = { 0.8912509f, 0.56234133f, 0.039810717f };
}

QvFormantFilterUnit::QvFormantFilterUnit()
{
    bandOut.setSize (numFormants, 512);
    freqWork.setSize (numFormants, 512);
    bandOut.clear();
    freqWork.clear();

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

void QvFormantFilterUnit::setBlockSize (int numSamples)
{
    if (numSamples <= bandOut.getNumSamples())
        return;

    bandOut.setSize (numFormants, numSamples);
    freqWork.setSize (numFormants, numSamples);
    bandOut.clear();
    freqWork.clear();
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

void QvFormantFilterUnit::runBandPass (BandPass& band, const float* in, float* out, const float* centreFreq,
                                       int numSamples) noexcept
{
    float s1 = band.s1, s2 = band.s2;

    for (int i = 0; i < numSamples; ++i)
    {
        if (band.countdown <= 1)
        {
            band.updateCoefficients (centreFreq[i]);
            band.countdown = 16;
        }
        else
        {
            --band.countdown;
        }

        const float x = in[i];
        const float y = band.b0 * x + s1;
        s1 = s2 - band.a1 * y;
        s2 = band.b2 * x - band.a2 * y;
        // Both states at once: zeroing one alone, as it passes zero on every
        // cycle of a dying tone, feeds the tone and keeps it ringing for ever
        // (near -100 dBFS at 192 kHz). Together, the tail ends once it is
        // this quiet, before the states could turn subnormal.
        if (std::abs (s1) <= 1e-8f && std::abs (s2) <= 1e-8f)
            s1 = s2 = 0.0f;
        out[i] = y;
    }

    band.s1 = s1;
    band.s2 = s2;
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
    const float d1 = vowelModDepth1.getNextValue();
    const float d2 = vowelModDepth2.getNextValue();
    const bool active1 = mod1On && d1 != 0.0f;
    const bool active2 = mod2On && d2 != 0.0f;

    // Only the block's last modulation value picks the vowel.
    int vowel = baseVowel;
    if ((active1 || active2) && numSamples > 0)
    {
        const int last = numSamples - 1;
        const float m = (active1 ? mod1[last] * d1 : 0.0f) + (active2 ? mod2[last] * d2 : 0.0f);
        vowel = vowelFor (baseVowel, juce::jlimit (-1.0f, 1.0f, m));
    }

    if (vowel != currentVowel)
    {
        currentVowel = vowel;
        for (int k = 0; k < numFormants; ++k)
            formantFreq[k] = formantTable[vowel][k];
    }

    for (int k = 0; k < numFormants; ++k)
    {
        float* freq = freqWork.getWritePointer (k);
        auto& smoother = freqSmoothers[k];
        const float x = formantFreq[k];
        const float g = smoother.coefficient;
        float z = smoother.state[0];
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = (x - z) * g;
            const float y = z + v;
            z = y + v + smoother.denormalOffset;
            freq[i] = y;
        }
        smoother.state[0] = z;

        runBandPass (bandPass[k], samples, bandOut.getWritePointer (k), freq, numSamples);
    }

    const float g1 = 4.0f * bandGain[0].getNextValue();
    const float g2 = 4.0f * bandGain[1].getNextValue();
    const float g3 = 4.0f * bandGain[2].getNextValue();
    const float* b1 = bandOut.getReadPointer (0);
    const float* b2 = bandOut.getReadPointer (1);
    const float* b3 = bandOut.getReadPointer (2);
    for (int i = 0; i < numSamples; ++i)
        samples[i] = g1 * b1[i] + g2 * b2[i] + g3 * b3[i];
}
