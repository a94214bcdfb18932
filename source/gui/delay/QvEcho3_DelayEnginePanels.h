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

    // Recomputes the readout of one time section.
    void updateReadout (int section);
};

// The eight tap switches of the M-TAP engine with random and reset.
class MTapDelay_TapOnOffButton : public QvEcho3_GuiCommon
{
public:
    explicit MTapDelay_TapOnOffButton (juce::AudioProcessorValueTreeState&);
    ~MTapDelay_TapOnOffButton() override;

    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[7]); }
    void resized() override;
    void buttonClicked (juce::Button*) override;

    QvCLAF_TapOnOffButton tapButtonLook;
    QvCLAF_RndRstButton2 rndRstButtonLook;
    std::array<juce::TextButton, 8> tapButtons;
    juce::TextButton rndButton, rstButton;

private:
    QvPanelAttachments attachments;
};

// Shared by the one-time-section engines: the readout follows the time knob,
// Sync and the range tab, and any of their changes schedules it.
class QvSingleTimePanel : public QvEcho3_DelayModePanelBase
{
public:
    void sliderValueChanged (juce::Slider*) override { scheduleReadout(); }
    void buttonClicked (juce::Button*) override { scheduleReadout(); }
    void handleAsyncUpdate() override;

    std::unique_ptr<DelayTimeTab> timeRangeTab;
    juce::Slider timeSlider;

protected:
    void scheduleReadout()
    {
        cancelPendingUpdate();
        triggerAsyncUpdate();
    }
    // The time knob and its range tab, listened to by the panel.
    void addTimeControls (juce::AudioProcessorValueTreeState&, const juce::String& rangeParameterID);
    void releaseTimeControls();
    // The time column of the engines with a column before it: knob with its
    // modulation pair, readout, Sync and ping-pong, range tab at the bottom.
    void layoutTimeColumn (int x, int a);
};

// The LOFI engine: bit and rate reduction before or after the delay.
class LofiDelayPanel : public QvSingleTimePanel
{
public:
    explicit LofiDelayPanel (juce::AudioProcessorValueTreeState&);
    ~LofiDelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const float columnSplits[3] = { 0.2f, 0.4f, 0.7f };
    QvEcho3_PopupSlider bitReduceKnob, downSampleKnob;
    std::unique_ptr<LofiDelay_LofiPrePostButton> lofiPrePostSelector;
};

// The M-TAP engine: time, spread and taps, feedback and output.
class MTapDelayPanel : public QvSingleTimePanel
{
public:
    explicit MTapDelayPanel (juce::AudioProcessorValueTreeState&);
    ~MTapDelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<MTapDelay_TapOnOffButton> tapButtonGroup;
    QvEcho3_PopupSlider spreadKnob;
    const float columnSplits[3] = { 0.2f, 0.4f, 0.7f };
};


// The FORMANT engine: two vowel columns with smoothing, time, feedback, output.
class FormantDelayPanel : public QvSingleTimePanel
{
public:
    explicit FormantDelayPanel (juce::AudioProcessorValueTreeState&);
    ~FormantDelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    QvEcho3_CLAF_SmoothSlider smoothSliderLook;
    const float columnSplits[3] = { 0.2f, 0.4f, 0.7f };
    juce::Slider smoothSlider;
    std::unique_ptr<LofiDelay_LofiPrePostButton> vowelPrePostSelector;
    std::unique_ptr<FormantDelay_VowelButtonPanel> vowelLeftSelector, vowelRightSelector;
};

// The two seven-segment time readouts of the PM engine.
class PMDelay_TimeDispPanel : public QvEcho3_GuiCommon
{
public:
    PMDelay_TimeDispPanel();
    ~PMDelay_TimeDispPanel() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    QvCLAF_PMDelay_TimeDispLabel displayLook;
    juce::Rectangle<float> backgroundRect;
    juce::Label timeLabelA, timeLabelB;
};

// The PM time multiplier, a four-by-two block.
class PMDelay_TimeMulButton : public SelectorButtonGroup
{
public:
    explicit PMDelay_TimeMulButton (juce::AudioProcessorValueTreeState&);
    void resized() override;
};

// The PM engine: two modulated lines with their times, feedback, mix, output.
class PMDelayPanel : public QvEcho3_DelayModePanelBase
{
public:
    explicit PMDelayPanel (juce::AudioProcessorValueTreeState&);
    ~PMDelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    // The time a line plays, in whole milliseconds, for its time knob and
    // the multiplier (a step 0..7) and adjust values both lines share.
    static juce::String pmTimeReadout (double knobValue, double multiplierValue, double adjustValue);
    // The adjust knob's factor on both times (0.5 .. 1).
    static float adjustFactor (double adjustValue);

    QvCLAF_PanSlider panLook { "L                       R" };
    QvCLAF_FreezeButton freezeButtonLook;
    std::unique_ptr<PMDelay_TimeMulButton> timeMulSelector;
    juce::Slider timeSliderA, timeSliderB, adjustSlider;
    juce::Label adjustLabel;
    juce::TextButton linkButton, holdButton, holdRevButton, phaseInvButtonA, phaseInvButtonB;
    QvEcho3_PopupSlider feedbackSliderA, feedbackSliderB, hiCutSliderA, hiCutSliderB, mixSliderA, mixSliderB;
    QvEcho3_GuiCommon::CenterSnapSlider panSliderA, panSliderB;
    PMDelay_TimeDispPanel timeDisplay;
    const float columnFractions[3] = { 0.35f, 0.6f, 0.723f };

private:
    // Sets all three readouts and the Time B enablement from the controls.
    void refreshReadouts();
};
