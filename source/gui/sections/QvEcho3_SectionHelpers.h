#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small pieces every section panel lays out and colours its controls with.
namespace qvsection
{
// Size fractions are taken in single precision, as the layouts are defined.
inline int roundOf (float k, int v) { return juce::roundToInt (k * (float) v); }
inline int truncOf (float k, int v) { return (int) (k * (float) v); }

inline void setButtonColours (juce::TextButton& b, juce::uint32 on, juce::uint32 off, juce::uint32 textOn,
                              juce::uint32 textOff)
{
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (on));
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (off));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
}
} // namespace qvsection
