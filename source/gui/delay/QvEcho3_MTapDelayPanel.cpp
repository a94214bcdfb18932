/*
 * Combines the multi-tap engine's time and spread controls with a grid of eight tap switches, and
 * defines the time-control code that QvSingleTimePanel offers its derived panels. A derived
 * constructor calls addTimeControls, attaches its parameters and then runs handleAsyncUpdate once;
 * its destructor cancels pending updates, clears the attachments and calls releaseTimeControls.
 * The tap grid holds its own attachments, so the panel just creates and places it.
 */
#include "gui/delay/QvEcho3_DelayEnginePanels.h"

using qvlayout::roundOf;
using qvlayout::truncOf;

MTapDelay_TapOnOffButton::MTapDelay_TapOnOffButton (juce::AudioProcessorValueTreeState& state)
{
    for (int i = 0; i < 8; ++i)
    {
        auto& b = tapButtons[(size_t) i];
        b.setButtonText ("Tap" + juce::String (i + 1));
        b.setLookAndFeel (&tapButtonLook);
        b.setClickingTogglesState (true);
        // Even i is the left column and odd i the right, as in resized(). So tap 1 (i = 0) joins
        // right and bottom, and tap 8 (i = 7) left and top.
        const int side = (i % 2) == 0 ? juce::Button::ConnectedOnRight : juce::Button::ConnectedOnLeft;
        if (i < 2)
            b.setConnectedEdges (side | juce::Button::ConnectedOnBottom);
        else if (i < 6)
            b.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        else
            b.setConnectedEdges (side | juce::Button::ConnectedOnTop);
        b.setColour (juce::TextButton::buttonOnColourId, guiPalette[13]);
        b.setColour (juce::TextButton::buttonColourId, guiPalette[12]);
        b.setColour (juce::TextButton::textColourOnId, guiPalette[15]);
        b.setColour (juce::TextButton::textColourOffId, guiPalette[14]);
        addAndMakeVisible (b);
        attachments.button (state, "mtap_tap" + juce::String (i + 1), b);
    }
    for (auto* b : { &rndButton, &rstButton })
    {
        // The caption is also what buttonClicked() compares to tell the two apart, so a new text
        // has to be changed in both places.
        b->setButtonText (b == &rndButton ? "Rnd" : "Rst");
        b->setLookAndFeel (&rndRstButtonLook);
        b->addListener (this);
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x0012876f));
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x0012876f));
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff35e3c1));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0x4c35e3c1));
        addAndMakeVisible (*b);
    }
    setOpaque (true);
}

