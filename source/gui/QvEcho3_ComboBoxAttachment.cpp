/*
 * Passes values both ways between one parameter and one box: the attachment's callback and
 * sendInitialUpdate() both go through setValue(), while a user's choice arrives in
 * comboBoxChanged() and is written back as one complete gesture. The ignoreCallbacks flag keeps
 * the first path from triggering the second.
 */
#include "gui/QvEcho3_ComboBoxAttachment.h"

#include "gui/QvEcho3_ParameterAttachments.h"

#include <cmath>

QvEcho3_ComboBoxAttachment::QvEcho3_ComboBoxAttachment (juce::AudioProcessorValueTreeState& state,
                                                        const juce::String& parameterID, juce::ComboBox& box)
    : comboBox (box),
      parameter (qvParameterToAttach (state, parameterID)),
      attachment (parameter, [this] (float v) { setValue (v); }, state.undoManager)
{
    sendInitialUpdate();
    comboBox.addListener (this);
}

QvEcho3_ComboBoxAttachment::~QvEcho3_ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void QvEcho3_ComboBoxAttachment::sendInitialUpdate()
{
    // At once on any thread: see QvEcho3_ParameterAttachments.h.
    setValue (qvPlainValueOf (parameter));
}

void QvEcho3_ComboBoxAttachment::setValue (float plainValue)
{
    // A NaN or infinity cannot be rounded meaningfully, so it becomes id 0; 2.0 becomes id 3,
    // which comboBoxChanged() turns back into 2.
    const int id = std::isfinite (plainValue) ? juce::roundToInt (plainValue) + 1 : 0;
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);

    if (id > 0 && comboBox.indexOfItemId (id) >= 0)
        comboBox.setSelectedId (id, juce::dontSendNotification);
    else
        comboBox.setSelectedId (0, juce::dontSendNotification);
}

void QvEcho3_ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const int id = comboBox.getSelectedId();
    if (id > 0)
        attachment.setValueAsCompleteGesture ((float) (id - 1));
}
