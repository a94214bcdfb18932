#pragma once

#include "engine/QvEcho3_MainEngine.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

// The display numbers of one modulation source, as the modulation panels read
// them. Copies of a Value share its source, so a panel listening to these
// sees every change the hand-over makes on the message thread.
struct QvModDisplayValues
{
    juce::Value lfoPhaseValue { juce::var (0.0) };
    juce::Value lfoRandomValue;
    juce::Value envLevelValue { juce::var (0.0) };
    // -1 until a step has played: the first step played, step 1 too, is a change.
    juce::Value stepPositionValue { juce::var (-1) };
    juce::Value gridPositionValue { juce::var (-1) };
};

// The editor's live displays of one engine: the level meter and each
// modulation source's LFO, envelope and sequencer positions. The engine's
// units publish atomics on the audio thread; this hands them to the Values the
// editor reads, on the message thread, each at its own interval, and asks the
// audio thread for the next ones. The processor owns one for its engine.
class QvEngineDisplays : private juce::MultiTimer
{
public:
    enum TimerId
    {
        meterTimer = 0,
        lfoTimer = 1,
        envelopeTimer = 2,
        sequencerTimer = 3
    };

    explicit QvEngineDisplays (QvEcho3_MainEngine& engineToShow);
    ~QvEngineDisplays() override;

    // Starts the hand-overs; until then the Values stand.
    void start();

    // The display Values of source 0 or 1 (copies sharing their sources).
    QvModDisplayValues getModDisplayValues (int sourceIndex) const;

    // Level meter values, updated from the first whole control tick after
    // each meter hand-over.
    juce::Value meterLevelLeft { juce::var (0.0) }, meterLevelRight { juce::var (0.0) };

    // The tempo the delay engines last heard (the synced times follow it),
    // taken at the meter's pace.
    juce::Value delayTempo { juce::var (120.0) };

    // One hand-over at once, as its timer would run it (for tests).
    void timerCallback (int timerID) override;
    using juce::MultiTimer::isTimerRunning;
    using juce::MultiTimer::getTimerInterval;

private:
    QvEcho3_MainEngine& engine;
    std::array<QvModDisplayValues, QvEcho3_ModSigGenProc::numSources> modValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEngineDisplays)
};
