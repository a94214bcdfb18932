#include "engine/QvEcho3_MainEngine.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvParamCurves.h"
#include "engine/QvModulatedControl.h"
#include "engine/QvVdsp.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
// The engine's own settings, as its parameter routes name them.
enum EngineSetting
{
    fxSlot1PostSetting, fxSlot2PostSetting,
    duckerOnSetting, duckerSourceSetting, duckerSensSetting, duckerAttackSetting, duckerReleaseSetting,
    dryLevelSetting, dryMod1Setting, dryMod2Setting, wetLevelSetting, wetMod1Setting, wetMod2Setting,
    limiterOnSetting
};

QvParamRoutes<> engineRoutes()
{
    return { { "fxslot1_prepost", fxSlot1PostSetting },  { "fxslot2_prepost", fxSlot2PostSetting },
             { "ducker_onoff", duckerOnSetting },         { "ducker_source", duckerSourceSetting },
             { "ducker_sens", duckerSensSetting },        { "ducker_attack", duckerAttackSetting },
             { "ducker_release", duckerReleaseSetting },  { "output_dry", dryLevelSetting },
             { "output_drymod1", dryMod1Setting },        { "output_drymod2", dryMod2Setting },
             { "output_wet", wetLevelSetting },           { "output_wetmod1", wetMod1Setting },
             { "output_wetmod2", wetMod2Setting },        { "output_limit", limiterOnSetting } };
}

float smoothingCoefficient (float ms, float rate)
{
    return (float) std::exp (-4.6051702 / ((double) ms * rate * 0.001));
}

void scaleChannels (juce::AudioBuffer<float>& buffer, int numChannels, float gain, int numSamples)
{
    if (gain == 1.0f)
        return;   // a pass that changes no sample

    for (int ch = 0; ch < numChannels; ++ch)
        vDSP_vsmul (buffer.getReadPointer (ch), 1, &gain, buffer.getWritePointer (ch), 1, (vDSP_Length) numSamples);
}

// A non-finite sample from upstream would stay in every filter and delay line
// downstream for good; it enters as silence instead. An absurdly large finite
// one (1e30) would overflow the powers inside saturators and envelope
// divisions further on, so input is held to +-1000 (+60 dBFS), far above
// anything a host sends on purpose. The scan only reads, so an ordinary block
// passes bit for bit, and it compares the bits, which no floating-point
// optimisation may assume away: every magnitude above the limit, infinities
// and NaN included, has larger bits.
void holdInputToSaneRange (float* samples, int numSamples) noexcept
{
    constexpr float limit = 1000.0f;
    constexpr std::uint32_t magnitudeMask = 0x7fffffffu, exponent = 0x7f800000u;
    const auto bitsOf = [] (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    };
    const std::uint32_t limitBits = bitsOf (limit);

    unsigned found = 0;
    for (int i = 0; i < numSamples; ++i)
        found |= (bitsOf (samples[i]) & magnitudeMask) > limitBits ? 1u : 0u;

    if (found != 0)
        for (int i = 0; i < numSamples; ++i)
            if (const auto bits = bitsOf (samples[i]); (bits & magnitudeMask) > limitBits)
                samples[i] = (bits & exponent) == exponent ? 0.0f : std::copysign (limit, samples[i]);
}

// A dry/wet level or amount ramp takes its target from the parameter thread
// and advances one step per tick.
float stepRamp (QvLinearRamp& ramp, const std::atomic<float>& target)
{
    ramp.setTargetValue (target.load (std::memory_order_relaxed));
    return ramp.getNextValue();
}
} // namespace

QvEcho3_MainEngine::QvEcho3_MainEngine()
    : routes (engineRoutes())
{
}

QvEcho3_MainEngine::~QvEcho3_MainEngine()
{
    fxSlot2.reset();
    fxSlot1.reset();
    postFilterStage.reset();
    delayStage.reset();
    modulationStage.reset();
    inputStage.reset();
}