MTapDelay_TapOnOffButton::~MTapDelay_TapOnOffButton()
{
    attachments.clear();
    rndButton.removeListener (this);
    rstButton.removeListener (this);
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

void MTapDelay_TapOnOffButton::buttonClicked (juce::Button* b)
{
    const auto text = b->getButtonText();
    if (text == "Rnd")
    {
        // A fresh seed per press: patterns never repeat from one press to the next.
        juce::Random random;
        random.setSeedRandomly();
        // Each tap is drawn on its own with even odds, so all eight may come out off. The
        // notification lets the attachments pass the new states on to the parameters; a tap
        // already in the drawn state sends nothing.
        for (auto& tap : tapButtons)
            tap.setToggleState (random.nextBool(), juce::sendNotification);
    }
    else if (text == "Rst")
    {
        for (auto& tap : tapButtons)
            tap.setToggleState (true, juce::sendNotification);
    }
}

void MTapDelay_TapOnOffButton::resized()
{
    const int w = getWidth(), h = getHeight();
    const int bw = truncOf (0.5f, w);
    // The four tap rows share what is left after 18% is set aside for Rnd and Rst. With h = 100,
    // bh is 20, the taps end at 80, and the bottom pair runs from 82 to 99, one pixel short of the
    // edge. At h = 0 the outer jmax calls turn the negative results into 0.
    const int bh = juce::jmax (0, truncOf (0.25f, h - juce::jmin (roundOf (0.18f, h), h)));
    const int by = juce::jmax (0, juce::jmin (h - 1, 4 * bh + juce::jmax (roundOf (0.02f, h), 1)));
    for (int i = 0; i < 8; ++i)
        tapButtons[(size_t) i].setBounds ((i % 2) * bw, (i / 2) * bh, bw, bh);
    const int bottomHeight = juce::jmax (0, h - 1 - by);
    rndButton.setBounds (0, by, bw, bottomHeight);
    rstButton.setBounds (bw, by, bw, bottomHeight);
}

//==============================================================================
MTapDelayPanel::MTapDelayPanel (juce::AudioProcessorValueTreeState& state)
{
    addTimeControls (state, "mtap_timerange");
    tapButtonGroup = std::make_unique<MTapDelay_TapOnOffButton> (state);
    addAndMakeVisible (*tapButtonGroup);

    prepareKnob (spreadKnob, "Spread", true, flatKnobUniLook);

    addFeedbackSection();
    addOutputSection (state);
    // Eight knobs are enough here: time uses 0 and 1, feedback starts at 2 and output at 4, the
    // indices resized() passes on. Spread has no modulation knobs.
    addModKnobRow (8);
    addSyncButton();
    addPingPongButton (true);
    // The engine has no ping-pong; the shared toggle stays out of sight.
    pingPongButton.setVisible (false);

    const std::pair<const char*, juce::Slider*> sliders[] = {
        { "mtap_delaytime", &timeSlider },           { "mtap_spread", &spreadKnob },
        { "mtap_timemod1", &modKnobs[0] },           { "mtap_timemod2", &modKnobs[1] },
    };
    for (auto& [id, s] : sliders)
        attachments.slider (state, id, *s);
    attachFeedbackSection (state, 2);
    attachOutputSection (state, 4);
    attachments.button (state, "mtap_timesync", syncButton);
    attachments.button (state, "delayshared_xfeedback", xfbButton);

    setOpaque (true);
    // Computed now: a time of 0 at open sends no change to start from.
    handleAsyncUpdate();
}

MTapDelayPanel::~MTapDelayPanel()
{
    cancelPendingUpdate();
    attachments.clear();
    releaseTimeControls();
}

// Has to run before handleAsyncUpdate() and the layout, which dereference timeRangeTab without a
// check. The panel itself listens to both the tab and the time knob, and the final 1 selects the
// one-letter captions S, M and L.
void QvSingleTimePanel::addTimeControls (juce::AudioProcessorValueTreeState& state, const juce::String& rangeID)
{
    timeRangeTab = std::make_unique<DelayTimeTab> (state, this, rangeID, 1);
    addAndMakeVisible (*timeRangeTab);
    timeSlider.addListener (this);
    prepareKnob (timeSlider, "Time", false, flatKnobUniLook);
    setSliderVelocityMode (timeSlider);
}

// Undoes the addListener call of addTimeControls. The derived destructors call it themselves,
// after their attachments are gone.
void QvSingleTimePanel::releaseTimeControls()
{
    timeSlider.removeListener (this);
}

// Builds the readout afresh from four inputs: knob value, sync state, range index and tempo.
// Nothing is cached, so it can run at any time once the controls exist, whether queued or called
// straight from a constructor.
void QvSingleTimePanel::handleAsyncUpdate()
{
    const auto x = (float) (double) timeSlider.getValueObject().getValue();
    const int range = SelectorButtonGroup::indexFromValue (timeRangeTab->selectorSlider.getValue());
    timeReadoutLabel.setText (delayTimeReadout (x, syncButton.getToggleState(), range, readoutTempo()), juce::dontSendNotification);
}

void MTapDelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (guiPalette[7]);
    const int d = roundOf (columnSplits[1], W), c = roundOf (columnSplits[2], W), r = W - c;
    // Time and taps share one heading, so DELAY spans from 0 to d and there is no divider at the
    // first split.
    paintColumns (g, { { 0, d, "DELAY" }, { d, r, "FEEDBACK" }, { c, r, "OUTPUT" } }, { d, c });
}

void MTapDelayPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int a = roundOf (columnSplits[0], W), d = roundOf (columnSplits[1], W), c = roundOf (columnSplits[2], W);
    const int r = W - c, g = roundOf (0.04f, H), ih = juce::jmax (H - 2 * g, 0);

    const int e1 = truncOf (0.08f, a), iw1 = juce::jmax (a - 2 * e1, 0);
    const int k = truncOf (0.52f, a), kh = truncOf (knobHeightRatio, k), kx = a / 2 - k / 2,
              ky = roundOf (0.32f, H) - kh / 2;
    const int m = truncOf (0.43f, k), my = ky + kh + roundOf (0.03f, H);
    const int e3 = truncOf (0.13f, a), lw = juce::jmax (a - 2 * e3, 0);
    const int ly = my + m + juce::jmax (roundOf (0.03f, H), 1), lh = roundOf (0.075f, H);
    const int sw = juce::jmax (k - 2 * truncOf (0.02f, k), 0), sh = truncOf (0.22f, kh),
              sy = ly + lh + roundOf (0.04f, H);
    const int tabTop = juce::jmin (ih, roundOf (0.838f, H));
    timeRangeTab->setBounds (e1, g + tabTop, iw1, ih - tabTop);
    timeSlider.setBounds (kx, ky, k, kh);
    modKnobs[0].setBounds (kx, my, m, m);
    modKnobs[1].setBounds (kx + k - m, my, m, m);
    timeReadoutLabel.setBounds (e3, ly, lw, lh);
    // With no ping-pong beside it, sync is centred under the readout instead of filling the left
    // half: e3 = 27, lw = 156 and sw = 105 put it at 53.
    syncButton.setBounds (e3 + lw / 2 - sw / 2, sy, sw, sh);

    const int e4 = truncOf (0.12f, a), ty = juce::jmin (roundOf (0.535f, H), H);
    // The bottom margin is capped at the space below ty, so th cannot go negative. With H = 400,
    // ty is 214 and the margin 12, giving a height of 174 that ends at 388.
    const int th = H - ty - juce::jmin (H - ty, roundOf (0.03f, H));
    // Sharing ky, k and kh with the time knob keeps the two level, one in the middle of each half
    // of the wide column.
    spreadKnob.setBounds (a + a / 2 - k / 2, ky, k, kh);
    tapButtonGroup->setBounds (a + e4, ty, juce::jmax (a - 2 * e4, 0), th);

    layoutFeedbackColumn (d, r, 2);
    layoutOutputColumn (c, r, 4);
}
