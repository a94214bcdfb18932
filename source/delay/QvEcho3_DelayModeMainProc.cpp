/*
 * Parameter changes are looked up by ID in a route table and passed to one of six delay engines or
 * posted as atomic targets for the output stage. At the start of a tick, process picks those
 * targets and the engine choice up, then sends the audio through pan, engine, gain, pan and level,
 * with the pan placed before or after the engine. An engine switch lets the old engine ring out on
 * a copy of the input while the new one fades in. Decisions made in the first part of a tick hold
 * for its later parts, so prepareToPlay has to size the work buffers but a larger call can still
 * be split.
 */
#include "delay/QvEcho3_DelayModeMainProc.h"
#include "engine/QvModulatedControl.h"

#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    using Receiver = QvEcho3_DelayModeMainProc::Receiver;

    // These numbers travel as the route index of Receiver::output and are matched in the inner
    // switch of parameterChanged; they are not parameter indices of an engine.
    enum OutputParameter { outPan, outPanLocation, outPanMod1, outPanMod2, outLevel, outLevelMod1, outLevelMod2, outGain };

    // The order here is the column order of sharedIndices. A new setting has to be added at the
    // same position in sharedIndicesOf, before numSharedSettings, which sizes the arrays.
    enum SharedSetting { sharedFeedback, sharedFbMod1, sharedFbMod2, sharedCrossFeedback, sharedLowCut, sharedHighCut,
                         numSharedSettings };

    // Translates the shared settings into one engine's own numbering at compile time. An engine
    // type that lacks one of these constants fails to compile instead of being routed wrongly.
    template <typename Unit>
    constexpr std::array<int, numSharedSettings> sharedIndicesOf()
    {
        return { Unit::feedbackIndex, Unit::feedbackMod1Index, Unit::feedbackMod2Index, Unit::crossFeedbackIndex,
                 Unit::feedbackLowCutIndex, Unit::feedbackHighCutIndex };
    }

    // Each shared setting's parameter index in SIMPLE, DUAL, M-TAP, LOFI and FORMANT.
    constexpr std::array<int, numSharedSettings> sharedIndices[5] = {
        sharedIndicesOf<QvSimpleDelayUnit>(), sharedIndicesOf<QvDualDelayUnit>(), sharedIndicesOf<QvMTapDelayUnit>(),
        sharedIndicesOf<QvLofiDelayUnit>(), sharedIndicesOf<QvFormantDelayUnit>(),
    };

    // Builds the table once for the constructor. The index in a route is read according to its
    // receiver: an engine's own parameter index, a SharedSetting or an OutputParameter.
    QvParamRoutes<QvEcho3_DelayModeMainProc::Route> buildRoutes()
    {
        using S = QvSimpleDelayUnit;
        using D = QvDualDelayUnit;
        using M = QvMTapDelayUnit;
        using L = QvLofiDelayUnit;
        using F = QvFormantDelayUnit;
        using P = QvPmDelayUnit3;

        QvParamRoutes<QvEcho3_DelayModeMainProc::Route> routes;
        auto add = [&routes] (Receiver receiver, std::initializer_list<std::pair<const char*, int>> entries)
        {
            for (const auto& [id, index] : entries)
                routes.add (id, { receiver, index });
        };

        // The time settings of the engines built on SIMPLE's line.
        auto addSimpleTimes = [&routes] (Receiver receiver, const juce::String& prefix, bool withOffset)
        {
            // SIMPLE's index constants are used for LOFI and FORMANT too, so those engines have to
            // keep their time settings at the same numbers as SIMPLE.
            const std::pair<const char*, int> times[] = {
                { "_timerange", S::timeRangeIndex }, { "_delaytime", S::delayTimeIndex },
                { "_timemod1", S::timeMod1Index },   { "_timemod2", S::timeMod2Index },
                { "_timesync", S::timeSyncIndex },   { "_timepingpong", S::pingPongIndex },
                { "_timeoffset", S::timeOffsetIndex },
            };
            // The ID is prefix plus suffix: "lofi" and "_delaytime" give "lofi_delaytime". With
            // withOffset false the offset entry is left out, and its ID then finds no route here.
            for (const auto& [suffix, index] : times)
                if (withOffset || index != S::timeOffsetIndex)
                    routes.add (prefix + suffix, { receiver, index });
        };

        // The index 0 is a filler, since parameterChanged takes the engine number from the value
        // and does not read the index for this receiver.
        add (Receiver::engineSelector, { { "delay_enginetype", 0 } });
        // One incoming change is fanned out to the first five engines, so the index stored is a
        // column of sharedIndices and not a parameter index.
        add (Receiver::shared, { { "delayshared_feedback", sharedFeedback }, { "delayshared_fbmod1", sharedFbMod1 },
                                 { "delayshared_fbmod2", sharedFbMod2 }, { "delayshared_xfeedback", sharedCrossFeedback },
                                 { "delayshared_fbhp", sharedLowCut }, { "delayshared_fblp", sharedHighCut } });
        addSimpleTimes (Receiver::simple, "simple", true);
        add (Receiver::dual, { { "dual_timerange1", D::timeRange1Index }, { "dual_delaytime1", D::delayTime1Index },
                               { "dual_time1mod1", D::time1Mod1Index }, { "dual_time1mod2", D::time1Mod2Index },
                               { "dual_time1sync", D::time1SyncIndex }, { "dual_timepingpong", D::pingPong1Index },
                               { "dual_timerange2", D::timeRange2Index }, { "dual_delaytime2", D::delayTime2Index },
                               { "dual_time2mod1", D::time2Mod1Index }, { "dual_time2mod2", D::time2Mod2Index },
                               { "dual_time2sync", D::time2SyncIndex }, { "dual_timepingpong2", D::pingPong2Index } });
        add (Receiver::mTap, { { "mtap_timerange", M::timeRangeIndex }, { "mtap_delaytime", M::delayTimeIndex },
                               { "mtap_timemod1", M::timeMod1Index }, { "mtap_timemod2", M::timeMod2Index },
                               { "mtap_timesync", M::timeSyncIndex }, { "mtap_spread", M::spreadIndex } });
        // IDs count from 1 while tap counts from 0: "mtap_tap1" goes to tap1Index + 0 and
        // "mtap_tap2" to tap1Index + 1. The tap indices must therefore be consecutive in the M-TAP
        // unit.
        for (int tap = 0; tap < M::numTaps; ++tap)
            routes.add ("mtap_tap" + juce::String (tap + 1), { Receiver::mTap, M::tap1Index + tap });
        addSimpleTimes (Receiver::lofi, "lofi", true);
        add (Receiver::lofi, { { "lofi_bit", L::bitIndex }, { "lofi_bitmod1", L::bitMod1Index },
                               { "lofi_bitmod2", L::bitMod2Index }, { "lofi_resample", L::resampleIndex },
                               { "lofi_rsmod1", L::resampleMod1Index }, { "lofi_rsmod2", L::resampleMod2Index },
                               { "lofi_lofiprepost", L::prePostIndex } });
        addSimpleTimes (Receiver::formant, "formant", false);
        add (Receiver::formant, { { "formant_vowelleft", F::vowelLeftIndex }, { "formant_vowelleftmod1", F::vowelLeftMod1Index },
                                  { "formant_vowelleftmod2", F::vowelLeftMod2Index }, { "formant_vowelright", F::vowelRightIndex },
                                  { "formant_vowelrightmod1", F::vowelRightMod1Index },
                                  { "formant_vowelrightmod2", F::vowelRightMod2Index },
                                  { "formant_vowelprepost", F::prePostIndex }, { "formant_vowelsmooth", F::vowelSmoothIndex } });
        // This engine has feedback and high cut settings of its own for its two lines, which is
        // why the shared group does not reach it.
        add (Receiver::pm, { { "pm_delaytime1", P::delayTime1Index }, { "pm_time1mod1", P::time1Mod1Index },
                             { "pm_time1mod2", P::time1Mod2Index }, { "pm_delaytime2", P::delayTime2Index },
                             { "pm_time2mod1", P::time2Mod1Index }, { "pm_time2mod2", P::time2Mod2Index },
                             { "pm_timeadjust", P::timeAdjustIndex }, { "pm_timemul", P::timeMultiplierIndex },
                             { "pm_hold", P::holdIndex }, { "pm_holdrev", P::holdReverseIndex },
                             { "pm_fb1", P::feedback1Index }, { "pm_fb1mod1", P::feedback1Mod1Index },
                             { "pm_fb1mod2", P::feedback1Mod2Index }, { "pm_fbhicut1", P::highCut1Index },
                             { "pm_fb2", P::feedback2Index }, { "pm_fb2mod1", P::feedback2Mod1Index },
                             { "pm_fb2mod2", P::feedback2Mod2Index }, { "pm_fbhicut2", P::highCut2Index },
                             { "pm_mix1", P::mix1Index }, { "pm_mix2", P::mix2Index }, { "pm_pan1", P::pan1Index },
                             { "pm_pan2", P::pan2Index }, { "pm_phaseinv1", P::phaseInvert1Index },
                             { "pm_phaseinv2", P::phaseInvert2Index }, { "pm_timelink", P::timeLinkIndex } });
        add (Receiver::output, { { "delaymain_pan", outPan }, { "delaymain_panlocation", outPanLocation },
                                 { "delaymain_panmod1", outPanMod1 }, { "delaymain_panmod2", outPanMod2 },
                                 { "delaymain_out", outLevel }, { "delaymain_outmod1", outLevelMod1 },
                                 { "delaymain_outmod2", outLevelMod2 }, { "delaymain_gain", outGain } });
        return routes;
    }
}

