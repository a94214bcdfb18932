/*
 * Builds the PM delay page: knobs, buttons and pan sliders bound to "pm_" parameters, plus a
 * display of both lines' delay times. The panel's constructor styles the controls, registers
 * itself as listener, attaches the parameters and then calls refreshReadouts() once. After that, a
 * change to a time, adjust, multiplier or link control comes in through sliderValueChanged() or
 * buttonClicked(), and both lead back to refreshReadouts(). The texts come from two conversion
 * functions that call QvPmDelayUnit3, so the page holds no time formula of its own. paint() and
 * resized() each derive the columns from columnFractions and have to stay in step.
 */
#include "gui/delay/QvEcho3_DelayEnginePanels.h"

#include "delay/QvPmDelayUnit3.h"

#include <cmath>

using qvlayout::roundOf;
using qvlayout::truncOf;

//==============================================================================
PMDelay_TimeDispPanel::PMDelay_TimeDispPanel()
{
    // The zeros are a placeholder until the owning panel writes its first readout. Clicks pass
    // through the labels, which only show text.
    for (auto* l : { &timeLabelA, &timeLabelB })
    {
        l->setText ("000", juce::dontSendNotification);
        l->setLookAndFeel (&displayLook);
        l->setInterceptsMouseClicks (false, false);
        l->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*l);
    }
    // An opaque component promises to cover its whole area, which paint() does with its first
    // fill.
    setOpaque (true);
}

PMDelay_TimeDispPanel::~PMDelay_TimeDispPanel()
{
    // The labels keep a plain pointer to displayLook, and JUCE asserts when a look is destroyed
    // while still in use. Detaching here makes the order in which the members are destroyed
    // irrelevant.
    timeLabelA.setLookAndFeel (nullptr);
    timeLabelB.setLookAndFeel (nullptr);
}

void PMDelay_TimeDispPanel::paint (juce::Graphics& g)
{
    // The plain fill reaches the corners that the rounded rectangle leaves uncovered; without it
    // the opaque component would show stale pixels there.
    g.fillAll (juce::Colour (0xff031613));
    g.setColour (juce::Colour (0xff094338));
    g.fillRoundedRectangle (backgroundRect, 4.0f);
}

void PMDelay_TimeDispPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // Insets the background by one pixel on each side; the clamp gives an empty rectangle rather
    // than a negative size when the component is under two pixels wide or high.
    backgroundRect = juce::Rectangle<int> (1, 1, juce::jmax (W - 2, 0), juce::jmax (H - 2, 0)).toFloat();
    const int c = truncOf (0.3f, W);
    timeLabelA.setBounds (roundOf (0.03f, W), 0, c, H);
    // Placed by its right edge, so B ends as far from the right side as A starts from the left.
    // With W = 200 and c = 60, A covers 6 to 66 and B covers 134 to 194.
    timeLabelB.setBounds (roundOf (0.97f, W) - c, 0, c, H);
}

//==============================================================================
namespace
{
SelectorButtonGroup::Setup timeMulSetup()
{
    SelectorButtonGroup::Setup s;
    s.parameterID = "pm_timemul";
    // The order matters: the edge flags in the constructor and the grid in resized() both go by
    // button index, four to a row, so "1.5" at index 4 opens the second row.
    s.captions = { "1x", "2x", "4x", "8x", "1.5", "3", "6", "12" };
    s.variant = SelectorButtonGroup::Variant::toggleScan;
    s.radioGroup = 1006;
    s.sliderName = "timemul";
    s.buttonOn = QvEcho3_GuiCommon::guiPalette[13];
    s.buttonOff = QvEcho3_GuiCommon::guiPalette[12];
    s.textOn = QvEcho3_GuiCommon::guiPalette[15];
    s.textOff = QvEcho3_GuiCommon::guiPalette[14];
    return s;
}
} // namespace