std::unique_ptr<QvEcho3_DelayModeMainProc> QvEcho3_MainEngine::createDelayStage()
{
    return std::make_unique<QvEcho3_DelayModeMainProc>();
}

std::unique_ptr<QvFxLib_FxSlotUnit> QvEcho3_MainEngine::createFxSlot (int slotIndex)
{
    return std::make_unique<QvFxLib_FxSlotUnit> (slotIndex);
}

void QvEcho3_MainEngine::initialise()
{
    inputStage = std::make_unique<QvEcho3_InProc>();

    modulationStage = std::make_unique<QvEcho3_ModSigGenProc>();
    modulationStage->updateSampleRate();
    modulationStage->initialise();

    delayStage = createDelayStage();

    postFilterStage = std::make_unique<QvEcho3_PostFilterProc>();
    postFilterStage->initialise();

    fxSlot1 = createFxSlot (0);
    fxSlot2 = createFxSlot (1);

    // The stages read the tick's play head, which the engine keeps for its
    // whole life. Without a host position it gives none, which every stage
    // takes as no play head.
    delayStage->setPlayHead (&tickPlayHead);
    modulationStage->setPlayHead (&tickPlayHead);
    fxSlot1->setPlayHead (&tickPlayHead);
    fxSlot2->setPlayHead (&tickPlayHead);

    duckerSampleRate = sampleRate;
    updateDuckerCoefficients();
    duckerFade.setSampleRate (sampleRate);
    limiterFade.setSampleRate (sampleRate);

    for (auto* b : { &modSignals, &dryBuffer, &duckerKeyBuffer })
        b->setSize (2, minimumBufferSize, false, true, false);
    gainScratch.setSize (2, minimumBufferSize, false, true, false);

    dryLevelRamp.reset (sampleRate, QvControlClock::gainGlide);
    wetLevelRamp.reset (sampleRate, QvControlClock::gainGlide);
    for (auto* r : { &dryMod1Ramp, &dryMod2Ramp, &wetMod1Ramp, &wetMod2Ramp })
        r->reset (sampleRate, QvControlClock::amountGlide);

    dryLevelRamp.setTargetValue (1.0f);
    wetLevelRamp.setTargetValue (0.5f);

    limiter.prepare (sampleRate, minimumBufferSize);
}

void QvEcho3_MainEngine::setParameterIdentifiers (const juce::StringArray& identifiers)
{
    numListening = 0;
    for (const auto& id : identifiers)
    {
        const bool depth = id.endsWith ("mod1") || id.endsWith ("mod2");
        if (! depth && id != "delay_enginetype" && id != "postfilter_onoff" && id != "postfilter_filtertype")
            continue;

        if (numListening == maxListeningParameters)
        {
            jassertfalse;   // the rest stay routed at once, so their sources stay generated
            numListening = 0;
            return;
        }

        const int k = numListening++;
        listeningIds[(size_t) k] = id;
        listeningSource[(size_t) k] = id.endsWith ("mod1") ? 0 : id.endsWith ("mod2") ? 1 : -1;
        postedListening[(size_t) k].store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
        takenListening[(size_t) k] = std::numeric_limits<float>::quiet_NaN();
    }
    depthOffCentre[0] = depthOffCentre[1] = true;
}