//==============================================================================
QvEcho3_DelayModeMainProc::QvEcho3_DelayModeMainProc()
    : routes (buildRoutes())
{
    updateSampleRate();

    for (int k = 0; k < numEngines; ++k)
        getEngine (k).setSampleRate (sampleRate);

    // The ramps start from 0: the first ticks glide in from silence and hard left.
    resetRamps();
    // The targets are set after the reset so that the ramps glide to them. prepareToPlay uses the
    // opposite order to make them jump.
    takeRampTargets();

    // Channel 0 holds the pan position or level factor per sample, channel 1 is work space for
    // makeModulatedControl and channel 2 holds the left pan gain. Pan and level share these
    // channels, so one stage must be finished before the next begins.
    panScratch.setSize (3, QvEcho3_DelayModeBase::defaultBlockSize);
    panScratch.clear();
    fadeScratch.setSize (2, QvEcho3_DelayModeBase::defaultBlockSize);
    fadeScratch.clear();
    // A constant row of ones, needed because the vector subtraction in applyPan takes two arrays
    // to form 1 - position.
    onesBuffer.setSize (1, QvEcho3_DelayModeBase::defaultBlockSize);
    juce::FloatVectorOperations::fill (onesBuffer.getWritePointer (0), 1.0f, onesBuffer.getNumSamples());
}

