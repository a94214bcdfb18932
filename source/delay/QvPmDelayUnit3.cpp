#include "delay/QvPmDelayUnit3.h"

#include "engine/QvAllpassLanes.h"
#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

const std::array<float, QvPmDelayUnit3::numTimeSteps> QvPmDelayUnit3::pmDelayTimeTable = {
    0.1f, 0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 7.0f, 10.0f, 11.0f, 13.0f, 15.0f, 17.0f, 19.0f, 20.0f, 23.0f,
    25.0f, 29.0f, 30.0f, 31.0f, 35.0f, 37.0f, 40.0f, 41.0f, 43.0f, 45.0f, 47.0f, 50.0f, 53.0f, 55.0f, 59.0f,
    60.0f, 61.0f, 65.0f, 67.0f, 70.0f, 71.0f, 73.0f, 75.0f, 79.0f, 80.0f, 83.0f, 85.0f, 90.0f, 95.0f, 97.0f,
    100.0f, 105.0f, 110.0f, 113.0f, 115.0f, 120.0f, 125.0f, 128.0f, 135.0f, 155.0f, 175.0f, 195.0f, 215.0f,
    235.0f, 256.0f
};

const std::array<float, 8> QvPmDelayUnit3::pmTimeMultipliers = { 1.0f, 2.0f, 4.0f, 8.0f, 1.5f, 3.0f, 6.0f, 12.0f };

namespace
{
    // Every 20 dB from full scale down to -200 dB, below which a loop is
    // silence at any gain the output has.
    constexpr float peakLadder[] = { 1.0f, 1.0e-1f, 1.0e-2f, 1.0e-3f, 1.0e-4f, 1.0e-5f,
                                     1.0e-6f, 1.0e-7f, 1.0e-8f, 1.0e-9f, 1.0e-10f };

    constexpr auto neverReached = std::numeric_limits<std::int64_t>::min();

    // The largest magnitude among a ring's last `frames` writes, read from
    // its memory just below the write position (wrapping at the end).
    float recentPeak (const QvDelayRing& ring, int frames) noexcept
    {
        const float* data = ring.memory();
        const int size = ring.getLength();
        const int end = std::min (ring.writePosition(), size);
        frames = std::min (frames, size);
        float peak = 0.0f;
        const auto take = [&] (int from, int count)
        {
            if (count <= 0)
                return;
            const auto range = juce::FloatVectorOperations::findMinAndMax (data + from, count);
            // A NaN among them leaves the peak unknown, as loud as can be.
            peak = std::isfinite (range.getStart()) && std::isfinite (range.getEnd())
                     ? std::max ({ peak, -range.getStart(), range.getEnd() })
                     : std::numeric_limits<float>::infinity();
        };
        const int belowEnd = std::min (frames, end);
        take (end - belowEnd, belowEnd);
        take (size - (frames - belowEnd), frames - belowEnd);
        return peak;
    }
}

//==============================================================================
void QvPmRampPhasor::setFrequency (float hz) noexcept
{
    if (hz == frequency)
        return;

    frequency = hz;
    increment = frequency / sampleRate;

    // A period of 0 (a time ramp still at 0) must not stop the ramp for good.
    if (! std::isfinite (increment))
        increment = 0.0f;
}

void QvPmRampPhasor::setSampleRate (float rate) noexcept
{
    if (rate == sampleRate)
        return;

    sampleRate = rate;
    increment = frequency / rate;
    if (! std::isfinite (increment))
        increment = 0.0f;
    phase = 0.0f;
}

void QvPmRampPhasor::process (float* out, int numSamples) noexcept
{
    float p = phase;
    const float inc = increment;

    for (int i = 0; i < numSamples; ++i)
    {
        p += inc;

        // Whole periods at once: grains shorter than a sample (0.05 ms) must
        // still leave the ramp inside 0..1.
        if (p >= 1.0f)
        {
            p -= std::floor (p);
            if (! (p >= 0.0f && p < 1.0f))
                p = 0.0f;
        }

        out[i] = p;
    }

    phase = p;
}