void QvEcho3_MainEngine::takeListeningParameters() noexcept
{
    if (numListening == 0)
        return;

    bool changed[2] = { false, false };
    if (takeRaisedFlag (listeningPosted))
    {
        for (int k = 0; k < numListening; ++k)
        {
            const float value = postedListening[(size_t) k].load (std::memory_order_relaxed);
            if (value == takenListening[(size_t) k])
                continue;

            takenListening[(size_t) k] = value;
            routeParameter (listeningIds[(size_t) k], value);
            const int source = listeningSource[(size_t) k];
            changed[0] = changed[0] || source != 1;
            changed[1] = changed[1] || source != 0;
        }
    }

    if (changed[0] || changed[1])
    {
        depthOffCentre[0] = depthOffCentre[1] = false;
        for (int k = 0; k < numListening; ++k)
            if (const int source = listeningSource[(size_t) k]; source >= 0 && ! (takenListening[(size_t) k] == 0.5f))
                depthOffCentre[source] = true;
    }

    // After a change a source stays generated for longer than any depth
    // takes to glide to 0 (one step per tick, for at most 1 ms worth of
    // samples), and than a stage brought into play takes to glide a depth it
    // held from before.
    const int holdTicks = (int) std::ceil (0.002 * sampleRate) + 2;
    bool heard[2];
    for (int s = 0; s < 2; ++s)
    {
        if (changed[s])
            heardHold[s] = holdTicks;
        heard[s] = depthOffCentre[s] || heardHold[s] > 0;
        if (heardHold[s] > 0)
            --heardHold[s];
    }
    modulationStage->setSourcesHeard (heard[0], heard[1]);
}

void QvEcho3_MainEngine::prepareToPlay (double newSampleRate, int)
{
    // The stages' ramps jump to what the parameters hold now.
    takeListeningParameters();

    if (newSampleRate != (double) sampleRate)
    {
        sampleRate = (float) newSampleRate;
        duckerSampleRate = sampleRate;
        updateDuckerCoefficients();
        duckerFade.setSampleRate (sampleRate);
        limiterFade.setSampleRate (sampleRate);
        limiter.prepare (newSampleRate, tickLength);

        // Targets set since the last block are taken first, so each ramp
        // jumps to the value its parameter holds now.
        dryLevelRamp.setTargetValue (settings.dryLevel.load());
        wetLevelRamp.setTargetValue (settings.wetLevel.load());
        dryMod1Ramp.setTargetValue (settings.dryMod1.load());
        dryMod2Ramp.setTargetValue (settings.dryMod2.load());
        wetMod1Ramp.setTargetValue (settings.wetMod1.load());
        wetMod2Ramp.setTargetValue (settings.wetMod2.load());

        dryLevelRamp.reset (newSampleRate, QvControlClock::gainGlide);
        wetLevelRamp.reset (newSampleRate, QvControlClock::gainGlide);
        for (auto* r : { &dryMod1Ramp, &dryMod2Ramp, &wetMod1Ramp, &wetMod2Ramp })
            r->reset (newSampleRate, QvControlClock::amountGlide);
    }

    // The stages never see more than a tick at once, whatever the host sends,
    // so they are prepared for one: nothing in them depends on the host's size.
    maxBlockSize = tickLength;
    inputStage->prepareToPlay (newSampleRate, tickLength);
    modulationStage->prepareToPlay (newSampleRate, tickLength);
    delayStage->prepareToPlay (newSampleRate, tickLength);
    postFilterStage->prepareToPlay (newSampleRate, tickLength);
    fxSlot1->prepareToPlay (newSampleRate, tickLength);
    fxSlot2->prepareToPlay (newSampleRate, tickLength);

    // The control clock counts from here; the song position is taken afresh.
    tickPosition = 0;
    knownPosition.reset();
    meterCollecting = false;
}

void QvEcho3_MainEngine::updateDuckerCoefficients()
{
    duckerAttackCoef = smoothingCoefficient (duckerAttackMs, duckerSampleRate);
    duckerReleaseCoef = smoothingCoefficient (duckerReleaseMs, duckerSampleRate);
}

