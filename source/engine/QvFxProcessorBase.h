#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/QvBlockPart.h"

// The audio-processor base of the engine and of every processing stage it
// owns. None of these objects is handed to a host: the base answers every
// operation a framework processor must offer with an inert result and adds the
// engine's own entry points. Blocks are two channels, processed in place.
class QvFxProcessorBase : public juce::AudioProcessor
{
public:
    QvFxProcessorBase();
    ~QvFxProcessorBase() override = default;

    const juce::String getName() const override { return "QV-Echo3"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // sampleRate becomes the framework's current rate, or 44100 while none is known.
    virtual void updateSampleRate() = 0;

    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples);

    virtual void processWithMod (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                 const juce::AudioBuffer<float>& modSignals,
                                 const bool* mod1On, const bool* mod2On, int numSamples);

    virtual void processWithModRestart (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                        const juce::AudioBuffer<float>& modSignals,
                                        const bool* mod1On, const bool* mod2On, int numSamples,
                                        bool transportRestart);

    virtual void setBpm (float newBpm) { bpm = newBpm; }

    // value is the parameter's plain value; identifiers a stage does not own are ignored.
    virtual void parameterChanged (const juce::String& parameterID, float value);

    virtual void initialise() {}

    float getStageSampleRate() const noexcept { return sampleRate; }

    // Which part of its tick (QvBlockPart) the next process call covers; the engine
    // sets it before every call. Per-block work belongs to the first part.
    void setBlockPart (QvBlockPart part) noexcept { blockPart = part; }

    // The host tempo of the current block, or 0 when the play head reports
    // none or one outside the usable range. The play head is only valid
    // during the block it was handed over for.
    static double readHostBpm (juce::AudioPlayHead* playHead);

    // Tempos a host can mean. Beyond them the rates derived from a tempo
    // overflow or stall, so such a tempo is ignored like a missing one.
    static constexpr double minHostBpm = 1.0, maxHostBpm = 1000.0;
    static bool isUsableHostBpm (double hostBpm) noexcept { return hostBpm >= minHostBpm && hostBpm <= maxHostBpm; }

protected:
    // The rule every stage's updateSampleRate follows.
    float currentRateOr44100() const;

    float sampleRate = 44100.0f;
    float bpm = 120.0f;
    int maxBlockSize = 0;
    QvBlockPart blockPart;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvFxProcessorBase)
};