QvEcho3_DelayModeMainProc::~QvEcho3_DelayModeMainProc() = default;

// Converts the glide and fade times to the current sample rate. Since fadeLength changes here, a
// fade counted at the old rate has to be ended before the call.
void QvEcho3_DelayModeMainProc::resetRamps()
{
    const double rate = sampleRate;
    fadeLength = QvSwitchFade::lengthAt (rate);
    panMove.setSampleRate (rate);
    gainRamp.reset (rate, QvControlClock::gainGlide);
    outputLevelRamp.reset (rate, QvControlClock::gainGlide);
    panRamp.reset (rate, QvControlClock::slowGlide);
    for (auto* ramp : { &outputMod1Ramp, &outputMod2Ramp, &panMod1Ramp, &panMod2Ramp })
        ramp->reset (rate, QvControlClock::amountGlide);
}

// The receiving half of the handover from parameterChanged. Relaxed loads are enough because each
// target stands alone; a tick may pick up a new pan together with a level that is about to change.
void QvEcho3_DelayModeMainProc::takeRampTargets() noexcept
{
    gainRamp.setTargetValue (gainTarget.load (std::memory_order_relaxed));
    outputLevelRamp.setTargetValue (outputLevelTarget.load (std::memory_order_relaxed));
    panRamp.setTargetValue (panTarget.load (std::memory_order_relaxed));
    outputMod1Ramp.setTargetValue (outputMod1Target.load (std::memory_order_relaxed));
    outputMod2Ramp.setTargetValue (outputMod2Target.load (std::memory_order_relaxed));
    panMod1Ramp.setTargetValue (panMod1Target.load (std::memory_order_relaxed));
    panMod2Ramp.setTargetValue (panMod2Target.load (std::memory_order_relaxed));
}