void QvEcho3_MainEngine::takeOverSettings()
{
    constexpr auto relaxed = std::memory_order_relaxed;

    fxSlot1Post = settings.fxSlot1Post.load (relaxed);
    fxSlot2Post = settings.fxSlot2Post.load (relaxed);
    const bool duckerWanted = settings.duckerOn.load (relaxed);
    if (duckerSwitchTaken && duckerWanted != duckerOn)
        duckerFade.turn();
    duckerSwitchTaken = true;
    duckerOn = duckerWanted;
    duckerKeyFromInput = settings.duckerKeyFromInput.load (relaxed);
    duckerSens = settings.duckerSens.load (relaxed);

    // The ring is fed while the limiter is off, so a switch crossfades between
    // the signal now and the limited signal 5 ms behind it, both at hand.
    const bool limiterWanted = settings.limiterOn.load (relaxed);
    if (! limiterSwitchTaken)
    {
        if (limiterWanted && ! limiterOn)
            limiter.restart();
    }
    else if (limiterWanted != limiterOn)
    {
        // A switch back during a fade finds the detector still running.
        if (limiterWanted && ! limiterFade.isActive())
            limiter.restartOnRing();
        limiterFade.turn();
    }
    limiterSwitchTaken = true;
    limiterOn = limiterWanted;

    const float attackMs = settings.duckerAttackMs.load (relaxed);
    const float releaseMs = settings.duckerReleaseMs.load (relaxed);
    if (attackMs != duckerAttackMs || releaseMs != duckerReleaseMs)
    {
        duckerAttackMs = attackMs;
        duckerReleaseMs = releaseMs;
        updateDuckerCoefficients();
    }
}

void QvEcho3_MainEngine::TickPlayHead::take (const juce::Optional<PositionInfo>& known, juce::int64 samplesSinceKnown,
                                              double rate)
{
    position = known;
    if (samplesSinceKnown <= 0 || ! position || ! position->getIsPlaying())
        return;

    const double seconds = (double) samplesSinceKnown / rate;
    if (const auto t = position->getTimeInSamples())
        position->setTimeInSamples (*t + samplesSinceKnown);
    if (const auto t = position->getTimeInSeconds())
        position->setTimeInSeconds (*t + seconds);
    if (const auto ppq = position->getPpqPosition())
        if (const auto tempo = position->getBpm())
            position->setPpqPosition (*ppq + seconds * *tempo / 60.0);
}

void QvEcho3_MainEngine::takeHostTransport (juce::AudioPlayHead* hostPlayHead, int samplesIntoBlock)
{
    // Only a position says where the song is and whether it plays. A block
    // without one (no play head, none this block, or one that tells nothing
    // at all) keeps the transport as it was: LV2 hosts send a position only
    // in some runs.
    auto hostPosition = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::nullopt;
    if (hostPosition && ! hostPosition->getIsPlaying() && ! hostPosition->getTimeInSamples()
        && ! hostPosition->getTimeInSeconds() && ! hostPosition->getPpqPosition() && ! hostPosition->getBpm())
        hostPosition.reset();

    if (! hostPosition)
    {
        if (! knownPosition)
            transportStopped = true;   // nothing known yet: a later start is a start
        return;
    }

    knownPosition = std::move (hostPosition);
    samplesSinceKnown = samplesIntoBlock;

    // A change of the transport counts where the host reports it, not at the
    // next tick: the clock starts a tick at the block's first sample, so the
    // stages see it there (a stop shorter than a tick is still a stop), and a
    // start empties the memories there, as a host's reset does.
    const bool playing = knownPosition->getIsPlaying();
    if (playing == transportStopped)
        tickPosition = 0;
    if (playing && transportStopped)
        restartPending = true;
    transportStopped = ! playing;
}

void QvEcho3_MainEngine::startTick()
{
    takeListeningParameters();

    tickPlayHead.take (knownPosition, samplesSinceKnown, (double) sampleRate);

    tickRestart = restartPending;
    restartPending = false;

    takeOverSettings();
    tickLevels.dryAmount1 = stepRamp (dryMod1Ramp, settings.dryMod1);
    tickLevels.dryAmount2 = stepRamp (dryMod2Ramp, settings.dryMod2);
    tickLevels.wetAmount1 = stepRamp (wetMod1Ramp, settings.wetMod1);
    tickLevels.wetAmount2 = stepRamp (wetMod2Ramp, settings.wetMod2);
    tickLevels.dry = stepRamp (dryLevelRamp, settings.dryLevel);
    tickLevels.wet = stepRamp (wetLevelRamp, settings.wetLevel);
    tickDuckerRuns = duckerOn || duckerFade.isActive();

    if (! meterCollecting && takeRaisedFlag (meterUpdatePending, std::memory_order_relaxed))
    {
        meterCollecting = true;
        meterPeak[0] = meterPeak[1] = -std::numeric_limits<float>::infinity();
    }
}

