#include "fxlib/QvFxLib_FxSlotUnit.h"

#include "fxlib/QvFxLib_ChorusProc.h"
#include "fxlib/QvFxLib_CombProc.h"
#include "fxlib/QvFxLib_EnvDelayProc.h"
#include "fxlib/QvFxLib_EnvShaperProc.h"
#include "fxlib/QvFxLib_FlangerProc.h"
#include "fxlib/QvFxLib_FoldBackerProc.h"
#include "fxlib/QvFxLib_FreqShifterProc.h"
#include "fxlib/QvFxLib_GateProc.h"
#include "fxlib/QvFxLib_LofiProc.h"
#include "fxlib/QvFxLib_MTapDelayProc.h"
#include "fxlib/QvFxLib_OnePoleFilterProc.h"
#include "fxlib/QvFxLib_OverDriveProc.h"
#include "fxlib/QvFxLib_PhaserProc.h"
#include "fxlib/QvFxLib_PingPongDelayProc.h"
#include "fxlib/QvFxLib_PitchShifterProc.h"
#include "fxlib/QvFxLib_QvCompressorProc.h"
#include "fxlib/QvFxLib_ReverbProc.h"
#include "fxlib/QvFxLib_ReverseDelayProc.h"
#include "fxlib/QvFxLib_RingModProc.h"
#include "fxlib/QvFxLib_RndPannerProc.h"
#include "fxlib/QvFxLib_SimpleDelayProc.h"
#include "fxlib/QvFxLib_TremoloPanProc.h"
#include "fxlib/QvFxLib_VowelProc.h"

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxCatalogue.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int delayEffectType = 1;

    // A type value truncated toward zero; values no int can hold select nothing valid.
    int truncatedType (float value) noexcept
    {
        return std::isfinite (value) && std::abs (value) < 1.0e6f ? (int) value : -1;
    }
}

QvFxLib_FxSlotUnit::QvFxLib_FxSlotUnit (int slotIndexToUse)
    : slotIndex (slotIndexToUse)
{
    if (const juce::String prefix = slotIndex == 0 ? "fxslot1_" : slotIndex == 1 ? "fxslot2_" : ""; prefix.isNotEmpty())
    {
        routes.addNumbered (prefix + "knob", 5, knob1Route);
        routes.addNumbered (prefix + "button", 4, button1Route);
        routes.add (prefix + "fxtype", typeRoute);
        routes.add (prefix + "onoff", onOffRoute);
    }

    initialise();
    createEffects();
    fadeBuffer.setSize (2, blockCapacity);
    fade.setSampleRate (sampleRate);
}

QvFxLib_FxSlotUnit::~QvFxLib_FxSlotUnit()
{
    for (int k = numEffects; --k >= 0;)
        effects[(size_t) k].reset();
}

void QvFxLib_FxSlotUnit::initialise()
{
    updateSampleRate();
    switchedOff.store (false);
}

void QvFxLib_FxSlotUnit::createEffects()
{
    effects[0] = std::make_unique<QvFxLib_BlankProc>();
    effects[1] = std::make_unique<QvFxLib_SimpleDelayProc>();
    effects[2] = std::make_unique<QvFxLib_EnvDelayProc>();
    effects[3] = std::make_unique<QvFxLib_PingPongDelayProc>();
    effects[4] = std::make_unique<QvFxLib_ReverseDelayProc>();
    effects[5] = std::make_unique<QvFxLib_ReverbProc>();
    effects[6] = std::make_unique<QvFxLib_ChorusProc>();
    effects[7] = std::make_unique<QvFxLib_FlangerProc>();
    effects[8] = std::make_unique<QvFxLib_PhaserProc>();
    effects[9] = std::make_unique<QvFxLib_CombProc>();
    effects[10] = std::make_unique<QvFxLib_TremoloPanProc>();
    effects[11] = std::make_unique<QvFxLib_RndPannerProc>();
    effects[12] = std::make_unique<QvFxLib_RingModProc>();
    effects[13] = std::make_unique<QvFxLib_VowelProc>();
    effects[14] = std::make_unique<QvFxLib_OnePoleFilterProc>();
    effects[15] = std::make_unique<QvFxLib_FreqShifterProc>();
    effects[16] = std::make_unique<QvFxLib_PitchShifterProc>();
    effects[17] = std::make_unique<QvFxLib_FoldBackerProc>();
    effects[18] = std::make_unique<QvFxLib_LofiProc>();
    effects[19] = std::make_unique<QvFxLib_OverDriveProc>();
    effects[20] = std::make_unique<QvFxLib_QvCompressorProc>();
    effects[21] = std::make_unique<QvFxLib_EnvShaperProc>();
    effects[22] = std::make_unique<QvFxLib_GateProc>();
    effects[23] = std::make_unique<QvFxLib_MTapDelayProc>();
}

void QvFxLib_FxSlotUnit::prepareToPlay (double newSampleRate, int newBlockSize)
{
    if (newSampleRate > 0.0 && (float) newSampleRate != sampleRate)
        sampleRate = (float) newSampleRate;

    blockCapacity = juce::jmax ((int) defaultBlockSize, newBlockSize);
    fadeBuffer.setSize (2, blockCapacity);

    // A fade under way ends with the old rate, and so does the effect it left.
    fade.setSampleRate (sampleRate);
    if (fadingOut >= 0)
    {
        effects[(size_t) fadingOut]->reset();
        fadingOut = -1;
    }

    for (auto& effect : effects)
        effect->prepareToPlay (newSampleRate, newBlockSize);
}

void QvFxLib_FxSlotUnit::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    QvFxLib_FxProcBase::setPlayHead (newPlayHead);

    for (int type = 0; type < numEffects; ++type)
        if (qvFxIsDelayType (type))
            effects[(size_t) type]->setPlayHead (newPlayHead);
}

