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

// The engine's display Value of one modulation source (0 or 1). Until the
// modulation generators publish theirs, the panels get Values of their own
// that stay at 0.
inline juce::Value modDisplayValue (QvEcho3_MainEngine&, int source, QvModDisplay which)
{
    juce::ignoreUnused (source, which);
    return juce::Value (juce::var (0.0));
}
