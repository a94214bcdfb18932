#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Binds a combo box to a stepped parameter by its plain value: item id =
// plain value + 1. The framework's own attachment spreads the item indices
// over the normalised range, which picks the wrong item whenever a box lists
// fewer items than the parameter has steps. A value with no item shows no
// item (id 0); choosing nothing writes nothing.
class QvEcho3_ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    QvEcho3_ComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                juce::ComboBox& box);
    ~QvEcho3_ComboBoxAttachment() override;

    void sendInitialUpdate();

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void setValue (float plainValue);

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (QvEcho3_ComboBoxAttachment)
};
