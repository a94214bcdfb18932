#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_ComboBoxAttachment.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"
#include "gui/sections/QvEcho3_FxSlotPopupSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Controls, looks and type logic of an effect slot's panel.
class QvEcho3_FxPanelHandler : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_FxPanelHandler (int slotIndex);
    ~QvEcho3_FxPanelHandler() override;

    void paint (juce::Graphics&) override = 0;
    void resized() override = 0;

    // Recolours and renames the controls for fxType.
    void updateColours();
    // Puts the type into the knobs and shows, places and enables the knob
    // group of `type` and the switches of fxType.
    void setFxType (int type);

    QvEcho3_CLAF_DelayPanelParamKnob_UniType knobLook;
    QvCLAF_FlatMenu menuLook;
    QvEcho3_FxPrePostButton prePostLook;
    QvCLAF_OnOffButton onOffLook;
    QvEcho3_CLAF_FlatButton flatButtonLook;
    QvEcho3_CLAF_FxFuncOnOffButton funcOnOffLook;
    QvEcho3_CLAF_PlusMinusButton plusMinusLook;
    QvCLAF_ArrowButton arrowLook;

    int fxType = 0;
    std::array<QvEcho3_FxSlotPopupSlider, 5> fxKnobs;
    juce::TextButton onOffButton, functionButton, knobSwitch1, knobSwitch2, modeButton, leftButton, rightButton,
        prePostButton;
    juce::ComboBox fxTypeMenu;

    std::array<juce::Point<int>, 5> knobCentres;
    juce::Rectangle<int> knobBox, switchBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_FxPanelHandler)
};

// One effect slot's panel (slot index 0 or 1): binds its controls to the
// slot's parameters and reacts to the user's choices.
class QvEcho3_FxPanelMain : public QvEcho3_FxPanelHandler
{
public:
    QvEcho3_FxPanelMain (juce::AudioProcessorValueTreeState& parameters, int slotIndex, juce::Value paramLoadBusy);
    ~QvEcho3_FxPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    const int slotIndex;

private:
    // The type the menu shows, 0 while it shows nothing.
    int selectedType() const;
    void showType (int type);
    void loadDefaults();
    // Binds the two knob switches to the slot switches fxType reads for their knobs.
    void bindKnobSwitches();

    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;
    std::array<int, 2> knobSwitchButtons { 3, 4 };
    juce::Value loadBusyValue;
    std::array<std::unique_ptr<QvEcho3_SliderAttachment>, 5> knobAttachments;
    std::unique_ptr<QvEcho3_ButtonAttachment> onOffAttachment;
    std::array<std::unique_ptr<QvEcho3_ButtonAttachment>, 4> buttonAttachments;
    std::unique_ptr<QvEcho3_ButtonAttachment> prePostAttachment;
    std::unique_ptr<QvEcho3_ComboBoxAttachment> fxTypeAttachment;
    // A type arriving through the parameter (host, undo, state) relabels the
    // panel but never loads defaults: those are for the user's own pick only.
    std::unique_ptr<juce::ParameterAttachment> fxTypeFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_FxPanelMain)
};