// Rate and block size are handled independently, and a call that repeats both leaves engines,
// ramps and a running fade untouched.
void QvEcho3_DelayModeMainProc::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    if (newSampleRate != (double) sampleRate)
    {
        sampleRate = (float) newSampleRate;
        // fadeDone counts samples at the old rate and would not fit the new fadeLength. Ending the
        // fade also carries out a reset still owed to the engine that was fading.
        endFade();

        for (int k = 0; k < numEngines; ++k)
            getEngine (k).setSampleRate (sampleRate);

        // Targets posted so far become the values the ramps jump to.
        takeRampTargets();
        resetRamps();
    }

    if (maximumExpectedSamplesPerBlock != maxBlockSize)
    {
        ensureBlockSize (maximumExpectedSamplesPerBlock);
        maxBlockSize = maximumExpectedSamplesPerBlock;
    }
}

// Work buffers start at the default size and a smaller request leaves them alone, so the capacity
// that process steps by does not fall below the default.
void QvEcho3_DelayModeMainProc::ensureBlockSize (int numSamples)
{
    if (numSamples <= QvEcho3_DelayModeBase::defaultBlockSize)
        return;

    // processPart hands an engine up to panScratch's length at once, so the engines have to be
    // sized together with the scratch buffers.
    for (int k = 0; k < numEngines; ++k)
        getEngine (k).setMaxBlockSize (numSamples);

    panScratch.setSize (3, numSamples);
    panScratch.clear();
    fadeScratch.setSize (2, numSamples);
    fadeScratch.clear();
    onesBuffer.setSize (1, numSamples);
    // setSize is not asked to keep the old content, so the ones must be written again over the new
    // length.
    juce::FloatVectorOperations::fill (onesBuffer.getWritePointer (0), 1.0f, numSamples);
}

// Indices outside the range map to the nearest end: -1 gives SIMPLE and 7 gives the same engine as
// 5. processPart clamps in the same way, and the two have to agree. The order of 0 to 4 must also
// match the rows of sharedIndices.
QvEcho3_DelayModeBase& QvEcho3_DelayModeMainProc::getEngine (int index) noexcept
{
    switch (index)
    {
        case 1: return dualEngine;
        case 2: return mTapEngine;
        case 3: return lofiEngine;
        case 4: return formantEngine;
        default: break;
    }
    // The cast gives both branches of the conditional a common base type; the two engine classes
    // are otherwise unrelated operands.
    return index <= 0 ? static_cast<QvEcho3_DelayModeBase&> (simpleEngine) : pmEngine;
}

int QvEcho3_DelayModeMainProc::getCurrentEngineIndex() const noexcept
{
    return engineSelection.current();
}

// Here an index outside the range clears nothing, although getEngine alone would map it to the
// nearest engine.
void QvEcho3_DelayModeMainProc::requestClearOfCurrentEngine()
{
    const int index = getCurrentEngineIndex();
    if (index >= 0 && index < numEngines)
        getEngine (index).requestClear();
}

//==============================================================================
void QvEcho3_DelayModeMainProc::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&,
                                         const juce::AudioBuffer<float>& modSignals,
                                         const bool* mod1On, const bool* mod2On, int numSamples,
                                         bool transportRestart)
{
    // The play head is valid only for this tick: read it now, keep nothing.
    const double hostBpm = tickPart.continuesTick() ? 0.0 : readHostBpm (getPlayHead());
    // Zero means there is no tempo to take, and a continued tick sets it on purpose. The
    // comparison is made in float because bpm is stored as float: 120.1 as a double differs from
    // its float form and would otherwise count as a change on every tick.
    if (hostBpm > 0.0 && (float) hostBpm != bpm)
    {
        bpm = (float) hostBpm;
        // Idle engines get the tempo as well, so a later switch finds the new engine already in
        // time.
        for (int k = 0; k < numEngines; ++k)
            getEngine (k).setBpm (bpm);
        tempoHeard.store (bpm, std::memory_order_relaxed);
    }

    // The flags are read once per call, so that its parts agree on whether a modulator is on.
    const bool on1 = *mod1On;
    const bool on2 = *mod2On;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    // The work buffers were sized when prepared; a call beyond that runs in
    // parts rather than allocating here, and the parts add up to the call.
    const int capacity = panScratch.getNumSamples();

    // With a capacity of 4096, a call of 10000 samples runs as 4096, 4096 and 1808.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - offset);
        // This is a view into the caller's modulation data, starting at offset, with no samples
        // copied. The constructor takes non-const pointers, hence the cast; the view is const so
        // that it is only read.
        const juce::AudioBuffer<float> modPart (const_cast<float* const*> (modSignals.getArrayOfReadPointers()),
                                                modSignals.getNumChannels(), offset, length);
        // A restart is passed on with the first part alone; repeated for later parts, it would
        // restart the engine in the middle of the call.
        processPart (left + offset, right + offset, modPart, on1, on2, length, transportRestart && offset == 0,
                     tickPart.partAt (offset, numSamples));
    }
}

