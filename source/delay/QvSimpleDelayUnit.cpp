#include "delay/QvSimpleDelayUnit.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

QvSimpleDelayUnit::QvSimpleDelayUnit()
{
    setUpEngine (2, 1);
    offsetSmoother.setTarget (1.0f);

    allocateDelayBuffer();
    updateDelayTime();
}

void QvSimpleDelayUnit::allocateDelayBuffer()
{
    // Times stop at 4 s; ping-pong reads the right side at twice the left time.
    delayLength = ringLengthFor (8.0f);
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
    resetFeedbackAndLines();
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
        default:
            if (index >= feedbackIndex && index <= feedbackHighCutIndex)
                applySharedParameter (index - feedbackIndex, value);
            break;
    }
}

void QvSimpleDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                 bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takeBlockStartParameters();
    handleClearAndRestart (restart);

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    const float depth1 = blockValue (timeModDepth1) * 0.6f;
    const float depth2 = blockValue (timeModDepth2) * 0.6f;
    const float baseTime = blockValue (delayTimeRamp);

    float* timeLeft = timeSignal.getWritePointer (0);
    float* timeRight = timeSignal.getWritePointer (1);
    makeDelayTimeSignal (timeLeft, mod1On, mod2On, mod1, mod2, baseTime, depth1, depth2, numSamples);
    applyTimeOffset (numSamples);

    const float lo = 0.003f, hi = 4.0f;
    vDSP_vclip (timeLeft, 1, &lo, &hi, timeLeft, 1, (vDSP_Length) numSamples);
    vDSP_vclip (timeRight, 1, &lo, &hi, timeRight, 1, (vDSP_Length) numSamples);

    const auto [dip, g, c] = nextFeedbackBlock (mod1On, mod2On, mod1, mod2, numSamples);
    float* feedback = feedbackSignal.getWritePointer (0);

    const float own = 1.0f - c;
    const float cross = g * c;

    // The block goes in parts, each in passes: both reads, the feedback
    // filters, their saturation, then the writes and outputs (see MovingReads).
    StereoLoop loop (*this);
    MovingReads<2> reads;
    constexpr int maxPart = MovingReads<2>::maxPart;
    const QvDelayRing* ringOfRead[2] = { &rings[0], &rings[1] };
    const float rate = loop.rate, offset = loop.offset;
    float yL[maxPart], yR[maxPart], sL[maxPart], sR[maxPart];

    for (int start = 0; start < numSamples;)
    {
        int n = juce::jmin (maxPart, numSamples - start);
        const float* tL = timeLeft + start;
        const float* tR = timeRight + start;
        const float* fbs = feedback + start;
        float* l = left + start;
        float* r = right + start;

        // Ping-pong: the right side repeats at twice the left time.
        for (int j = 0; j < n; ++j)
        {
            reads.delays[0][j] = tL[j] * rate;
            reads.delays[1][j] = (pingPongOn ? 2.0f * tL[j] : tR[j]) * rate;
        }
        n = reads.prepare (ringOfRead, n);

        for (int j = 0; j < n; ++j)
        {
            yL[j] = reads.read (loop.readerL, rings[0], 0, j, offset);
            yR[j] = reads.read (loop.readerR, rings[1], 1, j, offset);
        }

        if (pingPongOn)
        {
            // Both lines take the mono sum, and both feedback paths come
            // from the right side.
            for (int j = 0; j < n; ++j)
            {
                const float f = yR[j] * fbs[j] * dip;
                sL[j] = feedbackCuts (loop.lowL, loop.highL, loop.lowCut, loop.highCut, offset, f);
                sR[j] = feedbackCuts (loop.lowR, loop.highR, loop.lowCut, loop.highCut, offset, f);
            }
            saturateBlock (sL, n);
            saturateBlock (sR, n);
            for (int j = 0; j < n; ++j)
            {
                const float m = (l[j] + r[j]) * 0.707f;
                writeDelay (0, m + own * sL[j] + cross * sR[j]);
                writeDelay (1, m + own * sR[j] + cross * sL[j]);
                l[j] = yL[j];
                r[j] = yR[j];
            }
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                const float fb = fbs[j] * dip;
                sL[j] = feedbackCuts (loop.lowL, loop.highL, loop.lowCut, loop.highCut, offset, yL[j] * fb);
                sR[j] = feedbackCuts (loop.lowR, loop.highR, loop.lowCut, loop.highCut, offset, yR[j] * fb);
            }
            saturateBlock (sL, n);
            saturateBlock (sR, n);
            for (int j = 0; j < n; ++j)
            {
                writeDelay (0, l[j] + own * sL[j] + cross * sR[j]);
                writeDelay (1, r[j] + own * sR[j] + cross * sL[j]);
                l[j] = yL[j];
                r[j] = yR[j];
            }
        }

        start += n;
    }
}
