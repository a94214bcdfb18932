#pragma once

#include "gui/QvEcho3_GuiCommon.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One modulation source's panel (source index 0 or 1).
class QvEcho3_ModPanelMain : public QvEcho3_GuiCommon
{
public:
    QvEcho3_ModPanelMain (juce::AudioProcessorValueTreeState& parameters, juce::Value lfoPhase, juce::Value lfoRandom,
                          juce::Value envLevel, juce::Value stepPosition, juce::Value gridPosition, int sourceIndex);
    ~QvEcho3_ModPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    juce::AudioProcessorValueTreeState& parameters;
    juce::Value lfoPhaseValue, lfoRandomValue, envLevelValue, stepPositionValue, gridPositionValue;
    const int sourceIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_ModPanelMain)
};