// Runs one part of a tick in place. left and right are already moved to the part's start, and
// numSamples must not exceed the scratch buffers.
void QvEcho3_DelayModeMainProc::processPart (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                             bool mod1On, bool mod2On, int numSamples, bool transportRestart,
                                             QvTickPart part)
{
    // Ramp targets, pan placement and engine choice are taken in the first part and kept in
    // members, so a change arriving between two parts waits for the next tick.
    const bool continues = part.continuesTick();
    if (! continues)
    {
        takeRampTargets();
        const bool panFirstWanted = panBeforeEngine.load (std::memory_order_relaxed);
        // Without panPlacementTaken the first tick would compare the wanted placement with a value
        // no tick has used yet, and could start a move that nobody asked for.
        if (panPlacementTaken && panFirstWanted != tickPanFirst)
            panMove.turn();
        panPlacementTaken = true;
        tickPanFirst = panFirstWanted;

        // Indices beyond 0..5 pick the nearest engine; a switch between two
        // indices of one engine changes nothing that runs.
        const int engine = juce::jlimit (0, numEngines - 1, engineSelection.current());
        // Done before the switch is examined, so a switch picked up in the same tick still gets
        // its own fade.
        if (transportRestart)
            endFade();
        if (engine != tickEngine)
        {
            // The old index is passed on before tickEngine is overwritten. If the newly chosen
            // engine is itself still fading out, this ends that fade and carries out its pending
            // reset before it runs again.
            startFadeOf (tickEngine);
            tickEngine = engine;
        }
    }

    // Each ramp yields a single value for the whole part. Movement within the part comes from the
    // modulation signals.
    const float gain = gainRamp.getTickValue (continues);
    const float level = outputLevelRamp.getTickValue (continues);
    const float pan = panRamp.getTickValue (continues);
    const float outAmount1 = outputMod1Ramp.getTickValue (continues);
    const float outAmount2 = outputMod2Ramp.getTickValue (continues);
    const float panAmount1 = panMod1Ramp.getTickValue (continues);
    const float panAmount2 = panMod2Ramp.getTickValue (continues);

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);
    const bool panFirst = tickPanFirst;
    // Latched before any audio is touched, because the stages before and after the engine must
    // take the same branch. If they differed, the pan could be applied twice or not at all.
    const bool panMoving = panMove.isActive();

    if (panMoving)
        applyPanAcrossMove (left, right, mod1, mod2, mod1On, mod2On, pan, panAmount1, panAmount2, numSamples, true);
    else if (panFirst)
        applyPan (left, right, mod1, mod2, mod1On, mod2On, pan, panAmount1, panAmount2, numSamples);

    // The engine left fades out on a copy of this input.
    fadeLeftInPart = fadingEngine >= 0 ? juce::jmin (numSamples, fadeLength - fadeDone) : 0;
    // The copy is taken after an early pan but before fadeIn, so the old engine hears the same
    // panned input at full level. With 900 of 1000 fade samples done, a part of 256 copies the
    // remaining 100.
    for (int ch = 0; ch < 2; ++ch)
        if (fadeLeftInPart > 0)
            juce::FloatVectorOperations::copy (fadeScratch.getWritePointer (ch), ch == 0 ? left : right, fadeLeftInPart);
    fadeIn (left, right, fadeLeftInPart);

    auto& engine = getEngine (tickEngine);
    engine.setTickPart (part);
    engine.process (left, right, modSignals, mod1On, mod2On, numSamples, transportRestart);
    // Puts the default back, so the part description does not outlast this call.
    engine.setTickPart ({});

    if (! continues)
    {
        const auto loop = engine.takeLoopState();
        const auto& [one, two] = loop.lines;
        // The order is the layout of loopHeard: 0 to 5 for the first line, 6 to 11 for the second,
        // then feedback at 12 and the two glide counts at 13 and 14. Readers depend on these
        // positions.
        const float values[] = { one.ramp, one.firstSmoother, one.secondSmoother, one.lengthen1, one.lengthen2, one.rightFactor,
                                 two.ramp, two.firstSmoother, two.secondSmoother, two.lengthen1, two.lengthen2, two.rightFactor,
                                 loop.feedback, loop.timeGlideTicks, loop.feedbackGlideTicks };
        // Guards the number of values, not their order; swapping two entries still compiles.
        static_assert (std::size (values) == sizeof (loopHeard) / sizeof (loopHeard[0]));
        // The values are stored one by one, so a reader on another thread may see some from this
        // tick and some from the one before.
        for (size_t i = 0; i < std::size (values); ++i)
            loopHeard[i].store (values[i], std::memory_order_relaxed);
        heldPeakHeard.store (loop.heldPeak, std::memory_order_relaxed);
        holdFadeHeard.store (loop.holdFadeTicks, std::memory_order_relaxed);

        // The engine left by a switch is reset after the new one has run (at
        // the end of its fade when it is the one fading). The previous index
        // is taken together with the current one, so a switch made meanwhile
        // is neither lost nor resets the engine that now runs.
        const int previous = engineSelection.takeLeft();
        if (previous >= 0 && previous < numEngines)
        {
            // On a switch from 0 to 2, engine 0 is both previous and fading. Resetting it here
            // would cut off its tail, so the reset is left to endFade.
            if (previous == fadingEngine)
                resetWhenFaded = true;
            else
                getEngine (previous).reset();
        }
    }

    // Mixed in ahead of gain, a late pan and level, so both engines pass through the same output
    // stages.
    addFadingEngine (left, right, modSignals, mod1On, mod2On, part);

    // This stage boosts but does not cut: a gain of 1 or less, including the start of the ramp
    // from 0, lets the signal through unchanged.
    if (gain > 1.0f)
    {
        juce::FloatVectorOperations::multiply (left, gain, numSamples);
        juce::FloatVectorOperations::multiply (right, gain, numSamples);
    }

    // These tests repeat use1 and use2 of applyPan and applyOutputLevel and must stay in step with
    // them. A modulator that is on with amount 0 counts as still.
    const bool panMoves = (mod1On && panAmount1 != 0.0f) || (mod2On && panAmount2 != 0.0f);
    const bool levelMoves = (mod1On && outAmount1 != 0.0f) || (mod2On && outAmount2 != 0.0f);

    if (panMoving)
    {
        applyPanAcrossMove (left, right, mod1, mod2, mod1On, mod2On, pan, panAmount1, panAmount2, numSamples, false);
        // Advanced only after the second pan call, since both calls read their gains from the same
        // position in the move.
        panMove.advance (panMove.samplesLeft (numSamples));
        applyOutputLevel (left, right, mod1, mod2, mod1On, mod2On, level * 1.1f, outAmount1, outAmount2, numSamples);
        return;
    }

    if (! panFirst && ! panMoves && ! levelMoves)
    {
        // Pan and output level in one pass, each sample scaled as the two
        // passes would: first by its side's pan gain, then by the level.
        const float leftGain = 1.0f - pan, rightGain = pan, outputLevel = level * 1.1f;
        // With pan 0.5 and level 1 each side is scaled by 0.5 * 1.1 = 0.55; with pan 0 the right
        // side is silent.
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = left[i] * leftGain * outputLevel;
            right[i] = right[i] * rightGain * outputLevel;
        }
        return;
    }

    if (! panFirst)
        applyPan (left, right, mod1, mod2, mod1On, mod2On, pan, panAmount1, panAmount2, numSamples);

    applyOutputLevel (left, right, mod1, mod2, mod1On, mod2On, level * 1.1f, outAmount1, outAmount2, numSamples);
}

