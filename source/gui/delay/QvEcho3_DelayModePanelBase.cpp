/*
 * Builds, places, binds and paints the controls that the engine panels have in common. A panel
 * calls the add methods for the sections it wants, binds them with the attach methods, and calls
 * the layout methods to place them. The modulation knobs are one shared pool addressed by index,
 * so a section's attach and layout calls must be given the same firstModKnob, or a knob would sit
 * in one section and drive another. Tempo changes arrive through tempoValue and only schedule an
 * update, which the engine panel carries out.
 */
#include "gui/delay/QvEcho3_DelayModePanelBase.h"

#include "delay/QvEcho3_DelayModeBase.h"

#include <cmath>

void QvPanelAttachments::slider (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Slider& s)
{
    if (tree.getParameter (id) != nullptr)
        sliders.push_back (std::make_unique<QvEcho3_SliderAttachment> (tree, id, s));
}

void QvPanelAttachments::button (juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Button& b)
{
    if (tree.getParameter (id) != nullptr)
        buttons.push_back (std::make_unique<QvEcho3_ButtonAttachment> (tree, id, b));
}

void QvPanelAttachments::clear()
{
    // Popping from the back fixes the release order, which vector::clear leaves open. Button
    // attachments go before slider attachments however the calls were mixed, and a second call
    // finds both lists empty.
    while (! buttons.empty())
        buttons.pop_back();
    while (! sliders.empty())
        sliders.pop_back();
}

QvEcho3_DelayModePanelBase::QvEcho3_DelayModePanelBase()
{
    timeReadoutLabel.setLookAndFeel (&timeDispLabelLook);
    timeReadoutLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (timeReadoutLabel);
    tempoValue.addListener (this);
}

QvEcho3_DelayModePanelBase::~QvEcho3_DelayModePanelBase()
{
    cancelPendingUpdate();
    tempoValue.removeListener (this);
    attachments.clear();
    syncButton.removeListener (this);
    // The engine panel's own members are destroyed by now and have left the child list, so this
    // reaches the remaining base controls and detaches them from their looks.
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

void QvEcho3_DelayModePanelBase::setSliderVelocityMode (juce::Slider& slider)
{
    // This does not switch velocity mode on; holding ctrl, alt or command during a drag swaps to
    // it for finer control.
    slider.setVelocityModeParameters (1.12, 1, 0.01, true, juce::ModifierKeys::ctrlAltCommandModifiers);
}

void qvPrepareRotary (juce::Component& parent, juce::Slider& k, const juce::String& name, bool valuePopup,
                      juce::LookAndFeel& look, QvKnobColours colours, bool modulationArc)
{
    k.setName (name);
    if (valuePopup)
        k.setPopupDisplayEnabled (true, true, &parent, 2000);
    k.setLookAndFeel (&look);
    k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k.setTextBoxStyle (juce::Slider::NoTextBox, true, 20, 20);
    // Angles are in radians: the modulation arc runs from 1.05 pi to 2.95 pi, 342 degrees, and the
    // normal one from 1.3 pi to 2.7 pi, 252 degrees.
    if (modulationArc)
        k.setRotaryParameters (3.2986722f, 9.2676983f, false);
    else
        k.setRotaryParameters (4.0840702f, 8.4823008f, false);
    // With no text box shown, the text-box colour ids are free to carry the knob's colours to its
    // look.
    k.setColour (juce::Slider::textBoxOutlineColourId, colours.outline);
    k.setColour (juce::Slider::trackColourId, colours.track);
    k.setColour (juce::Slider::textBoxTextColourId, colours.text);
    k.setColour (juce::Slider::textBoxHighlightColourId, colours.highlight);
    parent.addAndMakeVisible (k);
}

void QvEcho3_DelayModePanelBase::prepareKnob (juce::Slider& k, const juce::String& name, bool valuePopup,
                                              juce::LookAndFeel& look)
{
    qvPrepareRotary (*this, k, name, valuePopup, look, { guiPalette[16], guiPalette[21], guiPalette[23], guiPalette[18] });
}

void QvEcho3_DelayModePanelBase::prepareToggle (juce::TextButton& b, const juce::String& text)
{
    b.setButtonText (text);
    b.setLookAndFeel (&delayPanelButtonLook);
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::buttonOnColourId, guiPalette[13]);
    b.setColour (juce::TextButton::buttonColourId, guiPalette[12]);
    b.setColour (juce::TextButton::textColourOnId, guiPalette[15]);
    b.setColour (juce::TextButton::textColourOffId, guiPalette[14]);
    addAndMakeVisible (b);
}