void QvEcho3_MainEngine::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples)
{
    const int numChannels = buffer.getNumChannels();
    for (int ch = 0; ch < numChannels; ++ch)
        holdInputToSaneRange (buffer.getWritePointer (ch), numSamples);

    // A reset or a restart after release starts the clock afresh, so the
    // memories are emptied before this block's first sample, not at the next
    // tick of the old count.
    if (takeRaisedFlag (restartRequested))
    {
        tickPosition = 0;
        restartPending = true;
        inputStage->reset();
        fxSlot1->reset();
        fxSlot2->reset();
        limiter.restart();
        limiterFade.end();
    }

    takeHostTransport (getPlayHead(), std::exchange (hostBlockOffset, 0));

    // The host block in parts that end on ticks; the stages see each tick as
    // their block, and the part that starts it does the tick's work.
    for (int offset = 0; offset < numSamples;)
    {
        if (tickPosition == 0)
            startTick();

        const int length = juce::jmin (tickLength - tickPosition, numSamples - offset);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), numChannels, offset, length);
        handOnTickPart ({ tickPosition, tickLength });
        processPart (part, midi, length, tickRestart && tickPosition == 0, tickLevels);

        tickPosition += length;
        samplesSinceKnown += length;
        const bool endsTick = tickPosition == tickLength;
        if (meterCollecting)
            collectMeterPeaks (part, length, endsTick);
        if (endsTick)
            tickPosition = 0;
        offset += length;
    }
    handOnTickPart ({});
}

void QvEcho3_MainEngine::handOnTickPart (QvTickPart part) noexcept
{
    inputStage->setTickPart (part);
    modulationStage->setTickPart (part);
    delayStage->setTickPart (part);
    postFilterStage->setTickPart (part);
    fxSlot1->setTickPart (part);
    fxSlot2->setTickPart (part);
}

