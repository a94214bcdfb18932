#pragma once

#include "gui/QvEcho3_PopupSlider.h"
#include "gui/QvLayoutFractions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Small pieces every section panel lays out and colours its controls with.
namespace qvsection
{
using qvlayout::roundOf;
using qvlayout::truncOf;

// A display Value read as a number; anything unset, non-numeric or not
// finite reads 0, so no NaN reaches a path or an index.
inline double readDisplayNumber (const juce::Value& v)
{
    const double x = v.toString().getDoubleValue();
    return std::isfinite (x) ? x : 0.0;
}

inline void setButtonColours (juce::TextButton& b, juce::uint32 on, juce::uint32 off, juce::uint32 textOn,
                              juce::uint32 textOff)
{
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (on));
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (off));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
}

// A rotary knob of the sections whose value shows in a popup while dragged or
// hovered (its text follows the bound parameter's display kind); the knob's
// name is the caption its look draws.
inline void setUpPopupKnob (QvEcho3_PopupSlider& k, const char* name, juce::LookAndFeel& look,
                            juce::Component& popupParent, juce::uint32 track, juce::uint32 text)
{
    k.setName (name);
    k.setPopupDisplayEnabled (true, true, &popupParent, 2000);
    k.setLookAndFeel (&look);
    k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    k.setRotaryParameters (4.0840702f, 8.4823008f, false);
    k.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff505050));
    k.setColour (juce::Slider::trackColourId, juce::Colour (track));
    k.setColour (juce::Slider::textBoxTextColourId, juce::Colour (text));
    k.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff565656));
    popupParent.addAndMakeVisible (k);
}
// A knob drawn as a number box: its name followed by its value, dragged up or
// right to increase; no value popup.
inline void setUpNumberBox (juce::Slider& k, const char* name, juce::LookAndFeel& look, juce::uint32 background)
{
    k.setName (name);
    k.setLookAndFeel (&look);
    k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    k.setRotaryParameters (4.0840702f, 8.4823008f, false);
    k.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    k.setColour (juce::Slider::backgroundColourId, juce::Colour (background));
    k.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x8035e3c1));
    k.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff35e3c1));
}
} // namespace qvsection
