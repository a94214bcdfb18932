#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QvTickPart.h"

#include <atomic>

// The base of the engine, of every processing stage it owns and of the
// effects. None of these objects is handed to a host, so none is a framework
// audio processor: the base keeps only what they use of one (the rate they
// were prepared for, the play head). How each is run is its own: the stages
// of the chain through QvChainStage, the engine, the modulation stage and
// the effects through their own calls.
// Blocks are two channels, processed in place.
class QvFxProcessorBase
{
public:
    QvFxProcessorBase() = default;
    virtual ~QvFxProcessorBase() = default;

    virtual void prepareToPlay (double, int) {}
    virtual void reset() {}

    // The rate the object works at: that of the last prepare, 44100 before
    // any, so nothing derived from it before a prepare divides by 0.
    float getSampleRate() const noexcept { return sampleRate; }

    // The play head of the block being processed; valid during that block only.
    virtual void setPlayHead (juce::AudioPlayHead* newPlayHead) { playHead = newPlayHead; }
    juce::AudioPlayHead* getPlayHead() const noexcept { return playHead; }

    // sampleRate stays the prepared rate, or is 44100 while none is known.
    void updateSampleRate() noexcept { sampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f; }

    virtual void setBpm (float newBpm) { bpm = newBpm; }

    // value is the parameter's plain value; identifiers a stage does not own are ignored.
    virtual void parameterChanged (const juce::String& parameterID, float value);

    virtual void initialise() {}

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
    float sampleRate = 44100.0f;
    float bpm = 120.0f;
    int maxBlockSize = 0;
    QvTickPart tickPart;

private:
    std::atomic<juce::AudioPlayHead*> playHead { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvFxProcessorBase)
};

//==============================================================================
// A stage of the engine's chain (input, delay, post filter). The engine runs
// each through process, the one entry point a stage must implement: a stage
// that leaves it out does not compile, rather than passing its input on
// unheard.
class QvChainStage : public QvFxProcessorBase
{
public:
    // One part of a tick, in place. modSignals holds the modulation stage's
    // two signals for the part, mod1On and mod2On whether each source is on;
    // transportRestart: the host transport has just started.
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                          const juce::AudioBuffer<float>& modSignals, const bool* mod1On, const bool* mod2On,
                          int numSamples, bool transportRestart) = 0;
};
