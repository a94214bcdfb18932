/*
 * Shows the output section and, in the same space, the randomizer panel that can take its place.
 * Parameter-bound knobs and buttons work through attachments, the lock and the randomizer controls
 * report to the listener passed in, and the randomizer button is handled here by switching which
 * set of controls is visible. The level meter follows a shared Value: a change schedules an
 * asynchronous update, which converts both levels and repaints if either bar differs. The resized
 * methods store the rectangles that the paint methods later fill.
 */
#include "gui/QvEcho3_OutputPanel.h"
#include "gui/QvLayoutFractions.h"

#include <cmath>

using qvlayout::roundOf;
using qvlayout::truncOf;

namespace
{
// Turns a meter Value into a bar length from 0 to 1. The level is capped at 1.2 and drawn on a
// square-root scale, which gives low levels more room: 0.3 gives sqrt (0.25) = 0.5, and 1.2 or
// more fills the bar.
float meterFraction (const juce::Value& v)
{
    const float x = (float) v.toString().getDoubleValue();
    // NaN fails both tests and reads as an empty bar.
    if (! (x >= 0.0f))
        return 0.0f;
    return std::sqrt (juce::jmin (1.2f, x) / 1.2f);
}
} // namespace

//==============================================================================
QvLevelMeterUnit::QvLevelMeterUnit()
{
    // paint fills the whole area first, as an opaque component must.
    setOpaque (true);
}

QvLevelMeterUnit::~QvLevelMeterUnit()
{
    // An update still queued would otherwise be delivered to a destroyed object.
    cancelPendingUpdate();
    // The left Value is the one the output panel registers this meter with, so there is no
    // registration on the right one to undo.
    meterValueLeft.removeListener (this);
}

void QvLevelMeterUnit::valueChanged (juce::Value&)
{
    // However many changes arrive before the message loop runs, one update stays pending, and it
    // reads the Values as they are by then.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QvLevelMeterUnit::handleAsyncUpdate()
{
    const float left = meterFraction (meterValueLeft);
    const float right = meterFraction (meterValueRight);
    // Counted before the comparison below, so updates that end without a repaint are included.
    ++numUpdates;

    // A silent engine keeps writing zeros; an unchanged picture needs no repaint.
    if (left == levelLeft && right == levelRight)
        return;

    levelLeft = left;
    levelRight = right;
    repaint();
}

void QvLevelMeterUnit::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[3]);
    g.setColour (juce::Colour (0xff0f0f0f));
    g.fillRect (barRectLeft);
    g.fillRect (barRectRight);
    g.setColour (juce::Colour (0xbb8ff0dc));
    // The filled part starts at the left edge and grows with the level over the dark bar drawn
    // above. The left channel is the upper bar, with its top at 0 as set in resized.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, levelLeft * barRectLeft.getWidth(), barRectLeft.getHeight()));
    g.fillRect (juce::Rectangle<float> (0.0f, barRectRight.getY(), levelRight * barRectRight.getWidth(),
                                        barRectRight.getHeight()));
}

void QvLevelMeterUnit::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Each bar takes 41% of the height and the gap between them 18%: at height 100 the upper bar
    // covers 0 to 41 and the lower one 59 to 100.
    const float c = (float) juce::jmin ((double) h, 0.59 * (double) h);
    barRectLeft = { 0.0f, 0.0f, w, h - c };
    barRectRight = { 0.0f, c, w, h - c };
}

//==============================================================================
const char* const QvEcho3_RandomizerPanel::groupIds[numGroups] = {
    "rnd1_in", "rnd1_ducker", "rnd1_delay", "rnd1_filt", "rnd1_mod1", "rnd1_mod2",
    "rnd1_fx1", "rnd1_fx2", "rnd1_delayfb", "rnd1_delayout", "rnd1_modknob", "rnd1_fxtype"
};

// Runs parallel to groupIds, so an entry has to be added or moved in both. The position also
// decides the place on the panel: indices 0 to 7 fill the left half in rows of two, 8 to 11 the
// column on the right.
const char* const QvEcho3_RandomizerPanel::groupCaptions[numGroups] = {
    "Input", "Ducker", "Delay", "PostFilt", "Mod1", "Mod2", "FX1", "FX2", "Delay FB", "Delay Out", "Mod Knobs", "FX Type"
};

