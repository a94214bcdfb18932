#pragma once

#include "gui/QvEcho3_GuiCommon.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One effect slot's panel (slot index 0 or 1).
class QvEcho3_FxPanelMain : public QvEcho3_GuiCommon
{
public:
    QvEcho3_FxPanelMain (juce::AudioProcessorValueTreeState& parameters, int slotIndex, juce::Value paramLoadBusy);
    ~QvEcho3_FxPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    juce::AudioProcessorValueTreeState& parameters;
    const int slotIndex;
    juce::Value paramLoadBusy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_FxPanelMain)
};
