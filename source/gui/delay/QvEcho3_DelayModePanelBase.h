#pragma once

#include "gui/QvEcho3_ParameterAttachments.h"
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/QvLayoutFractions.h"
#include "gui/delay/QvEcho3_DelaySelectors.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

// The four knob colours of a rotary control, in the order the looks read them.
struct QvKnobColours
{
    juce::Colour outline, track, text, highlight;
};

// Rotary set-up of the delay section's knobs: caption name, optional value
// popup inside `parent` (its text follows the bound parameter's display kind),
// look, drag style, no text box, arc, colours; added to `parent`.
// Modulation-amount knobs take the wider arc.
void qvPrepareRotary (juce::Component& parent, juce::Slider&, const juce::String& name, bool valuePopup,
                      juce::LookAndFeel&, QvKnobColours, bool modulationArc = false);

// The attachments a panel creates, in creation order; released last created
// first. An identifier that names no parameter leaves its control unbound.
class QvPanelAttachments
{
public:
    ~QvPanelAttachments() { clear(); }
    void slider (juce::AudioProcessorValueTreeState&, const juce::String& id, juce::Slider&);
    void button (juce::AudioProcessorValueTreeState&, const juce::String& id, juce::Button&);
    void clear();

private:
    std::vector<std::unique_ptr<QvEcho3_SliderAttachment>> sliders;
    std::vector<std::unique_ptr<QvEcho3_ButtonAttachment>> buttons;
};

// Base of the six engine panels: the feedback and output sections, the pool of
// modulation-amount knobs, the one-section Sync and ping-pong toggles and the
// time readout. It binds nothing and places nothing: each engine panel does.
class QvEcho3_DelayModePanelBase : public QvEcho3_GuiCommon
{
public:
    QvEcho3_DelayModePanelBase();
    ~QvEcho3_DelayModePanelBase() override;

    void addFeedbackSection();
    void addOutputSection (juce::AudioProcessorValueTreeState&);
    void addModKnobRow (int count);
    void addSyncButton();
    void addPingPongButton (bool shortCaption);

    void setSliderVelocityMode (juce::Slider&) override;

    // The readout of one time section: the time the engine plays for the
    // section's knob, Sync and range at the tempo, in milliseconds to two
    // decimals, after the note's name while synced.
    static juce::String delayTimeReadout (float timeValue, bool synced, int timeRange, float tempo);

    // The tempo the delay engines last heard; the readouts follow it.
    void followTempo (const juce::Value& heardTempo);
    float readoutTempo() const;
    void valueChanged (juce::Value&) override;

    // Knob set-up of the engine panels' feedback, output and time knobs.
    void prepareKnob (juce::Slider&, const juce::String& name, bool valuePopup, juce::LookAndFeel&);
    void prepareToggle (juce::TextButton&, const juce::String& text);
    // A section title box as the engine panels draw it.
    void paintHeader (juce::Graphics&, juce::Rectangle<int> box, const juce::String& text) const;
    // The row of title boxes (box 0.8 of its column, centred) and the column
    // separators with the bottom line.
    struct Column
    {
        int x, width;
        const char* title;
    };
    void paintColumns (juce::Graphics&, std::initializer_list<Column>, std::initializer_list<int> separators) const;
    // The feedback and output columns every one-line engine shares; the two
    // modulation pairs of each start at `firstModKnob`.
    void layoutFeedbackColumn (int x, int width, int firstModKnob);
    void layoutOutputColumn (int x, int width, int firstModKnob);
    // Bindings of the shared sections, in the order the engine panels make them.
    void attachFeedbackSection (juce::AudioProcessorValueTreeState&, int firstModKnob);
    void attachOutputSection (juce::AudioProcessorValueTreeState&, int firstModKnob);

    QvCLAF_TimeDispLabel timeDispLabelLook;
    QvEcho3_CLAF_DelayPanelButton delayPanelButtonLook;
    QvEcho3_DelayPanelFlatKnobUni flatKnobUniLook;
    QvEcho3_DelayPanelFlatKnobBi flatKnobBiLook;
    QvEcho3_CLAF_ModKnob_Bi modKnobLook;

    juce::Label timeReadoutLabel;
    juce::Value tempoValue { juce::var (120.0) };
    QvEcho3_PopupSlider feedbackLevelKnob, feedbackLoCutKnob, feedbackHiCutKnob;
    juce::TextButton syncButton, pingPongButton, xfbButton;
    std::unique_ptr<SimpleDelayPanPrePostButton> panPrePostSelector;
    QvEcho3_GuiCommon::CenterSnapSlider panKnob;
    QvEcho3_PopupSlider outputLevelKnob, outputGainKnob;
    static constexpr int numModKnobs = 14;
    std::array<QvEcho3_GuiCommon::CenterSnapSlider, numModKnobs> modKnobs;

    const juce::Colour sectionFillColour = guiPalette[12];
    const juce::Colour sectionTitleColour = guiPalette[13].darker (0.2f);

protected:
    // Attachments of the engine panel; declared after every base control and
    // released in the engine panel's destructor, before any control goes.
    QvPanelAttachments attachments;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_DelayModePanelBase)
};
