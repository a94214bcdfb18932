#pragma once

#include "engine/QvEcho3_MainEngine.h"

// The modulation displays the editor hands to the two modulation panels.
enum class QvModDisplay
{
    lfoPhase,
    lfoRandom,
    envLevel,
    stepPosition,
    gridPosition
};

// The engine's display Value of one modulation source (0 or 1): a Value that
// shares the engine's, which its message-thread timer keeps current.
inline juce::Value modDisplayValue (QvEcho3_MainEngine& engine, int source, QvModDisplay which)
{
    auto values = engine.getModDisplayValues (juce::jlimit (0, 1, source));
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