//==============================================================================
QvPmDelayUnit3::QvPmDelayUnit3()
{
    // Every ramp starts at 0 and glides to its first target, so a new engine
    // fades its lines in.
    setUpEngine (2, 2);
    lineScratch.setSize (3, defaultBlockSize);
    phasorScratch.setSize (2, defaultBlockSize);
    lineScratch.clear();
    phasorScratch.clear();

    feedbackLowCut.setCutoff (feedbackLowCutHz);
    feedbackHighCut.setCutoff (15000.0f);
    highCut2.setCutoff (15000.0f);

    auto start = [] (QvLinearRamp& ramp, int steps, float target)
    {
        ramp.reset (steps);
        ramp.setTargetValue (target);
    };
    start (time2Ramp, 35, 0.5f);
    start (time2ModDepth1, 44, 0.0f);
    start (time2ModDepth2, 44, 0.0f);
    start (timeAdjustRamp, 2, 1.0f);
    start (timeMultiplierRamp, 2, 1.0f);
    start (feedback2Ramp, 17, 0.5f);
    start (highCut2Ramp, 17, 18000.0f);
    start (feedback2ModDepth1, 22, 0.0f);
    start (feedback2ModDepth2, 22, 0.0f);
    for (auto* pan : { &pan1LeftRamp, &pan2LeftRamp, &pan1RightRamp, &pan2RightRamp })
        start (*pan, 22, 0.707f);
    start (mix1Ramp, 22, 0.5f);
    start (mix2Ramp, 22, 0.5f);
    start (holdGainRamp, 88, 1.0f);

    allocateDelayBuffer();

    // A parabola, 0 at both ends and just under 1 in the middle.
    windowTable.initialise ([] (size_t i)
                            {
                                const float x = ((float) i - 1023.5f) / 1023.5f;
                                return 1.0f - x * x;
                            },
                            2048);

    updateDelayTime();
}

void QvPmDelayUnit3::allocateDelayBuffer()
{
    // Times stop at 4 s, and a held loop is at most 256 ms x 12 long.
    delayLength = ringLengthFor (4.0f);
    allocateRings (2, delayLength);
    for (auto& ring : holdBuffer)
        ring.allocate (delayLength);

    // A new frozen copy is silent, under a hold already running too.
    framesRecorded = 0;
    std::fill (std::begin (lastReached), std::end (lastReached), neverReached);
    heldPeak = 0.0f;
}

void QvPmDelayUnit3::recordFrozenPeak (int numFrames) noexcept
{
    static_assert (std::size (peakLadder) == peakLevels);
    framesRecorded += numFrames;
    const float peak = std::max (recentPeak (holdBuffer[0], numFrames), recentPeak (holdBuffer[1], numFrames));
    for (int level = 0; level < peakLevels; ++level)
        if (! (peak < peakLadder[level]))
            lastReached[level] = framesRecorded;
}

float QvPmDelayUnit3::frozenPeakWithin (float frames) const noexcept
{
    // The loop reads at most `frames` back from the last frame recorded; a
    // call whose frames reach into that window ended after its start. Above
    // the loudest level reached there lies the next one up.
    const std::int64_t windowStart = framesRecorded - (std::int64_t) std::ceil (frames) - 2;
    for (int level = 0; level < peakLevels; ++level)
        if (lastReached[level] > windowStart)
            return level == 0 ? std::numeric_limits<float>::infinity() : peakLadder[level - 1];
    return peakLadder[peakLevels - 1];
}

void QvPmDelayUnit3::setSampleRate (float newSampleRate)
{
    // Line 2's smoothers keep the setting they were built with.
    const auto keep2 = timeSmoothers[2], keep3 = timeSmoothers[3];

    if (! setCommonSampleRate (newSampleRate))
        return;

    for (auto& turn : polarityTurn)
        turn.setSampleRate (sampleRate);
    timeSmoothers[2] = keep2;
    timeSmoothers[3] = keep3;

    allocateDelayBuffer();
    highCut2.setSampleRate (sampleRate);

    const double rate = sampleRate;
    time2ModDepth1.reset (rate, QvControlClock::timeDepthGlide);
    time2ModDepth2.reset (rate, QvControlClock::timeDepthGlide);
    for (auto* ramp : { &feedback2ModDepth1, &feedback2ModDepth2, &pan1LeftRamp, &pan2LeftRamp,
                        &pan1RightRamp, &pan2RightRamp, &mix1Ramp, &mix2Ramp })
        ramp->reset (rate, QvControlClock::amountGlide);
    holdGainRamp.reset (rate, QvControlClock::holdStartGlide);

    for (auto& phasor : holdPhasor)
        phasor.setSampleRate (sampleRate);
}

void QvPmDelayUnit3::setBpm (float newBpm)
{
    // The times come from the table, not from the tempo.
    bpm = newBpm > 0.0f ? newBpm : 120.0f;
}

