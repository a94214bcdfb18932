#include "delay/QvMTapDelayUnit.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>
#include <cstring>

namespace
{
    // Four lanes of one operation at a time (SSE or NEON registers).
    using Lanes = float __attribute__ ((vector_size (16)));
    using LaneInts = std::int32_t __attribute__ ((vector_size (16)));

    Lanes splat (float x) noexcept { return Lanes { x, x, x, x }; }
    LaneInts splat (std::int32_t x) noexcept { return LaneInts { x, x, x, x }; }

    // Per lane: a where the mask is set, b elsewhere.
    Lanes pick (LaneInts mask, Lanes a, Lanes b) noexcept
    {
        return (Lanes) (((LaneInts) a & mask) | ((LaneInts) b & ~mask));
    }

    // Per lane: a where the mask is set, 0 elsewhere.
    Lanes keep (LaneInts mask, Lanes a) noexcept { return (Lanes) ((LaneInts) a & mask); }
}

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

    // Only taps that sound are read, and the last one, which feeds back. A
    // tap coming back starts its interpolator afresh, under its gain ramp.
    // The taps read form lanes in tap order, in groups of four; each group
    // works out its positions and interpolates on all four lanes at once.
    // Lanes beyond the taps read repeat the last one's position and are
    // dropped.
    float scale[numTaps], laneGainL[numTaps], laneGainR[numTaps];
    float stateL[numTaps] = {}, stateR[numTaps] = {};
    int laneTap[numTaps];
    int lanes = 0;
    for (int k = 0; k < numTaps; ++k)
    {
        const bool read = k == numTaps - 1 || gainL[k] != 0.0f || gainR[k] != 0.0f;
        if (read && ! taps[k].read)
            taps[k].stateL = taps[k].stateR = 0.0f;
        taps[k].read = read;
        if (! read)
            continue;

        laneTap[lanes] = k;
        scale[lanes] = (float) (k + 1) * 0.125f;   // tap k reads at (k + 1) / 8 of the time
        laneGainL[lanes] = gainL[k];
        laneGainR[lanes] = gainR[k];
        stateL[lanes] = taps[k].stateL;
        stateR[lanes] = taps[k].stateR;
        ++lanes;
    }

    for (int j = lanes; j < numTaps; ++j)
        scale[j] = scale[lanes - 1];

    const int groups = (lanes + 3) / 4;
    Lanes groupScale[2], groupStateL[2], groupStateR[2];
    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (&groupScale[h], scale + 4 * h, sizeof (Lanes));
        std::memcpy (&groupStateL[h], stateL + 4 * h, sizeof (Lanes));
        std::memcpy (&groupStateR[h], stateR + 4 * h, sizeof (Lanes));
    }

    StereoLoop loop (*this);
    const float rate = sampleRate;
    const Lanes offset = splat (denormalOffset);
    const int length = rings[0].getLength();
    const Lanes one = splat (1.0f), maxDelay = splat ((float) (length - 1));
    const float* memoryL = rings[0].memory();
    const float* memoryR = rings[1].memory();

    for (int i = 0; i < numSamples; ++i)
    {
        // Both rings are written in step: one position serves both sides.
        const LaneInts writePosition = splat (rings[0].writePosition());
        const LaneInts written = splat (rings[0].framesWritten());
        const float t = times[i];
        float yL[numTaps], yR[numTaps];

        for (int h = 0; h < groups; ++h)
        {
            // Each position as the all-pass reader works it out: held to
            // 1 .. length - 1 (not a number to 1), split into frames and
            // fraction, and the two frames it interpolates found in the ring.
            const Lanes delay = t * groupScale[h] * rate;
            Lanes d = pick (delay >= one, delay, one);
            d = pick (d <= maxDelay, d, maxDelay);
            const LaneInts frames = __builtin_convertvector (d, LaneInts);
            const Lanes a = one - (d - __builtin_convertvector (frames, Lanes));
            LaneInts i0 = writePosition - frames;
            i0 += (i0 < 0) & length;
            LaneInts i1 = i0 - 1;
            i1 += (i1 < 0) & length;

            // Frames not written since the last clear read as silence.
            const LaneInts valid0 = frames <= written, valid1 = frames < written;
            const Lanes l0 = keep (valid0, Lanes { memoryL[i0[0]], memoryL[i0[1]], memoryL[i0[2]], memoryL[i0[3]] });
            const Lanes r0 = keep (valid0, Lanes { memoryR[i0[0]], memoryR[i0[1]], memoryR[i0[2]], memoryR[i0[3]] });
            const Lanes l1 = keep (valid1, Lanes { memoryL[i1[0]], memoryL[i1[1]], memoryL[i1[2]], memoryL[i1[3]] });
            const Lanes r1 = keep (valid1, Lanes { memoryR[i1[0]], memoryR[i1[1]], memoryR[i1[2]], memoryR[i1[3]] });

            // On a whole-sample delay the reader passes the sample itself.
            const LaneInts onFrame = a == one;
            const Lanes outL = pick (onFrame, l0, a * l0 + l1 - a * groupStateL[h]);
            const Lanes outR = pick (onFrame, r0, a * r0 + r1 - a * groupStateR[h]);
            groupStateL[h] = outL + offset;
            groupStateR[h] = outR + offset;
            std::memcpy (yL + 4 * h, &outL, sizeof (Lanes));
            std::memcpy (yR + 4 * h, &outR, sizeof (Lanes));
        }

        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < lanes; ++j)
        {
            sumL += laneGainL[j] * yL[j];
            sumR += laneGainR[j] * yR[j];
        }

        const float fb = feedback[i] * dip;
        const float sL = loop.feedbackLeft (yL[lanes - 1] * fb);
        const float sR = loop.feedbackRight (yR[lanes - 1] * fb);

        writeDelay (0, left[i] + own * sL + cross * sR);
        writeDelay (1, right[i] + own * sR + cross * sL);

        left[i] = sumL * 1.4f;
        right[i] = sumR * 1.4f;
    }

    for (int h = 0; h < 2; ++h)
    {
        std::memcpy (stateL + 4 * h, &groupStateL[h], sizeof (Lanes));
        std::memcpy (stateR + 4 * h, &groupStateR[h], sizeof (Lanes));
    }
    for (int j = 0; j < lanes; ++j)
    {
        taps[laneTap[j]].stateL = stateL[j];
        taps[laneTap[j]].stateR = stateR[j];
    }
}