QvEcho3_RandomizerPanel::QvEcho3_RandomizerPanel (juce::Button::Listener* clickListener, juce::Array<bool> initialGroupStates)
{
    auto setUpButton = [&] (juce::TextButton& b, const char* text, const char* id, int connected)
    {
        b.setButtonText (text);
        b.setComponentID (id);
        b.setConnectedEdges (connected);
        b.addListener (clickListener);
        b.setLookAndFeel (&rndRstLook);
        b.setColour (juce::TextButton::buttonOnColourId, guiPalette[13]);
        b.setColour (juce::TextButton::buttonColourId, guiPalette[12]);
        b.setColour (juce::TextButton::textColourOnId, guiPalette[15]);
        b.setColour (juce::TextButton::textColourOffId, guiPalette[14]);
        addAndMakeVisible (b);
    };
    // The two buttons touch in resized, so each is told which of its edges is joined to the other.
    setUpButton (randomizeButton, "R", "rnd1", juce::Button::ConnectedOnRight);
    setUpButton (resetButton, "C", "rst1", juce::Button::ConnectedOnLeft);

    for (int i = 0; i < numGroups; ++i)
    {
        auto& t = groupToggles[(size_t) i];
        t.setButtonText (groupCaptions[i]);
        t.setComponentID (groupIds[i]);
        t.addListener (clickListener);
        // The listener is already attached at this point, so the state is set without a
        // notification; otherwise building the panel would look like user clicks. juce::Array
        // returns a default value for an index past its end, so a short array leaves the remaining
        // groups off.
        t.setToggleState (initialGroupStates[i], juce::dontSendNotification);
        t.setColour (juce::ToggleButton::textColourId, guiPalette[13]);
        t.setColour (juce::ToggleButton::tickColourId, guiPalette[13]);
        t.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0x4c35e3c1));
        addAndMakeVisible (t);
    }

    setOpaque (true);
}

QvEcho3_RandomizerPanel::~QvEcho3_RandomizerPanel() = default;

void QvEcho3_RandomizerPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiPalette[3]);
    g.setColour (juce::Colour (0xff031613));
    g.fillRoundedRectangle (frameRect.toFloat(), 4.0f);
    // Divider between the two halves of the frame, one pixel wide.
    const int x = frameRect.getX() + frameRect.getWidth() / 2;
    g.setColour (juce::Colour (0x7f35e3c1));
    g.fillRect (x, frameRect.getY(), 1, frameRect.getHeight());
}

// Works from a frame inset by m on all sides and split into halves of width wl. For 200 by 200, m
// is 10, wf 180, wl 90 and p 10, which gives buttons of width (90 - 20) / 2 = 35: randomize at x
// 20 and reset directly beside it at 55.
void QvEcho3_RandomizerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int m = juce::jmax (1, roundOf (0.05f, H));
    const int wf = juce::jmax (0, W - 2 * m), hf = juce::jmax (0, H - 2 * m);
    frameRect = { m, m, wf, hf };

    // Subtracting the truncated half gives the odd pixel to wl: a frame of 181 gives 181 - 90 =
    // 91.
    const int wl = wf - juce::jmin (wf, truncOf (0.5f, wf));
    const int p = roundOf (0.05f, W);
    const int cw = truncOf (0.5f, juce::jmax (0, wl - 2 * p));
    const int bh = roundOf (0.14f, H);

    randomizeButton.setBounds (m + p, roundOf (0.75f, H), cw, bh);
    resetButton.setBounds (m + p + cw, roundOf (0.75f, H), cw, bh);

    const int xa = truncOf (0.08f, wl);
    int xb = m + p + cw, wb = cw;
    // Keeps the second column left of the divider. If it would reach past the middle, it ends at
    // 48% of the width instead, and since xb is at most q its width cannot go negative.
    if (m + p + 2 * cw > roundOf (0.5f, W))
    {
        const int q = roundOf (0.48f, W);
        xb = juce::jmin (m + p + cw, q);
        wb = q - xb;
    }
    // Four rows of two, one pixel apart. At 200 by 200 the rows are 28 high and start at 21, 50,
    // 79 and 108, so the last ends at 136, above the buttons at 150.
    const int rowTop = truncOf (0.12f, hf);
    for (int k = 0; k < 4; ++k)
    {
        const int y = rowTop + k * (bh + 1);
        groupToggles[(size_t) (2 * k)].setBounds (xa, y, cw, bh);
        groupToggles[(size_t) (2 * k + 1)].setBounds (xb, y, wb, bh);
    }

    const int hr = truncOf (0.148f, hf);
    const int gap = juce::jmax (1, roundOf (0.058f, H));
    // The last four groups form one column in the right half, with their own row height and
    // spacing, so they do not line up with the rows on the left.
    for (int k = 0; k < 4; ++k)
        groupToggles[(size_t) (8 + k)].setBounds (m + wl + p, roundOf (0.145f, H) + k * (hr + gap),
                                                  juce::jmax (0, wl - 2 * p), hr);
}

