#pragma once

#include "shell/QvEngineDisplays.h"

// The modulation displays the editor hands to the two modulation panels.
enum class QvModDisplay
{
    lfoPhase,
    lfoRandom,
    envLevel,
    stepPosition,
    gridPosition
};

// The display Value of one modulation source (0 or 1): a Value that shares
// the hand-over's, which its message-thread timers keep current.
inline juce::Value modDisplayValue (const QvEngineDisplays& displays, int source, QvModDisplay which)
{
    auto values = displays.getModDisplayValues (juce::jlimit (0, 1, source));
    switch (which)
    {
        case QvModDisplay::lfoPhase:     return values.lfoPhaseValue;
        case QvModDisplay::lfoRandom:    return values.lfoRandomValue;
        case QvModDisplay::envLevel:     return values.envLevelValue;
        case QvModDisplay::stepPosition: return values.stepPositionValue;
        case QvModDisplay::gridPosition: return values.gridPositionValue;
    }
    return values.lfoPhaseValue;
}
