/*
 * Turns parameter values into ramps, the ramps into per-sample delay times and feedback amounts,
 * and keeps the rings, readers and filters an engine's loop runs on. Values posted from other
 * threads wait until the engine takes them at the start of a tick, where they mostly become ramp
 * targets. An engine then handles a clear or restart, builds its time signal and asks for the
 * tick's feedback values before it touches the rings. A tick may arrive in several parts, so
 * whatever steps once per tick checks continuesTick first, and later parts reuse what the first
 * one worked out.
 */
#include "delay/QvEcho3_DelayModeBase.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>
#include <cstring>

// The entries go in threes, a length, three quarters of it and 0.666 of it, and each group halves
// the one before. Entry 3, 120 s at 1 BPM, is 1 s at 120 BPM.
const float noteLengthTimes[22] = {
    240.0f, 180.0f, 159.84f, 120.0f, 90.0f, 79.92f, 60.0f, 45.0f, 39.96f, 30.0f, 22.5f,
    19.98f, 15.0f, 11.25f, 9.99f, 7.5f, 5.625f, 4.995f, 3.75f, 2.8125f, 2.4975f, 1.875f
};

QvEcho3_DelayModeBase::QvEcho3_DelayModeBase()
{
    // Each line owns two smoothers in a row: 2 * line for the plain time, 2 * line + 1 for the
    // modulated one.
    for (int line = 0; line < 2; ++line)
    {
        timeSmoothers[2 * line].setCutoff (timeSmoothingHz, sampleRate);
        timeSmoothers[2 * line + 1].setCutoff (modulatedTimeSmoothingHzAsBuilt, sampleRate);
    }
}

// The base makes no sound and keeps no settings through these; an engine overrides the ones it
// needs.
void QvEcho3_DelayModeBase::process (float*, float*, const juce::AudioBuffer<float>&, bool, bool, int, bool) {}
void QvEcho3_DelayModeBase::setSampleRate (float) {}
void QvEcho3_DelayModeBase::setBpm (float) {}
void QvEcho3_DelayModeBase::reset() {}
void QvEcho3_DelayModeBase::clearBuffers() {}
void QvEcho3_DelayModeBase::applyParameter (int, float) {}

void QvEcho3_DelayModeBase::setParameter (int index, float value)
{
    postedValues.post (index, value);
}

void QvEcho3_DelayModeBase::requestClear()
{
    clearRequested.store (true, std::memory_order_release);
}

void QvEcho3_DelayModeBase::takePendingParameters() noexcept
{
    postedValues.take ([this] (int index, float value) { applyParameter (index, value); });
}

void QvEcho3_DelayModeBase::handleClearAndRestart (bool restart)
{
    // A request raised in the middle of a tick stays pending until the next tick's first part.
    if (continuesTick())
        return;

    if (takeRaisedFlag (clearRequested))
    {
        // This is the engine's own override; the base version clears nothing.
        clearBuffers();
        resetFeedbackAndReadStates();
    }

    if (restart)
    {
        clearBuffers();
        resetFeedbackAndReadStates();
    }
}

void QvEcho3_DelayModeBase::resetFeedbackAndReadStates() noexcept
{
    feedbackLowCut.reset();
    feedbackHighCut.reset();
    for (auto& reader : readers)
        reader.reset();
    // A fade holds a second reader with a state of its own, which would otherwise bring old signal
    // back after the clear.
    for (auto& pingPong : pingPongSwitch)
        pingPong.stop();
}

void QvEcho3_DelayModeBase::setMaxBlockSize (int numSamples)
{
    // Sizes up to 512 change nothing, even after a larger one: from 2048, a call with 256 keeps
    // 2048, while one with 1024 goes down to 1024. The three buffers share one length, so
    // timeSignal stands for all of them.
    if (numSamples <= defaultBlockSize || numSamples == timeSignal.getNumSamples())
        return;

    for (auto* buffer : { &timeSignal, &modScratch, &feedbackSignal })
    {
        buffer->setSize (buffer->getNumChannels(), numSamples);
        buffer->clear();
    }
}

// k is the root below 1 of k * k - 2 * (2 - c) * k + 1 = 0, the feedback coefficient that puts a
// one-pole low-pass at half power at hz. As a and b add up to 1, the smoother settles on its
// target.
void QvEcho3_DelayModeBase::OffsetSmoother::setCorner (float hz, float rate) noexcept
{
    const double c = std::cos (2.0 * juce::MathConstants<double>::pi * hz / rate);
    const double k = 2.0 - c - std::sqrt ((2.0 - c) * (2.0 - c) - 1.0);
    a = (float) k;
    b = (float) (1.0 - k);
    // step uses this product, so a new b needs it renewed or the smoother would settle beside its
    // target.
    bTimesTarget = b * target;
}