void QvEcho3_MainEngine::processPart (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                                      bool transportRestart, const TickLevels& levels)
{
    modulationStage->generateModSignals (buffer, modSignals, numSamples, mod1On, mod2On);

    for (int ch = 0; ch < 2; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    applyLevel (dryBuffer, levels.dry, levels.dryAmount1, levels.dryAmount2, numSamples);

    const bool duckerRuns = tickDuckerRuns;
    if (duckerRuns)
        for (int ch = 0; ch < 2; ++ch)
            duckerKeyBuffer.copyFrom (ch, 0, duckerKeyFromInput ? buffer : dryBuffer, ch, 0, numSamples);

    const int numChannels = buffer.getNumChannels();

    inputStage->process (buffer, midi, modSignals, &mod1On, &mod2On, numSamples, transportRestart);

    if (! fxSlot1Post) fxSlot1->process (buffer, midi, numSamples, transportRestart);
    if (! fxSlot2Post) fxSlot2->process (buffer, midi, numSamples, transportRestart);

    scaleChannels (buffer, numChannels, 0.5f, numSamples);
    delayStage->process (buffer, midi, modSignals, &mod1On, &mod2On, numSamples, transportRestart);
    scaleChannels (buffer, numChannels, 2.0f, numSamples);

    if (fxSlot1Post) fxSlot1->process (buffer, midi, numSamples, transportRestart);
    if (fxSlot2Post) fxSlot2->process (buffer, midi, numSamples, transportRestart);

    postFilterStage->process (buffer, midi, modSignals, &mod1On, &mod2On, numSamples, transportRestart);

    if (duckerRuns)
        runDucker (buffer, numSamples);

    if ((mod1On && levels.wetAmount1 != 0.0f) || (mod2On && levels.wetAmount2 != 0.0f))
    {
        applyLevel (buffer, levels.wet, levels.wetAmount1, levels.wetAmount2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            buffer.addFrom (ch, 0, dryBuffer, ch, 0, numSamples);
    }
    else
    {
        // The wet level and the dry signal in one pass, in the order of the two.
        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = buffer.getWritePointer (ch);
            const float* dry = dryBuffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * levels.wet + dry[i];
        }
    }

    runLimiter (buffer, numSamples);
}

void QvEcho3_MainEngine::runLimiter (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int fading = limiterFade.samplesLeft (numSamples);
    if (fading == 0)
    {
        if (limiterOn)
            limiter.process (left, right, numSamples);
        else
            limiter.feed (left, right, numSamples);
        return;
    }

    // The undelayed signal: for the fade, and past it when switched off.
    float* plainL = gainScratch.getWritePointer (0);
    float* plainR = gainScratch.getWritePointer (1);
    const int kept = limiterOn ? fading : numSamples;
    juce::FloatVectorOperations::copy (plainL, left, kept);
    juce::FloatVectorOperations::copy (plainR, right, kept);
    limiter.process (left, right, numSamples);

    for (int i = 0; i < fading; ++i)
    {
        const float g = limiterFade.leftGain (i);
        const float plainGain = limiterOn ? g : 1.0f - g;
        left[i] += plainGain * (plainL[i] - left[i]);
        right[i] += plainGain * (plainR[i] - right[i]);
    }
    if (! limiterOn)
    {
        juce::FloatVectorOperations::copy (left + fading, plainL + fading, numSamples - fading);
        juce::FloatVectorOperations::copy (right + fading, plainR + fading, numSamples - fading);
    }
    limiterFade.advance (fading);
}

void QvEcho3_MainEngine::applyLevel (juce::AudioBuffer<float>& target, float level,
                                     float amount1, float amount2, int numSamples)
{
    const bool useMod1 = mod1On && amount1 != 0.0f;
    const bool useMod2 = mod2On && amount2 != 0.0f;
    const auto n = (vDSP_Length) numSamples;

    if (! useMod1 && ! useMod2)
    {
        scaleChannels (target, 2, level, numSamples);
        return;
    }

    float* gain = gainScratch.getWritePointer (0);
    makeModulatedControl (gain, gainScratch.getWritePointer (1), level, modSignals.getReadPointer (0), amount1, useMod1,
                          modSignals.getReadPointer (1), amount2, useMod2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
        vDSP_vmul (target.getReadPointer (ch), 1, gain, 1, target.getWritePointer (ch), 1, n);
}

void QvEcho3_MainEngine::runDucker (juce::AudioBuffer<float>& buffer, int numSamples)
{
    float* x0 = buffer.getWritePointer (0);
    float* x1 = buffer.getWritePointer (1);
    const float* k0 = duckerKeyBuffer.getReadPointer (0);
    const float* k1 = duckerKeyBuffer.getReadPointer (1);
    const int fading = duckerFade.samplesLeft (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float k = std::max (std::abs (k1[i]), std::abs (k0[i])) * duckerSens;
        const float level = k > 0.0f ? (float) (20.0 * std::log10 ((double) k)) : -999.0f;
        const float over = std::max (0.0f, level - duckerThresholdDb);
        const float e = duckerEnvelopeDb;
        const float c = over > e ? duckerAttackCoef : duckerReleaseCoef;
        float next = over + (e - over) * c;
        if (std::abs (next) <= 1.0e-8f)
            next = 0.0f;
        duckerEnvelopeDb = next;

        auto gain = (float) std::pow (10.0, 0.05 * (double) (duckerRatioFactor - 1.0f) * (double) next);
        if (i < fading)
        {
            const float left = duckerFade.leftGain (i);
            gain = 1.0f + (duckerOn ? 1.0f - left : left) * (gain - 1.0f);
        }
        else if (! duckerOn)
        {
            gain = 1.0f;   // faded out; the envelope still follows the key to the end of the part
        }
        x0[i] *= gain;
        x1[i] *= gain;
    }
    duckerFade.advance (fading);
}

void QvEcho3_MainEngine::collectMeterPeaks (const juce::AudioBuffer<float>& part, int numSamples, bool endsTick)
{
    // The meter shows the highest sample of one whole tick after each display
    // tick, whatever the host's block size.
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* data = part.getReadPointer (ch);
        float peak = meterPeak[ch];
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, data[i]);
        meterPeak[ch] = peak;
    }

    if (! endsTick)
        return;

    float* previous[2] = { &previousMeterLeft, &previousMeterRight };
    for (int ch = 0; ch < 2; ++ch)
    {
        const float peak = meterPeak[ch];
        const float level = peak < *previous[ch] ? (peak + *previous[ch]) * 0.5f : peak;
        *previous[ch] = level;
        publishedMeter[ch].store (level, std::memory_order_relaxed);
    }

    meterCollecting = false;
    meterPublished.store (true, std::memory_order_release);
}

