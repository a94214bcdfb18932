#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Slider and button bindings that behave as the framework's, with one
// difference: the control takes its parameter's value before the constructor
// returns, on whatever thread builds the editor. The framework's own
// attachments do that only on the message thread; a Linux VST3 host creates
// the view before its thread becomes the message thread, and the first value
// then arrives later, from the plug-in's own message thread, after the panels
// have drawn their state from controls still at their defaults.
// Later changes arrive as the framework delivers them (at once on the message
// thread, else through the message queue).
class QvEcho3_SliderAttachment : private juce::Slider::Listener
{
public:
    QvEcho3_SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                              juce::Slider& slider);
    ~QvEcho3_SliderAttachment() override;

private:
    void setValue (float plainValue);
    // Every write reaches the host inside a gesture: a drag's writes inside
    // one that opens with its first write (a press, a double-click or a wheel
    // step that changes nothing opens none), any other write as one of its own.
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::Slider& slider;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;
    bool dragging = false, gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE (QvEcho3_SliderAttachment)
};

class QvEcho3_ButtonAttachment : private juce::Button::Listener
{
public:
    QvEcho3_ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                              juce::Button& button);
    ~QvEcho3_ButtonAttachment() override;

private:
    void setValue (float plainValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (QvEcho3_ButtonAttachment)
};

// A parameter's current plain value, read directly: what a panel shows at
// construction, whatever its controls have been told so far.
float qvPlainValueOf (const juce::RangedAudioParameter&);

// The parameter a binding is made for; one that does not exist is a
// programming error.
juce::RangedAudioParameter& qvParameterToAttach (juce::AudioProcessorValueTreeState&, const juce::String& id);