bool QvEcho3_DelayModeBase::setCommonSampleRate (float newSampleRate)
{
    // Posted values become ramp targets first, so that the ramps jump to them.
    takePendingParameters();

    if (newSampleRate == sampleRate)
        return false;

    // Stored before the calls below, which all work out their lengths and coefficients from the
    // member.
    sampleRate = newSampleRate;

    feedbackLowCut.setSampleRate (sampleRate);
    feedbackHighCut.setSampleRate (sampleRate);
    for (auto& pingPong : pingPongSwitch)
        pingPong.fade.setSampleRate (sampleRate);

    for (auto& smoother : timeSmoothers)
        smoother.setCutoff (timeSmoothingHz, sampleRate);
    // The next block of each line then sets its smoothers straight to the line's time.
    timeSmoothersStarted[0] = timeSmoothersStarted[1] = false;

    resetRampLengths();
    return true;
}

void QvEcho3_DelayModeBase::setUpEngine (int timeChannels, int feedbackChannels)
{
    timeSignal.setSize (timeChannels, defaultBlockSize);
    // Two channels hold the scaled modulation sources, the third their sum.
    modScratch.setSize (3, defaultBlockSize);
    feedbackSignal.setSize (feedbackChannels, defaultBlockSize);
    timeSignal.clear();
    modScratch.clear();
    feedbackSignal.clear();

    feedbackLowCut.setCutoff (20.0f);
    feedbackHighCut.setCutoff (18000.0f);

    // Every ramp starts at 0 and glides to its first target.
    resetRampLengths();
    // The targets come after the ramp lengths, because a reset makes a ramp jump to its target and
    // nothing would be left to glide.
    feedbackRamp.setTargetValue (0.5f);
    lowCutRamp.setTargetValue (20.0f);
    highCutRamp.setTargetValue (18000.0f);
}

// Ramps, time smoothers and settings stay as they are; only what holds old signal is emptied.
void QvEcho3_DelayModeBase::resetFeedbackAndLines() noexcept
{
    resetFeedbackAndReadStates();
    clearRings();
}

void QvEcho3_DelayModeBase::applySharedParameter (int shared, float value)
{
    // Only ramp targets move here, so a change is heard as the next ticks step the ramps. Numbers
    // outside the enum are ignored.
    switch (shared)
    {
        case sharedFeedback:      feedbackRamp.setTargetValue (feedbackAmountFor (value)); break;
        case sharedFeedbackMod1:  feedbackModDepth1.setTargetValue (feedbackModDepthFor (value)); break;
        case sharedFeedbackMod2:  feedbackModDepth2.setTargetValue (feedbackModDepthFor (value)); break;
        case sharedCrossFeedback: crossFeedbackRamp.setTargetValue (value); break;
        case sharedLowCut:        lowCutRamp.setTargetValue (lowCutFor (value)); break;
        case sharedHighCut:       highCutRamp.setTargetValue (highCutFor (value)); break;
        default: break;
    }
}

QvEcho3_DelayModeBase::FeedbackTick QvEcho3_DelayModeBase::nextFeedbackTick (bool mod1On, bool mod2On,
                                                                             const float* mod1, const float* mod2,
                                                                             int numSamples) noexcept
{
    FeedbackTick values;
    values.dip = nextFeedbackDip();
    values.amount = tickValue (feedbackRamp);
    // The depth ramps step even while their source is off, so a source switched on later finds its
    // depth where the knob has brought it.
    const float depth1 = tickValue (feedbackModDepth1);
    const float depth2 = tickValue (feedbackModDepth2);
    values.cross = tickValue (crossFeedbackRamp);
    stepFeedbackCutoffs();

    makeFeedbackSignal (feedbackSignal.getWritePointer (0), mod1On, mod2On, mod1, mod2,
                        values.amount, depth1, depth2, numSamples);
    return values;
}

void QvEcho3_DelayModeBase::resetRampLengths() noexcept
{
    const double rate = sampleRate;
    delayTimeRamp.reset (rate, timeGlide);
    timeModDepth1.reset (rate, QvControlClock::timeDepthGlide);
    timeModDepth2.reset (rate, QvControlClock::timeDepthGlide);
    feedbackModDepth1.reset (rate, QvControlClock::amountGlide);
    feedbackModDepth2.reset (rate, QvControlClock::amountGlide);
    feedbackRamp.reset (rate, QvControlClock::gainGlide);
    crossFeedbackRamp.reset (rate, QvControlClock::gainGlide);
    lowCutRamp.reset (rate, QvControlClock::gainGlide);
    highCutRamp.reset (rate, QvControlClock::gainGlide);
    feedbackDip.reset (rate, QvControlClock::feedbackDipGlide);

    offsetSmoother.setCorner ((float) (0.5 / timeGlide.ticksPerHz), sampleRate);
}