std::optional<std::array<float, 2>> QvEcho3_MainEngine::takeMeterLevels() noexcept
{
    std::optional<std::array<float, 2>> levels;
    if (meterPublished.exchange (false, std::memory_order_acquire))
        levels = std::array<float, 2> { publishedMeter[0].load (std::memory_order_relaxed),
                                        publishedMeter[1].load (std::memory_order_relaxed) };

    meterUpdatePending.store (true, std::memory_order_relaxed);
    return levels;
}

void QvEcho3_MainEngine::parameterChanged (const juce::String& parameterID, float value)
{
    for (int k = 0; k < numListening; ++k)
    {
        if (parameterID == listeningIds[(size_t) k])
        {
            postedListening[(size_t) k].store (value, std::memory_order_relaxed);
            listeningPosted.store (true, std::memory_order_release);
            return;
        }
    }

    routeParameter (parameterID, value);
}

void QvEcho3_MainEngine::routeParameter (const juce::String& parameterID, float value)
{
    constexpr auto relaxed = std::memory_order_relaxed;

    inputStage->parameterChanged (parameterID, value);
    modulationStage->parameterChanged (parameterID, value);
    delayStage->parameterChanged (parameterID, value);
    fxSlot1->parameterChanged (parameterID, value);
    fxSlot2->parameterChanged (parameterID, value);
    postFilterStage->parameterChanged (parameterID, value);

    const int* setting = routes.find (parameterID);
    if (setting == nullptr)
        return;

    switch (*setting)
    {
        case fxSlot1PostSetting:   settings.fxSlot1Post.store (value > 0.0f, relaxed); break;
        case fxSlot2PostSetting:   settings.fxSlot2Post.store (value > 0.0f, relaxed); break;
        case duckerOnSetting:      settings.duckerOn.store (value > 0.0f, relaxed); break;
        case duckerSourceSetting:  settings.duckerKeyFromInput.store (! (value > 0.0f), relaxed); break;
        case duckerSensSetting:    settings.duckerSens.store (duckerSensitivity (value), relaxed); break;
        case duckerAttackSetting:  settings.duckerAttackMs.store (duckerAttackTimeMs (value), relaxed); break;
        case duckerReleaseSetting: settings.duckerReleaseMs.store (duckerReleaseTimeMs (value), relaxed); break;
        case dryLevelSetting:      settings.dryLevel.store (levelSkew (value), relaxed); break;
        case dryMod1Setting:       settings.dryMod1.store (bipolarAmount (value), relaxed); break;
        case dryMod2Setting:       settings.dryMod2.store (bipolarAmount (value), relaxed); break;
        case wetLevelSetting:      settings.wetLevel.store (levelSkew (value), relaxed); break;
        case wetMod1Setting:       settings.wetMod1.store (bipolarAmount (value), relaxed); break;
        case wetMod2Setting:       settings.wetMod2.store (bipolarAmount (value), relaxed); break;
        case limiterOnSetting:     settings.limiterOn.store (value > 0.0f, relaxed); break;
        default: break;
    }
}
