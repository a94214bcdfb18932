/*
 * Turns each block into delayed output in place: left and right go in as input and come out
 * holding what was read from the rings, with no dry signal mixed in. process builds per-sample
 * times for both sides, clips them and fetches the feedback values, then chooses a route. Held
 * times with ping-pong off go to processAtSteadyTimes; otherwise a ping-pong fade at the head of
 * the block goes through switchPingPong and the rest runs in parts. The routes share the rings,
 * readers and filter states, so each has to leave them ready for the next block.
 */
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
    // The 8 s cover the 4 s upper clip in process, doubled for ping-pong. Raising that clip means
    // raising this length too.
    allocateRings (2, delayLength);
}

void QvSimpleDelayUnit::setSampleRate (float newSampleRate)
{
    if (setCommonSampleRate (newSampleRate))
        allocateDelayBuffer();
}

void QvSimpleDelayUnit::setBpm (float newBpm)
{
    // Zero, a negative tempo and NaN all fail the comparison and fall back to 120.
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
        // The cast drops the fraction, so 2.9 selects range 2. Range, time and sync each call
        // updateDelayTime, as the delay time has to be worked out again when one of them changes.
        case timeRangeIndex:       timeRange = (int) value; updateDelayTime(); break;
        case delayTimeIndex:       timeValue = value; updateDelayTime(); break;
        case timeMod1Index:        timeModDepth1.setTargetValue (bipolarCube (value)); break;
        case timeMod2Index:        timeModDepth2.setTargetValue (bipolarCube (value)); break;
        case timeSyncIndex:        syncOn = value > 0.0f; updateDelayTime(); break;
        case pingPongIndex:        pingPongOn = value > 0.0f; break;
        case timeOffsetIndex:
            // A new offset moves the right side's read position, so the feedback dip gets a target
            // of 0.9 along with it.
            offsetSmoother.setTarget (timeOffsetFactorFor (value));
            feedbackDip.setTargetValue (0.9f);
            break;
        default:
            // The feedback parameters are handed on with an index counted from feedbackIndex:
            // crossFeedbackIndex, 10 here, arrives as 3. An index outside the list is ignored.
            if (index >= feedbackIndex && index <= feedbackHighCutIndex)
                applySharedParameter (index - feedbackIndex, value);
            break;
    }
}

void QvSimpleDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                 bool mod1On, bool mod2On, int numSamples, bool restart)
{
    takeTickStartParameters();
    handleClearAndRestart (restart);

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);

    const float depth1 = timeModulationDepth (timeModDepth1);
    const float depth2 = timeModulationDepth (timeModDepth2);
    const float baseTime = tickValue (delayTimeRamp);

    float* timeLeft = timeSignal.getWritePointer (0);
    float* timeRight = timeSignal.getWritePointer (1);
    makeDelayTimeSignal (timeLeft, mod1On, mod2On, mod1, mod2, baseTime, depth1, depth2, numSamples);
    // makeDelayTimeSignal is given only the left channel; the right side's times come from this
    // call, so it has to stand after that one and before the clipping.
    applyTimeOffset (numSamples);

    auto& pingPong = pingPongSwitch[0];
    // The switch takes up a changed pingPongOn only in a block that starts a tick. A block
    // continuing one leaves the switch as it is.
    if (! continuesTick())
        pingPong.follow (pingPongOn, readers[1]);
    // The count of samples at the head of the block that still fade; 0 means the routing is
    // settled.
    const int switching = pingPong.begin (numSamples);

    // Held times are clipped once; the steady loop needs no more of them.
    const bool steady = ! pingPongOn && switching == 0 && numSamples >= shortestBlockForBlockPaths
                     && rings[0].isPastFirstWrite() && rings[1].isPastFirstWrite()
                     && isHeldThroughBlock (timeLeft, numSamples) && isHeldThroughBlock (timeRight, numSamples);
    // Limits in seconds. The steady test above looks at the times before clipping, so times
    // wandering between 5 and 6 s still take the general route, although they clip to a flat 4 s.
    const float lo = 0.003f, hi = 4.0f;
    const auto clipLength = (vDSP_Length) (steady ? 1 : numSamples);
    vDSP_vclip (timeLeft, 1, &lo, &hi, timeLeft, 1, clipLength);
    vDSP_vclip (timeRight, 1, &lo, &hi, timeRight, 1, clipLength);

    const auto [dip, g, c] = nextFeedbackTick (mod1On, mod2On, mod1, mod2, numSamples);
    float* feedback = feedbackSignal.getWritePointer (0);

    // Shares of a line's own and the other side's feedback. With c = 0.25 and g = 1, each line
    // gets 0.75 of its own and 0.25 of the other's; with c = 1 it gets only the other's.
    const float own = 1.0f - c;
    const float cross = g * c;

    if (steady)
    {
        processAtSteadyTimes (left, right, timeLeft[0], timeRight[0], feedback, dip, own, cross, numSamples);
        return;
    }

    if (switching > 0)
        switchPingPong (left, right, timeLeft, timeRight, feedback, dip, own, cross, switching);
    // The switch finishes with the right side's reader before the StereoLoop is built, so the
    // parts below carry on from the state the fade leaves.
    pingPong.end (readers[1]);

    // Otherwise the block goes in parts, each in passes: both reads, the feedback
    // filters, their saturation, then the writes and outputs (see MovingReads).
    StereoLoop loop (*this);
    MovingReads<2> reads;
    constexpr int maxPart = MovingReads<2>::maxPart;
    const QvDelayRing* ringOfRead[2] = { &rings[0], &rings[1] };
    const float rate = loop.rate, offset = loop.offset;
    float yL[maxPart], yR[maxPart], sL[maxPart], sR[maxPart];

    for (int start = switching; start < numSamples;)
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
            // Seconds become frames: at 48 kHz a left time of 0.25 s gives 12000 frames, and the
            // right side with ping-pong on gives 24000.
            reads.delays[0][j] = tL[j] * rate;
            reads.delays[1][j] = (pingPongOn ? 2.0f * tL[j] : tR[j]) * rate;
        }
        // The returned count replaces n, and the passes below as well as the step of start go by
        // it. All reads of a part come before its writes, so a part must not need a frame that it
        // writes itself.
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
                // With a left time of 250 ms, a click is heard left at 250, 750 and 1250 ms and
                // right at 500, 1000 and 1500 ms: both rings repeat every 500 ms, and the left
                // side reads them halfway.
                const float f = yR[j] * fbs[j] * dip;
                sL[j] = feedbackCuts (loop.lowL, loop.highL, loop.lowCut, loop.highCut, offset, f);
                sR[j] = feedbackCuts (loop.lowR, loop.highR, loop.lowCut, loop.highCut, offset, f);
            }
            saturateBlock (sL, n);
            saturateBlock (sR, n);
            for (int j = 0; j < n; ++j)
            {
                // The input has to be summed and written before l[j] and r[j] are overwritten with
                // the output below.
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
                // Each side filters its own read here; the sides meet only in the writes, through
                // cross.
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

// Covers the fading head of a block. At an amount of 0 the sums reduce to the stereo routing of
// process, at 1 to its ping-pong routing, so the parts that follow join on without a jump in
// routing.
void QvSimpleDelayUnit::switchPingPong (float* left, float* right, const float* timeLeft, const float* timeRight,
                                        const float* feedback, float dip, float own, float cross,
                                        int numSamples) noexcept
{
    // Sample by sample, both routings mixed by the ping-pong amount.
    auto& pingPong = pingPongSwitch[0];
    for (int j = 0; j < numSamples; ++j)
    {
        const float yL = readDelay (0, 0, timeLeft[j]);
        // The right side has two candidate delays during the fade, its own time and twice the left
        // time. They are passed in frames, while readDelay above takes seconds.
        const float yR = pingPong.read (readers[1], rings[1], timeRight[j] * sampleRate, 2.0f * timeLeft[j] * sampleRate,
                                        j, denormalOffset);
        const float p = pingPong.amount (j);
        const float fb = feedback[j] * dip;
        // The left feedback moves from the left read to the right one: an amount of 0.25 gives
        // 0.75 yL + 0.25 yR.
        const float sL = feedbackPath (0, (yL + p * (yR - yL)) * fb);
        const float sR = feedbackPath (1, yR * fb);
        const float mono = (left[j] + right[j]) * 0.707f;
        writeDelay (0, left[j] + p * (mono - left[j]) + own * sL + cross * sR);
        writeDelay (1, right[j] + p * (mono - right[j]) + own * sR + cross * sL);
        left[j] = yL;
        right[j] = yR;
    }
}

// Expects ping-pong off with no fade running, and times in seconds already clipped by process.
// Reader and filter states are worked on as local copies and handed back to the loop at the end.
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
    // Held times need only one frame count per side for the whole block. The readers are copied
    // after these calls, so that whatever framesFor sets in them goes along.
    const int framesL = loop.readerL.framesFor (rings[0], timeLeft * loop.rate);
    const int framesR = loop.readerR.framesFor (rings[1], timeRight * loop.rate);
    // Must be at least 1, or the loop below would not advance. The 3 ms lower clip sees to that:
    // at 44.1 kHz it is about 132 frames, so maxStretch decides there.
    const int longest = std::min ({ maxStretch, framesL, framesR });

    QvAllpassReader readerL = loop.readerL, readerR = loop.readerR;
    float lowL = loop.lowL, lowR = loop.lowR, highL = loop.highL, highR = loop.highR;
    const float lowCut = loop.lowCut, highCut = loop.highCut, offset = loop.offset;
    constexpr float infinity = std::numeric_limits<float>::infinity();

    for (int start = 0; start < numSamples;)
    {
        const int n = std::min (numSamples - start, longest);
        // One frame more than the stretch, as neighbouring samples share one: entry 1 is the newer
        // frame of sample 0 and the older frame of sample 1.
        rings[0].readStretch (framesL + 1, framesBackL, n + 1);
        rings[1].readStretch (framesR + 1, framesBackR, n + 1);

        // The chains run without their denormal offsets, which change no
        // state away from zero, and again with them should one come near.
        const auto chains = [&] (auto withOffset) noexcept
        {
            constexpr bool added = decltype (withOffset)::value;
            // Entries 0 and 1 follow the readers' states, 2 and 3 the filters' states. Infinity
            // lets the first value seen replace it.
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

        // The chains change these states in place, so a second run has to start from the saved
        // ones or the stretch would be filtered twice.
        const QvAllpassReader startL = readerL, startR = readerR;
        const float startStates[] = { lowL, lowR, highL, highR };
        if (! chains (std::false_type {}))
        {
            readerL = startL, readerR = startR;
            lowL = startStates[0], lowR = startStates[1], highL = startStates[2], highR = startStates[3];
            chains (std::true_type {});
        }

        // Saturation works in place and waits until the chains are final; a repeated run simply
        // overwrites the filtered values.
        saturateBlock (filteredL, n);
        saturateBlock (filteredR, n);

        float* inL = left + start;
        float* inR = right + start;
        for (int j = 0; j < n; ++j)
        {
            const float sL = filteredL[j], sR = filteredR[j];
            // The input is taken up here before the output replaces it in the same buffer.
            writeL[j] = inL[j] + own * sL + cross * sR;
            writeR[j] = inR[j] + own * sR + cross * sL;
            inL[j] = readL[j];
            inR[j] = readR[j];
        }

        // Has to happen before the next stretch is read: with a delay of 128 frames, that one
        // reads what is written here.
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