void QvPmDelayUnit3::reset()
{
    resetFeedbackAndLines();
}

void QvPmDelayUnit3::resetFeedbackAndReadStates() noexcept
{
    QvEcho3_DelayModeBase::resetFeedbackAndReadStates();
    highCut2.reset();
    lineStates[0] = lineStates[1] = 0.0f;
}

void QvPmDelayUnit3::clearBuffers()
{
    // The frozen copy survives, so a hold after a preset load still plays
    // what was recorded before it.
    clearRings();
}

void QvPmDelayUnit3::setMaxBlockSize (int numSamples)
{
    QvEcho3_DelayModeBase::setMaxBlockSize (numSamples);
    if (numSamples <= lineScratch.getNumSamples())
        return;

    for (auto* buffer : { &lineScratch, &phasorScratch })
    {
        buffer->setSize (buffer->getNumChannels(), numSamples);
        buffer->clear();
    }
}

int QvPmDelayUnit3::stepFor (float value, int lastStep) noexcept
{
    // Out-of-range values take the nearest step, non-finite ones step 0.
    if (! std::isfinite (value))
        return 0;
    return (int) juce::jlimit (0.0f, (float) lastStep, value);
}

float QvPmDelayUnit3::tableTimeFor (float value) noexcept
{
    return pmDelayTimeTable[(size_t) stepFor (value * (float) (numTimeSteps - 1), numTimeSteps - 1)] * 0.001f;
}

void QvPmDelayUnit3::setHold (bool on)
{
    // A running crossfade completes at once before the new one starts.
    holdGainRamp.reset ((double) sampleRate, on ? QvControlClock::amountGlide : QvControlClock::holdReleaseGlide);
    holdOn = on;
    if (on)
        holdStarted = true;
    holdGainRamp.setTargetValue (on ? 0.0f : 1.0f);
}

void QvPmDelayUnit3::applyParameter (int index, float value)
{
    switch (index)
    {
        case delayTime1Index:
            delayTimeRamp.setTargetValue (tableTimeFor (value));
            feedbackDip.setTargetValue (0.83f);
            break;
        case delayTime2Index:
            time2Ramp.setTargetValue (tableTimeFor (value));
            feedbackDip.setTargetValue (0.83f);
            break;
        case time1Mod1Index:     timeModDepth1.setTargetValue (bipolarCube (value)); break;
        case time1Mod2Index:     timeModDepth2.setTargetValue (bipolarCube (value)); break;
        case time2Mod1Index:     time2ModDepth1.setTargetValue (bipolarCube (value)); break;
        case time2Mod2Index:     time2ModDepth2.setTargetValue (bipolarCube (value)); break;
        case timeAdjustIndex:    timeAdjustRamp.setTargetValue (timeAdjustFor (value)); break;
        case timeMultiplierIndex: timeMultiplierRamp.setTargetValue (timeMultiplierFor (value)); break;
        case holdIndex:          setHold (value > 0.0f); break;
        case holdReverseIndex:   holdReverseOn = value > 0.0f; break;
        case feedback1Index:     feedbackRamp.setTargetValue (pmFeedbackAmount (value)); break;
        case feedback1Mod1Index: feedbackModDepth1.setTargetValue (feedbackModDepthFor (value)); break;
        case feedback1Mod2Index: feedbackModDepth2.setTargetValue (feedbackModDepthFor (value)); break;
        case highCut1Index:      highCutRamp.setTargetValue (feedbackHighCutFor (value)); break;
        case feedback2Index:     feedback2Ramp.setTargetValue (pmFeedbackAmount (value)); break;
        case feedback2Mod1Index: feedback2ModDepth1.setTargetValue (feedbackModDepthFor (value)); break;
        case feedback2Mod2Index: feedback2ModDepth2.setTargetValue (feedbackModDepthFor (value)); break;
        case highCut2Index:      highCut2Ramp.setTargetValue (feedbackHighCutFor (value)); break;
        case mix1Index:          mix1Ramp.setTargetValue (mixGainFor (value)); break;
        case mix2Index:          mix2Ramp.setTargetValue (mixGainFor (value)); break;
        case pan1Index:
            pan1LeftRamp.setTargetValue (std::sqrt (1.0f - value));
            pan1RightRamp.setTargetValue (std::sqrt (value));
            break;
        case pan2Index:
            pan2LeftRamp.setTargetValue (std::sqrt (1.0f - value));
            pan2RightRamp.setTargetValue (std::sqrt (value));
            break;
        case phaseInvert1Index:  phaseSign1 = value > 0.0f ? -1.0f : 1.0f; break;
        case phaseInvert2Index:  phaseSign2 = value > 0.0f ? -1.0f : 1.0f; break;
        case timeLinkIndex:      timeLinkOn = value > 0.0f; break;
        default: break;
    }
}

