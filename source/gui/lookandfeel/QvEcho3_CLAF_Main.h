#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Base.h"

// The editor-wide look: plain text buttons, alert windows and tooltips.
class QvEcho3_CLAF_Main : public QvEcho3_CLAF_Base
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::AlertWindow::AlertIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    // Every size of a message box (its fonts, its buttons' height) follows
    // the button height, 28 at scale 1.
    int getAlertWindowButtonHeight() override { return juce::roundToInt (28.0f * alertScale); }
    void setAlertScale (float scale) noexcept { alertScale = scale; }
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The framework insets the tick by fixed pixels, which leaves nothing of
    // it in the small boxes of the randomizer's switches; inset by proportion.
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

private:
    float alertScale = 1.0f;
};

// The program-wide default look. Several editors (instances of the plug-in in
// one host) share one: the first installs it and the last removes it, so one
// editor closing never strips the look and fonts from the others. Hold it
// through juce::SharedResourcePointer, declared before any component that draws
// with it.
class QvEcho3_SharedDefaultLook
{
public:
    QvEcho3_SharedDefaultLook();
    ~QvEcho3_SharedDefaultLook();

    QvEcho3_CLAF_Main look;

    JUCE_DECLARE_NON_COPYABLE (QvEcho3_SharedDefaultLook)
};
