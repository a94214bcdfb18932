#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"

#include <array>
#include <atomic>
#include <memory>

// One of the engine's two effect slots: owns one instance of every effect
// type and runs the selected one in place on the wet signal.
//
// Threads: parameterChanged may come from any thread (automation, state
// restore, the editor) and requestClear from the message thread while the
// audio thread processes. The type, the on/off switch and the clear when off
// are posted as single atomics; knob and switch values go to the mailbox of
// the effect selected at that moment. The next block takes them over in this
// order: the effect left by a type change takes what was posted to it and is
// reset, then the selected effect takes its own values and runs.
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

    // Reaches only the "Delay" effect, which clears its lines when it next runs.
    void requestClear() override;

    // The engine hands the host's play head on every block (and takes it back
    // after); the delay-type effects read the tempo from it.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    int getSlotIndex() const noexcept { return slotIndex; }

    // The type as last set, truncated (not limited to 0..28).
    int getCurrentType() const noexcept { return selection.current(); }
    bool isSwitchedOn() const noexcept { return ! switchedOff.load (std::memory_order_acquire); }

    // The effect of an fxTypeIndex; 24..28 and anything else give "None".
    QvFxLib_FxProcBase& getEffect (int type) noexcept { return *effects[(size_t) runIndexOf (type)]; }

    static int runIndexOf (int type) noexcept { return type >= 0 && type < numEffects ? type : 0; }

private:
    void createEffects();

    int slotIndex = 0;
    juce::String prefix, typeId, onOffId;
    juce::StringArray identifiers;
    std::array<std::unique_ptr<QvFxLib_FxProcBase>, numEffects> effects;

    QvSelectionMailbox selection { 0 };
    std::atomic<bool> switchedOff { false };
    std::atomic<bool> clearWhenOff { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvFxLib_FxSlotUnit)
};