PMDelay_TimeMulButton::PMDelay_TimeMulButton (juce::AudioProcessorValueTreeState& state)
    : SelectorButtonGroup (state, std::make_unique<QvCLAF_TimeMulButton>(), timeMulSetup())
{
    using B = juce::Button;
    // Tells the look which sides touch a neighbour, row by row from the top left. The four corner
    // buttons also join vertically, while the inner ones join only sideways. Reordering the grid
    // in resized() means reordering this table too.
    const int edges[8] = { B::ConnectedOnRight | B::ConnectedOnBottom, B::ConnectedOnLeft | B::ConnectedOnRight,
                           B::ConnectedOnLeft | B::ConnectedOnRight,   B::ConnectedOnLeft | B::ConnectedOnBottom,
                           B::ConnectedOnRight | B::ConnectedOnTop,    B::ConnectedOnLeft | B::ConnectedOnRight,
                           B::ConnectedOnLeft | B::ConnectedOnRight,   B::ConnectedOnLeft | B::ConnectedOnTop };
    for (int i = 0; i < 8; ++i)
        getButton (i).setConnectedEdges (edges[i]);
}

void PMDelay_TimeMulButton::resized()
{
    // Two pixels come off each dimension for a one-pixel margin around the grid.
    const int bw = truncOf (0.25f, juce::jmax (getWidth() - 2, 0));
    const int bh = truncOf (0.5f, juce::jmax (getHeight() - 2, 0));
    // The remainder picks the column and the quotient the row: button 5 lands in column 1, row 1,
    // so with bw = 50 its left edge is at 1 + 50 = 51.
    for (int i = 0; i < 8; ++i)
        getButton (i).setBounds (1 + (i % 4) * bw, 1 + (i / 4) * bh, bw, bh);
}

//==============================================================================
float PMDelayPanel::adjustFactor (double adjustValue)
{
    // The finite check has to come before the clamp, because NaN fails each comparison in jlimit
    // and would pass straight through. A non-finite value counts as 1, the top of the range.
    const float a = std::isfinite (adjustValue) ? juce::jlimit (0.0f, 1.0f, (float) adjustValue) : 1.0f;
    return QvPmDelayUnit3::timeAdjustFor (a);
}

// Turns raw control values into the text for one line: the engine's line time is multiplied by
// 1000 and rounded, so 0.25 reads "250", with no unit added. A non-finite knob value falls back to
// 0 but a non-finite adjust value to 1, as in adjustFactor(). The multiplier is passed on without
// a check or clamp.
juce::String PMDelayPanel::pmTimeReadout (double knobValue, double multiplierValue, double adjustValue)
{
    const float v = std::isfinite (knobValue) ? juce::jlimit (0.0f, 1.0f, (float) knobValue) : 0.0f;
    const float a = std::isfinite (adjustValue) ? juce::jlimit (0.0f, 1.0f, (float) adjustValue) : 1.0f;
    const float t = QvPmDelayUnit3::lineTimeFor (v, (float) multiplierValue, a);
    return juce::String (juce::roundToInt (1000.0f * t));
}

