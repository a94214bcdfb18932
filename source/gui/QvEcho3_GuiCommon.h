#pragma once

#include "gui/QvEcho3_PopupSlider.h"

#include <array>

// Base of every panel of the editor: a component that is also an
// asynchronous updater, a timer and a listener of its controls and of display
// Values, with the shared palette and layout ratios.
//
// Update idiom: a change callback records what changed and calls
// cancelPendingUpdate() + triggerAsyncUpdate(); handleAsyncUpdate() then
// updates the children, so a burst of changes costs one update.
class QvEcho3_GuiCommon : public juce::Component,
                          public juce::AsyncUpdater,
                          public juce::Timer,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public juce::Value::Listener
{
public:
    QvEcho3_GuiCommon();
    ~QvEcho3_GuiCommon() override;

    void timerCallback() override {}
    void sliderValueChanged (juce::Slider*) override {}
    void buttonClicked (juce::Button*) override {}
    void comboBoxChanged (juce::ComboBox*) override {}
    void valueChanged (juce::Value&) override {}
    void handleAsyncUpdate() override {}

    // Fine dragging while control, alt or command is held; normal dragging otherwise.
    virtual void setSliderVelocityMode (juce::Slider&);

    static juce::String getNoteLengthName (int index);

    // The knob of bipolar controls: values close to the centre snap to it.
    class CenterSnapSlider : public QvEcho3_PopupSlider
    {
    public:
        ~CenterSnapSlider() override = default;
        double snapValue (double attemptedValue, juce::Slider::DragMode) override;
    };

    const float titleBarRatio = 0.18f;
    static const std::array<juce::Colour, 38> guiPalette;
    const float knobHeightRatio = 1.3f;
};

extern const char* const noteLengthNames[22];