void QvEcho3_DelayModeBase::updateDelayTime()
{
    updateDelayTimeOf (delayTimeRamp, syncOn, timeValue, timeRange);
}

// Range 0 runs from 0.03 to 0.3 s, range 1 from 0.1 to 1 s and range 2 from 0.8 to 3.2 s as the
// value goes from 0 to 1. Synced, value 0.5 picks entry 10, and 22.5 / 120 gives 0.1875 s. The
// tempo must not be zero.
float QvEcho3_DelayModeBase::delayTimeFor (bool sync, float value, int range, float tempo) noexcept
{
    if (sync)
        return juce::jlimit (0.03f, 4.0f, noteLengthTimes[syncNoteIndexFor (value)] / tempo);

    float t = 0.0f;
    if (range == 0)
        t = std::exp (2.3025851f * value - 3.506558f);
    else if (range == 1)
        t = std::exp (2.3025851f * value - 2.3025851f);
    else if (range == 2)
        t = std::exp (1.3862944f * value - 0.22314353f);

    return juce::jmin (t, 4.0f);
}

// At value 0.3 the difference 14.7 becomes 14, where truncating the product 6.3 first would give
// 15. Values outside 0 to 1 end at the first or last note.
int QvEcho3_DelayModeBase::syncNoteIndexFor (float value) noexcept
{
    // The difference is truncated, not 21 minus the truncated product.
    return juce::jlimit (0, 21, (int) (21.0f - 21.0f * value));
}

void QvEcho3_DelayModeBase::updateDelayTimeOf (QvLinearRamp& ramp, bool sync, float value, int range)
{
    const float t = delayTimeFor (sync, value, range, bpm);
    // An unknown range leaves the ramp gliding to its previous target.
    if (sync || (range >= 0 && range <= 2))
        ramp.setTargetValue (t);

    // Longer times dip the feedback deeper: 0.03 s gives 0.99 and 3.2 s gives 0.4. nextFeedbackDip
    // brings it back to 1.
    feedbackDip.setTargetValue (0.99f - 0.59f * (t - 0.03f) / 3.17f);
}

// At least one source must be active, since with none the result would be whatever term2 last
// held. The result lies in modScratch and lasts only until the next call, so the time and feedback
// signals each use theirs at once.
const float* QvEcho3_DelayModeBase::modulationTerms (bool active1, bool active2, const float* mod1, const float* mod2,
                                                    float depth1, float depth2, int numSamples) noexcept
{
    float* term1 = modScratch.getWritePointer (0);
    float* term2 = modScratch.getWritePointer (1);

    if (active1)
        juce::FloatVectorOperations::copyWithMultiply (term1, mod1, depth1, numSamples);
    if (active2)
        juce::FloatVectorOperations::copyWithMultiply (term2, mod2, depth2, numSamples);

    if (! (active1 && active2))
        return active1 ? term1 : term2;

    // Both sources together stay within one source's reach.
    float* sum = modScratch.getWritePointer (2);
    const float lo = -1.0f, hi = 1.0f;
    const auto n = (vDSP_Length) numSamples;
    vDSP_vadd (term1, 1, term2, 1, sum, 1, n);
    vDSP_vclip (sum, 1, &lo, &hi, sum, 1, n);
    return sum;
}

