#include "delay/QvMTapDelayUnit.h"

#include "engine/QvAllpassLanes.h"
#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>
#include <cstring>

namespace
{
    // Four samples' sums over the first `lanes` lanes of their products (two
    // groups of four a sample), each added in lane order from 0, times 1.4.
    void storeSums (const QvLanes (*products)[2], int lanes, float* out) noexcept
    {
        QvLanes sum = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int h = 0; 4 * h < lanes; ++h)
        {
            // Turned so that each lane holds one sample.
            const QvLanes p0 = products[0][h], p1 = products[1][h], p2 = products[2][h], p3 = products[3][h];
            const QvLanes a = __builtin_shufflevector (p0, p1, 0, 4, 1, 5), b = __builtin_shufflevector (p2, p3, 0, 4, 1, 5);
            const QvLanes c = __builtin_shufflevector (p0, p1, 2, 6, 3, 7), d = __builtin_shufflevector (p2, p3, 2, 6, 3, 7);
            const QvLanes tap[4] = { __builtin_shufflevector (a, b, 0, 1, 4, 5), __builtin_shufflevector (a, b, 2, 3, 6, 7),
                                     __builtin_shufflevector (c, d, 0, 1, 4, 5), __builtin_shufflevector (c, d, 2, 3, 6, 7) };
            for (int j = 0; j < 4 && 4 * h + j < lanes; ++j)
                sum = sum + tap[j];
        }

        const QvLanes scaled = sum * 1.4f;
        std::memcpy (out, &scaled, sizeof (QvLanes));
    }
}

QvMTapDelayUnit::QvMTapDelayUnit()
{
    // The tap gains stay at 0 until a tap switch or a spread value arrives.
    setUpEngine (2, 1);
    tapCountGain.reset (17);
    tapCountGain.setTargetValue (0.9f);
    for (auto& tap : taps)
    {
        tap.gainLeft.reset ((double) sampleRate, QvControlClock::gainGlide);
        tap.gainRight.reset ((double) sampleRate, QvControlClock::gainGlide);
    }

    allocateDelayBuffer();
    updateDelayTime();
}

void QvMTapDelayUnit::allocateDelayBuffer()
{
    // Times stop at 4 s, where the last tap reads.
    delayLength = ringLengthFor (4.0f);
    allocateRings (2, delayLength);
    for (auto& tap : taps)
        tap.stateL = tap.stateR = 0.0f;
}

