#pragma once

#include "gui/QvEcho3_GuiCommon.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The delay section: input, engine selector, engine panels and post filter.
class QvEcho2_DelayPanel : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho2_DelayPanel (juce::AudioProcessorValueTreeState& parameters);
    ~QvEcho2_DelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    juce::AudioProcessorValueTreeState& parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho2_DelayPanel)
};
