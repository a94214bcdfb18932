#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/delay/QvEcho3_DelaySelectors.h"
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class QvEcho3_InputPanelMain;
class QvEcho3_MasterEqPanelMain;

// The delay section: input column, post-filter column, and in the middle the
// panel of the selected engine above the engine selector. All six engine
// panels live as long as the section; exactly one is shown.
class QvEcho2_DelayPanel : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho2_DelayPanel (juce::AudioProcessorValueTreeState& parameters);
    ~QvEcho2_DelayPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;
    void showSelectedEnginePanel();
    // The engine panels' time readouts follow this tempo (120 until given).
    void followTempo (const juce::Value& heardTempo);

    static constexpr int numEngines = 6;

    QvCLAF_OnOffButton onOffLook;
    std::unique_ptr<DelayModeTab> engineTab;
    std::unique_ptr<QvEcho3_InputPanelMain> inputPanel;
    std::unique_ptr<QvEcho3_MasterEqPanelMain> postFilterPanel;
    juce::TextButton postFilterOnOffButton;
    std::array<std::unique_ptr<QvEcho3_GuiCommon>, numEngines> enginePanels;
    juce::Value engineIndexValue;
    int selectedEngine = 0;
    juce::Rectangle<int> enginePanelArea;

private:
    std::unique_ptr<QvEcho3_ButtonAttachment> postFilterOnOffAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho2_DelayPanel)
};