PMDelayPanel::PMDelayPanel (juce::AudioProcessorValueTreeState& state)
{
    adjustLabel.setLookAndFeel (&timeDispLabelLook);
    adjustLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (adjustLabel);

    // Has to exist before any slider is attached: binding can move a slider, which calls
    // sliderValueChanged(), and refreshReadouts() dereferences this pointer.
    timeMulSelector = std::make_unique<PMDelay_TimeMulButton> (state);
    addAndMakeVisible (*timeMulSelector);
    timeMulSelector->selectorSlider.addListener (this);
    addAndMakeVisible (timeDisplay);

    // These three feed the time readouts, so the panel listens to them as well as attaching them.
    // The knobs prepared further down need no listener here because no text depends on them.
    for (auto [s, name] : { std::pair<juce::Slider*, const char*> { &timeSliderA, "Time A" },
                            { &timeSliderB, "Time B" }, { &adjustSlider, "Adjust" } })
    {
        s->addListener (this);
        prepareKnob (*s, name, false, flatKnobUniLook);
    }
    prepareKnob (feedbackSliderA, "Lev A", true, flatKnobUniLook);
    prepareKnob (feedbackSliderB, "Lev B", true, flatKnobUniLook);
    prepareKnob (hiCutSliderA, "HiCut A", true, flatKnobUniLook);
    prepareKnob (hiCutSliderB, "HiCut B", true, flatKnobUniLook);
    for (auto [mix, pan, line] : { std::tuple<QvEcho3_PopupSlider*, juce::Slider*, const char*> { &mixSliderA, &panSliderA, "A" },
                                   { &mixSliderB, &panSliderB, "B" } })
    {
        prepareKnob (*mix, juce::String ("Lev ") + line, true, flatKnobUniLook);
        pan->setName (juce::String ("Pan ") + line);
        pan->setLookAndFeel (&panLook);
        pan->setSliderStyle (juce::Slider::LinearHorizontal);
        pan->setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
        pan->setColour (juce::Slider::backgroundColourId, juce::Colour (0x35159d82));
        pan->setColour (juce::Slider::textBoxOutlineColourId, guiPalette[36]);
        pan->setColour (juce::Slider::trackColourId, juce::Colour (0xff2f2f2f));
        pan->setColour (juce::Slider::thumbColourId, juce::Colour (0xff1ccaa7));
        pan->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xc0159d82));
        pan->setColour (juce::Slider::textBoxHighlightColourId, guiPalette[22]);
        addAndMakeVisible (*pan);
    }

    addOutputSection (state);
    addModKnobRow (12);

    for (auto [b, text] : { std::pair<juce::TextButton*, const char*> { &holdButton, "Repeat Hold" },
                            { &holdRevButton, "Rev" }, { &linkButton, "Link" },
                            { &phaseInvButtonA, "Inv A" }, { &phaseInvButtonB, "Inv B" } })
    {
        prepareToggle (*b, text);
        // Set after prepareToggle() so that this look is the one that stays, whatever the helper
        // assigns.
        b->setLookAndFeel (&freezeButtonLook);
    }
    // resized() puts Rev directly against the right side of Repeat Hold, so the sides that meet
    // are marked as connected.
    holdButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    holdRevButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    holdButton.addListener (this);
    linkButton.addListener (this);

    // Binds by string, so each ID must match a parameter in the state. The modulation knobs go in
    // pairs: 0 and 1 for time A, 2 and 3 for time B, 4 and 5 for feedback A, 6 and 7 for feedback
    // B. resized() sets the same pairs beneath those knobs, so an index changed here must change
    // there.
    const std::pair<const char*, juce::Slider*> sliders[] = {
        { "pm_delaytime1", &timeSliderA },    { "pm_time1mod1", &modKnobs[0] },   { "pm_time1mod2", &modKnobs[1] },
        { "pm_delaytime2", &timeSliderB },    { "pm_time2mod1", &modKnobs[2] },   { "pm_time2mod2", &modKnobs[3] },
        { "pm_timeadjust", &adjustSlider },   { "pm_fb1", &feedbackSliderA },     { "pm_fb1mod1", &modKnobs[4] },
        { "pm_fb1mod2", &modKnobs[5] },       { "pm_fb2", &feedbackSliderB },     { "pm_fb2mod1", &modKnobs[6] },
        { "pm_fb2mod2", &modKnobs[7] },       { "pm_fbhicut1", &hiCutSliderA },   { "pm_fbhicut2", &hiCutSliderB },
        { "pm_mix1", &mixSliderA },           { "pm_pan1", &panSliderA },         { "pm_mix2", &mixSliderB },
        { "pm_pan2", &panSliderB },
    };
    for (auto& [id, s] : sliders)
        attachments.slider (state, id, *s);
    // The same 8 goes to layoutOutputColumn() in resized(); it follows the indices 0 to 7 used in
    // the table above.
    attachOutputSection (state, 8);
    attachments.button (state, "pm_hold", holdButton);
    attachments.button (state, "pm_holdrev", holdRevButton);
    attachments.button (state, "pm_phaseinv1", phaseInvButtonA);
    attachments.button (state, "pm_phaseinv2", phaseInvButtonB);
    attachments.button (state, "pm_timelink", linkButton);

    setOpaque (true);
    // Parameters at 0 send nothing when bound: start from the controls.
    refreshReadouts();
}

PMDelayPanel::~PMDelayPanel()
{
    // Unbinds first, while every control is still alive, so no parameter change can reach a
    // control during the rest of the teardown.
    attachments.clear();
    // The selector is still owned at this point; its pointer is released only after this body, so
    // reaching its slider is valid.
    for (auto* s : { &timeSliderA, &timeSliderB, &adjustSlider, &timeMulSelector->selectorSlider })
        s->removeListener (this);
    holdButton.removeListener (this);
    linkButton.removeListener (this);
}

