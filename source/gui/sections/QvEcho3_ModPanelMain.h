/*
 * Holds the header controls, their looks and the four source views of one modulation slot.
 * selectedSource says which view is shown and sourceArea where it goes; both must be current
 * before showSelectedSource() runs. Attachments tie the header controls to the slot's parameters.
 */
#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_ComboBoxAttachment.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"
#include "gui/sections/QvEcho3_EnvFollowerPanel.h"
#include "gui/sections/QvEcho3_LfoPanel.h"
#include "gui/sections/QvEcho3_SeqPanels.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One modulation slot's panel (slot index 0 or 1): on/off, source menu with
// arrows, smoothing, random and reset, and the view of the chosen source.
class QvEcho3_ModPanelMain : public QvEcho3_GuiCommon
{
public:
    QvEcho3_ModPanelMain (juce::AudioProcessorValueTreeState& parameters, juce::Value lfoPhase, juce::Value lfoRandom,
                          juce::Value envLevel, juce::Value stepPosition, juce::Value gridPosition, int slotIndex);
    ~QvEcho3_ModPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void showSelectedSource();

    static const char* const modSourceMenuItems[4];

    // The looks are declared before the controls that use them, so they are destroyed after them.
    QvCLAF_RndRstButton rndRstLook;
    QvCLAF_ArrowButton arrowLook;
    QvCLAF_NumbBoxSlider numbBoxLook;
    QvCLAF_OnOffButton onOffLook;
    QvCLAF_FlatMenu menuLook;

    juce::TextButton onOffButton;
    juce::ComboBox sourceMenu;
    std::unique_ptr<QvEcho3_ComboBoxAttachment> sourceMenuAttachment;
    juce::TextButton leftButton, rightButton, rndButton, rstButton;
    juce::Slider smoothKnob;
    std::unique_ptr<QvEcho3_SliderAttachment> smoothAttachment;
    // Index into modSourceMenuItems, 0 to 3, or -1 while no view is shown.
    int selectedSource = -1;
    // Created in the constructor and never null until the destructor, so buttonClicked() uses the
    // views without checking them.
    std::unique_ptr<LfoPanel> lfoPanel;
    std::unique_ptr<EnvFollowerPanel> envPanel;
    std::unique_ptr<StepSeqPanel> stepPanel;
    std::unique_ptr<GridSeqPanel> gridPanel;
    std::unique_ptr<QvEcho3_ButtonAttachment> onOffAttachment;
    // Set by resized() to the space below the title bar; empty until then.
    juce::Rectangle<int> sourceArea;

    const int slotIndex;

private:
    void selectSource (int index);
    // Null for slots other than 0 and 1. Its callback captures this panel, so the destructor
    // releases it before the views.
    std::unique_ptr<juce::ParameterAttachment> sourceFollower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_ModPanelMain)
};
