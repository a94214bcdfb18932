#include "delay/QvSimpleDelayUnit.h"

#include "engine/QvHeldBlock.h"
#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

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

    // Held times are clipped once; the steady loop needs no more of them.
    const bool steady = ! pingPongOn && numSamples >= shortestBlockForBlockPaths
                     && rings[0].isPastFirstWrite() && rings[1].isPastFirstWrite()
                     && isHeldThroughBlock (timeLeft, numSamples) && isHeldThroughBlock (timeRight, numSamples);
    const float lo = 0.003f, hi = 4.0f;
    const auto clipLength = (vDSP_Length) (steady ? 1 : numSamples);
    vDSP_vclip (timeLeft, 1, &lo, &hi, timeLeft, 1, clipLength);
    vDSP_vclip (timeRight, 1, &lo, &hi, timeRight, 1, clipLength);

    const auto [dip, g, c] = nextFeedbackBlock (mod1On, mod2On, mod1, mod2, numSamples);
    float* feedback = feedbackSignal.getWritePointer (0);

    const float own = 1.0f - c;
    const float cross = g * c;

    if (steady)
    {
        processAtSteadyTimes (left, right, timeLeft[0], timeRight[0], feedback, dip, own, cross, numSamples);
        return;
    }

    StereoLoop loop (*this);

    if (pingPongOn)
    {
        // The right side repeats at twice the left time, both lines take the
        // mono sum, and both feedback paths come from the right side.
        for (int i = 0; i < numSamples; ++i)
        {
            const float tL = timeLeft[i];
            const float yL = loop.readLeft (0, tL);
            const float yR = loop.readRight (1, 2.0f * tL);

            const float f = yR * feedback[i] * dip;
            const float sL = loop.feedbackLeft (f);
            const float sR = loop.feedbackRight (f);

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
            const float yL = loop.readLeft (0, timeLeft[i]);
            const float yR = loop.readRight (1, timeRight[i]);

            const float fb = feedback[i] * dip;
            const float sL = loop.feedbackLeft (yL * fb);
            const float sR = loop.feedbackRight (yR * fb);

            writeDelay (0, left[i] + own * sL + cross * sR);
            writeDelay (1, right[i] + own * sR + cross * sL);

            left[i] = yL;
            right[i] = yR;
        }
    }
}

void QvSimpleDelayUnit::processAtSteadyTimes (float* left, float* right, float timeLeft, float timeRight,
                                              const float* feedback, float dip, float own, float cross,
                                              int numSamples) noexcept
{
    // With the times held, the read positions of a stretch no longer than
    // the shortest delay lie wholly in what was written before it: the
    // stretch is read first, the all-pass and filter chains run over it,
    // and the saturation and writes of all its samples follow together.
    // Every sample sees exactly the steps of the sample-by-sample loop.
    constexpr int maxStretch = 128;
    // framesL + 1 back, from one sample before the stretch: entry j is the
    // older frame of sample j, entry j + 1 its newer frame.
    float framesBackL[maxStretch + 1], framesBackR[maxStretch + 1];
    const float* olderL = framesBackL;
    const float* olderR = framesBackR;
    const float* newerL = framesBackL + 1;
    const float* newerR = framesBackR + 1;
    float readL[maxStretch], readR[maxStretch], filteredL[maxStretch], filteredR[maxStretch];
    float writeL[maxStretch], writeR[maxStretch];

    StereoLoop loop (*this);
    const int framesL = loop.readerL.framesFor (rings[0], timeLeft * loop.rate);
    const int framesR = loop.readerR.framesFor (rings[1], timeRight * loop.rate);
    const int longest = std::min ({ maxStretch, framesL, framesR });

    QvAllpassReader readerL = loop.readerL, readerR = loop.readerR;
    float lowL = loop.lowL, lowR = loop.lowR, highL = loop.highL, highR = loop.highR;
    const float lowCut = loop.lowCut, highCut = loop.highCut, offset = loop.offset;
    constexpr float infinity = std::numeric_limits<float>::infinity();

    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (numSamples - start, longest);
        rings[0].readStretch (framesL + 1, framesBackL, n + 1);
        rings[1].readStretch (framesR + 1, framesBackR, n + 1);

        // The chains run without their denormal offsets, which change no
        // state away from zero, and again with them should one come near.
        const auto chains = [&] (auto withOffset) noexcept
        {
            constexpr bool added = decltype (withOffset)::value;
            float smallest[4] = { infinity, infinity, infinity, infinity };
            for (int j = 0; j < n; ++j)
            {
                const float yL = readerL.step<added> (newerL[j], olderL[j], offset, smallest[0]);
                const float yR = readerR.step<added> (newerR[j], olderR[j], offset, smallest[1]);
                const float fb = feedback[start + j] * dip;
                filteredL[j] = feedbackCutsSettling (lowL, highL, lowCut, highCut, yL * fb, [&] (float state) noexcept
                                                     { return settleState<added> (state, offset, smallest[2]); });
                filteredR[j] = feedbackCutsSettling (lowR, highR, lowCut, highCut, yR * fb, [&] (float state) noexcept
                                                     { return settleState<added> (state, offset, smallest[3]); });
                readL[j] = yL;
                readR[j] = yR;
            }
            return std::min ({ smallest[0], smallest[1], smallest[2], smallest[3] }) > offsetChangesNothingAbove (offset);
        };

        const QvAllpassReader startL = readerL, startR = readerR;
        const float startStates[] = { lowL, lowR, highL, highR };
        if (! chains (std::false_type {}))
        {
            readerL = startL, readerR = startR;
            lowL = startStates[0], lowR = startStates[1], highL = startStates[2], highR = startStates[3];
            chains (std::true_type {});
        }

        saturateBlock (filteredL, n);
        saturateBlock (filteredR, n);

        float* inL = left + start;
        float* inR = right + start;
        for (int j = 0; j < n; ++j)
        {
            const float sL = filteredL[j], sR = filteredR[j];
            writeL[j] = inL[j] + own * sL + cross * sR;
            writeR[j] = inR[j] + own * sR + cross * sL;
            inL[j] = readL[j];
            inR[j] = readR[j];
        }

        rings[0].writeStretch (writeL, n);
        rings[1].writeStretch (writeR, n);
        start += n;
    }

    loop.readerL = readerL;
    loop.readerR = readerR;
    loop.lowL = lowL;
    loop.lowR = lowR;
    loop.highL = highL;
    loop.highR = highR;
}
