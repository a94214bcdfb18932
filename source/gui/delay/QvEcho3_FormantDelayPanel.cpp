/*
 * Assembles the formant engine's panel: two vowel lists with their modulation knobs and a
 * smoothing slider, next to the time, feedback and output columns. The time controls and their
 * readout come from QvSingleTimePanel, so only the vowel column is built and laid out here in
 * detail. Controls are created first, then attached to parameters, and the readout is computed
 * last from the values they received.
 */
#include "gui/delay/QvEcho3_DelayEnginePanels.h"

using qvlayout::roundOf;
using qvlayout::truncOf;

FormantDelayPanel::FormantDelayPanel (juce::AudioProcessorValueTreeState& state)
{
    addTimeControls (state, "formant_timerange");
    timeSlider.setComponentID ("time");
    // The lo-fi pre/post selector is reused as it is; only the parameter id makes it act on the
    // vowel stage.
    vowelPrePostSelector = std::make_unique<LofiDelay_LofiPrePostButton> (state, "formant_vowelprepost");
    addAndMakeVisible (*vowelPrePostSelector);
    vowelLeftSelector = std::make_unique<FormantDelay_VowelButtonPanel> (state, true);
    vowelRightSelector = std::make_unique<FormantDelay_VowelButtonPanel> (state, false);
    addAndMakeVisible (*vowelLeftSelector);
    addAndMakeVisible (*vowelRightSelector);

    smoothSlider.setName ("Smooth");
    smoothSlider.setLookAndFeel (&smoothSliderLook);
    smoothSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    smoothSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    smoothSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x35159d82));
    smoothSlider.setColour (juce::Slider::textBoxOutlineColourId, guiPalette[36]);
    smoothSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xdd159d82));
    smoothSlider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff1ccaa7));
    smoothSlider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xc0159d82));
    smoothSlider.setColour (juce::Slider::textBoxHighlightColourId, guiPalette[22]);
    addAndMakeVisible (smoothSlider);

    addFeedbackSection();
    addOutputSection (state);
    // Twelve knobs: 0 and 1 for time, 2 and 3 for the left vowel, 4 and 5 for the right, then
    // feedback from 6 and output from 8. resized() relies on the same numbering.
    addModKnobRow (12);
    addSyncButton();
    syncButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    addPingPongButton (true);
    pingPongButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    const std::pair<const char*, juce::Slider*> sliders[] = {
        { "formant_delaytime", &timeSlider },         { "formant_timemod1", &modKnobs[0] },
        { "formant_timemod2", &modKnobs[1] },         { "formant_vowelleftmod1", &modKnobs[2] },
        { "formant_vowelleftmod2", &modKnobs[3] },    { "formant_vowelrightmod1", &modKnobs[4] },
        { "formant_vowelrightmod2", &modKnobs[5] },   { "formant_vowelsmooth", &smoothSlider },
    };
    for (auto& [id, s] : sliders)
        attachments.slider (state, id, *s);
    attachFeedbackSection (state, 6);
    attachOutputSection (state, 8);
    attachments.button (state, "formant_timesync", syncButton);
    attachments.button (state, "formant_timepingpong", pingPongButton);
    attachments.button (state, "delayshared_xfeedback", xfbButton);

    setOpaque (true);
    handleAsyncUpdate();
}

FormantDelayPanel::~FormantDelayPanel()
{
    // A refresh still queued would read controls that are about to go, so it is cancelled before
    // anything is taken apart.
    cancelPendingUpdate();
    attachments.clear();
    releaseTimeControls();
    // The slider drops smoothSliderLook before members are destroyed, so the order in which they
    // go does not matter.
    smoothSlider.setLookAndFeel (nullptr);
}

void FormantDelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (guiPalette[7]);
    const int A = roundOf (columnSplits[0], W), B = roundOf (columnSplits[1], W), C = roundOf (columnSplits[2], W);
    const int F = W - C;
    paintColumns (g, { { 0, A, "VOWEL" }, { A, A, "DELAY" }, { B, F, "FEEDBACK" }, { C, F, "OUTPUT" } }, { A, B, C });
}

void FormantDelayPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int A = roundOf (columnSplits[0], W), B = roundOf (columnSplits[1], W), C = roundOf (columnSplits[2], W);
    const int F = W - C;

    const int vx = truncOf (0.1f, A), vw = juce::jmax (A - 2 * vx, 0), vy = roundOf (0.04f, H);
    const int vh = juce::jmax (H - 2 * vy, 0), vt = juce::jmin (vh, roundOf (0.84f, H));
    const int sw = truncOf (0.43f, A), sh = roundOf (0.46f, H), sy = roundOf (0.147f, H);
    // The lists are placed inwards from 7% and 93% of the column. With xl = 14, sw = 90 and xr =
    // 105, the left one ends at 104 and the right one starts a pixel later, so their joined edges
    // face each other.
    const int xl = truncOf (0.07f, A), xr = truncOf (0.93f, A) - sw;
    const int k = truncOf (0.46f, sw), ky = sy + sh + roundOf (0.02f, H), mx = truncOf (0.1f, vw);
    vowelPrePostSelector->setBounds (vx, vy + vt, vw, vh - vt);
    vowelLeftSelector->setBounds (xl, sy, sw, sh);
    vowelRightSelector->setBounds (xr, sy, sw, sh);
    // Each pair of modulation knobs sits flush with the outer edges of the list above it: at xl =
    // 14, sw = 90 and k = 41 the left pair covers 14 to 55 and 63 to 104.
    modKnobs[2].setBounds (xl, ky, k, k);
    modKnobs[3].setBounds (xl + sw - k, ky, k, k);
    modKnobs[4].setBounds (xr, ky, k, k);
    modKnobs[5].setBounds (truncOf (0.93f, A) - k, ky, k, k);
    // The height derives from vh - vt, the height of the pre/post selector, so the two strips
    // scale together.
    smoothSlider.setBounds (vx + mx, ky + k + roundOf (0.03f, H), juce::jmax (vw - 2 * mx, 0),
                            truncOf (1.15f, vh - vt));

    // Time is the second column here, so it starts at A and is also A wide.
    layoutTimeColumn (A, A);
    layoutFeedbackColumn (B, F, 6);
    layoutOutputColumn (C, F, 8);
}