void QvEcho3_DelayModeMainProc::startFadeOf (int engine) noexcept
{
    // A fade still under way when the next switch comes ends at once; so does
    // the fade of an engine that is selected again.
    endFade();
    fadingEngine = engine;
    // The engine does not yet count as owed a reset; processPart sets this later in the tick if
    // the selection reports it as left.
    resetWhenFaded = false;
    fadeDone = 0;
}

// Harmless when no fade is running. The reset comes first because it needs fadingEngine, and -1
// then tells processPart that there is nothing to fade.
void QvEcho3_DelayModeMainProc::endFade() noexcept
{
    if (fadingEngine >= 0 && resetWhenFaded)
        getEngine (fadingEngine).reset();
    fadingEngine = -1;
    resetWhenFaded = false;
    fadeDone = 0;
}

// sample counts from the start of the part and fadeDone adds the earlier ones: after 256 faded
// samples, sample 10 is read at position 266.
float QvEcho3_DelayModeMainProc::fadeGainAt (int sample) const noexcept
{
    return QvSwitchFade::leftGainAt (fadeDone + sample, fadeLength);
}

void QvEcho3_DelayModeMainProc::fadeIn (float* left, float* right, int numSamples) const noexcept
{
    // The new engine starts from a cleared line; its input rises with the
    // fade, so its first echo does not start with a step either.
    for (int i = 0; i < numSamples; ++i)
    {
        // The complement of the gain the old engine's output gets at the same sample: 0.75 there
        // means 0.25 here.
        const float g = 1.0f - fadeGainAt (i);
        left[i] *= g;
        right[i] *= g;
    }
}

