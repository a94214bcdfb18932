#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/SelectorButtonGroup.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The six LFO wave buttons in a two-column grid.
class LFO_WaveformButton : public SelectorButtonGroup
{
public:
    LFO_WaveformButton (juce::AudioProcessorValueTreeState&, int slotIndex);
    void resized() override;

    static const char* const lfoWaveNames[6];
};

// The selected wave's outline with a dot at the LFO's current position; for
// the random wave a line at the held level.
class LFO_WaveformDisp : public QvEcho3_GuiCommon
{
public:
    LFO_WaveformDisp();
    ~LFO_WaveformDisp() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void handleAsyncUpdate() override;
    void buildWaveformPath();

    // Where the dot of a shape (0..4) sits at a phase, as fractions of the
    // display; the index is clamped so a stray phase never reads past a table.
    juce::Point<float> dotFraction (int shape, double phase) const;

    int waveShape = 0;
    juce::Value phaseSource, randomSource;
    float randomLevel = 0.0f;
    std::array<std::array<float, 2048>, 5> waveX {}, waveY {};
    juce::Path wavePath, dotPath;
    float displayWidth = 0.0f, displayHeight = 0.0f, dotRadius = 1.0f, lineThickness = 1.0f;
    int repaintCount = 0; // repaints requested by phase updates, for the idle-cost checks
};

// The modulation slot's view while its source is the LFO.
class LfoPanel : public QvEcho3_GuiCommon
{
public:
    LfoPanel (juce::AudioProcessorValueTreeState&, juce::Value phase, juce::Value random, int slotIndex);
    ~LfoPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    QvEcho3_CLAF_DelayPanelParamKnob_UniType knobLook;
    QvEcho3_CLAF_FlatButton syncButtonLook;
    std::unique_ptr<LFO_WaveformButton> waveSelector;
    QvEcho3_PopupSlider rateKnob, phaseKnob;
    juce::TextButton syncButton;
    std::unique_ptr<QvEcho3_SliderAttachment> rateAttachment, phaseAttachment;
    std::unique_ptr<QvEcho3_ButtonAttachment> syncAttachment;
    LFO_WaveformDisp waveDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoPanel)
};