void QvEcho3_DelayModePanelBase::addFeedbackSection()
{
    prepareKnob (feedbackLevelKnob, "Level", true, flatKnobUniLook);
    prepareKnob (feedbackLoCutKnob, "Lo Cut", true, flatKnobUniLook);
    prepareKnob (feedbackHiCutKnob, "Hi Cut", true, flatKnobUniLook);
    prepareToggle (xfbButton, "XFB");
}

void QvEcho3_DelayModePanelBase::addOutputSection (juce::AudioProcessorValueTreeState& tree)
{
    panPrePostSelector = std::make_unique<SimpleDelayPanPrePostButton> (tree);
    addAndMakeVisible (*panPrePostSelector);
    prepareKnob (panKnob, "Pan", true, flatKnobBiLook);
    prepareKnob (outputLevelKnob, "Level", true, flatKnobUniLook);
    prepareKnob (outputGainKnob, "Gain", true, flatKnobUniLook);
}

void QvEcho3_DelayModePanelBase::addModKnobRow (int count)
{
    const int n = juce::jlimit (0, numModKnobs, count);
    // Names alternate from the start of the pool, so a pair reads "1", "2" only if it begins at an
    // even index. Knobs past the count are never added and stay unseen even if placed or bound.
    for (int i = 0; i < n; ++i)
    {
        qvPrepareRotary (*this, modKnobs[(size_t) i], (i % 2) == 0 ? "1" : "2", false, modKnobLook,
                         { guiPalette[12], guiPalette[13], guiPalette[14], juce::Colour (0x4835e3c1) }, true);
    }
}

void QvEcho3_DelayModePanelBase::addSyncButton()
{
    prepareToggle (syncButton, "Sync");
    // Sync changes the time readout, so the panel listens to it; ping-pong and XFB do not and get
    // no listener here.
    syncButton.addListener (this);
}

void QvEcho3_DelayModePanelBase::addPingPongButton (bool shortCaption)
{
    prepareToggle (pingPongButton, shortCaption ? "PPong" : "PingPong");
}

juce::String QvEcho3_DelayModePanelBase::delayTimeReadout (float timeValue, bool synced, int timeRange, float tempo)
{
    if (! std::isfinite (timeValue))
        return {};
    const float x = juce::jlimit (0.0f, 1.0f, timeValue);
    // The range tab gives 0..2 and the engines take no tempo of 0 or less.
    const int range = juce::jlimit (0, 2, timeRange);
    // A tempo of zero, below zero or NaN fails the comparison and becomes 120.
    const float t = QvEcho3_DelayModeBase::delayTimeFor (synced, x, range, tempo > 0.0f ? tempo : 120.0f);
    // The time is in seconds, rounded to a hundredth of a millisecond: 0.333333 becomes 33333,
    // then 333.33.
    const auto ms = qvtext::plain (std::round (100000.0 * (double) t) * 0.01) + " ms";
    if (synced)
        return getNoteLengthName (QvEcho3_DelayModeBase::syncNoteIndexFor (x)) + " " + ms;
    return ms;
}

void QvEcho3_DelayModePanelBase::followTempo (const juce::Value& heardTempo)
{
    tempoValue.referTo (heardTempo);
    // Schedules a readout at once, even when the new source holds the same tempo as before.
    valueChanged (tempoValue);
}

float QvEcho3_DelayModePanelBase::readoutTempo() const
{
    return (float) (double) tempoValue.getValue();
}

void QvEcho3_DelayModePanelBase::valueChanged (juce::Value&)
{
    // Only the synced readouts move with the tempo; the panel redoes them all.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void QvEcho3_DelayModePanelBase::paintHeader (juce::Graphics& g, juce::Rectangle<int> box,
                                              const juce::String& text) const
{
    g.setColour (sectionFillColour);
    g.fillRoundedRectangle (box.toFloat(), 8.0f);
    g.setColour (sectionTitleColour);
    g.setFont (qvlook::boldFont ("Robot Bold", (float) (int) (0.8f * (float) box.getHeight())));
    g.drawFittedText (text, box, juce::Justification::centred, 1, 0.3f);
}

void QvEcho3_DelayModePanelBase::paintColumns (juce::Graphics& g, std::initializer_list<Column> columns,
                                               std::initializer_list<int> separators) const
{
    const int W = getWidth(), H = getHeight();
    const int hh = qvlayout::roundOf (0.07f, H), ty = qvlayout::roundOf (0.075f, H) - hh / 2;
    for (const auto& c : columns)
    {
        // A column at x 0 and 200 wide gets a 160 wide box at x 20.
        const int b = qvlayout::truncOf (0.8f, c.width);
        paintHeader (g, { c.x + c.width / 2 - b / 2, ty, b, hh }, c.title);
    }
    g.setColour (guiPalette[11]);
    for (int x : separators)
        g.drawLine ((float) x, 0.0f, (float) x, (float) H, 1.0f);
    // The line is centred on the bottom edge, so only its upper half falls inside the panel.
    g.drawLine (0.0f, (float) H, (float) W, (float) H, 2.0f);
}

