/*
 * Plays two stereo delay lines in place, the second fed by a filtered, saturated share of what
 * both lines give out. Parameter values only set switches and ramp targets at the start of a tick;
 * process turns the ramps into a time per sample for each line, fills the feedback amounts, then
 * reads the four rings before it writes them. While a ping-pong change fades, switchPingPong works
 * sample by sample, and the rest of the block goes through a loop in short parts. Both paths use
 * the same rings, readers and filters, so the fade's samples must be done before the loop copies
 * that state.
 */
#include "delay/QvDualDelayUnit.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

QvDualDelayUnit::QvDualDelayUnit()
{
    setUpEngine (3, 1);
    const double rate = sampleRate;
    line1TimeRamp.reset (rate, timeGlide);
    line2TimeRamp.reset (rate, timeGlide);
    for (auto* depth : { &line1ModDepth1, &line1ModDepth2, &line2ModDepth1, &line2ModDepth2 })
        depth->reset (rate, QvControlClock::timeDepthGlide);
    line1TimeRamp.setTargetValue (0.5f);
    line2TimeRamp.setTargetValue (0.5f);

    allocateDelayBuffer();
    updateDelayTime1();
    updateDelayTime2();
}

// The length follows from sampleRate, so a new rate must be stored before this runs. The readers
// start over along with the new rings.
void QvDualDelayUnit::allocateDelayBuffer()
{
    // Times stop at 4 s; ping-pong reads the right side at twice the time.
    delayLength = ringLengthFor (8.0f);
    allocateRings (4, delayLength);
}

void QvDualDelayUnit::updateDelayTime1()
{
    updateDelayTimeOf (line1TimeRamp, line1SyncOn, line1TimeValue, line1Range);
}

void QvDualDelayUnit::updateDelayTime2()
{
    // Line 2 carries the feedback: any change of its time dips it to 0.7.
    updateDelayTimeOf (line2TimeRamp, line2SyncOn, line2TimeValue, line2Range);
    feedbackDip.setTargetValue (0.7f);
}

void QvDualDelayUnit::setSampleRate (float newSampleRate)
{
    // Posted values are applied by this call even when the rate is the same; the rings then keep
    // their contents.
    if (! setCommonSampleRate (newSampleRate))
        return;

    allocateDelayBuffer();
    const double rate = sampleRate;
    // The common part resets the base's ramps only. These six belong to this engine and would
    // otherwise glide at the old rate's lengths.
    line1TimeRamp.reset (rate, timeGlide);
    line2TimeRamp.reset (rate, timeGlide);
    for (auto* depth : { &line1ModDepth1, &line1ModDepth2, &line2ModDepth1, &line2ModDepth2 })
        depth->reset (rate, QvControlClock::timeDepthGlide);
}

void QvDualDelayUnit::setBpm (float newBpm)
{
    // delayTimeFor divides by the tempo, so zero, negative and NaN values become 120.
    bpm = newBpm > 0.0f ? newBpm : 120.0f;
    updateDelayTime1();
    updateDelayTime2();
}

void QvDualDelayUnit::reset()
{
    resetFeedbackAndLines();
}

void QvDualDelayUnit::clearBuffers()
{
    clearRings();
}

void QvDualDelayUnit::applyParameter (int index, float value)
{
    switch (index)
    {
        case timeRange1Index:      line1Range = (int) value; updateDelayTime1(); break;
        case delayTime1Index:      line1TimeValue = value; updateDelayTime1(); break;
        case time1Mod1Index:       line1ModDepth1.setTargetValue (bipolarCube (value)); break;
        case time1Mod2Index:       line1ModDepth2.setTargetValue (bipolarCube (value)); break;
        case time1SyncIndex:       line1SyncOn = value > 0.0f; updateDelayTime1(); break;
        case pingPong1Index:       line1PingPongOn = value > 0.0f; break;
        case timeRange2Index:      line2Range = (int) value; updateDelayTime2(); break;
        case delayTime2Index:      line2TimeValue = value; updateDelayTime2(); break;
        case time2Mod1Index:       line2ModDepth1.setTargetValue (bipolarCube (value)); break;
        case time2Mod2Index:       line2ModDepth2.setTargetValue (bipolarCube (value)); break;
        case time2SyncIndex:       line2SyncOn = value > 0.0f; updateDelayTime2(); break;
        case pingPong2Index:       line2PingPongOn = value > 0.0f; break;
        default:
            // The last six indices map onto the shared numbers: crossFeedbackIndex is 15 and
            // feedbackIndex 12, so cross-feedback arrives as 3.
            if (index >= feedbackIndex && index <= feedbackHighCutIndex)
                applySharedParameter (index - feedbackIndex, value);
            break;
    }
}

void QvDualDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                               bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takeTickStartParameters();
    // Must come before the ping-pong switches are followed, because a clear stops their fades and
    // empties the readers they use.
    handleClearAndRestart (restart);

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    const float a11 = timeModulationDepth (line1ModDepth1);
    const float a12 = timeModulationDepth (line1ModDepth2);
    const float a21 = timeModulationDepth (line2ModDepth1);
    const float a22 = timeModulationDepth (line2ModDepth2);
    const float time1 = tickValue (line1TimeRamp);
    const float time2 = tickValue (line2TimeRamp);

    float* times1 = timeSignal.getWritePointer (0);
    float* times2 = timeSignal.getWritePointer (1);
    makeDelayTimeSignalForLine (times1, mod1On, mod2On, mod1, mod2, time1, a11, a12, numSamples, 0);
    makeDelayTimeSignalForLine (times2, mod1On, mod2On, mod1, mod2, time2, a21, a22, numSamples, 1);

    // The 4 s cap keeps a doubled ping-pong read at 8 s, the reach the rings are sized for. It
    // acts on the smoothed times, so it holds whatever the smoothers give out.
    const float lo = 0.003f, hi = 4.0f;
    vDSP_vclip (times1, 1, &lo, &hi, times1, 1, (vDSP_Length) numSamples);
    vDSP_vclip (times2, 1, &lo, &hi, times2, 1, (vDSP_Length) numSamples);

    const auto [dip, g, c] = nextFeedbackTick (mod1On, mod2On, mod1, mod2, numSamples);
    float* feedback = feedbackSignal.getWritePointer (0);

    // The feedback signal already scales both sides, so the crossed share carries the amount a
    // second time: with g 0.5 and c 0.4 a side keeps 0.6 of its own signal and takes 0.2 of the
    // other's.
    const float own = 1.0f - c;
    const float cross = g * c;
    const bool pingPong1 = line1PingPongOn, pingPong2 = line2PingPongOn;
    const float rightFactor1 = pingPong1 ? 2.0f : 1.0f;
    const float rightFactor2 = pingPong2 ? 2.0f : 1.0f;

    if (! continuesTick())
    {
        pingPongSwitch[0].follow (pingPong1, readers[2]);
        pingPongSwitch[1].follow (pingPong2, readers[3]);
    }
    // Both switches must begin, as each notes its own fade length here. The longer one decides how
    // many samples go through switchPingPong.
    const int switching = std::max (pingPongSwitch[0].begin (numSamples), pingPongSwitch[1].begin (numSamples));
    if (switching > 0)
        switchPingPong (left, right, times1, times2, feedback, dip, own, cross, switching);
    // Ending a fade can replace the right-side reader with the one faded to, so this has to happen
    // before the loop copies readers 2 and 3.
    pingPongSwitch[0].end (readers[2]);
    pingPongSwitch[1].end (readers[3]);

    // Readers 0 and 1 and the feedback filters run in the loop's locals, the
    // right side's readers here: in the members, every store to the audio
    // could alias them.
    StereoLoop loop (*this);
    QvAllpassReader reader[4] = { loop.readerL, loop.readerR, readers[2], readers[3] };
    const float rate = sampleRate, offset = denormalOffset;

    // The block goes in parts, each in passes: the four reads, the feedback
    // filters, their saturation, then the writes and outputs.
    MovingReads<4> reads;
    constexpr int maxPart = MovingReads<4>::maxPart;
    const QvDelayRing* ringOfRead[4] = { &rings[0], &rings[1], &rings[2], &rings[3] };
    float ys[4][maxPart];
    float feedbackL[maxPart], feedbackR[maxPart];

    // With 220 samples of a 512-sample block taken by a fade, uncut parts start at 220, 284, 348,
    // 412 and 476, the last one 36 samples long.
    for (int start = switching; start < numSamples;)
    {
        int n = juce::jmin (maxPart, numSamples - start);
        const float* t1 = times1 + start;
        const float* t2 = times2 + start;
        for (int i = 0; i < n; ++i)
        {
            reads.delays[0][i] = t1[i] * rate;
            reads.delays[1][i] = t2[i] * rate;
            reads.delays[2][i] = rightFactor1 * t1[i] * rate;
            reads.delays[3][i] = rightFactor2 * t2[i] * rate;
        }
        // The part may come back shorter, for example when a time of 3 ms at 8 kHz reaches back
        // only about 24 frames. Everything below, the step of start included, must use the new n.
        n = reads.prepare (ringOfRead, n);

        for (int j = 0; j < n; ++j)
            for (int r = 0; r < 4; ++r)
                ys[r][j] = reads.read (reader[r], rings[r], r, j, offset);

        for (int j = 0; j < n; ++j)
        {
            const float fb = feedback[start + j] * dip;
            const float fR = (ys[2][j] + ys[3][j]) * fb;
            const float fL = pingPong2 ? fR : (ys[0][j] + ys[1][j]) * fb;
            feedbackL[j] = feedbackCuts (loop.lowL, loop.highL, loop.lowCut, loop.highCut, loop.offset, fL);
            feedbackR[j] = feedbackCuts (loop.lowR, loop.highR, loop.lowCut, loop.highCut, loop.offset, fR);
        }
        // Unlike the filters, the saturation keeps no state between samples, so it can run over
        // the part in groups of four.
        saturateBlock (feedbackL, n);
        saturateBlock (feedbackR, n);

        for (int j = 0; j < n; ++j)
        {
            const int i = start + j;
            // The input has to be taken before the outputs below overwrite the same buffers.
            const float inL = left[i], inR = right[i];
            const float mono = (inL + inR) * 0.707f;
            const float sL = feedbackL[j], sR = feedbackR[j];

            writeDelay (0, pingPong1 ? mono : inL);
            writeDelay (2, pingPong1 ? mono : inR);
            writeDelay (1, inL + own * sL + cross * sR);
            writeDelay (3, inR + own * sR + cross * sL);

            left[i] = ys[0][j] + ys[1][j];
            right[i] = ys[2][j] + ys[3][j];
        }

        start += n;
    }

    // The loop's destructor writes its readers back to the members. Without these copies, readers
    // 0 and 1 would return to where they stood before the loop.
    loop.readerL = reader[0];
    loop.readerR = reader[1];
    readers[2] = reader[2];
    readers[3] = reader[3];
}

