/*
 * Builds the ducker controls, ties five of them to plug-in parameters and lays them out in
 * proportion to the panel. The lock button is the exception: it has no attachment, but reports
 * clicks to the listener given by the owner and takes its state from a shared juce::Value once
 * followLock has been called. resized() works out the title's area along with the control bounds,
 * and paint() reads it later. The destructor undoes the links in a fixed order: listener,
 * attachments, then looks.
 */
#include "gui/sections/QvEcho3_DuckerPanelMain.h"

#include "gui/sections/QvEcho3_SectionHelpers.h"

using qvsection::roundOf;
using qvsection::setButtonColours;
using qvsection::truncOf;

QvEcho3_DuckerPanelMain::QvEcho3_DuckerPanelMain (juce::AudioProcessorValueTreeState& state,
                                                  juce::Button::Listener* lockListener, bool lockOn)
{
    onOffButton.setLookAndFeel (&onOffButtonLook);
    onOffButton.setClickingTogglesState (true);
    setButtonColours (onOffButton, 0xff78edd5, 0xff252525, 0x0035e3c1, 0x00575757);
    addAndMakeVisible (onOffButton);

    sourceButton.setLookAndFeel (&sourceButtonLook);
    sourceButton.setClickingTogglesState (true);
    setButtonColours (sourceButton, 0xff78edd5, 0xff252525, 0xff78edd5, 0xff121212);
    addAndMakeVisible (sourceButton);

    sourceLabel.setLookAndFeel (&labelLook);
    sourceLabel.setText ("Source Signal >> ", juce::dontSendNotification);
    // Clicks on the caption pass through to the panel behind it.
    sourceLabel.setInterceptsMouseClicks (false, false);
    sourceLabel.setColour (juce::Label::textColourId, juce::Colour (0xff959595));
    addAndMakeVisible (sourceLabel);

    struct Knob { QvEcho3_PopupSlider& slider; const char* name; };
    for (const Knob k : { Knob { sensKnob, "Sens" }, Knob { attackKnob, "Attack" }, Knob { releaseKnob, "Release" } })
        qvsection::setUpPopupKnob (k.slider, k.name, knobLook, *this, 0xff22ffd9, 0xffcfcfcf);

    lockButton.setButtonText ("Ducker Lock");
    // The state is set silently and before the listener is added, so opening the panel never looks
    // like a click on the lock.
    lockButton.setToggleState (lockOn, juce::dontSendNotification);
    if (lockListener != nullptr)
        lockButton.addListener (lockListener);
    lockButton.setComponentID ("duckLock");
    lockButton.setLookAndFeel (&lockButtonLook);
    lockButton.setClickingTogglesState (true);
    setButtonColours (lockButton, 0xffdddddd, 0xff121212, 0xffdddddd, 0xff121212);
    addAndMakeVisible (lockButton);

    // The controls are fully configured before they are bound to their parameters, and the
    // destructor releases the bindings first.
    onOffAttachment = std::make_unique<QvEcho3_ButtonAttachment> (state, "ducker_onoff", onOffButton);
    sourceAttachment = std::make_unique<QvEcho3_ButtonAttachment> (state, "ducker_source", sourceButton);
    sensAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, "ducker_sens", sensKnob);
    attackAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, "ducker_attack", attackKnob);
    releaseAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, "ducker_release", releaseKnob);

    setOpaque (true);
}

QvEcho3_DuckerPanelMain::~QvEcho3_DuckerPanelMain()
{
    // The shared lock state can outlive this panel, so it must stop calling back here. The
    // attachments then go while their controls still exist, and the controls drop their looks
    // before those members are destroyed.
    lockValue.removeListener (this);
    releaseAttachment.reset();
    attackAttachment.reset();
    sensAttachment.reset();
    sourceAttachment.reset();
    onOffAttachment.reset();
    for (juce::Component* c : std::initializer_list<juce::Component*> { &releaseKnob, &attackKnob, &sensKnob, &sourceLabel,
                                                                        &lockButton, &sourceButton, &onOffButton })
        c->setLookAndFeel (nullptr);
}

void QvEcho3_DuckerPanelMain::followLock (juce::Value duckLock)
{
    // Unhooked first so that switching sources does not call back halfway, which also lets this be
    // called again with another value.
    lockValue.removeListener (this);
    lockValue.referTo (duckLock);
    lockValue.addListener (this);
    // Adding a listener does not report the present state, so the button is brought up to date by
    // hand.
    valueChanged (lockValue);
}

void QvEcho3_DuckerPanelMain::valueChanged (juce::Value& v)
{
    // JUCE hands listeners a copy of the value, so the test compares the underlying source and not
    // the object's address.
    if (v.refersToSameSourceAs (lockValue))
        lockButton.setToggleState (lockValue.toString().getIntValue() == 1, juce::dontSendNotification);
}

void QvEcho3_DuckerPanelMain::resized()
{
    const int W = getWidth(), H = getHeight();
    const int hh = roundOf (0.138f, H), x0 = roundOf (0.021f, W), y0 = roundOf (0.033f, H);

    onOffButton.setBounds (x0, y0, hh, hh);
    // Kept for paint(); it stays empty until the panel has a size.
    titleArea = { x0 + hh + juce::jmax (1, truncOf (0.01f, W)), y0, truncOf (0.2f, W), hh };

    const int gy = juce::jmax (1, truncOf (0.02f, H));
    // Inset by gy above and below, so the lock is a little lower than the title beside it; the
    // height stops at 0 in a very small panel.
    lockButton.setBounds (titleArea.getRight() + juce::jmax (1, truncOf (0.012f, W)), y0 + gy, truncOf (0.062f, W),
                          juce::jmax (hh - 2 * gy, 0));

    // This pair is placed from the right edge inwards: the button first, then the label to the
    // left of it.
    sourceButton.setBounds (W - roundOf (0.2f, W) - roundOf (0.02f, W), y0, roundOf (0.2f, W), hh);
    sourceLabel.setBounds (sourceButton.getX() - roundOf (0.26f, W) - juce::jmax (1, roundOf (0.02f, W)), y0,
                           roundOf (0.26f, W), hh);

    const int kw = roundOf (0.2f, W), kh = (int) ((float) kw * knobHeightRatio), ky = roundOf (0.333f, H);
    // The knobs are centred at 0.2, 0.5 and 0.8 of the width. As kw is itself 0.2 of the width, it
    // serves as the first centre: with kw = 100 the knob spans 50 to 150.
    sensKnob.setBounds (kw - kw / 2, ky, kw, kh);
    attackKnob.setBounds (roundOf (0.5f, W) - kw / 2, ky, kw, kh);
    releaseKnob.setBounds (roundOf (0.8f, W) - kw / 2, ky, kw, kh);
}

void QvEcho3_DuckerPanelMain::paint (juce::Graphics& g)
{
    // The panel is declared opaque, so it has to cover its whole area itself.
    g.fillAll (juce::Colour (0xff2f2f2f));
    g.setColour (juce::Colour (0xff414141));
    g.fillRect (0, 0, getWidth(), juce::roundToInt (titleBarRatio * 1.14f * (float) getHeight()));

    if (titleArea.isEmpty())
        return;
    g.setColour (juce::Colour (0xffd5d5d5));
    g.setFont (juce::Font ("Robot Bold", (float) (int) (0.93f * (float) titleArea.getHeight()), juce::Font::bold));
    g.drawFittedText ("DUCKER", titleArea, juce::Justification::centred, 1, 0.3f);
}
