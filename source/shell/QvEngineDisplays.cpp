/*
 * Moves display numbers from the engine into juce::Value objects, driven by four timers that share
 * one callback and are told apart by their id. Each tick takes what the engine's units have ready
 * and writes it to the Values, whose listeners then hear of changes. Nothing moves until start()
 * is called, and an empty result leaves the last shown number standing.
 */
#include "shell/QvEngineDisplays.h"

namespace
{
    // The meter and the LFO and envelope traces run at their own paces; the
    // sequencer positions follow a step change within one 20 ms frame.
    constexpr int meterIntervalMs = 70;
    constexpr int lfoIntervalMs = 40;
    constexpr int envelopeIntervalMs = 45;
    constexpr int sequencerIntervalMs = 20;
}

QvEngineDisplays::QvEngineDisplays (QvEcho3_MainEngine& engineToShow)
    : engine (engineToShow)
{
}

QvEngineDisplays::~QvEngineDisplays()
{
    // Stopped here, while the Values the callback writes to still exist.
    for (int id : { meterTimer, lfoTimer, envelopeTimer, sequencerTimer })
        stopTimer (id);
}

void QvEngineDisplays::start()
{
    // Starting an id that already runs only sets its interval again, so a second call adds no
    // timers.
    startTimer (meterTimer, meterIntervalMs);
    startTimer (lfoTimer, lfoIntervalMs);
    startTimer (envelopeTimer, envelopeIntervalMs);
    startTimer (sequencerTimer, sequencerIntervalMs);
}

QvModDisplayValues QvEngineDisplays::getModDisplayValues (int sourceIndex) const
{
    // An index out of range is clamped to the nearest source: with two sources, -1 reads source 0
    // and 5 reads source 1.
    return modValues[(size_t) juce::jlimit (0, (int) modValues.size() - 1, sourceIndex)];
}

void QvEngineDisplays::timerCallback (int timerID)
{
    auto& modulation = engine.getModulationStage();

    switch (timerID)
    {
        case meterTimer:
            if (const auto levels = engine.takeMeterLevels())
            {
                meterLevelLeft = (double) (*levels)[0];
                meterLevelRight = (double) (*levels)[1];
            }
            // A Value tells its listeners only of a change.
            delayTempo = (double) engine.getDelayStage().getTempo();
            break;

        case lfoTimer:
            for (int i = 0; i < (int) modValues.size(); ++i)
            {
                // Taken once per tick and kept, so that output and phase come from the same
                // hand-over; either may be absent, and its Value then stays.
                const auto shown = modulation.getLfo (i).takeDisplay();
                if (shown.output)
                    modValues[(size_t) i].lfoRandomValue = *shown.output;
                if (shown.phase)
                    modValues[(size_t) i].lfoPhaseValue = *shown.phase;
            }
            break;

        case envelopeTimer:
            for (int i = 0; i < (int) modValues.size(); ++i)
                if (const auto level = modulation.getEnvFollower (i).takeDisplayLevel())
                    modValues[(size_t) i].envLevelValue = *level;
            break;

        case sequencerTimer:
            for (int i = 0; i < (int) modValues.size(); ++i)
            {
                if (const auto step = modulation.getStepSeq (i).takeDisplayIndex())
                    modValues[(size_t) i].stepPositionValue = *step;
                if (const auto step = modulation.getGridSeq (i).takeDisplayIndex())
                    modValues[(size_t) i].gridPositionValue = *step;
            }
            break;

        default:
            break;
    }
}
