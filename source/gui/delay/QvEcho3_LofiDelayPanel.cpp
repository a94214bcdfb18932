/*
 * Assembles the lo-fi engine's panel, with bit reduction and down-sampling knobs beside the time,
 * feedback and output columns. The constructor creates the controls, attaches them to parameters
 * and then computes the time readout; painting and layout derive their columns from the same
 * splits. It also defines QvSingleTimePanel::layoutTimeColumn, the time column that this panel and
 * FormantDelayPanel both place through one call.
 */
#include "gui/delay/QvEcho3_DelayEnginePanels.h"

using qvlayout::roundOf;
using qvlayout::truncOf;

LofiDelayPanel::LofiDelayPanel (juce::AudioProcessorValueTreeState& state)
{
    addTimeControls (state, "lofi_timerange");
    timeSlider.setComponentID ("time");
    lofiPrePostSelector = std::make_unique<LofiDelay_LofiPrePostButton> (state, "lofi_lofiprepost");
    addAndMakeVisible (*lofiPrePostSelector);
    prepareKnob (bitReduceKnob, "Bit Reduce", true, flatKnobUniLook);
    prepareKnob (downSampleKnob, "Down Samp", true, flatKnobUniLook);

    addFeedbackSection();
    addOutputSection (state);
    // Time takes knobs 0 and 1 although its column is the second; bit reduction has 2 and 3,
    // down-sampling 4 and 5, feedback starts at 6 and output at 8.
    addModKnobRow (12);
    addSyncButton();
    addPingPongButton (true);
    syncButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    pingPongButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    const std::pair<const char*, juce::Slider*> sliders[] = {
        { "lofi_delaytime", &timeSlider },           { "lofi_timemod1", &modKnobs[0] },
        { "lofi_timemod2", &modKnobs[1] },           { "lofi_bit", &bitReduceKnob },
        { "lofi_bitmod1", &modKnobs[2] },            { "lofi_bitmod2", &modKnobs[3] },
        { "lofi_resample", &downSampleKnob },        { "lofi_rsmod1", &modKnobs[4] },
        { "lofi_rsmod2", &modKnobs[5] },
    };
    for (auto& [id, s] : sliders)
        attachments.slider (state, id, *s);
    attachFeedbackSection (state, 6);
    attachOutputSection (state, 8);
    attachments.button (state, "lofi_timesync", syncButton);
    attachments.button (state, "lofi_timepingpong", pingPongButton);
    attachments.button (state, "delayshared_xfeedback", xfbButton);

    setOpaque (true);
    handleAsyncUpdate();
}

LofiDelayPanel::~LofiDelayPanel()
{
    cancelPendingUpdate();
    // Attachments go before the listener and the controls, so that no parameter change arrives
    // while the panel is coming down.
    attachments.clear();
    releaseTimeControls();
}

void LofiDelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (guiPalette[7]);
    const int a = roundOf (columnSplits[0], W), d = roundOf (columnSplits[1], W), c = roundOf (columnSplits[2], W);
    const int r = W - c;
    paintColumns (g, { { 0, a, "LOFI" }, { a, a, "DELAY" }, { d, r, "FEEDBACK" }, { c, r, "OUTPUT" } }, { a, d, c });
}

void LofiDelayPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int a = roundOf (columnSplits[0], W), d = roundOf (columnSplits[1], W), c = roundOf (columnSplits[2], W);
    const int r = W - c, g = roundOf (0.04f, H), ih = juce::jmax (H - 2 * g, 0);

    // LOFI column: each knob carries its modulation pair at its sides.
    const int e1 = truncOf (0.15f, a), iw1 = juce::jmax (a - 2 * e1, 0);
    // The modulation knobs sit outside the main knob, so all three have to fit the column. With a
    // = 210, k1 = 96, kx1 = 57 and m1 = 41, they span 16 to 57, 57 to 153 and 153 to 194.
    const int k1 = truncOf (0.46f, a), k1h = truncOf (knobHeightRatio, k1), kx1 = e1 + iw1 / 2 - k1 / 2;
    const int ky1 = roundOf (0.3f, H) - k1h / 2, m1 = truncOf (0.43f, k1);
    // The second knob hangs below the first with a gap of at least one pixel, so moving ky1 or
    // changing k1h shifts both rows.
    const int sy = ky1 + k1h + juce::jmax (roundOf (0.075f, H), 1);
    const int selTop = juce::jmin (ih, roundOf (0.84f, H));
    lofiPrePostSelector->setBounds (e1, g + selTop, iw1, ih - selTop);
    bitReduceKnob.setBounds (kx1, ky1, k1, k1h);
    modKnobs[2].setBounds (kx1 - m1, ky1 + truncOf (0.77f, k1h), m1, m1);
    modKnobs[3].setBounds (kx1 + k1, ky1 + truncOf (0.77f, k1h), m1, m1);
    downSampleKnob.setBounds (kx1, sy, k1, k1h);
    modKnobs[4].setBounds (kx1 - m1, sy + truncOf (0.77f, k1h), m1, m1);
    modKnobs[5].setBounds (kx1 + k1, sy + truncOf (0.77f, k1h), m1, m1);

    layoutTimeColumn (a, a);

    layoutFeedbackColumn (d, r, 6);
    layoutOutputColumn (c, r, 8);
}

// Lays out a time column whose left edge is x and whose width is a. It needs the tab made by
// addTimeControls and at least two modulation knobs, because it dereferences timeRangeTab and
// places knobs 0 and 1. From the time knob down to the sync buttons, each row starts from the
// bottom of the one above, so a taller knob pushes everything under it except the range tab, which
// is placed from the panel height.
void QvSingleTimePanel::layoutTimeColumn (int x, int a)
{
    const int H = getHeight();
    const int g = roundOf (0.04f, H), ih = juce::jmax (H - 2 * g, 0);
    const int e2 = truncOf (0.08f, a), iw2 = juce::jmax (a - 2 * e2, 0);
    const int k2 = truncOf (0.52f, a), k2h = truncOf (knobHeightRatio, k2), kx2 = x + e2 + iw2 / 2 - k2 / 2;
    const int ky2 = roundOf (0.32f, H) - k2h / 2, m2 = truncOf (0.43f, k2), my2 = ky2 + k2h + roundOf (0.03f, H);
    const int e3 = truncOf (0.13f, a), ly = my2 + m2 + juce::jmax (roundOf (0.03f, H), 1), lh = roundOf (0.075f, H);
    const int by = ly + lh + roundOf (0.04f, H), bh = truncOf (0.21f, k2h);
    const int tabTop = juce::jmin (ih, roundOf (0.836f, H));
    timeRangeTab->setBounds (x + e2, g + tabTop, iw2, ih - tabTop);
    timeSlider.setBounds (kx2, ky2, k2, k2h);
    modKnobs[0].setBounds (kx2, my2, m2, m2);
    modKnobs[1].setBounds (kx2 + k2 - m2, my2, m2, m2);
    timeReadoutLabel.setBounds (x + e3, ly, juce::jmax (a - 2 * e3, 0), lh);
    syncButton.setBounds (x + e2, by, iw2 / 2, bh);
    // The second half takes the spare pixel of an odd width: iw2 = 179 gives sync 89 and ping-pong
    // 90, so the pair still ends at the column's inner edge.
    pingPongButton.setBounds (x + e2 + iw2 / 2, by, iw2 - iw2 / 2, bh);
}
