#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A scrolling trace of the envelope follower's level: one point per
// publication, 128 points per sweep, each sweep starting where the last ended.
class EnvF_SignalDisp : public QvEcho3_GuiCommon
{
public:
    EnvF_SignalDisp();
    ~EnvF_SignalDisp() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;

    unsigned int pointCount = 0;
    juce::Path tracePath;
    juce::Value levelSource;
    float lastLevel = 1.0f;
    float marginX = 0.0f, marginY = 0.0f, traceWidth = 0.0f, traceHeight = 0.0f;
    const unsigned int maxPoints = 128;
    float lineThickness = 1.0f;
    bool restartPending = true;
};

// The modulation slot's view while its source is the envelope follower.
class EnvFollowerPanel : public QvEcho3_GuiCommon
{
public:
    EnvFollowerPanel (juce::AudioProcessorValueTreeState&, juce::Value level, int slotIndex);
    ~EnvFollowerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    QvEcho3_CLAF_DelayPanelParamKnob_UniType knobLook;
    QvEcho3_CLAF_DelayPanelParamKnob_BiType gainKnobLook;
    QvEcho3_PopupSlider attackKnob, releaseKnob;
    QvEcho3_GuiCommon::CenterSnapSlider gainKnob;
    std::unique_ptr<QvEcho3_SliderAttachment> attackAttachment, releaseAttachment,
        gainAttachment;
    EnvF_SignalDisp levelDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerPanel)
};
