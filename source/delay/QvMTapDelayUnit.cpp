#include "delay/QvMTapDelayUnit.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

QvMTapDelayUnit::QvMTapDelayUnit()
{
    // The tap gains stay at 0 until a tap switch or a spread value arrives.
    setUpEngine (2, 1);
    tapCountGain.reset (17);
    tapCountGain.setTargetValue (0.9f);
    for (auto& tap : taps)
    {
        tap.gainLeft.reset ((double) sampleRate, 0.0004);
        tap.gainRight.reset ((double) sampleRate, 0.0004);
    }

    allocateDelayBuffer();
    updateDelayTime();
}

void QvMTapDelayUnit::allocateDelayBuffer()
{
    delayLength = (int) std::floor (sampleRate * 20.0f);
    allocateRings (2, delayLength);
    for (auto& tap : taps)
    {
        tap.readerLeft.reset();
        tap.readerRight.reset();
    }
}

void QvMTapDelayUnit::setSampleRate (float newSampleRate)
{
    if (! setCommonSampleRate (newSampleRate))
        return;

    allocateDelayBuffer();
    for (auto& tap : taps)
    {
        tap.gainLeft.reset ((double) sampleRate, 0.0004);
        tap.gainRight.reset ((double) sampleRate, 0.0004);
    }
}

void QvMTapDelayUnit::setBpm (float newBpm)
{
    bpm = newBpm > 0.0f ? newBpm : 120.0f;
    updateDelayTime();
}

void QvMTapDelayUnit::reset()
{
    resetFeedbackAndLines();
}

void QvMTapDelayUnit::resetFeedbackAndReadStates() noexcept
{
    QvEcho3_DelayModeBase::resetFeedbackAndReadStates();
    for (auto& tap : taps)
    {
        tap.readerLeft.reset();
        tap.readerRight.reset();
    }
}

void QvMTapDelayUnit::clearBuffers()
{
    clearRings();
}

void QvMTapDelayUnit::applyParameter (int index, float value)
{
    if (index >= tap1Index && index < tap1Index + numTaps)
    {
        setTapOn (index - tap1Index, value);
        return;
    }

    switch (index)
    {
        case timeRangeIndex:       timeRange = (int) value; updateDelayTime(); break;
        case delayTimeIndex:       timeValue = value; updateDelayTime(); break;
        case timeMod1Index:        timeModDepth1.setTargetValue (bipolarCube (value)); break;
        case timeMod2Index:        timeModDepth2.setTargetValue (bipolarCube (value)); break;
        case timeSyncIndex:        syncOn = value > 0.0f; updateDelayTime(); break;
        case spreadIndex:          tapSpread = value; updateTapGains(); break;
        case feedbackIndex:        feedbackRamp.setTargetValue (std::pow (value, 0.7f) * 0.97f); break;
        case feedbackMod1Index:    applySharedParameter (sharedFeedbackMod1, value); break;
        case feedbackMod2Index:    applySharedParameter (sharedFeedbackMod2, value); break;
        case feedbackLowCutIndex:  applySharedParameter (sharedLowCut, value); break;
        case feedbackHighCutIndex: applySharedParameter (sharedHighCut, value); break;
        case crossFeedbackIndex:   applySharedParameter (sharedCrossFeedback, value); break;
        default: break;   // no ping-pong in this engine
    }
}

void QvMTapDelayUnit::setTapOn (int tap, float value)
{
    taps[tap].on = value > 0.0f;
    updateTapGains();

    int n = 0;
    for (const auto& t : taps)
        n += t.on ? 1 : 0;

    // More taps recirculate more energy: 1.0 with one tap down to 0.9 with eight.
    tapCountGain.setTargetValue (n >= 1 ? 1.0f + (float) (n - 1) * (0.9f - 1.0f) / 7.0f : 1.0f);
}

void QvMTapDelayUnit::updateTapGains()
{
    int n = 0;
    for (const auto& t : taps)
        n += t.on ? 1 : 0;

    // The pattern is asymmetric on purpose: left of centre a tap moves by
    // half its position times the spread, right of it likewise rightwards.
    int j = 0;
    for (auto& tap : taps)
    {
        if (! tap.on)
        {
            tap.gainLeft.setTargetValue (0.0f);
            tap.gainRight.setTargetValue (0.0f);
            continue;
        }

        const float p = tapPanTables[n][j++];
        const float q = 0.5f + p * tapSpread * (p < 0.5f ? -0.5f : 0.5f);
        tap.gainLeft.setTargetValue (std::sqrt (1.0f - q));
        tap.gainRight.setTargetValue (std::sqrt (q));
    }
}

void QvMTapDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                               bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takeBlockStartParameters();
    handleClearAndRestart (restart);

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    const float depth1 = blockValue (timeModDepth1) * 0.6f;
    const float depth2 = blockValue (timeModDepth2) * 0.6f;
    const float baseTime = blockValue (delayTimeRamp);

    // Left and right taps always share one time.
    float* times = timeSignal.getWritePointer (0);
    makeDelayTimeSignal (times, mod1On, mod2On, mod1, mod2, baseTime, depth1, depth2, numSamples);
    const float lo = 0.003f, hi = 4.0f;
    vDSP_vclip (times, 1, &lo, &hi, times, 1, (vDSP_Length) numSamples);

    const auto [dip, g, c] = nextFeedbackBlock (mod1On, mod2On, mod1, mod2, numSamples);
    float* feedback = feedbackSignal.getWritePointer (0);

    float gainL[numTaps], gainR[numTaps];
    for (int k = 0; k < numTaps; ++k)
    {
        gainL[k] = blockValue (taps[k].gainLeft);
        gainR[k] = blockValue (taps[k].gainRight);
    }

    const float countGain = blockValue (tapCountGain);
    if (countGain != 1.0f)
        juce::FloatVectorOperations::multiply (feedback, countGain, numSamples);

    const float own = 1.0f - c;
    const float cross = g * c;

    for (int i = 0; i < numSamples; ++i)
    {
        // Tap k reads at k/8 of the time, the same on both sides.
        float sumL = 0.0f, sumR = 0.0f, lastL = 0.0f, lastR = 0.0f;

        for (int k = 0; k < numTaps; ++k)
        {
            auto& tap = taps[k];
            const float d = times[i] * ((float) (k + 1) * 0.125f) * sampleRate;
            const float yL = tap.readerLeft.read (rings[0], d, denormalOffset);
            const float yR = tap.readerRight.read (rings[1], d, denormalOffset);
            sumL += gainL[k] * yL;
            sumR += gainR[k] * yR;
            lastL = yL;
            lastR = yR;
        }

        const float fb = feedback[i] * dip;
        const float sL = feedbackPath (0, lastL * fb);
        const float sR = feedbackPath (1, lastR * fb);

        writeDelay (0, left[i] + own * sL + cross * sR);
        writeDelay (1, right[i] + own * sR + cross * sL);

        left[i] = sumL * 1.4f;
        right[i] = sumR * 1.4f;
    }
}
