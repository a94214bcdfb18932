#pragma once

#include "gui/delay/QvEcho3_DelayModePanelBase.h"

// The DUAL engine: two time sections side by side, feedback and output.
class DualDelayPanel : public QvEcho3_DelayModePanelBase
{
public:
    explicit DualDelayPanel (juce::AudioProcessorValueTreeState&);
    ~DualDelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    QvCLAF_TimeDispLabel readoutLabelLook;
    QvEcho3_DelayPanelFlatKnobUni timeKnobLook;
    QvEcho3_CLAF_DelayPanelButton timeButtonLook;
    std::array<std::unique_ptr<DelayTimeTab>, 2> timeRangeTabs;
    std::array<juce::Slider, 2> timeSliders;
    std::array<juce::Label, 2> readoutLabels;
    std::array<juce::TextButton, 2> syncButtons, pingPongButtons;
    const float columnSplits[3] = { 0.2f, 0.4f, 0.7f };
    int readoutIndex = 0;

    // Recomputes the readout of one time section.
    void updateReadout (int section);
};