// Recomputes all the texts from the controls' current values and keeps no state of its own, so it
// can be called at any time once timeMulSelector exists.
void PMDelayPanel::refreshReadouts()
{
    const float m = adjustFactor (adjustSlider.getValue());
    // Rounds down, so a factor of 0.999 reads "99%" and 100% appears only once the factor reaches
    // 1.
    adjustLabel.setText (juce::String ((int) std::floor (100.0f * m)) + "%", juce::dontSendNotification);
    const bool linked = linkButton.getToggleState();
    const double multiplier = timeMulSelector->selectorSlider.getValue();
    const auto textA = pmTimeReadout (timeSliderA.getValue(), multiplier, adjustSlider.getValue());
    timeDisplay.timeLabelA.setText (textA, juce::dontSendNotification);
    // The engine plays line A's time on B while linked.
    timeDisplay.timeLabelB.setText (linked ? textA : pmTimeReadout (timeSliderB.getValue(), multiplier, adjustSlider.getValue()),
                                    juce::dontSendNotification);
    // Only disables the knob and leaves its value alone, so unlinking brings back line B's own
    // time.
    timeSliderB.setEnabled (! linked);
}

// The sender is ignored because adjust and multiplier affect both lines, and while linked, knob A
// changes B's text as well.
void PMDelayPanel::sliderValueChanged (juce::Slider*)
{
    refreshReadouts();
}

void PMDelayPanel::buttonClicked (juce::Button*)
{
    refreshReadouts();
}

void PMDelayPanel::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (guiPalette[7]);
    // Same column edges as in resized(); changing one without the other would shift the headings
    // and dividers away from the controls. c3c caps the last edge at W so that the output column's
    // width cannot go negative.
    const int c1 = roundOf (columnFractions[0], W), c2 = roundOf (columnFractions[1], W),
              c3 = roundOf (columnFractions[2], W), c3c = juce::jmin (c3, W);
    paintColumns (g, { { 0, c1, "DELAY" }, { c1, c2 - c1, "FEEDBACK" }, { c2, c3 - c2, "Mix" }, { c3c, W - c3c, "OUTPUT" } },
                  { c1, c2, c3 });
}

void PMDelayPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c1 = roundOf (columnFractions[0], W), c2 = roundOf (columnFractions[1], W),
              c3 = roundOf (columnFractions[2], W), c3c = juce::jmin (c3, W);

    const int mx = roundOf (0.03f, W), y0 = juce::jmin (roundOf (0.156f, H), H);
    // The display gets what is left after the top offset and a 74% block below it: at H = 500 that
    // is 500 - 78 - 370 = 52. The inner jmin keeps the result from going below zero.
    const int h0 = H - y0 - juce::jmin (roundOf (0.74f, H), H - y0);
    timeDisplay.setBounds (mx, y0, juce::jmax (c1 - 2 * mx, 0), h0);
    // Splits the height inside margin t into d for the knobs and the remainder for the multiplier
    // buttons. At H = 1000, t = 35, avail = 930 and d = 780, so the buttons start at 815 and end
    // at 965, again t from the edge.
    const int u = truncOf (0.06f, c1), t = roundOf (0.035f, H), avail = juce::jmax (H - 2 * t, 0);
    const int d = juce::jmin (roundOf (0.78f, H), avail), selY = t + d;
    timeMulSelector->setBounds (u, selY, juce::jmax (c1 - 2 * u, 0), avail - d);

    // Most sizes in this column derive from knob width k, so the knob groups scale with the column
    // width while the vertical gaps follow H.
    const int k = truncOf (0.255f, c1), kh = truncOf (knobHeightRatio, k), xA = truncOf (0.08f, c1);
    const int yA = y0 + h0 + roundOf (0.033f, H);
    timeSliderA.setBounds (xA, yA, k, kh);
    const int g = roundOf (0.022f, H), s = truncOf (0.43f, k), yM = yA + kh + g;
    modKnobs[0].setBounds (xA, yM, s, s);
    modKnobs[1].setBounds (xA + k - s, yM, s, s);
    const int bw = truncOf (1.8f, k), bx = truncOf (0.607f, k), gap = roundOf (0.03f, H);
    // The hold buttons fill the space between the modulation knobs and the multiplier buttons.
    // When the panel is too short, the top stops at selY - gap and the height becomes 0 instead of
    // negative.
    const int by = juce::jmin (yM + s + gap, selY - gap);
    holdButton.setBounds (bx, by, bw, juce::jmax (selY - gap - by, 0));
    holdRevButton.setBounds (bx + bw, by, roundOf (0.08f, W), juce::jmax (selY - gap - by, 0));
    // Mirrors line A: with c1 = 400, k = 100 and xA = 32, B runs from 268 to 368 and leaves the
    // same 32 on the right.
    const int xB = c1 - k - xA;
    timeSliderB.setBounds (xB, yA, k, kh);
    modKnobs[2].setBounds (xB, yM, s, s);
    modKnobs[3].setBounds (xB + k - s, yM, s, s);
    const int ka = juce::jmax (k - 2 * truncOf (0.1f, k), 0), kah = truncOf (knobHeightRatio, ka);
    const int xa = c1 / 2 - ka / 2, ya = roundOf (0.385f, H);
    adjustSlider.setBounds (xa, ya, ka, kah);
    const int lh = truncOf (0.24f, kah);
    // Keeps at least one pixel between knob and label, however small the panel.
    adjustLabel.setBounds (xa, ya + kah + juce::jmax (roundOf (0.024f, H), 1), ka, lh);
    const int lw = truncOf (1.2f, ka);
    linkButton.setBounds (c1 / 2 - lw / 2, yA + 1, lw, lh);

    const int f = c2 - c1, kf = truncOf (0.35f, f), kfh = truncOf (knobHeightRatio, kf), mf = truncOf (0.08f, f);
    // The feedback column holds two mirrored stacks, with x1 and x2 the same margin from its
    // edges. Each y builds on the one before: level knob, modulation pair, invert button, high
    // cut.
    const int x1 = c1 + mf, x2 = c2 - kf - mf, yf = truncOf (0.17f, H);
    const int sf = truncOf (0.44f, kf), yfm = g + yf + kfh;
    const int ih = truncOf (0.23f, kfh), yi = yfm + sf + juce::jmax (roundOf (0.025f, H), 1);
    const int yh = yi + ih + roundOf (0.045f, H);
    feedbackSliderA.setBounds (x1, yf, kf, kfh);
    modKnobs[4].setBounds (x1, yfm, sf, sf);
    modKnobs[5].setBounds (x1 + kf - sf, yfm, sf, sf);
    phaseInvButtonA.setBounds (x1, yi, kf, ih);
    feedbackSliderB.setBounds (x2, yf, kf, kfh);
    modKnobs[6].setBounds (x2, yfm, sf, sf);
    modKnobs[7].setBounds (x2 + kf - sf, yfm, sf, sf);
    phaseInvButtonB.setBounds (x2, yi, kf, ih);
    hiCutSliderA.setBounds (x1, yh, kf, kfh);
    hiCutSliderB.setBounds (x2, yh, kf, kfh);

    const int mw = c3 - c2, yx = juce::jmin (truncOf (0.155f, H), H), kx = truncOf (0.67f, mw);
    const int kxh = truncOf (knobHeightRatio, kx), xx = c2 + mw / 2 - kx / 2;
    const int rest = H - yx, mp = roundOf (0.008f, W), pw = juce::jmax (mw - 2 * mp, 0), ph = truncOf (0.15f, rest);
    // Halves the space below the heading, so B's group repeats A's layout from the midpoint. With
    // yx = 155 and H = 1000, rest is 845 and B starts at 155 + 422 = 577.
    const int yx2 = yx + rest / 2;
    mixSliderA.setBounds (xx, yx, kx, kxh);
    panSliderA.setBounds (c2 + mp, yx + kxh + 1, pw, ph);
    mixSliderB.setBounds (xx, yx2, kx, kxh);
    panSliderB.setBounds (c2 + mp, yx2 + kxh + 1, pw, ph);

    layoutOutputColumn (c3, W - c3c, 8);
}
