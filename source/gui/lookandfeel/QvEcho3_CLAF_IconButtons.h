#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"

// Looks of text buttons that show a symbol instead of a caption.
QV_TEXT_BUTTON_LOOK (QvCLAF_ArrowButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_LockButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_OnOffButton)
QV_TEXT_BUTTON_LOOK (QvCLAF_UndoRedoButton)

class QvCLAF_LfoWaveButton : public QvEcho3_CLAF_Base
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

private:
    int cachedWidth = 0;
    float strokeThickness = 1.0f;
    juce::Rectangle<float> buttonArea, iconArea;
    juce::Path sinePath, trianglePath, rampUpPath, rampDownPath, squarePath, randomPath;
};

// The vector icons, drawn in code in a 512 x 512 design square.
namespace qvicons
{
const juce::Path& lockedPadlock();
const juce::Path& openPadlock();
const juce::Path& curvedArrow();
} // namespace qvicons
