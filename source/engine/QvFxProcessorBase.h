#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QvTickPart.h"

#include <atomic>

// The base of the engine and of every processing stage it owns. None of these
// objects is handed to a host, so none is a framework audio processor: the
// base keeps only what the stages use of one (the rate they were prepared
// for, the play head) and adds the engine's own entry points.
// Blocks are two channels, processed in place.
class QvFxProcessorBase
{
public:
    QvFxProcessorBase() = default;
    virtual ~QvFxProcessorBase() = default;

    virtual void prepareToPlay (double, int) {}
    virtual void reset() {}

    // The rate of the last prepare, 0 before any.
    double getSampleRate() const noexcept { return currentSampleRate; }
    void setPreparedRate (double newSampleRate) noexcept { currentSampleRate = newSampleRate; }

    // The play head of the block being processed; valid during that block only.
    virtual void setPlayHead (juce::AudioPlayHead* newPlayHead) { playHead = newPlayHead; }
    juce::AudioPlayHead* getPlayHead() const noexcept { return playHead; }

    // sampleRate becomes the prepared rate, or 44100 while none is known.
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

    // Which part of its tick (QvTickPart) the next process call covers; the engine
    // sets it before every call. Per-block work belongs to the first part.
    void setTickPart (QvTickPart part) noexcept { tickPart = part; }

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
    QvTickPart tickPart;

private:
    double currentSampleRate = 0.0;
    std::atomic<juce::AudioPlayHead*> playHead { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvFxProcessorBase)
};
