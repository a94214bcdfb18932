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

#include <cmath>

namespace
{
    // The effects that follow the host tempo and so get the play head.
    constexpr int delayTypes[] = { 1, 2, 3, 4, 23 };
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
    initialise();
    createEffects();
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
    maxBlockSize = 0;
    setPlayConfigDetails (2, 2, 44100.0, 2048);

    prefix = slotIndex == 0 ? "fxslot1_" : slotIndex == 1 ? "fxslot2_" : "";
    typeId = prefix + "fxtype";
    onOffId = prefix + "onoff";

    identifiers.clearQuick();
    for (int k = 0; k < numParamIndices; ++k)
        identifiers.add ({});

    if (prefix.isNotEmpty())
    {
        for (int k = 0; k < 5; ++k)
            identifiers.set (k, prefix + "knob" + juce::String (k + 1));
        for (int k = 0; k < 4; ++k)
            identifiers.set (5 + k, prefix + "button" + juce::String (k + 1));
    }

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

    // A new processor has no rate of its own yet: every effect starts at 44100 Hz.
    for (auto& effect : effects)
        effect->initialise();
}

void QvFxLib_FxSlotUnit::prepareToPlay (double newSampleRate, int newBlockSize)
{
    if (newSampleRate > 0.0 && (float) newSampleRate != sampleRate)
        sampleRate = (float) newSampleRate;

    maxBlockSize = newBlockSize;
    blockCapacity = juce::jmax ((int) defaultBlockSize, newBlockSize);
    setPlayConfigDetails (2, 2, (double) sampleRate, newBlockSize);

    for (auto& effect : effects)
        effect->prepareToPlay (newSampleRate, newBlockSize);
}

void QvFxLib_FxSlotUnit::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    QvFxLib_FxProcBase::setPlayHead (newPlayHead);

    for (int type : delayTypes)
        effects[(size_t) type]->setPlayHead (newPlayHead);
}

void QvFxLib_FxSlotUnit::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                                  bool transportRestart)
{
    if (numSamples > maxBlockSize)
        maxBlockSize = numSamples;

    // The effect left by a type change is reset first, on or off; it takes
    // the settings posted to it before the change as part of its reset.
    const int left = selection.takeLeft();
    if (left != QvSelectionMailbox::none)
        effects[(size_t) runIndexOf (left)]->reset();

    auto& effect = *effects[(size_t) runIndexOf (selection.current())];

    if (! switchedOff.load (std::memory_order_acquire))
    {
        effect.process (buffer, midi, numSamples, transportRestart);
        return;
    }

    // Off: the audio passes untouched; the effect empties its memory once.
    if (clearWhenOff.exchange (false, std::memory_order_acq_rel))
        effect.clearBuffers();
}

void QvFxLib_FxSlotUnit::parameterChanged (const juce::String& parameterID, float value)
{
    if (parameterID.isEmpty() || prefix.isEmpty() || ! parameterID.startsWith (prefix))
        return;

    const int index = identifiers.indexOf (parameterID);
    if (index >= 0)
    {
        const int type = selection.current();
        if (type >= 0 && type < numEffects)
            effects[(size_t) type]->setParameter (index, value);
        return;
    }

    if (parameterID == typeId)
    {
        selection.select (truncatedType (value), [] (std::int32_t current) { return runIndexOf (current); });
        return;
    }

    if (parameterID == onOffId)
    {
        const bool off = ! (value > 0.0f);
        if (off)
            clearWhenOff.store (true, std::memory_order_release);
        switchedOff.store (off, std::memory_order_release);
    }
}

void QvFxLib_FxSlotUnit::requestClear()
{
    effects[(size_t) delayEffectType]->requestClear();
}
