/*
 * Builds and lays out the single-delay page, with time controls on the left, feedback in the
 * middle and output on the right. The constructor creates the controls, binds them to the
 * parameter state and fills the readout once. After that the slider and button callbacks schedule
 * handleAsyncUpdate, which works out the readout text afresh from the current control values.
 * paint and resized take the column edges from the same two fractions, so titles and controls stay
 * aligned.
 */
#include "gui/delay/QvEcho3_SimpleDelayPanel.h"

using qvlayout::roundOf;
using qvlayout::truncOf;

SimpleDelayPanel::SimpleDelayPanel (juce::AudioProcessorValueTreeState& state)
{
    timeRangeTab = std::make_unique<DelayTimeTab> (state, this, "simple_timerange", 0);
    addAndMakeVisible (*timeRangeTab);

    delayTimeSlider.addListener (this);
    prepareKnob (delayTimeSlider, "Time", false, flatKnobUniLook);
    setSliderVelocityMode (delayTimeSlider);
    prepareKnob (timeOffsetSlider, "Offset", true, flatKnobUniLook);

    addFeedbackSection();
    addOutputSection (state);
    addModKnobRow (8);
    addSyncButton();
    addPingPongButton (false);

    const std::pair<const char*, juce::Slider*> sliders[] = {
        { "simple_delaytime", &delayTimeSlider },     { "simple_timeoffset", &timeOffsetSlider },
        { "simple_timemod1", &modKnobs[0] },          { "simple_timemod2", &modKnobs[1] },
    };
    for (auto& [id, s] : sliders)
        attachments.slider (state, id, *s);
    // The 2 and 4 given to the two attach calls recur in the layout calls of resized, after mod
    // knobs 0 and 1 of the time column; change them together.
    attachFeedbackSection (state, 2);
    attachOutputSection (state, 4);
    attachments.button (state, "simple_timesync", syncButton);
    attachments.button (state, "simple_timepingpong", pingPongButton);
    attachments.button (state, "delayshared_xfeedback", xfbButton);

    // Computed now: a time of 0 at open sends no change to start from.
    handleAsyncUpdate();
    setOpaque (true);
}

SimpleDelayPanel::~SimpleDelayPanel()
{
    cancelPendingUpdate();
    // The sliders of this class are destroyed before inherited members, so the attachments bound
    // to them have to go first.
    attachments.clear();
    delayTimeSlider.removeListener (this);
}

void SimpleDelayPanel::sliderValueChanged (juce::Slider*)
{
    // Several changes before the message loop runs again end in one readout update.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void SimpleDelayPanel::buttonClicked (juce::Button*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void SimpleDelayPanel::handleAsyncUpdate()
{
    const auto x = (float) (double) delayTimeSlider.getValueObject().getValue();
    const int range = SelectorButtonGroup::indexFromValue (timeRangeTab->selectorSlider.getValue());
    timeReadoutLabel.setText (delayTimeReadout (x, syncButton.getToggleState(), range, readoutTempo()), juce::dontSendNotification);
}

void SimpleDelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (guiPalette[7]);
    const int xA = roundOf (leftSplitFraction, W), x7 = roundOf (rightSplitFraction, W);
    // The middle column gets the width of the right one: edges at 0.4 and 0.7 leave 0.3 of W for
    // both.
    paintColumns (g, { { 0, xA, "DELAY" }, { xA, W - x7, "FEEDBACK" }, { x7, W - x7, "OUTPUT" } }, { xA, x7 });
}

void SimpleDelayPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int xA = roundOf (leftSplitFraction, W), x7 = roundOf (rightSplitFraction, W);

    const int mx = truncOf (0.06f, xA), my = roundOf (0.06f, H), R = juce::jmax (H - 2 * my, 0);
    timeRangeTab->setBounds (mx, roundOf (0.85f, H), juce::jmax (xA - 2 * mx, 0), R - juce::jmin (roundOf (0.78f, H), R));
    const int k = truncOf (0.29f, xA), kh = truncOf (knobHeightRatio, k), tx = truncOf (0.125f, xA),
              ky = truncOf (0.18f, H);
    delayTimeSlider.setBounds (tx, ky, k, kh);
    // Two small knobs sit flush with the sides of the time knob: k = 100 gives m = 43 and a gap of
    // 14.
    const int m = truncOf (0.43f, k), my2 = ky + kh + roundOf (0.03f, H);
    modKnobs[0].setBounds (tx, my2, m, m);
    modKnobs[1].setBounds (tx + k - m, my2, m, m);
    const int lw = truncOf (0.4f, xA);
    timeReadoutLabel.setBounds (tx + k / 2 - lw / 2, my2 + m + juce::jmax (roundOf (0.03f, H), 1), lw, roundOf (0.08f, H));
    // Right edge at 0.875 of the column, mirroring the 0.125 margin on the left.
    const int ox = truncOf (0.875f, xA) - k;
    timeOffsetSlider.setBounds (ox, ky, k, kh);
    const int bh = truncOf (0.22f, kh), sy = ky + kh + roundOf (0.05f, H);
    syncButton.setBounds (ox, sy, k, bh);
    pingPongButton.setBounds (ox, sy + bh + roundOf (0.05f, H), k, bh);

    layoutFeedbackColumn (xA, W - x7, 2);
    layoutOutputColumn (x7, W - x7, 4);
}
