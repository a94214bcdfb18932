/*
 * Presents two delay sections beside shared feedback and output columns. The constructor creates
 * and styles the controls, binds them to parameters, then fills both readouts. Later changes to a
 * time knob, sync toggle or range tab post an asynchronous refresh, which rebuilds both texts from
 * the current control values. Section controls are held in pairs indexed 0 and 1, whereas their
 * parameter and component ids count from 1.
 */
#include "gui/delay/QvEcho3_DelayEnginePanels.h"

using qvlayout::roundOf;
using qvlayout::truncOf;

DualDelayPanel::DualDelayPanel (juce::AudioProcessorValueTreeState& state)
{
    for (int s = 0; s < 2; ++s)
    {
        timeRangeTabs[(size_t) s] =
            std::make_unique<DelayTimeTab> (state, this, "dual_timerange" + juce::String (s + 1), 1);
        addAndMakeVisible (*timeRangeTabs[(size_t) s]);
        auto& label = readoutLabels[(size_t) s];
        label.setLookAndFeel (&readoutLabelLook);
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    for (int s = 0; s < 2; ++s)
    {
        auto& knob = timeSliders[(size_t) s];
        knob.setComponentID ("time" + juce::String (s + 1));
        knob.addListener (this);
        prepareKnob (knob, "Time", false, timeKnobLook);
        setSliderVelocityMode (knob);
    }
    addFeedbackSection();
    addOutputSection (state);
    // Knobs 0 to 3 belong to the two times, the feedback section starts at 4 and the output
    // section at 6. The same start indices return in resized(), so attachments and layout must
    // change together.
    addModKnobRow (10);
    for (int s = 0; s < 2; ++s)
    {
        auto& sync = syncButtons[(size_t) s];
        sync.setComponentID ("sync" + juce::String (s + 1));
        sync.setConnectedEdges (juce::Button::ConnectedOnRight);
        prepareToggle (sync, "Sync");
        sync.setLookAndFeel (&timeButtonLook);
        sync.addListener (this);
    }
    // The readout does not depend on ping-pong, so these toggles get no listener here.
    for (auto& pp : pingPongButtons)
    {
        prepareToggle (pp, "PPong");
        pp.setLookAndFeel (&timeButtonLook);
        pp.setConnectedEdges (juce::Button::ConnectedOnLeft);
    }

    const std::pair<const char*, juce::Slider*> sliders[] = {
        { "dual_delaytime1", &timeSliders[0] },       { "dual_time1mod1", &modKnobs[0] },
        { "dual_time1mod2", &modKnobs[1] },           { "dual_delaytime2", &timeSliders[1] },
        { "dual_time2mod1", &modKnobs[2] },           { "dual_time2mod2", &modKnobs[3] },
    };
    for (auto& [id, s] : sliders)
        attachments.slider (state, id, *s);
    attachFeedbackSection (state, 4);
    attachOutputSection (state, 6);
    attachments.button (state, "dual_time1sync", syncButtons[0]);
    attachments.button (state, "dual_time2sync", syncButtons[1]);
    attachments.button (state, "dual_timepingpong", pingPongButtons[0]);
    attachments.button (state, "dual_timepingpong2", pingPongButtons[1]);
    attachments.button (state, "delayshared_xfeedback", xfbButton);

    // JUCE paints nothing behind an opaque component, which obliges paint() to cover the whole
    // area; its fillAll serves that.
    setOpaque (true);
    // Called directly, so the labels have text before the message loop next runs. It has to follow
    // the attachments, which bring the controls to their parameter values.
    handleAsyncUpdate();
}

DualDelayPanel::~DualDelayPanel()
{
    cancelPendingUpdate();
    // The attachments refer to the sliders and buttons, so they go while those still exist.
    attachments.clear();
    for (auto& k : timeSliders)
        k.removeListener (this);
    for (auto& b : syncButtons)
        b.removeListener (this);
    // A look must outlive its use by a component, so each direct child lets go of its look before
    // any member is destroyed.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

// Both readouts refresh on any change: changes of both sections may come
// together (a restore, undo, the first values an editor receives), and one
// refresh must not show only the last of them.
void DualDelayPanel::sliderValueChanged (juce::Slider*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

// The sync buttons report here, and the range tabs were given this panel as their listener. Which
// button it was does not matter, since both sections are recomputed.
void DualDelayPanel::buttonClicked (juce::Button*)
{
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void DualDelayPanel::handleAsyncUpdate()
{
    updateReadout (0);
    updateReadout (1);
}

void DualDelayPanel::updateReadout (int section)
{
    // An index other than 0 or 1 leaves the labels as they were and never reaches the arrays
    // below.
    if (! juce::isPositiveAndBelow (section, 2))
        return;
    const auto i = (size_t) section;
    const auto x = (float) (double) timeSliders[i].getValueObject().getValue();
    const int range = SelectorButtonGroup::indexFromValue (timeRangeTabs[i]->selectorSlider.getValue());
    readoutLabels[i].setText (delayTimeReadout (x, syncButtons[i].getToggleState(), range, readoutTempo()),
                              juce::dontSendNotification);
}

void DualDelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (guiPalette[7]);
    const int A = roundOf (columnSplits[0], W), B = roundOf (columnSplits[1], W), C = roundOf (columnSplits[2], W);
    // Both delay columns are A wide, and the feedback column borrows the output column's width, W
    // - C. resized() uses the same figures, which keeps the headings over their controls.
    const int C2 = juce::jmin (C, W);
    paintColumns (g, { { 0, A, "DELAY1" }, { A, A, "DELAY2" }, { B, W - C, "FEEDBACK" }, { C2, W - C2, "OUTPUT" } },
                  { A, B, C });
}

void DualDelayPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int A = roundOf (columnSplits[0], W), B = roundOf (columnSplits[1], W), C = roundOf (columnSplits[2], W);
    const int C2 = juce::jmin (C, W);

    const int m = truncOf (0.08f, A), a = juce::jmax (A - 2 * m, 0), v = roundOf (0.04f, H);
    // Capping t at hv keeps the range tab's height from going negative. With H = 400, v = 16 and t
    // = 334, hv is 368 and the tab runs from 350 to 384, v above the bottom.
    const int hv = juce::jmax (H - 2 * v, 0), t = juce::jmin (roundOf (0.836f, H), hv);
    const int kw = truncOf (0.52f, A), kh = truncOf (knobHeightRatio, kw), ky = roundOf (0.32f, H) - kh / 2;
    const int mw = truncOf (0.43f, kw), my = ky + kh + roundOf (0.03f, H);
    const int n = truncOf (0.12f, A), lw = juce::jmax (A - 2 * n, 0);
    const int ly = my + mw + juce::jmax (roundOf (0.03f, H), 1), lh = roundOf (0.075f, H);
    const int by = ly + lh + roundOf (0.04f, H), bh = truncOf (0.21f, kh);

    // Section 1 centres on its column; section 2 on the column's inner width.
    const int kx[2] = { A / 2 - kw / 2, A + m + a / 2 - kw / 2 };
    for (size_t s = 0; s < 2; ++s)
    {
        const int off = (int) s * A;
        timeRangeTabs[s]->setBounds (off + m, v + t, a, hv - t);
        timeSliders[s].setBounds (kx[s], ky, kw, kh);
        modKnobs[2 * s].setBounds (kx[s], my, mw, mw);
        modKnobs[2 * s + 1].setBounds (kx[s] + kw - mw, my, mw, mw);
        readoutLabels[s].setBounds (off + n, ly, lw, lh);
    }
    // Sync and ping-pong meet at the middle of the column: with A = 210 and m = 16 they cover 16
    // to 105 and 105 to 194, and in section 2 226 to 315 and 315 to 404.
    syncButtons[0].setBounds (m, by, A / 2 - m, bh);
    pingPongButtons[0].setBounds (A / 2, by, A / 2 - m, bh);
    syncButtons[1].setBounds (A + m, by, a / 2, bh);
    pingPongButtons[1].setBounds (A + m + a / 2, by, a / 2, bh);

    layoutFeedbackColumn (B, W - C, 4);
    layoutOutputColumn (C, W - C2, 6);
}