// Works on the member readers and filters, so it must finish before process makes its local
// copies.
void QvDualDelayUnit::switchPingPong (float* left, float* right, const float* times1, const float* times2,
                                      const float* feedback, float dip, float own, float cross,
                                      int numSamples) noexcept
{
    // Sample by sample, each line's two routings mixed by its ping-pong amount.
    const float rate = sampleRate;
    for (int j = 0; j < numSamples; ++j)
    {
        const float d1 = times1[j] * rate, d2 = times2[j] * rate;
        const float y0 = readDelay (0, 0, times1[j]);
        const float y1 = readDelay (1, 1, times2[j]);
        const float y2 = pingPongSwitch[0].read (readers[2], rings[2], d1, 2.0f * times1[j] * rate, j, denormalOffset);
        const float y3 = pingPongSwitch[1].read (readers[3], rings[3], d2, 2.0f * times2[j] * rate, j, denormalOffset);
        // A line that is not fading gives exactly 0 or 1 here, which reduces its mix to the
        // routing the block loop uses.
        const float p1 = pingPongSwitch[0].amount (j), p2 = pingPongSwitch[1].amount (j);

        const float fb = feedback[j] * dip;
        const float fR = (y2 + y3) * fb;
        const float fPlain = (y0 + y1) * fb;
        const float sL = feedbackPath (0, fPlain + p2 * (fR - fPlain));
        const float sR = feedbackPath (1, fR);

        const float inL = left[j], inR = right[j];
        const float mono = (inL + inR) * 0.707f;
        writeDelay (0, inL + p1 * (mono - inL));
        writeDelay (2, inR + p1 * (mono - inR));
        writeDelay (1, inL + own * sL + cross * sR);
        writeDelay (3, inR + own * sR + cross * sL);

        left[j] = y0 + y1;
        right[j] = y2 + y3;
    }
}