void QvPmDelayUnit3::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                              bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takeTickStartParameters();
    handleClearAndRestart (restart);

    if (! continuesTick())
    {
        const float wanted[2] = { phaseSign1, phaseSign2 };
        for (int line = 0; line < 2; ++line)
        {
            if (polarityTaken && wanted[line] != runningSign[line])
                polarityTurn[line].turn();
            runningSign[line] = wanted[line];
        }
        polarityTaken = true;
    }

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);
    const auto n = (vDSP_Length) numSamples;

    const float d11 = timeModulationDepth (timeModDepth1);
    const float d12 = timeModulationDepth (timeModDepth2);
    const float d21 = timeModulationDepth (time2ModDepth1);
    const float d22 = timeModulationDepth (time2ModDepth2);
    const float m = tickValue (timeMultiplierRamp) * tickValue (timeAdjustRamp);
    const float t1 = tickValue (delayTimeRamp);
    const float t2 = tickValue (time2Ramp);

    float* times1 = timeSignal.getWritePointer (0);
    float* times2 = timeSignal.getWritePointer (1);
    makeDelayTimeSignalForLine (times1, mod1On, mod2On, mod1, mod2, m * t1, d11, d12, numSamples, 0);
    makeDelayTimeSignalForLine (times2, mod1On, mod2On, mod1, mod2, m * t2, d21, d22, numSamples, 1);

    const float lo = 0.001f, hi = 4.0f;
    vDSP_vclip (times1, 1, &lo, &hi, times1, 1, n);
    vDSP_vclip (times2, 1, &lo, &hi, times2, 1, n);
    if (timeLinkOn)
    {
        juce::FloatVectorOperations::copy (times2, times1, numSamples);
        // The second line reads at the first one's time: what the tail
        // is told of its read is the first line's too.
        if (! continuesTick())
            loopState.lines[1] = loopState.lines[0];
    }

    const float dip = nextFeedbackDip();

    float* feedback1 = feedbackSignal.getWritePointer (0);
    float* feedback2 = feedbackSignal.getWritePointer (1);
    makeFeedbackSignal (feedback1, mod1On, mod2On, mod1, mod2, tickValue (feedbackRamp),
                        tickValue (feedbackModDepth1), tickValue (feedbackModDepth2), numSamples);
    makeFeedbackSignal (feedback2, mod1On, mod2On, mod1, mod2, tickValue (feedback2Ramp),
                        tickValue (feedback2ModDepth1), tickValue (feedback2ModDepth2), numSamples);

    if (highCutRamp.isSmoothing())
        feedbackHighCut.setCutoff (tickValue (highCutRamp));
    if (highCut2Ramp.isSmoothing())
        highCut2.setCutoff (tickValue (highCut2Ramp));

    float* mono = lineScratch.getWritePointer (0);
    const float monoGain = 0.707f;
    vDSP_vadd (left, 1, right, 1, mono, 1, n);
    vDSP_vsmul (mono, 1, &monoGain, mono, 1, n);

    const float g = tickValue (holdGainRamp);
    const float k = 1.0f - g;

    if (holdOn && std::exchange (holdStarted, false))
    {
        const float lengthLimit = (float) delayLength;
        holdLoopLength[0] = juce::jmin (sampleRate * t1 * m, lengthLimit);
        holdLoopLength[1] = juce::jmin (sampleRate * t2 * m, lengthLimit);
        heldPeak = frozenPeakWithin (std::max (holdLoopLength[0], holdLoopLength[1]));
    }
    if (! continuesTick())
    {
        loopState.heldPeak = holdOn ? heldPeak : std::numeric_limits<float>::infinity();
        const int release = QvControlClock::ticksFor ((double) sampleRate, QvControlClock::holdReleaseGlide);
        loopState.holdFadeTicks = holdOn ? (float) (release + 1) : g < 1.0f ? (float) (holdGainRamp.getCountdown() + 1) : 0.0f;
    }

    const float frequency1 = 1.0f / (m * t1);
    holdPhasor[0].setFrequency (frequency1);
    holdPhasor[1].setFrequency (timeLinkOn ? frequency1 : 1.0f / (m * t2));
    holdPhasor[0].process (phasorScratch.getWritePointer (0), numSamples);
    holdPhasor[1].process (phasorScratch.getWritePointer (1), numSamples);

    float* out1 = lineScratch.getWritePointer (1);
    float* out2 = lineScratch.getWritePointer (2);
    const float* ramps[2] = { phasorScratch.getReadPointer (0), phasorScratch.getReadPointer (1) };   // grains, once worked out
    const float* feedbacks[2] = { feedback1, feedback2 };
    const float* times[2] = { times1, times2 };
    float* outs[2] = { out1, out2 };
    const bool reverse = holdReverseOn;
    const bool recording = g == 1.0f;
    const bool grains = k > 0.0f;

    // The running states live in locals for the loop: in the members, every
    // store to the audio could alias them and they would go through memory
    // on every sample.
    QvLanes low { feedbackLowCut.state[0], feedbackLowCut.state[1], 0.0f, 0.0f };
    QvLanes high { feedbackHighCut.state[0], highCut2.state[0], 0.0f, 0.0f };
    const QvLanes lowCut = qvSplat (feedbackLowCut.coefficient);
    const QvLanes highCut { feedbackHighCut.coefficient, highCut2.coefficient, 0.0f, 0.0f };
    const float offset = denormalOffset;
    const QvLanes offsetLanes = qvSplat (offset);
    float lineState[2] = { lineStates[0], lineStates[1] };
    const float rate = sampleRate;
    const float loopLength[2] = { holdLoopLength[0], holdLoopLength[1] };
    const int holdLength = delayLength;

    // The grains come from the frozen copy, which nothing writes while they
    // sound: each line's block of grains is worked out ahead, over its ramp.
    if (grains)
    {
        for (int line = 0; line < 2; ++line)
        {
            float* grainsOfLine = phasorScratch.getWritePointer (line);
            const float length = loopLength[line];
            const auto& frozen = holdBuffer[line];

            for (int i = 0; i < numSamples; ++i)
            {
                float r = grainsOfLine[i];
                if (reverse)
                    r = 1.0f - r;
                const float w = windowTable.getUnchecked (juce::jlimit (0.0f, 2047.0f, r * 2047.0f));

                // At least one frame back: the frame under the write position
                // is the oldest one in the ring, not the latest.
                const int back = juce::jlimit (1, holdLength, (int) (length - r * length));
                grainsOfLine[i] = w * 1.35f * frozen.readWhole (back);
            }
        }
    }

    // Each stretch of samples is read before its feedback is worked out and
    // written, which keeps the two long chains of each sample apart. A
    // stretch is never longer than the nearest read reaches back, so no read
    // meets a frame its own stretch writes.
    const int length = rings[0].getLength();
    const QvLanes maxDelayLanes = qvSplat ((float) (length - 1));
    const int nearest = std::min (QvAllpassLanes::nearestFrames (times1, numSamples, 1.0f, rate, maxDelayLanes),
                                  QvAllpassLanes::nearestFrames (times2, numSamples, 1.0f, rate, maxDelayLanes));

    constexpr int maxStretch = 64;
    const int stretchLimit = std::min (maxStretch, nearest);
    float heard[2][maxStretch];
    float saturated[2][maxStretch + 3] = {};   // a stretch short of four lanes saturates a few more

    for (int start = 0; start < numSamples; start += stretchLimit)
    {
        const int stretch = std::min (stretchLimit, numSamples - start);

        // Four samples' positions of each line at once, each with the ring
        // where it will be at that sample; the interpolation then runs sample
        // by sample, both lines side by side.
        float lineTimes[2][maxStretch + 3];
        for (int line = 0; line < 2; ++line)
        {
            std::copy (times[line] + start, times[line] + start + stretch, lineTimes[line]);
            std::fill (lineTimes[line] + stretch, lineTimes[line] + stretch + 3, lineTimes[line][stretch - 1]);
        }

        const int writeStart[2] = { rings[0].writePosition(), rings[1].writePosition() };
        const int writtenAtStart[2] = { rings[0].framesWritten(), rings[1].framesWritten() };

        for (int step = 0; step < stretch; step += 4)
        {
            QvLanes x0[2], part[2], a[2];
            for (int line = 0; line < 2; ++line)
            {
                QvLanes t;
                std::memcpy (&t, lineTimes[line] + step, sizeof (QvLanes));
                QvLaneInts writePosition = writeStart[line] + step + QvLaneInts { 0, 1, 2, 3 };
                writePosition -= (writePosition >= length) & length;
                const auto at = QvAllpassLanes::at (t * rate, writePosition, maxDelayLanes, length);
                QvLanes x1;
                at.read (rings[line].memory(), length, x0[line], x1);

                // Frames not written since the last clear read as silence.
                if (writtenAtStart[line] + step < length)
                {
                    QvLaneInts written = writtenAtStart[line] + step + QvLaneInts { 0, 1, 2, 3 };
                    written -= (written > length) & (written - length);
                    x0[line] = qvKeep (at.frames <= written, x0[line]);
                    x1 = qvKeep (at.frames < written, x1);
                }

                a[line] = at.coefficient;
                part[line] = a[line] * x0[line] + x1;
            }

            for (int j = 0; j < 4 && step + j < stretch; ++j)
            {
                for (int line = 0; line < 2; ++line)
                {
                    // On a whole-sample delay the reader passes the sample itself.
                    const float c = a[line][j];
                    const float y = c == 1.0f ? x0[line][j] : part[line][j] - c * lineState[line];
                    lineState[line] = y + offset;
                    heard[line][step + j] = y;
                }
            }
        }

        // Saturation first, four samples at a time.
        for (int line = 0; line < 2; ++line)
        {
            for (int step = 0; step < stretch; ++step)
                saturated[line][step] = feedbacks[line][start + step] * heard[line][step] * dip;

            for (int step = 0; step < stretch; step += 4)
            {
                QvLanes x;
                std::memcpy (&x, saturated[line] + step, sizeof (QvLanes));
                x = saturate (x);
                std::memcpy (saturated[line] + step, &x, sizeof (QvLanes));
            }
        }

        // Then both lines' low and high cut, in lanes 0 and 1, and the writes.
        for (int step = 0; step < stretch; ++step)
        {
            const int i = start + step;
            const QvLanes fed = feedbackCuts (low, high, lowCut, highCut, offsetLanes,
                                              QvLanes { saturated[0][step], saturated[1][step], 0.0f, 0.0f });

            for (int line = 0; line < 2; ++line)
            {
                const float grain = grains ? ramps[line][i] : 0.0f;
                const float live = (fed[line] + mono[i]) * g;
                rings[line].write (live + k * grain);
                if (recording)
                    holdBuffer[line].write (live);

                outs[line][i] = heard[line][step] * g + k * grain;
            }
        }
    }

    if (recording)
        recordFrozenPeak (numSamples);

    lineStates[0] = lineState[0];
    lineStates[1] = lineState[1];
    feedbackLowCut.state[0] = low[0];
    feedbackLowCut.state[1] = low[1];
    feedbackHighCut.state[0] = high[0];
    highCut2.state[0] = high[1];

    const float mix1 = phaseSign1 * tickValue (mix1Ramp);
    const float mix2 = phaseSign2 * tickValue (mix2Ramp);
    const float l1 = tickValue (pan1LeftRamp) * mix1, r1 = tickValue (pan1RightRamp) * mix1;
    const float l2 = tickValue (pan2LeftRamp) * mix2, r2 = tickValue (pan2RightRamp) * mix2;

    // While a polarity turns, the line's gain runs from the old sign through
    // 0 to the new one along the fade.
    const int turning1 = polarityTurn[0].samplesLeft (numSamples), turning2 = polarityTurn[1].samplesLeft (numSamples);
    const int turning = std::max (turning1, turning2);
    for (int i = 0; i < turning; ++i)
    {
        const float f1 = i < turning1 ? 1.0f - 2.0f * polarityTurn[0].leftGain (i) : 1.0f;
        const float f2 = i < turning2 ? 1.0f - 2.0f * polarityTurn[1].leftGain (i) : 1.0f;
        left[i] = out1[i] * (l1 * f1) + out2[i] * (l2 * f2);
        right[i] = out1[i] * (r1 * f1) + out2[i] * (r2 * f2);
    }
    polarityTurn[0].advance (turning1);
    polarityTurn[1].advance (turning2);

    for (int i = turning; i < numSamples; ++i)
    {
        left[i] = out1[i] * l1 + out2[i] * l2;
        right[i] = out1[i] * r1 + out2[i] * r2;
    }
}
