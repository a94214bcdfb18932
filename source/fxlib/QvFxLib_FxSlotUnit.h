#pragma once

#include "engine/QvParamRoutes.h"
#include "engine/QvSwitchFade.h"
#include "fxlib/QvFxLib_FxProcBase.h"

#include <array>
#include <atomic>
#include <memory>

// One of the engine's two effect slots: owns one instance of every effect
// type and runs the selected one in place on the wet signal.
//
// The knob and switch values belong to the slot: whichever effect runs gets
// them, and an effect the slot turns to takes them all at once, its ramps
// standing at them from its first block. A type change crossfades from the
// effect left to the new one over a few milliseconds, and so does the on/off
// switch (a slot switched off sounds "None"). An effect starts from empty
// memory whenever it is selected or switched on, so it replays nothing; one
// with a line hears its input fade in, so its first echo rises.
//
// Threads: parameterChanged may come from any thread (automation, state
// restore, the editor) and requestClear from the message thread while the
// audio thread processes. The type and the on/off switch are posted as
// single atomics, knob and switch values to the slot's mailbox; the audio
// thread takes them over at the start of a tick.
class QvFxLib_FxSlotUnit : public QvFxLib_FxProcBase
{
public:
    static constexpr int numEffects = 24;   // fxTypeIndex 0..23; 24..28 run as 0
    static constexpr int numTypes = 29;

    explicit QvFxLib_FxSlotUnit (int slotIndexToUse);
    ~QvFxLib_FxSlotUnit() override;

    void initialise() override;
    void prepareToPlay (double newSampleRate, int newBlockSize) override;
    using QvFxLib_FxProcBase::process;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                  bool transportRestart) override;
    void parameterChanged (const juce::String& parameterID, float value) override;

    // The host stopped and starts again (audio thread): the effect sounding
    // forgets all it heard, its knobs kept, and a fade under way is dropped
    // with the effect it was leaving. A transport start is not this: it
    // reaches the effects through process.
    void reset() override;

    const QvParamRoutes<>& getParameterRoutes() const noexcept { return routes; }

    // Reaches only the "Delay" effect, which clears its lines when it next runs.
    void requestClear() override;

    // The engine hands its tick play head on once, which carries the host's
    // last reported position to each tick; the delay-type effects read the
    // tempo from it.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    int getSlotIndex() const noexcept { return slotIndex; }

    // The type as last set, truncated (not limited to 0..28).
    int getCurrentType() const noexcept { return currentType.load (std::memory_order_acquire); }
    bool isSwitchedOn() const noexcept { return ! switchedOff.load (std::memory_order_acquire); }

    // The effect of an fxTypeIndex; 24..28 and anything else give "None".
    QvFxLib_FxProcBase& getEffect (int type) noexcept { return *effects[(size_t) runIndexOf (type)]; }

    static int runIndexOf (int type) noexcept { return type >= 0 && type < numEffects ? type : 0; }

    // Length of the crossfade across a type change or the on/off switch.
    static constexpr double fadeSeconds = QvSwitchFade::seconds;

private:
    void createEffects();
    void takeSlotValues (bool handOnToRunningEffect) noexcept;
    void enterWithSlotValues (int type) noexcept;
    void startAfresh (int type) noexcept;
    void turnTo (int type) noexcept;
    void processCrossfade (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                           bool transportRestart) noexcept;

    int slotIndex = 0;

    // What the slot's identifiers reach: the knobs' and buttons' fxParamIndex,
    // the type, the switch.
    enum SlotRoute { knob1Route = 0, button1Route = 5, typeRoute = numParamIndices, onOffRoute };
    QvParamRoutes<> routes;
    std::array<std::unique_ptr<QvFxLib_FxProcBase>, numEffects> effects;

    std::atomic<int> currentType { 0 };
    std::atomic<bool> switchedOff { false };

    // The knob and switch values as the audio thread last took them.
    QvParamMailbox<numParamIndices> slotValues;
    std::array<float, numParamIndices> values {};
    std::array<bool, numParamIndices> known {};

    // Audio thread: the effect that sounds ("None" while switched off), the
    // one fading out (-1: none) and the fade between them.
    int running = 0;
    int fadingOut = -1;
    QvSwitchFade fade;
    juce::AudioBuffer<float> fadeBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvFxLib_FxSlotUnit)
};