// Relies on processPart having set fadeLeftInPart and filled fadeScratch with that many samples;
// the engine then works in place on that copy.
void QvEcho3_DelayModeMainProc::addFadingEngine (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                                 bool mod1On, bool mod2On, QvTickPart part) noexcept
{
    const int n = fadeLeftInPart;
    if (n <= 0)
        return;

    float* fadeLeft = fadeScratch.getWritePointer (0);
    float* fadeRight = fadeScratch.getWritePointer (1);

    // Only as many samples as the fade lasts, so that an engine not reset
    // afterwards has run exactly as far however the tick was split.
    auto& engine = getEngine (fadingEngine);
    engine.setTickPart (part);
    engine.process (fadeLeft, fadeRight, modSignals, mod1On, mod2On, n, false);
    engine.setTickPart ({});

    for (int i = 0; i < n; ++i)
    {
        const float g = fadeGainAt (i);
        left[i] += g * fadeLeft[i];
        right[i] += g * fadeRight[i];
    }

    // Moved on only here, after fadeIn and the mix have both used the old value; advancing it
    // earlier would put the two gains out of step.
    fadeDone += n;
    if (fadeDone >= fadeLength)
        endFade();
}

// A linear pan: left is scaled by 1 - pan and right by pan, so the middle position halves both.
// Without active modulation two constant gains suffice; otherwise the position is worked out per
// sample.
void QvEcho3_DelayModeMainProc::applyPan (float* left, float* right, const float* mod1, const float* mod2,
                                          bool mod1On, bool mod2On, float pan, float amount1, float amount2,
                                          int numSamples) noexcept
{
    const bool use1 = mod1On && amount1 != 0.0f;
    const bool use2 = mod2On && amount2 != 0.0f;

    if (! use1 && ! use2)
    {
        juce::FloatVectorOperations::multiply (left, 1.0f - pan, numSamples);
        juce::FloatVectorOperations::multiply (right, pan, numSamples);
        return;
    }

    const auto n = (vDSP_Length) numSamples;
    float* position = panScratch.getWritePointer (0);
    float* leftGain = panScratch.getWritePointer (2);

    makeModulatedControl (position, panScratch.getWritePointer (1), pan, mod1, amount1, use1, mod2, amount2, use2, numSamples);
    // vDSP_vsub subtracts its first input from its second, so this yields 1 - position. Swapping
    // the inputs would turn the left gain negative.
    vDSP_vsub (position, 1, onesBuffer.getReadPointer (0), 1, leftGain, 1, n);
    vDSP_vmul (left, 1, leftGain, 1, left, 1, n);
    vDSP_vmul (right, 1, position, 1, right, 1, n);
}

// Called twice per part while the pan changes place, once on each side of the engine, with
// beforeEngine telling which. The shares of the two calls add up to 1 at every sample.
void QvEcho3_DelayModeMainProc::applyPanAcrossMove (float* left, float* right, const float* mod1, const float* mod2,
                                                    bool mod1On, bool mod2On, float pan, float amount1, float amount2,
                                                    int numSamples, bool beforeEngine) noexcept
{
    // Each place applies the pan in the measure it holds it: the place the
    // pan leaves from 1 down to 0 along the fade, the place it goes to from 0
    // up to 1; past the fade the pan stays whole where it went.
    const int fading = panMove.samplesLeft (numSamples);
    // tickPanFirst already holds the new placement, so equality marks the place the pan is moving
    // to.
    const bool goingHere = beforeEngine == tickPanFirst;

    const bool use1 = mod1On && amount1 != 0.0f;
    const bool use2 = mod2On && amount2 != 0.0f;
    float* position = nullptr;
    if (use1 || use2)
    {
        position = panScratch.getWritePointer (0);
        makeModulatedControl (position, panScratch.getWritePointer (1), pan, mod1, amount1, use1, mod2, amount2, use2,
                              numSamples);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float leaving = i < fading ? panMove.leftGain (i) : 0.0f;
        const float share = goingHere ? 1.0f - leaving : leaving;
        const float p = position != nullptr ? position[i] : pan;
        // Share 0 gives a factor of 1 on both sides and share 1 gives the full pan. With p = 0.8
        // and share 0.25, left gets 1 - 0.2 = 0.8 and right gets 1 - 0.05 = 0.95.
        left[i] *= 1.0f - share * p;
        right[i] *= 1.0f + share * (p - 1.0f);
    }
}