//==============================================================================
QvEcho3_OutputPanel::QvEcho3_OutputPanel (juce::AudioProcessorValueTreeState& parameters,
                                          juce::Button::Listener* clickListener, juce::Value meterLevelLeft,
                                          juce::Value meterLevelRight, bool outLockOn,
                                          juce::Array<bool> initialGroupStates)
{
    using Slider = juce::Slider;

    // Both the panel and its toggles get the outside listener; this class does not see those
    // clicks.
    randomizerPanel = std::make_unique<QvEcho3_RandomizerPanel> (clickListener, initialGroupStates);
    addAndMakeVisible (*randomizerPanel);

    auto setUpKnob = [&] (QvEcho3_PopupSlider& k, const char* name)
    {
        k.setName (name);
        // The value popup appears on drag and on hover, is shown inside this panel and gives way
        // after 2000 ms of hovering.
        k.setPopupDisplayEnabled (true, true, this, 2000);
        k.setLookAndFeel (&knobLook);
        k.setSliderStyle (Slider::RotaryHorizontalVerticalDrag);
        k.setTextBoxStyle (Slider::NoTextBox, true, 20, 20);
        // Angles are in radians, clockwise from the top. Their midpoint is 2 pi, so the centre of
        // the range points straight up, with a sweep of about 252 degrees.
        k.setRotaryParameters (4.0840702f, 8.4823008f, false);
        k.setColour (Slider::textBoxOutlineColourId, guiPalette[36]);
        k.setColour (Slider::trackColourId, juce::Colour (0xff22ffd9));
        k.setColour (Slider::textBoxTextColourId, guiPalette[23]);
        k.setColour (Slider::textBoxHighlightColourId, guiPalette[22]);
        addAndMakeVisible (k);
    };
    setUpKnob (dryKnob, "Dry");
    setUpKnob (wetKnob, "Wet");

    // The order is dry 1, dry 2, wet 1, wet 2. The parameter bindings below and the positions in
    // resized both rely on it.
    const char* modNames[] = { "1", "2", "1", "2" };
    for (size_t i = 0; i < modKnobs.size(); ++i)
    {
        auto& k = modKnobs[i];
        k.setName (modNames[i]);
        k.setLookAndFeel (&modKnobLook);
        k.setSliderStyle (Slider::RotaryHorizontalVerticalDrag);
        k.setTextBoxStyle (Slider::NoTextBox, true, 20, 20);
        // Also centred on the top, but with a wider sweep of about 342 degrees.
        k.setRotaryParameters (3.2986722f, 9.2676983f, false);
        k.setColour (Slider::textBoxOutlineColourId, guiPalette[24]);
        k.setColour (Slider::trackColourId, juce::Colour (0xffe5e5e5));
        k.setColour (Slider::textBoxTextColourId, guiPalette[28]);
        k.setColour (Slider::textBoxHighlightColourId, guiPalette[30]);
        addAndMakeVisible (k);
    }

    const std::pair<const char*, juce::Slider*> sliderBindings[] = {
        { "output_dry", &dryKnob },         { "output_wet", &wetKnob },
        { "output_drymod1", &modKnobs[0] }, { "output_drymod2", &modKnobs[1] },
        { "output_wetmod1", &modKnobs[2] }, { "output_wetmod2", &modKnobs[3] },
    };
    // Each attachment sets the slider's range, text conversion and current value from its
    // parameter, so none of these is set by hand above.
    for (const auto& [id, slider] : sliderBindings)
        sliderAttachments.push_back (std::make_unique<QvEcho3_SliderAttachment> (parameters, id, *slider));

    for (auto* b : { &limitButton, &bypassButton })
    {
        b->setButtonText (b == &limitButton ? "Limit" : "Bypass");
        b->setLookAndFeel (&flatButtonLook);
        b->setClickingTogglesState (true);
        b->setColour (juce::TextButton::buttonOnColourId, guiPalette[37]);
        b->setColour (juce::TextButton::buttonColourId, guiPalette[3]);
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff35e3c1));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff575757));
        addAndMakeVisible (*b);
    }

    outLockButton.setComponentID ("outLock");
    outLockButton.addListener (clickListener);
    outLockButton.setLookAndFeel (&lockButtonLook);
    outLockButton.setClickingTogglesState (true);
    outLockButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffdddddd));
    outLockButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff121212));
    outLockButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffdddddd));
    outLockButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff121212));
    addAndMakeVisible (outLockButton);
    // The lock is not bound to a parameter here: its state comes in as an argument and is set
    // without a notification, so the listener added above is not called for it.
    outLockButton.setToggleState (outLockOn, juce::dontSendNotification);

    buttonAttachments.push_back (std::make_unique<QvEcho3_ButtonAttachment> (parameters, "output_limit", limitButton));
    buttonAttachments.push_back (std::make_unique<QvEcho3_ButtonAttachment> (parameters, "output_bypass", bypassButton));

    addAndMakeVisible (levelMeter);
    // The meter becomes a view of the engine's Values. A change of the left one starts an update,
    // and that update reads both.
    levelMeter.meterValueLeft.referTo (meterLevelLeft);
    levelMeter.meterValueLeft.addListener (&levelMeter);
    levelMeter.meterValueRight.referTo (meterLevelRight);

    addAndMakeVisible (randomizerButton);
    randomizerButton.setLookAndFeel (&windowButtonLook);
    // Handled by this panel. buttonClicked takes the state of whichever button it is given without
    // checking which one it is, so other buttons must not be registered with this listener.
    randomizerButton.addListener (this);
    randomizerButton.setClickingTogglesState (true);
    randomizerButton.setButtonText ("RANDOMIZER");
    randomizerButton.setColour (juce::TextButton::buttonOnColourId, guiPalette[37]);
    randomizerButton.setColour (juce::TextButton::buttonColourId, guiPalette[37]);
    randomizerButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff35e3c1));
    randomizerButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff575757));

    // The panel was made visible when it was added; hiding it matches the randomizer button, which
    // starts switched off.
    randomizerPanel->setVisible (false);
    setOpaque (true);
}

