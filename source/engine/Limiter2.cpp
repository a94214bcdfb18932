/*
 * Limits a stereo signal by dividing the ceiling by a peak envelope: the envelope follows samples
 * as they enter a ring, and the gain falls on those leaving it. process cuts a block to the size
 * of the work buffers and processPart does the work, carrying ring, write index, held peak and
 * envelope from call to call. feed moves only the ring on, which leaves the detector out of date,
 * so restartOnRing has to bring it back before process continues on that ring.
 */
#include "engine/Limiter2.h"
#include "engine/QvVdsp.h"

#include <algorithm>
#include <cmath>

Limiter2::Limiter2()
{
    ringBuffer.clear();
    attackEnvelope.setSampleRate (44100.0f);
    releaseEnvelope.setSampleRate (44100.0f);

    lookAheadSamples = lookAheadSamplesFor (attackEnvelope.getSampleRate());
    attackEnvelope.setTime (5.0f);
    releaseEnvelope.setTime (200.0f);
    ceiling = std::pow (10.0f, ceilingDb / 20.0f);
}

void Limiter2::prepare (double newSampleRate, int maxBlock)
{
    attackEnvelope.setSampleRate ((float) newSampleRate);
    releaseEnvelope.setSampleRate ((float) newSampleRate);
    growBuffers (maxBlock);

    // Going from 44.1 to 48 kHz changes the look-ahead from 220 to 240 samples and so restarts.
    if (const int samples = lookAheadSamplesFor (newSampleRate); samples != lookAheadSamples)
    {
        lookAheadSamples = samples;
        restart();
    }
}

void Limiter2::restart() noexcept
{
    ringBuffer.clear();
    writeIndex = 0;
    holdCounter = 0;
    // With peak and envelope at the ceiling, the gain is 1 until something louder arrives.
    heldPeak = ceiling;
    envelope = ceiling;
}

void Limiter2::restartOnRing() noexcept
{
    const float* ringL = ringBuffer.getReadPointer (0);
    const float* ringR = ringBuffer.getReadPointer (1);
    float peak = ceiling;
    // Counts back from the newest sample to the one processPart lets out next. The mask wraps
    // negative positions: -1 becomes 2047.
    for (int k = 1; k <= lookAheadSamples; ++k)
    {
        const int index = (writeIndex - k) & ringMask;
        peak = juce::jmax (peak, std::abs (ringL[index]), std::abs (ringR[index]));
    }

    if (! std::isfinite (peak))
    {
        restart();
        return;
    }

    // The envelope jumps to the peak without an attack, as the loud sample may be the next to
    // leave.
    holdCounter = 0;
    heldPeak = peak;
    envelope = peak;
}

void Limiter2::feed (const float* left, const float* right, int numSamples) noexcept
{
    float* ringL = ringBuffer.getWritePointer (0);
    float* ringR = ringBuffer.getWritePointer (1);
    // Only the last ring's worth can matter.
    const int skip = juce::jmax (0, numSamples - ringSize);
    for (int i = skip; i < numSamples;)
    {
        // Copies up to the ring's end, then goes on from its start: 100 samples at index 2000 go
        // in as 48 and 52.
        const int run = juce::jmin (numSamples - i, ringSize - writeIndex);
        std::copy (left + i, left + i + run, ringL + writeIndex);
        std::copy (right + i, right + i + run, ringR + writeIndex);
        i += run;
        writeIndex = (writeIndex + run) & ringMask;
    }
}

void Limiter2::growBuffers (int numSamples)
{
    // The work buffers are sized together, so gainBuffer's length stands for all of them. Growing
    // allocates memory.
    if (numSamples <= gainBuffer.getNumSamples())
        return;

    for (auto* b : { &gainBuffer, &peakBuffer, &copyBuffer, &magnitudeBuffer })
        b->setSize (b->getNumChannels(), numSamples, false, true, false);
}

void Limiter2::process (float* left, float* right, int numSamples) noexcept
{
    // The detector runs per sample and carries over, so parts give exactly
    // what one block would.
    const int capacity = gainBuffer.getNumSamples();
    for (int offset = 0; offset < numSamples; offset += capacity)
        processPart (left + offset, right + offset, juce::jmin (capacity, numSamples - offset));
}

void Limiter2::processPart (float* left, float* right, int numSamples) noexcept
{
    const auto n = (vDSP_Length) numSamples;
    float* copyL = copyBuffer.getWritePointer (0);
    float* copyR = copyBuffer.getWritePointer (1);
    float* magL = magnitudeBuffer.getWritePointer (0);
    float* magR = magnitudeBuffer.getWritePointer (1);
    float* peak = peakBuffer.getWritePointer (0);
    float* gain = gainBuffer.getWritePointer (0);

    juce::FloatVectorOperations::copy (copyL, left, numSamples);
    juce::FloatVectorOperations::copy (copyR, right, numSamples);
    vDSP_vabs (copyL, 1, magL, 1, n);
    vDSP_vabs (copyR, 1, magR, 1, n);
    // The louder side drives one gain for both, which keeps the stereo balance.
    vDSP_vmax (magL, 1, magR, 1, peak, 1, n);

    const float attack = attackEnvelope.getCoefficient();
    const float release = releaseEnvelope.getCoefficient();
    float* ringL = ringBuffer.getWritePointer (0);
    float* ringR = ringBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // The ceiling is the floor of the detector, so the gain cannot rise above 1.
        const float p = peak[i] > ceiling ? peak[i] : ceiling;

        // The counter comes first in the test so that it advances on every sample. A louder peak
        // takes over at once, a quieter one only when the hold has run out.
        if (++holdCounter >= lookAheadSamples || p > heldPeak)
        {
            heldPeak = p;
            holdCounter = 0;
        }

        const double c = heldPeak > envelope ? attack : release;
        // The coefficient is the part of the distance that remains: from 0.967 towards a held 2.0,
        // 220 attack steps at 44.1 kHz reach about 1.99.
        envelope = heldPeak + (envelope - heldPeak) * c;

        const int readIndex = (writeIndex - lookAheadSamples) & ringMask;
        const float outL = ringL[readIndex];
        const float outR = ringR[readIndex];

        // The held peak has covered this sample since it entered, and the
        // attack has come 99 % of the way to it; the last percent of a
        // sudden peak is taken here.
        const float outPeak = juce::jmax (std::abs (outL), std::abs (outR));
        // A sample of 2.0 leaving under an envelope of 1.99 is divided by 2.0 and lands on the
        // ceiling.
        gain[i] = ceiling / juce::jmax ((float) envelope, outPeak);

        ringL[writeIndex] = copyL[i];
        ringR[writeIndex] = copyR[i];
        left[i] = outL;
        right[i] = outR;
        writeIndex = (writeIndex + 1) & ringMask;
    }

    vDSP_vmul (left, 1, gain, 1, left, 1, n);
    vDSP_vmul (right, 1, gain, 1, right, 1, n);

    // An infinite sample would leave the envelope infinite or NaN and mute the
    // output for good; the detector and the ring start over instead.
    if (! std::isfinite (envelope) || ! std::isfinite (heldPeak))
        restart();
}
