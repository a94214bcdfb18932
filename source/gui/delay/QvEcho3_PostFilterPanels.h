/*
 * Declares the four post-filter pages, the selector that chooses between them and the main panel
 * that owns them all. Each page carries its own looks, controls and parameter bindings and fills
 * its whole background, so it can be marked opaque. The main panel listens to the selector's
 * slider and swaps pages through an asynchronous update.
 */
#pragma once

#include "gui/delay/QvEcho3_DelayModePanelBase.h"

// High/low cut.
class QvEcho3_HpLpPanel : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_HpLpPanel (juce::AudioProcessorValueTreeState&);
    ~QvEcho3_HpLpPanel() override;
    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[6]); }
    void resized() override;

    // In every page the looks are declared before the controls that use them. Members are
    // destroyed in reverse order, so a look outlives its controls; keep that order when adding
    // one.
    QvEcho3_CLAF_DelayPanelParamKnob_UniType uniLook;
    QvEcho3_PopupSlider loCutKnob, hiCutKnob;

private:
    // Declared after the knobs, so that even without the explicit clear() in the destructor the
    // bindings would go before the controls they refer to.
    QvPanelAttachments attachments;
};

// Three-band equaliser: gain over frequency per band.
class QvEcho3_3BandEqPanel : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_3BandEqPanel (juce::AudioProcessorValueTreeState&);
    ~QvEcho3_3BandEqPanel() override;
    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[6]); }
    void resized() override;

    QvEcho3_CLAF_DelayPanelParamKnob_BiType biLook;
    QvEcho3_CLAF_DelayPanelParamKnob_UniType uniLook;
    // Index b means the same band here and in freqKnobs; the constructor and resized() both depend
    // on it.
    std::array<QvEcho3_GuiCommon::CenterSnapSlider, 3> gainKnobs; // low, mid, high
    std::array<QvEcho3_PopupSlider, 3> freqKnobs;

private:
    QvPanelAttachments attachments;
};

// State-variable filter: cut-off with its modulation amounts, resonance, morph.
class QvEcho3_SvfPanel : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_SvfPanel (juce::AudioProcessorValueTreeState&);
    ~QvEcho3_SvfPanel() override;
    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[6]); }
    void resized() override;

    QvEcho3_CLAF_DelayPanelParamKnob_UniType uniLook;
    QvCLAF_SvfMorphSlider morphLook { "LP                BP                HP" };
    QvEcho3_CLAF_ModKnob_Bi modLook;
    QvEcho3_PopupSlider cutoffKnob, resoKnob;
    juce::Slider morphSlider;
    // Amounts for the cut-off only, bound to "cfmod1" and "cfmod2" in index order.
    std::array<QvEcho3_GuiCommon::CenterSnapSlider, 2> modKnobs;

private:
    QvPanelAttachments attachments;
};

// "lo" or "hi" over a level line crossed by the tilt's slope.
class TiltLoHiDisp : public QvEcho3_GuiCommon
{
public:
    void paint (juce::Graphics&) override;
    void resized() override;

    // Chooses both the caption and the direction of the slope. It is a plain field, so changing it
    // after the first paint needs a repaint() to show.
    bool isLo = true;
    // This and the two fields below are worked out in resized() and only read in paint(); until
    // the first sizing both areas are empty.
    juce::Rectangle<int> textArea;
    juce::Rectangle<float> arrowArea;
    float lineThickness = 1.0f;
};

// Tilt amount over its crossover frequency, with a small "lo" and "hi" drawing on either side of
// the tilt knob.
class QvEcho3_TiltPanel : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_TiltPanel (juce::AudioProcessorValueTreeState&);
    ~QvEcho3_TiltPanel() override;
    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[6]); }
    void resized() override;

    QvEcho3_CLAF_DelayPanelParamKnob_BiType biLook;
    QvEcho3_CLAF_DelayPanelParamKnob_UniType uniLook;
    QvEcho3_GuiCommon::CenterSnapSlider tiltKnob;
    QvEcho3_PopupSlider freqKnob;

private:
    QvPanelAttachments attachments;

public:
    TiltLoHiDisp loDisplay, hiDisplay;
};

// Four-way type selector of the post filter; its owner follows the parameter.
class PostFilter_FilterTypeButton : public SelectorButtonGroup
{
public:
    explicit PostFilter_FilterTypeButton (juce::AudioProcessorValueTreeState&);
    void paint (juce::Graphics&) override;
    void resized() override;
};

// The post-filter column: type selector under the sub-panel of the type.
class QvEcho3_MasterEqPanelMain : public QvEcho3_GuiCommon
{
public:
    explicit QvEcho3_MasterEqPanelMain (juce::AudioProcessorValueTreeState&);
    ~QvEcho3_MasterEqPanelMain() override;

    void paint (juce::Graphics& g) override { g.fillAll (guiPalette[6]); }
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void handleAsyncUpdate() override;
    void showSelectedFilterPanel();

    // Owned for the whole life of the panel; the destructor still needs it to remove the listener.
    std::unique_ptr<PostFilter_FilterTypeButton> filterTypeSelector;
    std::unique_ptr<QvEcho3_3BandEqPanel> threeBandPanel;
    std::unique_ptr<QvEcho3_HpLpPanel> hpLpPanel;
    std::unique_ptr<QvEcho3_SvfPanel> svfPanel;
    std::unique_ptr<QvEcho3_TiltPanel> tiltPanel;
    // Cached by resized() so that a later change of type can place the new page without a new
    // layout.
    juce::Rectangle<int> subPanelArea;
    // Index into panelForType(). It is set from the slider in the constructor, and afterwards
    // handleAsyncUpdate() stores only 0 to 3.
    int selectedFilterType = 0;

    // The sub-panel of a filter type, nullptr outside 0..3.
    juce::Component* panelForType (int type) const;
};