void QvEcho3_DelayModeBase::makeDelayTimeSignalForLine (float* out, bool mod1On, bool mod2On,
                                                        const float* mod1, const float* mod2,
                                                        float baseTime, float depth1, float depth2,
                                                        int numSamples, int line) noexcept
{
    // A fresh engine, or one at a new rate, starts at its time: its first
    // echoes come on time instead of sweeping up from nothing.
    if (! timeSmoothersStarted[line])
    {
        timeSmoothers[2 * line].state = timeSmoothers[2 * line + 1].state = (double) baseTime;
        timeSmoothersStarted[line] = true;
        timeModulationLeaving[line] = false;
    }

    if (! continuesTick())
    {
        const auto& first = timeSmoothers[2 * line];
        auto& state = loopState.lines[line];
        // The maxima gather over ticks until takeLoopState empties the record.
        state.ramp = std::max (state.ramp, baseTime);
        state.firstSmoother = std::max (state.firstSmoother, (float) first.state);
        // The read follows the second smoother while a source moves the
        // time or the time glides back from one, else the first.
        const bool modulated = (mod1On && depth1 != 0.0f) || (mod2On && depth2 != 0.0f) || timeModulationLeaving[line];
        state.secondSmoother = std::max (state.secondSmoother, (float) (modulated ? timeSmoothers[2 * line + 1].state : first.state));
        // Negative depths are kept, as they shorten the line; a source that is off counts as 0.
        state.lengthen1 = std::max (state.lengthen1, mod1On ? std::clamp (depth1, -1.0f, 1.0f) : 0.0f);
        state.lengthen2 = std::max (state.lengthen2, mod2On ? std::clamp (depth2, -1.0f, 1.0f) : 0.0f);
    }

    const auto n = (vDSP_Length) numSamples;
    // Runs during modulation as well, so the plain time is up to date when the modulated one has
    // to glide back to it.
    timeSmoothers[2 * line].runConstant (out, numSamples, baseTime, denormalOffset);

    auto& second = timeSmoothers[2 * line + 1];
    const bool active1 = mod1On && depth1 != 0.0f;
    const bool active2 = mod2On && depth2 != 0.0f;

    if (! active1 && ! active2)
    {
        // A source switched off (or a depth gone to 0) lets the modulated
        // time glide back to the plain one through the same smoother that
        // glided it away, instead of the read jumping there.
        if (timeModulationLeaving[line])
        {
            // Settled or not is asked at the end of a tick only, so the
            // glide ends on the same sample however the host cuts its blocks.
            second.run (out, numSamples, denormalOffset);
            const double settled = 1.0e-7;   // seconds, far below a sample
            if (! tickPart.endsTick (numSamples) || std::abs (second.state - timeSmoothers[2 * line].state) > settled)
                return;
            // This part still plays the second smoother's output; the plain time takes over with
            // the next tick.
            timeModulationLeaving[line] = false;
        }

        // While nothing modulates, the second smoother rests on the plain
        // time, so a depth moved off zero or a source switched on starts the
        // modulated time from where the echo is instead of from 0.
        second.state = timeSmoothers[2 * line].state;
        return;
    }

    // Marks that the read now follows the second smoother, so that switching the sources off
    // starts the glide back.
    timeModulationLeaving[line] = true;
    const float* terms = modulationTerms (active1, active2, mod1, mod2, depth1, depth2, numSamples);

    // Limiting comes before the smoothing, so the time also glides into a limit: 0.3 s with a term
    // of -0.6 s heads for 0.005 s.
    const float lo = 0.005f, hi = 4.0f;
    vDSP_vadd (out, 1, terms, 1, out, 1, n);
    vDSP_vclip (out, 1, &lo, &hi, out, 1, n);
    second.run (out, numSamples, denormalOffset);
}

void QvEcho3_DelayModeBase::makeFeedbackSignal (float* out, bool mod1On, bool mod2On,
                                                const float* mod1, const float* mod2,
                                                float baseFeedback, float depth1, float depth2,
                                                int numSamples) noexcept
{
    if (! continuesTick())
    {
        // An upper bound that counts only depths that raise the feedback, under the same 1.1 limit
        // as the signal: 0.5 with depths 0.8 and -0.3 records 1.1.
        const float most = baseFeedback + (mod1On ? std::max (0.0f, depth1) : 0.0f) + (mod2On ? std::max (0.0f, depth2) : 0.0f);
        loopState.feedback = std::max (loopState.feedback, std::min (1.1f, most));
    }

    const auto n = (vDSP_Length) numSamples;
    vDSP_vfill (&baseFeedback, out, 1, n);

    const bool active1 = mod1On && depth1 != 0.0f;
    const bool active2 = mod2On && depth2 != 0.0f;

    // The first block after construction carries no feedback modulation.
    if (feedbackModArmed && (active1 || active2))
    {
        const float* terms = modulationTerms (active1, active2, mod1, mod2, depth1, depth2, numSamples);

        // Amounts above 1 let the repeats grow, and the saturation in the feedback path then holds
        // them within -1 to 1.
        const float lo = 0.0f, hi = 1.1f;
        vDSP_vadd (out, 1, terms, 1, out, 1, n);
        vDSP_vclip (out, 1, &lo, &hi, out, 1, n);
    }

    // A tick processed in parts arms it once the whole tick is done.
    if (tickPart.endsTick (numSamples))
        feedbackModArmed = true;
}

