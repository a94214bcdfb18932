#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The ducker section: on/off, key signal, lock and three knobs.
class QvEcho3_DuckerPanelMain : public QvEcho3_GuiCommon
{
public:
    QvEcho3_DuckerPanelMain (juce::AudioProcessorValueTreeState& state, juce::Button::Listener* lockListener,
                             bool lockOn);
    ~QvEcho3_DuckerPanelMain() override;

    // The lock is plugin state that a host restore may change while the editor
    // is open; the button must not keep showing a lock that is no longer on.
    void followLock (juce::Value duckLock);

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;

    QvCLAF_OnOffButton onOffButtonLook;
    QvEcho3_DuckerSourceInOutButton sourceButtonLook;
    QvCLAF_LockButton lockButtonLook;
    QvCLAF_NormalLabel labelLook;
    QvEcho3_CLAF_DelayPanelParamKnob_UniType knobLook;

    juce::TextButton onOffButton, sourceButton, lockButton;
    juce::Label sourceLabel;
    QvEcho3_PopupSlider sensKnob, attackKnob, releaseKnob;

    std::unique_ptr<QvEcho3_ButtonAttachment> onOffAttachment, sourceAttachment;
    std::unique_ptr<QvEcho3_SliderAttachment> sensAttachment, attackAttachment,
        releaseAttachment;

    juce::Rectangle<int> titleArea;

private:
    juce::Value lockValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_DuckerPanelMain)
};