void QvFxLib_FxSlotUnit::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                                  bool transportRestart)
{
    // The switch, the type and the values belong to the tick: its
    // first part takes them. A slot switched off sounds "None", so switching
    // fades as a type change does. A change that comes while a fade is under
    // way waits for it to end: the fade goes on from what is sounding rather
    // than dropping the effect fading out.
    if (! tickPart.continuesTick())
    {
        const bool on = ! switchedOff.load (std::memory_order_acquire);
        const int selected = on ? runIndexOf (currentType.load (std::memory_order_acquire)) : 0;
        const bool turning = selected != running;
        takeSlotValues (! turning);
        if (turning && fadingOut < 0)
            turnTo (selected);
    }

    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    if (numSamples <= 0 || buffer.getNumChannels() < 2 || (running == 0 && fadingOut < 0))
        return;

    if (fadingOut >= 0)
    {
        processCrossfade (buffer, midi, numSamples, transportRestart);
    }
    else
    {
        auto& effect = *effects[(size_t) running];
        effect.setTickPart (tickPart);
        effect.process (buffer, midi, numSamples, transportRestart);
    }

    // What leaves the slot may go on into the delay's memory, where a NaN or
    // an infinity would stay for good: an effect that gave one is silenced
    // for this block and starts afresh.
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    if (! (QvFxDelay::allFinite (left, numSamples) && QvFxDelay::allFinite (right, numSamples)))
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        reset();
    }
}

void QvFxLib_FxSlotUnit::reset()
{
    if (fadingOut >= 0)
    {
        effects[(size_t) fadingOut]->reset();
        fadingOut = -1;
        fade.end();
    }
    startAfresh (running);
}

void QvFxLib_FxSlotUnit::takeSlotValues (bool handOn) noexcept
{
    slotValues.take ([this, handOn] (int index, float value)
    {
        values[(size_t) index] = value;
        known[(size_t) index] = true;
        if (handOn)
            effects[(size_t) running]->setParameter (index, value);
    });
}

void QvFxLib_FxSlotUnit::enterWithSlotValues (int type) noexcept
{
    // The effect sounds the values the slot shows, from its first block.
    auto& effect = *effects[(size_t) type];
    for (int index = 0; index < numParamIndices; ++index)
        if (known[(size_t) index])
            effect.setParameter (index, values[(size_t) index]);
    effect.enter();
}

void QvFxLib_FxSlotUnit::startAfresh (int type) noexcept
{
    effects[(size_t) type]->reset();
    enterWithSlotValues (type);
}

void QvFxLib_FxSlotUnit::turnTo (int type) noexcept
{
    // Every effect left (switching off leaves one for "None") was reset when
    // its fade ended and has not run since: the effect selected, or switched
    // on, sounds nothing of an earlier run.
    enterWithSlotValues (type);

    // The effect left fades out while the new one fades in, and is reset after.
    fadingOut = running;
    fade.start();
    running = type;
}

void QvFxLib_FxSlotUnit::processCrossfade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                                           bool transportRestart) noexcept
{
    auto& next = *effects[(size_t) running];
    const int capacity = fadeBuffer.getNumSamples();
    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);

    // The fade buffer holds what prepareToPlay announced: a longer call runs
    // in parts of that size, each part of the same tick.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const int n = juce::jmin (capacity, numSamples - offset);
        const QvTickPart part = tickPart.partAt (offset, numSamples);
        const bool restart = transportRestart && offset == 0;
        float* channels[] = { left + offset, right + offset };
        juce::AudioBuffer<float> view (channels, 2, n);

        if (fadingOut < 0)
        {
            next.setTickPart (part);
            next.process (view, midi, n, restart);
            continue;
        }

        auto& old = *effects[(size_t) fadingOut];
        fadeBuffer.copyFrom (0, 0, channels[0], n);
        fadeBuffer.copyFrom (1, 0, channels[1], n);
        old.setTickPart (part);
        old.process (fadeBuffer, midi, n, restart);

        // An effect with a line hears its input fade in rather than being
        // faded in itself: its empty line then fills with a rising signal,
        // and its first echo rises as the fade did, however late it comes.
        // Its dry share still rises with the fade, as the input does.
        const int fading = fade.samplesLeft (n);
        const bool inputFades = qvFxWritesALine (running);
        if (inputFades)
            for (float* x : channels)
                for (int i = 0; i < fading; ++i)
                    x[i] *= 1.0f - fade.leftGain (i);

        next.setTickPart (part);
        next.process (view, midi, n, restart);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* from = fadeBuffer.getReadPointer (ch);
            float* to = channels[ch];
            if (inputFades)
                for (int i = 0; i < fading; ++i)
                    to[i] += fade.leftGain (i) * from[i];
            else
                for (int i = 0; i < fading; ++i)
                    to[i] += fade.leftGain (i) * (from[i] - to[i]);
        }

        fade.advance (fading);
        if (! fade.isActive())
        {
            old.reset();
            fadingOut = -1;
        }
    }
}

void QvFxLib_FxSlotUnit::parameterChanged (const juce::String& parameterID, float value)
{
    const int* route = routes.find (parameterID);
    if (route == nullptr)
        return;

    if (*route < numParamIndices)
    {
        slotValues.post (*route, value);
        return;
    }

    if (*route == typeRoute)
    {
        currentType.store (truncatedType (value), std::memory_order_release);
        return;
    }

    if (*route == onOffRoute)
    {
        switchedOff.store (! (value > 0.0f), std::memory_order_release);
    }
}

void QvFxLib_FxSlotUnit::requestClear()
{
    effects[(size_t) delayEffectType]->requestClear();
}
