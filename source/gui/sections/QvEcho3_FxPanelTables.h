#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// What the effect-slot panel shows for each effect type (fxTypeIndex 0..28).
// Menu texts and knob captions come from the effect catalogue; everything else
// is the panel's own. Every reader clamps the type, so a stray value can never
// index past a table.
namespace qvfxpanel
{
inline constexpr int numTypes = 29;

enum class KnobGroup { none, four, five };

// Which knob (1..5) each optional switch sits under; 0 = hidden.
struct SwitchPlaces
{
    int function, knobSwitch1, knobSwitch2, mode;
};

int clampType (int type);
juce::String menuText (int type);
juce::String knobCaption (int type, int knob);
juce::String functionText (int type);
juce::Colour typeColour (int type);
juce::Colour brightenedColour (int type);
// Knob values 0..4, then function, knobSwitch1, knobSwitch2 and mode switch.
const std::array<float, 9>& defaults (int type);
KnobGroup knobGroup (int type);
SwitchPlaces switchPlaces (int type);
// The slot switch (1..4) that knobSwitch1 (which 0) or knobSwitch2 (which 1)
// writes for a type: the one the effect reads for the knob the switch sits
// under; button3 and button4 where the type shows no such switch.
int knobSwitchButton (int type, int which);
} // namespace qvfxpanel
