#include "delay/QvSimpleDelayUnit.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

QvSimpleDelayUnit::QvSimpleDelayUnit()
{
    timeSignal.setSize (2, defaultBlockSize);
    modScratch.setSize (3, defaultBlockSize);
    feedbackSignal.setSize (1, defaultBlockSize);
    timeSignal.clear();
    modScratch.clear();
    feedbackSignal.clear();

    feedbackLowCut.setCutoff (20.0f);
    feedbackHighCut.setCutoff (18000.0f);

    // Every ramp starts at 0 and glides to its first target.
    resetRampLengths();
    offsetSmoother.setTarget (1.0f);
    feedbackRamp.setTargetValue (0.5f);
    lowCutRamp.setTargetValue (20.0f);
    highCutRamp.setTargetValue (18000.0f);

    allocateDelayBuffer();
    updateDelayTime();
}

void QvSimpleDelayUnit::allocateDelayBuffer()
{
    delayLength = (int) std::floor (sampleRate * 20.0f);
    allocateRings (2, delayLength);
}

void QvSimpleDelayUnit::setSampleRate (float newSampleRate)
{
    if (setCommonSampleRate (newSampleRate))
        allocateDelayBuffer();
}

void QvSimpleDelayUnit::setBpm (float newBpm)
{
    bpm = newBpm > 0.0f ? newBpm : 120.0f;
    updateDelayTime();
}

void QvSimpleDelayUnit::reset()
{
    feedbackLowCut.reset();
    feedbackHighCut.reset();
    for (auto& reader : readers)
        reader.reset();
    clearRings();
}

void QvSimpleDelayUnit::clearBuffers()
{
    clearRings();
}

void QvSimpleDelayUnit::applyParameter (int index, float value)
{
    switch (index)
    {
        case timeRangeIndex:       timeRange = (int) value; updateDelayTime(); break;
        case delayTimeIndex:       timeValue = value; updateDelayTime(); break;
        case timeMod1Index:        timeModDepth1.setTargetValue (bipolarCube (value)); break;
        case timeMod2Index:        timeModDepth2.setTargetValue (bipolarCube (value)); break;
        case timeSyncIndex:        syncOn = value > 0.0f; updateDelayTime(); break;
        case pingPongIndex:        pingPongOn = value > 0.0f; break;
        case timeOffsetIndex:
            offsetSmoother.setTarget (timeOffsetFactorFor (value));
            feedbackDip.setTargetValue (0.9f);
            break;
        case feedbackIndex:        feedbackRamp.setTargetValue (feedbackAmountFor (value)); break;
        case feedbackMod1Index:    feedbackModDepth1.setTargetValue (feedbackModDepthFor (value)); break;
        case feedbackMod2Index:    feedbackModDepth2.setTargetValue (feedbackModDepthFor (value)); break;
        case crossFeedbackIndex:   crossFeedbackRamp.setTargetValue (value); break;
        case feedbackLowCutIndex:  lowCutRamp.setTargetValue (lowCutFor (value)); break;
        case feedbackHighCutIndex: highCutRamp.setTargetValue (highCutFor (value)); break;
        default: break;
    }
}

void QvSimpleDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                 bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takePendingParameters();
    handleClearAndRestart (restart);

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    const float depth1 = timeModDepth1.getNextValue() * 0.6f;
    const float depth2 = timeModDepth2.getNextValue() * 0.6f;
    const float baseTime = delayTimeRamp.getNextValue();

    float* timeLeft = timeSignal.getWritePointer (0);
    float* timeRight = timeSignal.getWritePointer (1);
    makeDelayTimeSignal (timeLeft, mod1On, mod2On, mod1, mod2, baseTime, depth1, depth2, numSamples);
    applyTimeOffset (numSamples);

    const float lo = 0.003f, hi = 4.0f;
    vDSP_vclip (timeLeft, 1, &lo, &hi, timeLeft, 1, (vDSP_Length) numSamples);
    vDSP_vclip (timeRight, 1, &lo, &hi, timeRight, 1, (vDSP_Length) numSamples);

    const float dip = nextFeedbackDip();
    const float g = feedbackRamp.getNextValue();
    const float fbDepth1 = feedbackModDepth1.getNextValue();
    const float fbDepth2 = feedbackModDepth2.getNextValue();
    const float c = crossFeedbackRamp.getNextValue();
    stepFeedbackCutoffs();

    float* feedback = feedbackSignal.getWritePointer (0);
    makeFeedbackSignal (feedback, mod1On, mod2On, mod1, mod2, g, fbDepth1, fbDepth2, numSamples);

    const float own = 1.0f - c;
    const float cross = g * c;

    if (pingPongOn)
    {
        // The right side repeats at twice the left time, both lines take the
        // mono sum, and both feedback paths come from the right side.
        for (int i = 0; i < numSamples; ++i)
        {
            const float tL = timeLeft[i];
            const float yL = readDelay (0, 0, tL);
            const float yR = readDelay (1, 1, 2.0f * tL);

            const float f = yR * feedback[i] * dip;
            const float sL = feedbackPath (0, f);
            const float sR = feedbackPath (1, f);

            const float m = (left[i] + right[i]) * 0.707f;
            writeDelay (0, m + own * sL + cross * sR);
            writeDelay (1, m + own * sR + cross * sL);

            left[i] = yL;
            right[i] = yR;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float yL = readDelay (0, 0, timeLeft[i]);
            const float yR = readDelay (1, 1, timeRight[i]);

            const float fb = feedback[i] * dip;
            const float sL = feedbackPath (0, yL * fb);
            const float sR = feedbackPath (1, yR * fb);

            writeDelay (0, left[i] + own * sL + cross * sR);
            writeDelay (1, right[i] + own * sR + cross * sL);

            left[i] = yL;
            right[i] = yR;
        }
    }
}
