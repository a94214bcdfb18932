#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Base.h"

// Looks of the text buttons that show words or letters. Colours come from the
// button's four juce::TextButton colour ids, so one look serves buttons of
// different colours.
#define QV_TEXT_BUTTON_LOOK(ClassName)                                                                      \
    class ClassName : public QvEcho3_CLAF_Base                                                              \
    {                                                                                                       \
    public:                                                                                                 \
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,    \
                                   bool isMouseOverButton, bool isButtonDown) override;                     \
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton,                    \
                             bool isButtonDown) override;                                                   \
    };

QV_TEXT_BUTTON_LOOK (QvCLAF_FreezeButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_TapOnOffButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_TimeMulButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_VowelButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_DelayPanelButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_FilterModeButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_RandomizerRndRstButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_DelayModeButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_FilterModeButton2)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_FlatButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_FxFuncOnOffButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_PlusMinusButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_DuckerSourceInOutButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_FxPrePostButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_RandomizerWndwButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_RndRstButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_RndRstButton2)
QV_TEXT_BUTTON_LOOK (QvCLAF_CompareButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_GridButton)
QV_TEXT_BUTTON_LOOK (QvEcho3_CLAF_MenuButton)

// Building blocks shared by these looks and the icon looks.
namespace qvbutton
{
void roundedBox (juce::Graphics&, juce::Button&, juce::Colour start, bool highlighted, bool pressed,
                 float enabledAlpha = 0.9f);
void flatTile (juce::Graphics&, juce::Button&, bool highlighted);
void hoverOutline (juce::Graphics&, juce::Button&, bool highlighted);
// The text on one line, squeezed down to minimumHorizontalScale of its
// width, beyond that cut with an ellipsis.
void caption (juce::Graphics&, juce::Button&, const juce::String& text, const juce::Font&, juce::Colour,
              float minimumHorizontalScale = 0.3f);
void splitCaption (juce::Graphics&, juce::Button&, const juce::String& left, const juce::String& right,
                   const juce::Font&);

juce::Colour textOn (juce::Button&);
juce::Colour textOff (juce::Button&);
juce::Colour toggleColour (juce::Button&);
juce::Colour toggleBrighterOnHover (juce::Button&, float amount);
juce::Colour heldColour (juce::Button&);
juce::Colour heldBrighterOnHover (juce::Button&, float amount);
} // namespace qvbutton