// Whoever starts a dip only sets a target below 1. Once the ramp has arrived there, the next tick
// turns it back towards 1, so no one has to end the dip.
float QvEcho3_DelayModeBase::nextFeedbackDip() noexcept
{
    if (! continuesTick() && ! feedbackDip.isSmoothing() && feedbackDip.getTargetValue() != 1.0f)
        feedbackDip.setTargetValue (1.0f);

    return tickValue (feedbackDip);
}

void QvEcho3_DelayModeBase::stepFeedbackCutoffs() noexcept
{
    if (continuesTick())
        return;

    // A ramp at rest leaves its filter's coefficient alone. The check above matters because
    // getNextValue moves the ramp on each call.
    if (lowCutRamp.isSmoothing())
        feedbackLowCut.setCutoff (lowCutRamp.getNextValue());
    if (highCutRamp.isSmoothing())
        feedbackHighCut.setCutoff (highCutRamp.getNextValue());
}

void QvEcho3_DelayModeBase::applyTimeOffset (int numSamples) noexcept
{
    // The gain runs over the whole tick, also when it comes in parts.
    if (! continuesTick())
    {
        // Going from 1.0 to 1.1 over a tick of 50 samples adds 0.002 per sample, so the last one
        // gets 1.098 and the next tick begins at 1.1. Starting from the stored factor keeps
        // rounding in offsetGain from adding up over ticks.
        offsetTickFrom = previousOffsetFactor;
        offsetTickTo = offsetSmoother.step();
        offsetGain = offsetTickFrom;
        offsetGainStep = (offsetTickTo - offsetTickFrom) / (float) tickPart.wholeTickLength (numSamples);
        previousOffsetFactor = offsetTickTo;
    }

    const float factor = offsetTickTo;
    const float* left = timeSignal.getReadPointer (0);
    float* right = timeSignal.getWritePointer (1);

    // Only a factor that rests at 1.0001 or less is taken as no offset; one still moving needs the
    // gain even when it is that close to 1.
    if (factor > 1.0001f || factor != offsetTickFrom)
    {
        if (factor == offsetTickFrom)
        {
            juce::FloatVectorOperations::copyWithMultiply (right, left, factor, numSamples);
        }
        else
        {
            // A linear gain from the previous factor towards the new one.
            for (int i = 0; i < numSamples; ++i)
            {
                right[i] = left[i] * offsetGain;
                offsetGain += offsetGainStep;
            }
        }
    }
    else
    {
        juce::FloatVectorOperations::copy (right, left, numSamples);
    }
}

float QvEcho3_DelayModeBase::feedbackModDepthFor (float v) noexcept
{
    if (v == 0.5f)
        return 0.0f;
    // The sign stays outside the power, since a negative base with exponent 2.5 gives NaN. Value
    // 0.75 gives about 0.177 and 0.25 the same below zero.
    return v > 0.5f ? std::pow (2.0f * v - 1.0f, 2.5f) : -std::pow (1.0f - 2.0f * v, 2.5f);
}

float QvEcho3_DelayModeBase::feedbackAmountFor (float v) noexcept
{
    return feedbackAmount (v);
}

// A skew of 0 gives 20 Hz and a skew of 1 gives 3500 Hz.
float QvEcho3_DelayModeBase::lowCutFor (float v) noexcept
{
    return 20.0f + 3480.0f * levelSkew (v);
}

// A skew of 1 gives 17000 Hz, below the 18000 Hz the ramp is first sent to.
float QvEcho3_DelayModeBase::highCutFor (float v) noexcept
{
    return 300.0f + 16700.0f * levelSkew (v);
}

// A skew of 1 puts the right side at 1.33 times the left's time.
float QvEcho3_DelayModeBase::timeOffsetFactorFor (float v) noexcept
{
    return 1.0f + 0.33f * levelSkew (v);
}

void QvEcho3_DelayModeBase::allocateRings (int numChannels, int length)
{
    jassert (numChannels <= maxDelayChannels);

    // Rings beyond numChannels are replaced by empty ones, so they keep nothing from an earlier,
    // wider allocation.
    for (int ch = 0; ch < maxDelayChannels; ++ch)
        if (ch < numChannels)
            rings[ch].allocate (length);
        else
            rings[ch] = QvDelayRing();

    // A reader's state comes from the samples of the old ring and means nothing on the new one.
    for (auto& reader : readers)
        reader.reset();
}

// Empties the memory only. Callers reset the readers and filters beside it, or their states would
// still put old signal into the cleared rings.
void QvEcho3_DelayModeBase::clearRings() noexcept
{
    for (auto& ring : rings)
        ring.clear();
}