void QvEcho3_DelayModePanelBase::layoutFeedbackColumn (int x, int c, int firstModKnob)
{
    using namespace qvlayout;
    const int H = getHeight();
    // Sizes come from the column width and are cut to whole pixels: a width of 315 gives knobs 100
    // wide, 31 in from the left, and a second row of knobs at 183.
    const int f = truncOf (0.32f, c), fh = truncOf (knobHeightRatio, f), fx = x + truncOf (0.1f, c),
              fy = truncOf (0.17f, H);
    feedbackLevelKnob.setBounds (fx, fy, f, fh);
    const int fm = truncOf (0.465f, f), fmy = fy + fh + roundOf (0.022f, H);
    // The limit of 12 keeps the pair inside the 14 knobs. attachFeedbackSection limits in the same
    // way, so an index too high still places and binds the same two knobs.
    const auto m = (size_t) juce::jlimit (0, numModKnobs - 2, firstModKnob);
    modKnobs[m].setBounds (fx, fmy, fm, fm);
    modKnobs[m + 1].setBounds (fx + f - fm, fmy, fm, fm);
    const int rx = x + truncOf (0.9f, c) - f;
    xfbButton.setBounds (rx, roundOf (0.29f, H), f, truncOf (0.46f, fh));
    const int cy = fmy + fm + roundOf (0.045f, H);
    feedbackLoCutKnob.setBounds (fx, cy, f, fh);
    feedbackHiCutKnob.setBounds (rx, cy, f, fh);
}

void QvEcho3_DelayModePanelBase::layoutOutputColumn (int x, int c, int firstModKnob)
{
    using namespace qvlayout;
    const int H = getHeight();
    const int o = truncOf (0.32f, c), oh = truncOf (knobHeightRatio, o), ox = x + truncOf (0.1f, c),
              oy = truncOf (0.17f, H);
    panKnob.setBounds (ox, oy, o, oh);
    const int om = truncOf (0.465f, o), omy = oy + oh + roundOf (0.022f, H);
    const auto m = (size_t) juce::jlimit (0, numModKnobs - 4, firstModKnob);
    modKnobs[m].setBounds (ox, omy, om, om);
    modKnobs[m + 1].setBounds (ox + o - om, omy, om, om);
    const int bottom = roundOf (0.93f, H);
    // The selector fills what is left down to 0.93 of the height. At a height of 500 that is 465:
    // modulation knobs ending at 460 would put its top at 475, so it is held at 465 with no
    // height.
    const int sy = juce::jmin (omy + om + juce::jmax (roundOf (0.03f, H), 2), bottom);
    if (panPrePostSelector != nullptr)
        panPrePostSelector->setBounds (ox, sy, o, juce::jmax (bottom - sy, 0));
    const int rx = x + truncOf (0.9f, c) - o;
    outputLevelKnob.setBounds (rx, oy, o, oh);
    modKnobs[m + 2].setBounds (rx, omy, om, om);
    modKnobs[m + 3].setBounds (rx + o - om, omy, om, om);
    outputGainKnob.setBounds (rx, roundOf (0.64f, H), o, oh);
}

void QvEcho3_DelayModePanelBase::attachFeedbackSection (juce::AudioProcessorValueTreeState& state, int firstModKnob)
{
    const auto m = (size_t) juce::jlimit (0, numModKnobs - 2, firstModKnob);
    attachments.slider (state, "delayshared_feedback", feedbackLevelKnob);
    attachments.slider (state, "delayshared_fbmod1", modKnobs[m]);
    attachments.slider (state, "delayshared_fbmod2", modKnobs[m + 1]);
    attachments.slider (state, "delayshared_fbhp", feedbackLoCutKnob);
    attachments.slider (state, "delayshared_fblp", feedbackHiCutKnob);
}

void QvEcho3_DelayModePanelBase::attachOutputSection (juce::AudioProcessorValueTreeState& state, int firstModKnob)
{
    // Takes four knobs in a row, the pan pair and then the level pair; a start of 11 is pulled
    // back to 10 so that the last is knob 13.
    const auto m = (size_t) juce::jlimit (0, numModKnobs - 4, firstModKnob);
    attachments.slider (state, "delaymain_pan", panKnob);
    attachments.slider (state, "delaymain_panmod1", modKnobs[m]);
    attachments.slider (state, "delaymain_panmod2", modKnobs[m + 1]);
    attachments.slider (state, "delaymain_out", outputLevelKnob);
    attachments.slider (state, "delaymain_outmod1", modKnobs[m + 2]);
    attachments.slider (state, "delaymain_outmod2", modKnobs[m + 3]);
    attachments.slider (state, "delaymain_gain", outputGainKnob);
}