QvEcho3_OutputPanel::~QvEcho3_OutputPanel()
{
    // Last created first, and all of them before the controls they bind.
    while (! buttonAttachments.empty())
        buttonAttachments.pop_back();
    while (! sliderAttachments.empty())
        sliderAttachments.pop_back();
    randomizerPanel.reset();
}

// The button has already toggled when this runs, so its state is the new one. The title strip, the
// lock and the randomizer button are left alone and stay on show in both views, which keeps the
// way back reachable.
void QvEcho3_OutputPanel::buttonClicked (juce::Button* button)
{
    const bool showRandomizer = button->getToggleState();
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &dryKnob, &wetKnob, &modKnobs[0], &modKnobs[1], &modKnobs[2], &modKnobs[3], &limitButton, &bypassButton, &levelMeter })
        c->setVisible (! showRandomizer);
    // The destructor resets this pointer, so it is tested here and in resized before use.
    if (randomizerPanel != nullptr)
        randomizerPanel->setVisible (showRandomizer);
}

void QvEcho3_OutputPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (guiPalette[3]);
    g.setColour (guiPalette[4]);
    g.fillRect (titleStrip);

    const int ts = titleStrip.getHeight();
    // Leaves 5% of the strip, but at least 2 pixels, free below the title: a strip of 40 gives 38.
    // A strip lower than 2 gives 0 and not a negative height.
    const int h2 = ts - juce::jmin (ts, juce::jmax (2, truncOf (0.05f, ts)));
    const int l = juce::jmin (W, truncOf (0.03f, W));
    const int w1 = W - l;
    g.setColour (guiPalette[5]);
    g.setFont (qvlook::boldFont ("Robot Bold", (float) truncOf (0.7f, h2)));
    g.drawFittedText ("OUTPUT", l, roundOf (0.0076f, H), w1 - juce::jmin (w1, truncOf (0.67f, w1)), h2,
                      juce::Justification::left, 1, 0.3f);
}

