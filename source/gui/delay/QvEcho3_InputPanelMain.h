#pragma once

#include "gui/delay/QvEcho3_DelayModePanelBase.h"

// Input stage of the wet path: level, drive, low and high cut, each with its
// two modulation amounts.
class QvEcho3_InputPanelMain : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_InputPanelMain (juce::AudioProcessorValueTreeState&);
    ~QvEcho3_InputPanelMain() override;

    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[6]); }
    void resized() override;

    QvEcho3_CLAF_DelayPanelParamKnob_UniType knobLook;
    QvEcho3_CLAF_ModKnob_Bi modKnobLook;
    QvEcho3_PopupSlider levelKnob, driveKnob, hpKnob, lpKnob;
    // drive, level, high-pass, low-pass; mod 1 then mod 2 of each
    std::array<QvEcho3_GuiCommon::CenterSnapSlider, 8> modKnobs;

private:
    QvPanelAttachments attachments;
};
