#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One effect slot of the engine. Until the effect library exists every type
// behaves as the empty slot and passes the block through.
class QvFxLib_FxSlotUnit
{
public:
    explicit QvFxLib_FxSlotUnit (int slotIndexToUse) : slotIndex (slotIndexToUse) {}
    virtual ~QvFxLib_FxSlotUnit() = default;

    virtual void prepareToPlay (double newRate, int) { sampleRate = newRate; }
    virtual void setPlayHead (juce::AudioPlayHead* newPlayHead) { playHead = newPlayHead; }
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples, bool transportRestart)
    {
        juce::ignoreUnused (buffer, midi, numSamples, transportRestart);
    }
    virtual void parameterChanged (const juce::String&, float) {}
    virtual void requestClear() {}

    int getSlotIndex() const noexcept { return slotIndex; }

protected:
    int slotIndex = 0;
    double sampleRate = 44100.0;
    juce::AudioPlayHead* playHead = nullptr;
};