void QvEcho3_OutputPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int ts = roundOf (titleBarRatio, H);
    titleStrip = { 0, 0, W, ts };

    const int s = juce::jmax (0, ts - 2 * roundOf (0.038f, H));
    // A square, centred vertically in the title strip.
    outLockButton.setBounds (roundOf (0.235f, W), ts / 2 - s / 2, s, s);

    const int xd = roundOf (0.08f, W);
    const int yk = juce::jmin (H, roundOf (0.25f, H));
    const int kw = truncOf (0.18f, W);
    const int kh = truncOf (knobHeightRatio, kw);
    const int ym = yk + kh + roundOf (0.02f, H);
    const int mw = truncOf (0.43f, kw);
    const int xr = roundOf (0.92f, W);

    // Each dial has its two small knobs below it, flush with its left and right edges. At width
    // 300 the dry dial covers 24 to 78 and its knobs 24 to 47 and 55 to 78; the wet group is
    // measured back from 92% of the width and ends at 276.
    dryKnob.setBounds (xd, yk, kw, kh);
    modKnobs[0].setBounds (xd, ym, mw, mw);
    modKnobs[1].setBounds (xd + kw - mw, ym, mw, mw);
    wetKnob.setBounds (xr - kw, yk, kw, kh);
    modKnobs[2].setBounds (xr - kw, ym, mw, mw);
    modKnobs[3].setBounds (xr - mw, ym, mw, mw);

    const int bw = roundOf (0.3f, W), bh = roundOf (0.155f, H);
    const int xb = roundOf (0.5f, W) - bw / 2;
    const int yl = roundOf (0.388f, H) - bh / 2;
    const int yb = yl + bh + roundOf (0.05f, H);
    limitButton.setBounds (xb, yl, bw, bh);
    bypassButton.setBounds (xb, yb, bw, bh);
    const int meterBottom = roundOf (0.91f, H);
    // The meter takes the space left under the bypass button, and the cap at meterBottom keeps its
    // height from going negative. At height 1000 the limit button starts at 311, bypass at 516 and
    // the meter at 516 + 155 + 80 = 751, which leaves it 159.
    const int yt = juce::jmin (yb + bh + juce::jmax (1, roundOf (0.08f, H)), meterBottom);
    levelMeter.setBounds (xb, yt, bw, meterBottom - yt);

    const int c = juce::jmax (1, roundOf (0.03f, H));
    const int iw = juce::jmax (0, W - 2 * c);
    const int r = iw - juce::jmin (roundOf (0.7f, W), iw);
    // Fills the right part of the title strip inside a border of c, less one pixel. For 300 by
    // 200, c is 6, iw 288 and r 78, so the button runs from 216 to 293.
    randomizerButton.setBounds (c + juce::jmin (roundOf (0.7f, W), iw), c, r - juce::jmin (1, r), juce::jmax (0, ts - 2 * c));

    if (randomizerPanel != nullptr)
    {
        const int e = juce::jmax (1, roundOf (0.012f, W));
        randomizerPanel->setBounds (e, roundOf (0.18f, H), juce::jmax (0, W - 2 * e),
                                    juce::jmax (0, H - 2 * juce::jmax (1, roundOf (0.085f, H))));
    }
}
