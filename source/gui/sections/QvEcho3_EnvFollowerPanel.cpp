/*
 * Shows an envelope follower's three knobs beside a running trace of its level. The panel points
 * the display's levelSource at the level it was given; each change then asks for an asynchronous
 * update, which adds one point to a path and repaints. The trace therefore advances with the
 * number of updates, not with time, and starts again from the left when it is full. Knobs are
 * bound to parameters only for slots 0 and 1.
 */
#include "gui/sections/QvEcho3_EnvFollowerPanel.h"

#include "gui/sections/QvEcho3_SectionHelpers.h"

#include <cmath>

using qvsection::roundOf;

EnvF_SignalDisp::EnvF_SignalDisp()
{
    setOpaque (true);
}

EnvF_SignalDisp::~EnvF_SignalDisp()
{
    levelSource.removeListener (this);
}

void EnvF_SignalDisp::resized()
{
    const int W = getWidth(), H = getHeight();
    marginX = (float) roundOf (0.02f, W);
    marginY = (float) roundOf (0.05f, H);
    traceWidth = juce::jmax ((float) W - 2.0f * marginX, 0.0f);
    traceHeight = juce::jmax ((float) H - 2.0f * marginY, 0.0f);
    lineThickness = juce::jmax (1.0f, marginX);
    // The first sub-path can begin only once the size is known. It starts at the bottom left,
    // which stands for level 0.
    if (restartPending)
    {
        restartPending = false;
        tracePath.clear();
        tracePath.startNewSubPath (marginX, marginY + traceHeight);
    }
}

void EnvF_SignalDisp::valueChanged (juce::Value&)
{
    // A hidden trace stands still, as it does while no audio runs.
    if (! isShowing())
        return;
    // Changes that arrive before the message loop gets round to the update are merged into one
    // point, which reads the latest value.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void EnvF_SignalDisp::handleAsyncUpdate()
{
    // On reaching maxPoints the path is dropped and a new one begins at the left edge, at the
    // height of the last point, so the trace carries on from the same level.
    if (++pointCount >= maxPoints)
    {
        pointCount = 0;
        tracePath.clear();
        tracePath.startNewSubPath (marginX, marginY + lastLevel * traceHeight);
    }
    const double v = qvsection::readDisplayNumber (levelSource);
    // Stored as the distance from the top, since y grows downwards: a level of 0.25 gives 0.75,
    // and a level of 1 is held at 0.0001.
    lastLevel = juce::jmax (0.0001f, (float) (1.0 - v));
    tracePath.lineTo (marginX + (float) pointCount / (float) maxPoints * traceWidth,
                      marginY + (float) (1.0 - v) * traceHeight);
    repaint();
}

void EnvF_SignalDisp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff151515));
    g.setColour (juce::Colour (0x5578edd7));
    // Filling closes the open path with a straight line from the newest point back to the first;
    // the outline drawn afterwards stays open.
    g.fillPath (tracePath);
    g.setColour (juce::Colour (0xff62ead1));
    g.strokePath (tracePath, juce::PathStrokeType (lineThickness, juce::PathStrokeType::mitered,
                                                   juce::PathStrokeType::butt));
}

EnvFollowerPanel::EnvFollowerPanel (juce::AudioProcessorValueTreeState& state, juce::Value level, int slotIndex)
{
    qvsection::setUpPopupKnob (attackKnob, "Attack", knobLook, *this, 0xff62eace, 0xffd5d5d5);
    qvsection::setUpPopupKnob (releaseKnob, "Release", knobLook, *this, 0xff62eace, 0xffd5d5d5);
    qvsection::setUpPopupKnob (gainKnob, "Gain", gainKnobLook, *this, 0xff62eace, 0xffd5d5d5);

    if (slotIndex == 0 || slotIndex == 1)
    {
        // Slots count from 0 but parameter names from 1, so slot 0 binds to "mod_env1_atk" and
        // slot 1 to "mod_env2_atk". For any other index the knobs appear but control no parameter.
        const juce::String prefix = "mod_env" + juce::String (slotIndex + 1) + "_";
        attackAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, prefix + "atk", attackKnob);
        releaseAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, prefix + "rel", releaseKnob);
        gainAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, prefix + "gain", gainKnob);
    }

    addAndMakeVisible (levelDisplay);
    levelDisplay.levelSource.referTo (level);
    // The display removes itself as listener in its own destructor, so the panel's destructor does
    // not have to.
    levelDisplay.levelSource.addListener (&levelDisplay);
    setOpaque (true);
}

EnvFollowerPanel::~EnvFollowerPanel()
{
    // Attachments are released while their knobs still exist, and the knobs let go of the looks
    // after that.
    gainAttachment.reset();
    releaseAttachment.reset();
    attackAttachment.reset();
    for (juce::Slider* k : std::initializer_list<juce::Slider*> { &gainKnob, &releaseKnob, &attackKnob })
        k->setLookAndFeel (nullptr);
}

void EnvFollowerPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2f2f2f));
}

void EnvFollowerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int ky = roundOf (0.18f, H), kw = roundOf (0.168f, W), kh = (int) ((float) kw * knobHeightRatio);
    const int kx = roundOf (0.055f, W), gap = roundOf (0.05f, W);
    attackKnob.setBounds (kx, ky, kw, kh);
    releaseKnob.setBounds (kx + kw + gap, ky, kw, kh);
    gainKnob.setBounds (kx + 2 * (kw + gap), ky, kw, kh);

    const int dy = roundOf (0.2f, H), right = W - roundOf (0.04f, W);
    // Limited to the right margin, so the display's width reaches 0 at worst and never turns
    // negative.
    const int dx = juce::jmin (gainKnob.getX() + kw + roundOf (0.047f, W), right);
    levelDisplay.setBounds (dx, dy, right - dx, juce::jmax (H - 2 * dy, 0));
}