void QvEcho3_DelayModeMainProc::applyOutputLevel (float* left, float* right, const float* mod1, const float* mod2,
                                                  bool mod1On, bool mod2On, float level, float amount1, float amount2,
                                                  int numSamples) noexcept
{
    const bool use1 = mod1On && amount1 != 0.0f;
    const bool use2 = mod2On && amount2 != 0.0f;

    if (! use1 && ! use2)
    {
        juce::FloatVectorOperations::multiply (left, level, numSamples);
        juce::FloatVectorOperations::multiply (right, level, numSamples);
        return;
    }

    const auto n = (vDSP_Length) numSamples;
    // Overwrites the pan position in channel 0, so the pan must already have been applied to the
    // audio.
    float* factor = panScratch.getWritePointer (0);

    // The modulated factor never exceeds 1, also where the plain one would.
    makeModulatedControl (factor, panScratch.getWritePointer (1), level, mod1, amount1, use1, mod2, amount2, use2, numSamples);
    vDSP_vmul (left, 1, factor, 1, left, 1, n);
    vDSP_vmul (right, 1, factor, 1, right, 1, n);
}

//==============================================================================
void QvEcho3_DelayModeMainProc::selectEngine (int index) noexcept
{
    // The callback sees the index being replaced and returns the one to report as left. Choosing
    // the current index again returns none, so the running engine is not marked for a reset.
    engineSelection.select (index, [index] (std::int32_t current)
                            { return current == index ? QvSelectionMailbox::none : current; });
}

// May run on another thread than process, so the output settings are posted to atomics and the
// ramps are left alone. IDs without a route are ignored.
void QvEcho3_DelayModeMainProc::parameterChanged (const juce::String& parameterID, float value)
{
    const auto* route = routes.find (parameterID);
    if (route == nullptr)
        return;

    switch (route->receiver)
    {
        case Receiver::engineSelector:
            selectEngine ((int) value);
            break;

        case Receiver::shared:
            // k serves both as engine index and as row of sharedIndices. It stops at 5 because the
            // engine at index 5 has no row there.
            for (int k = 0; k < 5; ++k)
                getEngine (k).setParameter (sharedIndices[k][(size_t) route->index], value);
            break;

        case Receiver::simple:  simpleEngine.setParameter (route->index, value); break;
        case Receiver::dual:    dualEngine.setParameter (route->index, value); break;
        case Receiver::mTap:    mTapEngine.setParameter (route->index, value); break;
        case Receiver::lofi:    lofiEngine.setParameter (route->index, value); break;
        case Receiver::formant: formantEngine.setParameter (route->index, value); break;
        case Receiver::pm:      pmEngine.setParameter (route->index, value); break;

        case Receiver::output:
            switch (route->index)
            {
                case outGain:
                {
                    const double decibels = delayGainDecibels (value);
                    // Decibels become an amplitude factor: 0 dB gives 1 and 6 dB gives about
                    // 1.995.
                    gainTarget.store ((float) std::pow (10.0, decibels / 20.0));
                    break;
                }
                case outLevel:       outputLevelTarget.store (levelSkew (value)); break;
                case outPan:         panTarget.store (value); break;
                // A value of 0 or below puts the pan before the engine, and anything above puts it
                // after. The audio side notices the change at the next tick and fades between the
                // places.
                case outPanLocation: panBeforeEngine.store (value <= 0.0f); break;
                case outPanMod1:     panMod1Target.store (bipolarCube (value)); break;
                case outPanMod2:     panMod2Target.store (bipolarCube (value)); break;
                case outLevelMod1:   outputMod1Target.store (bipolarAmount (value)); break;
                case outLevelMod2:   outputMod2Target.store (bipolarAmount (value)); break;
                default: break;
            }
            break;
    }
}
