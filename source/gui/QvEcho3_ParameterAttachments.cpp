/*
 * Keeps a slider or a button and one parameter in step in both directions. Parameter changes
 * arrive through setValue, which moves the control with ignoreCallbacks set so that the control's
 * own callback does not write the value back. User changes arrive through the listener methods and
 * go to the parameter as gestures: a drag becomes one gesture, and other changes are complete
 * gestures of their own.
 */
#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_PopupSlider.h"
#include "shell/ParameterTable.h"

// The id has to exist in the state; an unknown one stops debug builds at the assertion.
juce::RangedAudioParameter& qvParameterToAttach (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// getValue is normalised to 0 to 1 and this gives the parameter's own units: on a linear range of
// 0 to 200, 0.25 becomes 50.
float qvPlainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

QvEcho3_SliderAttachment::QvEcho3_SliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                    const juce::String& parameterID, juce::Slider& s)
    : slider (s),
      parameter (qvParameterToAttach (state, parameterID)),
      attachment (parameter, [this] (float v) { setValue (v); }, state.undoManager)
{
    // The slider keeps the two functions below even after this attachment is gone, so they capture
    // the parameter and not this object.
    auto& param = parameter;
    slider.valueFromTextFunction = [&param] (const juce::String& text)
    { return (double) param.convertFrom0to1 (param.getValueForText (text)); };
    slider.textFromValueFunction = [&param] (double value)
    { return param.getText (param.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, param.convertFrom0to1 (param.getDefaultValue()));

    // A panel's knob shows the value text its parameter's row names.
    if (auto* popup = dynamic_cast<QvEcho3_PopupSlider*> (&slider))
        if (const auto* row = ParameterTable::standardRowOf (parameterID))
            popup->displayType = row->display;

    // The slider maps through the parameter's own range, as the framework's attachment does.
    auto range = param.getNormalisableRange();
    // Applies the start and end the slider passes in to a copy of the parameter's range, leaving
    // its other settings as they are.
    auto withBounds = [] (juce::NormalisableRange<float> r, double start, double end)
    {
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [range, withBounds] (double s0, double s1, double v) { return (double) withBounds (range, s0, s1).convertFrom0to1 ((float) v); },
        [range, withBounds] (double s0, double s1, double v) { return (double) withBounds (range, s0, s1).convertTo0to1 ((float) v); },
        [range, withBounds] (double s0, double s1, double v) { return (double) withBounds (range, s0, s1).snapToLegalValue ((float) v); }
    };
    // The range constructor that takes functions sets no interval or skew, so they are copied
    // separately.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The range has to be in place first, or the value would be clamped to the slider's previous
    // limits. The listener is added last, so this first update is not taken for a user change.
    setValue (qvPlainValueOf (param));
    slider.valueChanged();
    slider.addListener (this);
}

QvEcho3_SliderAttachment::~QvEcho3_SliderAttachment()
{
    slider.removeListener (this);
    // Closes the gesture if the attachment goes away in the middle of a drag, so that the host is
    // not left with an open one.
    if (gestureOpen)
        attachment.endGesture();
}

void QvEcho3_SliderAttachment::setValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    // The notification must be synchronous: a later one would arrive after the flag has been
    // restored and count as user input.
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void QvEcho3_SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (ignoreCallbacks)
        return;

    const auto plain = (float) slider.getValue();
    if (! dragging)
    {
        attachment.setValueAsCompleteGesture (plain);
        return;
    }

    // The gesture opens at the first real change and not on the mouse press, so a click that moves
    // nothing creates no gesture and no new undo transaction.
    if (! gestureOpen && parameter.convertTo0to1 (plain) != parameter.getValue())
    {
        attachment.beginGesture();
        gestureOpen = true;
    }
    attachment.setValueAsPartOfGesture (plain);
}

void QvEcho3_SliderAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
}

void QvEcho3_SliderAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    if (gestureOpen)
        attachment.endGesture();
    gestureOpen = false;
}

QvEcho3_ButtonAttachment::QvEcho3_ButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                    const juce::String& parameterID, juce::Button& b)
    : button (b), attachment (qvParameterToAttach (state, parameterID), [this] (float v) { setValue (v); }, state.undoManager)
{
    setValue (qvPlainValueOf (qvParameterToAttach (state, parameterID)));
    button.addListener (this);
}

QvEcho3_ButtonAttachment::~QvEcho3_ButtonAttachment()
{
    button.removeListener (this);
}

void QvEcho3_ButtonAttachment::setValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    // Plain values from 0.5 up count as on. Other listeners of the button are still notified.
    button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync);
}

void QvEcho3_ButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
