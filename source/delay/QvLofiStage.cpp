#include "delay/QvLofiStage.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>
#include <limits>

QvLofiStage::QvLofiStage()
{
    for (auto* buffer : { &normalizedSignal, &envelopeSignal, &bitSteps })
        buffer->setSize (2, 512);
    rateIncrement.setSize (1, 512);
    for (auto* buffer : { &normalizedSignal, &envelopeSignal, &bitSteps, &rateIncrement })
        buffer->clear();

    setSampleRate (44100.0f);
}

void QvLofiStage::setSampleRate (float rate)
{
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;

    for (auto& reducer : reducers)
        reducer.setSampleRate (rate);

    for (auto& follower : envelopeFollowers)
    {
        follower.setSampleRate (rate);
        follower.setCutoff (16.0f);
    }

    for (auto* ramp : { &bitModDepth1, &bitModDepth2, &rateModDepth1, &rateModDepth2 })
        ramp->reset ((double) rate, QvControlClock::lofiDepthGlide);
}

void QvLofiStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        envelopeFollowers[ch].reset();
        envelope[ch] = 1.0f;
        reducers[ch].heldSample = reducers[ch].heldAlongside = 0.0f;
        reducers[ch].phase = 1.0f;
    }
}

void QvLofiStage::setMaxBlockSize (int numSamples)
{
    if (numSamples <= normalizedSignal.getNumSamples())
        return;

    for (auto* buffer : { &normalizedSignal, &envelopeSignal, &bitSteps, &rateIncrement })
    {
        buffer->setSize (buffer->getNumChannels(), numSamples);
        buffer->clear();
    }
}

void QvLofiStage::makeControl (float* out, float base, const float* mod1, const float* mod2,
                               bool active1, bool active2, float depth1, float depth2, int numSamples) noexcept
{
    if (! active1 && ! active2)
    {
        vDSP_vfill (&base, out, 1, (vDSP_Length) numSamples);
        return;
    }

    // The terms, their sum kept in -1..1, then base added and kept in 0..1,
    // in one pass: each limit as vDSP_vclip's comparisons (NaN -> lower end).
    auto clip = [] (float a, float lo, float hi) noexcept { return ! (a >= lo) ? lo : (a > hi ? hi : a); };
    auto control = [&] (float terms) noexcept { return clip (clip (terms, -1.0f, 1.0f) + base, 0.0f, 1.0f); };

    if (active1 && active2)
        for (int i = 0; i < numSamples; ++i)
            out[i] = control (mod1[i] * depth1 + mod2[i] * depth2);
    else if (active1)
        for (int i = 0; i < numSamples; ++i)
            out[i] = control (mod1[i] * depth1);
    else
        for (int i = 0; i < numSamples; ++i)
            out[i] = control (mod2[i] * depth2);
}

void QvLofiStage::process (float* left, float* right, const float* mod1, const float* mod2,
                           bool mod1On, bool mod2On, int numSamples) noexcept
{
    const auto n = (vDSP_Length) numSamples;

    // Word length: 4 steps per unit at control 0, 65536 at 1.
    {
        const float d1 = bitModDepth1.getTickValue (tickPart.continuesTick());
        const float d2 = bitModDepth2.getTickValue (tickPart.continuesTick());
        float* steps = bitSteps.getWritePointer (0);
        float* inverse = bitSteps.getWritePointer (1);
        makeControl (steps, bitAmount, mod1, mod2, mod1On && d1 != 0.0f, mod2On && d2 != 0.0f, d1, d2, numSamples);

        // A control that repeats (all along, without modulation) repeats its step count.
        float control = std::numeric_limits<float>::quiet_NaN(), count = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            if (! (steps[i] == control))
            {
                control = steps[i];
                count = lofiStepsPerUnit (control);
            }
            steps[i] = count;
        }
        for (int i = 0; i < numSamples; ++i)
            inverse[i] = 1.0f / steps[i];
    }

    // Rate: an increment of 1 at control 0 down to 0.01 at control 1. The
    // control is kept in 0..1 also without modulation, so that no increment
    // ever holds a sample for good or runs backwards.
    {
        const float r1 = rateModDepth1.getTickValue (tickPart.continuesTick());
        const float r2 = rateModDepth2.getTickValue (tickPart.continuesTick());
        float* increment = rateIncrement.getWritePointer (0);
        const float base = reducers[0].amount;
        makeControl (increment, base >= 0.0f ? juce::jmin (base, 1.0f) : 0.0f,
                     mod1, mod2, mod1On && r1 != 0.0f, mod2On && r2 != 0.0f, r1, r2, numSamples);

        for (int i = 0; i < numSamples; ++i)
            increment[i] = (1.0f - 0.99f * increment[i]) * sampleRate * inverseSampleRate;
    }

    // Normalise by the envelope of the previous sample, then follow. Each
    // sample is later restored with the very envelope it was divided by: a
    // loud sample after a pause, divided by the floor, would otherwise come
    // back multiplied by the envelope it has just raised.
    // Followers and sample-and-holds run in locals, both sides in one loop:
    // in the members, every store to the signals could alias them. A held
    // sample keeps its own envelope, so holding changes no level.
    float* io[2] = { left, right };
    float* normalized[2] = { normalizedSignal.getWritePointer (0), normalizedSignal.getWritePointer (1) };
    float* envelopes[2] = { envelopeSignal.getWritePointer (0), envelopeSignal.getWritePointer (1) };
    const float* increment = rateIncrement.getReadPointer (0);
    float env[2] = { envelope[0], envelope[1] };
    float z[2] = { envelopeFollowers[0].state[0], envelopeFollowers[1].state[0] };
    const float coefficient[2] = { envelopeFollowers[0].coefficient, envelopeFollowers[1].coefficient };
    const float offset[2] = { envelopeFollowers[0].denormalOffset, envelopeFollowers[1].denormalOffset };
    float phase[2] = { reducers[0].phase, reducers[1].phase };
    float held[2] = { reducers[0].heldSample, reducers[1].heldSample };
    float heldEnvelope[2] = { reducers[0].heldAlongside, reducers[1].heldAlongside };

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float e = env[ch];
            const float x = io[ch][i] / e;

            const float v = (std::abs (x) - z[ch]) * coefficient[ch];
            const float y = z[ch] + v;
            z[ch] = y + v + offset[ch];
            env[ch] = juce::jmax (y, envelopeFloor);

            const bool take = QvSampleRateReducer::advance (phase[ch], increment[i]);
            held[ch] = take ? x : held[ch];
            heldEnvelope[ch] = take ? e : heldEnvelope[ch];
            normalized[ch][i] = held[ch];
            envelopes[ch][i] = heldEnvelope[ch];
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        envelope[ch] = env[ch];
        envelopeFollowers[ch].state[0] = z[ch];
        reducers[ch].phase = phase[ch];
        reducers[ch].heldSample = held[ch];
        reducers[ch].heldAlongside = heldEnvelope[ch];

        bitReduce (normalized[ch], bitSteps.getReadPointer (0), bitSteps.getReadPointer (1), numSamples);
        vDSP_vmul (normalized[ch], 1, envelopes[ch], 1, io[ch], 1, n);
    }
}
