#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Stereo output level: two bars on a square-root scale of the engine's meter
// Values. Only a change of the left Value triggers a redraw; the engine
// writes the right one just before it.
class QvLevelMeterUnit : public QvEcho3_GuiCommon
{
public:
    QvLevelMeterUnit();
    ~QvLevelMeterUnit() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;

    juce::Value meterValueLeft, meterValueRight;
    juce::Rectangle<float> barRectLeft, barRectRight;
    float levelLeft = 0.0f, levelRight = 0.0f;

    // Redraws so far; lets the idle-cost measurement count them.
    int getNumUpdates() const noexcept { return numUpdates; }

private:
    int numUpdates = 0;
};

// The randomize and reset buttons and the twelve group switches; every click
// goes to the editor.
class QvEcho3_RandomizerPanel : public QvEcho3_GuiCommon
{
public:
    QvEcho3_RandomizerPanel (juce::Button::Listener* clickListener, juce::Array<bool> initialGroupStates);
    ~QvEcho3_RandomizerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numGroups = 12;
    static const char* const groupIds[numGroups];
    static const char* const groupCaptions[numGroups];

    QvEcho3_CLAF_RandomizerRndRstButton rndRstLook;
    juce::TextButton randomizeButton, resetButton;
    std::array<juce::ToggleButton, numGroups> groupToggles;
    juce::Rectangle<int> frameRect;
};

// Dry and wet with their modulation amounts, limiter, bypass, output lock,
// level meter, and the switch to the randomizer panel.
class QvEcho3_OutputPanel : public QvEcho3_GuiCommon
{
public:
    QvEcho3_OutputPanel (juce::AudioProcessorValueTreeState& parameters, juce::Button::Listener* clickListener,
                         juce::Value meterLevelLeft, juce::Value meterLevelRight, bool outLockOn,
                         juce::Array<bool> initialGroupStates);
    ~QvEcho3_OutputPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    QvEcho3_CLAF_DelayPanelParamKnob_UniType knobLook;
    QvEcho3_CLAF_ModKnob_Bi modKnobLook;
    QvEcho3_CLAF_FlatButton flatButtonLook;
    QvCLAF_LockButton lockButtonLook;
    QvEcho3_CLAF_RandomizerWndwButton windowButtonLook;

    QvEcho3_PopupSlider dryKnob, wetKnob;
    juce::TextButton limitButton, bypassButton, randomizerButton, outLockButton;
    std::array<QvEcho3_GuiCommon::CenterSnapSlider, 4> modKnobs;
    QvLevelMeterUnit levelMeter;
    std::unique_ptr<QvEcho3_RandomizerPanel> randomizerPanel;

    std::vector<std::unique_ptr<QvEcho3_SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<QvEcho3_ButtonAttachment>> buttonAttachments;

    juce::Rectangle<int> titleStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_OutputPanel)
};
