/*
 * Declares the single-delay page, which adds its own time controls to what the panel base
 * provides.
 */
#pragma once

#include "gui/delay/QvEcho3_DelayModePanelBase.h"

// The SIMPLE engine: one time section, feedback and output.
class SimpleDelayPanel : public QvEcho3_DelayModePanelBase
{
public:
    explicit SimpleDelayPanel (juce::AudioProcessorValueTreeState&);
    ~SimpleDelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    std::unique_ptr<DelayTimeTab> timeRangeTab;
    QvEcho3_PopupSlider delayTimeSlider, timeOffsetSlider;
    // Column edges as fractions of the panel width, read by both paint and resized.
    const float leftSplitFraction = 0.4f, rightSplitFraction = 0.7f;
};