void QvMTapDelayUnit::setSampleRate (float newSampleRate)
{
    if (! setCommonSampleRate (newSampleRate))
        return;

    allocateDelayBuffer();
    tapFade.setSampleRate (sampleRate);
    for (auto& tap : taps)
    {
        tap.gainLeft.reset ((double) sampleRate, QvControlClock::gainGlide);
        tap.gainRight.reset ((double) sampleRate, QvControlClock::gainGlide);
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
        tap.stateL = tap.stateR = 0.0f;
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
        case feedbackIndex:        feedbackRamp.setTargetValue (mTapFeedbackAmount (value)); break;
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
    tapsSwitched = true;

    int n = 0;
    for (const auto& t : taps)
        n += t.on ? 1 : 0;

    tapCountGain.setTargetValue (tapCountGainFor (n));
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

void QvMTapDelayUnit::startTapFade() noexcept
{
    // The gains last heard (a ramp's last value; a fade under way mixes them
    // with where it came from) fade to the new targets, which the ramps take
    // at once.
    const float reached = tapFade.isActive() ? tapFade.leftGain (-1) : 0.0f;
    for (int k = 0; k < numTaps; ++k)
    {
        for (auto [ramp, from] : { std::pair { &taps[k].gainLeft, &fadeFromL[k] }, std::pair { &taps[k].gainRight, &fadeFromR[k] } })
        {
            const float heard = ramp->getTickValue (true);
            *from = heard + reached * (*from - heard);
            ramp->setCurrentAndTargetValue (ramp->getTargetValue());
        }
    }
    tapFade.start();
}

void QvMTapDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                               bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takeTickStartParameters();
    handleClearAndRestart (restart);

    if (! continuesTick())
    {
        if (tapsSwitched && tapSwitchTaken)
            startTapFade();
        tapsSwitched = false;
        tapSwitchTaken = true;
    }

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    const float depth1 = timeModulationDepth (timeModDepth1);
    const float depth2 = timeModulationDepth (timeModDepth2);
    const float baseTime = tickValue (delayTimeRamp);

    // Left and right taps always share one time.
    float* times = timeSignal.getWritePointer (0);
    makeDelayTimeSignal (times, mod1On, mod2On, mod1, mod2, baseTime, depth1, depth2, numSamples);
    const float lo = 0.003f, hi = 4.0f;
    vDSP_vclip (times, 1, &lo, &hi, times, 1, (vDSP_Length) numSamples);

    const auto [dip, g, c] = nextFeedbackTick (mod1On, mod2On, mod1, mod2, numSamples);
    float* feedback = feedbackSignal.getWritePointer (0);

    float gainL[numTaps], gainR[numTaps];
    for (int k = 0; k < numTaps; ++k)
    {
        gainL[k] = tickValue (taps[k].gainLeft);
        gainR[k] = tickValue (taps[k].gainRight);
    }

    const float countGain = tickValue (tapCountGain);
    if (countGain != 1.0f)
        juce::FloatVectorOperations::multiply (feedback, countGain, numSamples);

    const float own = 1.0f - c;
    const float cross = g * c;

    // Only taps that sound are read, and the last one, which feeds back. A
    // tap coming back starts its interpolator where it would be had it read
    // all along.
    // The taps read form lanes in tap order, in groups of four; each group
    // works out its positions and interpolates on all four lanes at once.
    // Lanes beyond the taps read repeat the last one's position and are
    // dropped.
    // While taps switch, the gains left are read too.
    const int switching = tapFade.samplesLeft (numSamples);
    float scale[numTaps], laneGainL[numTaps] = {}, laneGainR[numTaps] = {};
    float laneFromL[numTaps] = {}, laneFromR[numTaps] = {};
    float stateL[numTaps] = {}, stateR[numTaps] = {};
    int laneTap[numTaps];
    int lanes = 0;
    for (int k = 0; k < numTaps; ++k)
    {
        const bool heard = gainL[k] != 0.0f || gainR[k] != 0.0f;
        const bool leaving = switching > 0 && (fadeFromL[k] != 0.0f || fadeFromR[k] != 0.0f);
        const bool read = k == numTaps - 1 || heard || leaving;
        const float tapScale = (float) (k + 1) * 0.125f;   // tap k reads at (k + 1) / 8 of the time
        if (read && ! taps[k].read)
        {
            // As if it had read all along, so it comes in without a transient.
            const float delay = times[0] * tapScale * sampleRate;
            taps[k].stateL = QvAllpassReader::startingState (rings[0], delay);
            taps[k].stateR = QvAllpassReader::startingState (rings[1], delay);
        }
        taps[k].read = read;
        if (! read)
            continue;

        laneTap[lanes] = k;
        scale[lanes] = tapScale;
        laneGainL[lanes] = gainL[k];
        laneGainR[lanes] = gainR[k];
        laneFromL[lanes] = fadeFromL[k];
        laneFromR[lanes] = fadeFromR[k];
        stateL[lanes] = taps[k].stateL;
        stateR[lanes] = taps[k].stateR;
        ++lanes;
    }

    for (int j = lanes; j < numTaps; ++j)
        scale[j] = scale[lanes - 1];

    const int groups = (lanes + 3) / 4;
    const int lastGroup = (lanes - 1) / 4, lastLane = (lanes - 1) % 4;   // the full-length tap
    QvLanes groupScale[2], groupStateL[2], groupStateR[2], groupGainL[2], groupGainR[2], groupFromL[2], groupFromR[2];
    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (&groupFromL[h], laneFromL + 4 * h, sizeof (QvLanes));
        std::memcpy (&groupFromR[h], laneFromR + 4 * h, sizeof (QvLanes));
        std::memcpy (&groupScale[h], scale + 4 * h, sizeof (QvLanes));
        std::memcpy (&groupStateL[h], stateL + 4 * h, sizeof (QvLanes));
        std::memcpy (&groupStateR[h], stateR + 4 * h, sizeof (QvLanes));
        std::memcpy (&groupGainL[h], laneGainL + 4 * h, sizeof (QvLanes));
        std::memcpy (&groupGainR[h], laneGainR + 4 * h, sizeof (QvLanes));
    }

    // Both sides' feedback filters in lanes 0 and 1, in locals for the loop.
    QvLanes low { feedbackLowCut.state[0], feedbackLowCut.state[1], 0.0f, 0.0f };
    QvLanes high { feedbackHighCut.state[0], feedbackHighCut.state[1], 0.0f, 0.0f };
    const QvLanes lowCut = qvSplat (feedbackLowCut.coefficient), highCut = qvSplat (feedbackHighCut.coefficient);
    const float rate = sampleRate;
    const QvLanes offset = qvSplat (denormalOffset);
    const int length = rings[0].getLength();
    const QvLanes one = qvSplat (1.0f), maxDelay = qvSplat ((float) (length - 1));
    const float* memoryL = rings[0].memory();
    const float* memoryR = rings[1].memory();

    // The taps are read a stretch of samples at a time, then the feedback is
    // worked out and written for that stretch: that keeps the two long chains
    // of each sample apart. A stretch is never longer than the nearest read
    // reaches back, so no tap reads a frame the stretch writes.
    const int nearest = QvAllpassLanes::nearestFrames (times, numSamples, scale[0], rate, maxDelay);

    constexpr int maxStretch = 64;
    const int stretchLimit = std::min (maxStretch, nearest);
    QvLanes productsL[maxStretch][2], productsR[maxStretch][2];   // each tap's output times its gain
    float lastL[maxStretch], lastR[maxStretch];
    float fedPairs[2 * maxStretch + 2] = {};   // an odd stretch saturates one pair more

    for (int start = 0; start < numSamples; start += stretchLimit)
    {
        const int stretch = std::min (stretchLimit, numSamples - start);
        // Both rings are written in step: one position serves both sides.
        const int writeStart = rings[0].writePosition(), writtenAtStart = rings[0].framesWritten();

        for (int n = 0; n < stretch; ++n)
        {
            // Where the ring will be at this sample, with the stretch's
            // earlier samples written.
            const int position = writeStart + n;
            const QvLaneInts writePosition = qvSplat (position >= length ? position - length : position);
            const int writtenSoFar = std::min (writtenAtStart + n, length);
            const QvLaneInts written = qvSplat (writtenSoFar);
            const bool filled = writtenSoFar >= length;
            const float t = times[start + n];
            const bool fading = start + n < switching;
            const QvLanes leaving = qvSplat (fading ? tapFade.leftGain (start + n) : 0.0f);

            for (int h = 0; h < groups; ++h)
            {
                const auto at = QvAllpassLanes::at (t * groupScale[h] * rate, writePosition, maxDelay, length);
                const QvLaneInts frames = at.frames;
                const QvLanes a = at.coefficient;
                QvLanes l0, l1, r0, r1;
                at.read (memoryL, length, l0, l1);
                at.read (memoryR, length, r0, r1);

                // Frames not written since the last clear read as silence.
                if (! filled)
                {
                    const QvLaneInts valid0 = frames <= written, valid1 = frames < written;
                    l0 = qvKeep (valid0, l0);
                    r0 = qvKeep (valid0, r0);
                    l1 = qvKeep (valid1, l1);
                    r1 = qvKeep (valid1, r1);
                }

                // On a whole-sample delay the reader passes the sample itself.
                QvLanes outL = a * l0 + l1 - a * groupStateL[h];
                QvLanes outR = a * r0 + r1 - a * groupStateR[h];
                const QvLaneInts onFrame = a == one;
                if (qvAny (onFrame))
                {
                    outL = qvPick (onFrame, l0, outL);
                    outR = qvPick (onFrame, r0, outR);
                }
                groupStateL[h] = outL + offset;
                groupStateR[h] = outR + offset;
                if (fading)
                {
                    productsL[n][h] = (groupGainL[h] + leaving * (groupFromL[h] - groupGainL[h])) * outL;
                    productsR[n][h] = (groupGainR[h] + leaving * (groupFromR[h] - groupGainR[h])) * outR;
                }
                else
                {
                    productsL[n][h] = groupGainL[h] * outL;
                    productsR[n][h] = groupGainR[h] * outR;
                }

                if (h == lastGroup)
                {
                    lastL[n] = outL[lastLane];
                    lastR[n] = outR[lastLane];
                }
            }
        }

        // Both sides' feedback through the cuts, then saturated two samples
        // at a time, then written.
        for (int n = 0; n < stretch; ++n)
        {
            const float fb = feedback[start + n] * dip;
            const QvLanes cut = feedbackCuts (low, high, lowCut, highCut, offset,
                                              QvLanes { lastL[n] * fb, lastR[n] * fb, 0.0f, 0.0f });
            fedPairs[2 * n] = cut[0];
            fedPairs[2 * n + 1] = cut[1];
        }

        for (int n = 0; n < stretch; n += 2)
        {
            QvLanes pair;
            std::memcpy (&pair, fedPairs + 2 * n, sizeof (QvLanes));
            pair = saturate (pair);
            std::memcpy (fedPairs + 2 * n, &pair, sizeof (QvLanes));
        }

        for (int n = 0; n < stretch; ++n)
        {
            const int i = start + n;
            const float sL = fedPairs[2 * n], sR = fedPairs[2 * n + 1];
            writeDelay (0, left[i] + own * sL + cross * sR);
            writeDelay (1, right[i] + own * sR + cross * sL);
        }

        // The taps summed in tap order, for four samples at once.
        int n = 0;
        for (; n + 4 <= stretch; n += 4)
        {
            storeSums (productsL + n, lanes, left + start + n);
            storeSums (productsR + n, lanes, right + start + n);
        }

        for (; n < stretch; ++n)
        {
            float sumL = 0.0f, sumR = 0.0f;
            for (int j = 0; j < lanes; ++j)
            {
                sumL += productsL[n][j / 4][j % 4];
                sumR += productsR[n][j / 4][j % 4];
            }
            left[start + n] = sumL * 1.4f;
            right[start + n] = sumR * 1.4f;
        }
    }

    feedbackLowCut.state[0] = low[0];
    feedbackLowCut.state[1] = low[1];
    feedbackHighCut.state[0] = high[0];
    feedbackHighCut.state[1] = high[1];
    tapFade.advance (switching);

    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (stateL + 4 * h, &groupStateL[h], sizeof (QvLanes));
        std::memcpy (stateR + 4 * h, &groupStateR[h], sizeof (QvLanes));
    }
    for (int j = 0; j < lanes; ++j)
    {
        taps[laneTap[j]].stateL = stateL[j];
        taps[laneTap[j]].stateR = stateR[j];
    }
}
