/*
 * Holds the shared colour and note-length tables, plus the slider and shutdown behaviour that
 * panels inherit.
 */
#include "gui/QvEcho3_GuiCommon.h"

// The position is the index getNoteLengthName() takes, so reordering changes the text shown for an
// index; a new length also needs the bound of 22 raised there and in both declarations.
const char* const noteLengthNames[22] = { "1/1",  "1/2D",  "1/1T", "1/2",   "1/4D", "1/2T", "1/4",  "1/8D",
                                          "1/4T", "1/8",   "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32",
                                          "1/64D", "1/32T", "1/64", "1/128D", "1/64T", "1/128" };

// Values are alpha, red, green, blue, looked up by position, so repeated colours must stay or
// later indices shift.
const std::array<juce::Colour, 38> QvEcho3_GuiCommon::guiPalette {
    juce::Colour (0x00000000), juce::Colour (0xff181818), juce::Colour (0xff159d82), juce::Colour (0xff2f2f2f),
    juce::Colour (0xff414141), juce::Colour (0xffd5d5d5), juce::Colour (0xff323232), juce::Colour (0xff0f0f0f),
    juce::Colour (0xff303030), juce::Colour (0xff2c2c2c), juce::Colour (0xffdfdfdf), juce::Colour (0x3762eace),
    juce::Colour (0x1b35e3c1), juce::Colour (0xff35e3c1), juce::Colour (0xc035e3c1), juce::Colour (0xff121212),
    juce::Colour (0xff292929), juce::Colour (0xffa2a2a2), juce::Colour (0xff454545), juce::Colour (0xff303030),
    juce::Colour (0xff404040), juce::Colour (0xff62eace), juce::Colour (0xff565656), juce::Colour (0xffd5d5d5),
    juce::Colour (0xff434343), juce::Colour (0xff3f3f3f), juce::Colour (0xff22ffd9), juce::Colour (0xff22ffd9),
    juce::Colour (0xffdddddd), juce::Colour (0xffdddddd), juce::Colour (0xff535353), juce::Colour (0xff181818),
    juce::Colour (0xff62eace), juce::Colour (0xff474747), juce::Colour (0xff252525), juce::Colour (0xff78edd5),
    juce::Colour (0xff505050), juce::Colour (0xff151515)
};

QvEcho3_GuiCommon::QvEcho3_GuiCommon() = default;

QvEcho3_GuiCommon::~QvEcho3_GuiCommon()
{
    // No callback may reach a half-destroyed panel, and JUCE's AsyncUpdater asserts if an update
    // is still pending when it is destroyed.
    stopTimer();
    cancelPendingUpdate();
}

void QvEcho3_GuiCommon::setSliderVelocityMode (juce::Slider& slider)
{
    // The true lets the modifier keys swap drag modes; this call alone does not switch velocity
    // mode on.
    slider.setVelocityModeParameters (1.12, 1, 0.01, true, juce::ModifierKeys::ctrlAltCommandModifiers);
}

juce::String QvEcho3_GuiCommon::getNoteLengthName (int index)
{
    // Index 21 gives "1/128"; -1 and 22 give "error" instead of reading outside the table.
    return juce::isPositiveAndBelow (index, 22) ? juce::String (noteLengthNames[index]) : juce::String ("error");
}

double QvEcho3_GuiCommon::CenterSnapSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    // The bounds are floats widened to double, both slightly below their decimal values: exactly
    // 0.48 snaps to 0.5, exactly 0.52 does not.
    if (attemptedValue > (double) 0.48f && attemptedValue < (double) 0.52f)
        return 0.5;
    return attemptedValue;
}
