/*
 * Builds the LFO view of a modulation slot: wave buttons, rate and phase knobs, a sync switch and
 * a display with a dot that follows the LFO. Two paths feed the display. A 333 ms timer copies the
 * selected button's index into it and rebuilds the outline, while a change of the phase Value
 * queues an async update that places the dot and repaints. The dot tables and the drawn outlines
 * use the same fractions of the display, so a change to one shape has to be made in both to keep
 * the dot on the line.
 */
#include "gui/sections/QvEcho3_LfoPanel.h"

#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"
#include "gui/sections/QvEcho3_SectionHelpers.h"

#include <cmath>

using qvsection::readDisplayNumber;
using qvsection::roundOf;
using qvsection::setButtonColours;
using qvsection::truncOf;

namespace
{
// Slots count from 0 but parameter IDs from 1, so slot 0 with "rate" gives "mod_lfo1_rate".
juce::String lfoParameter (int slotIndex, const char* suffix)
{
    return "mod_lfo" + juce::String (slotIndex + 1) + "_" + suffix;
}

SelectorButtonGroup::Setup waveSetup (int slotIndex)
{
    SelectorButtonGroup::Setup s;
    s.parameterID = slotIndex == 0 || slotIndex == 1 ? lfoParameter (slotIndex, "wave") : juce::String();
    for (auto* name : LFO_WaveformButton::lfoWaveNames)
        s.captions.add (name);
    s.variant = SelectorButtonGroup::Variant::toggleScan;
    // Each slot has its own radio group. Any other slot gets 0, which JUCE takes as no group.
    s.radioGroup = slotIndex == 0 ? 1003 : slotIndex == 1 ? 1004 : 0;
    s.sliderName = "Waveform";
    s.buttonOn = juce::Colour (0xff78edd5);
    s.buttonOff = juce::Colour (0xff151515);
    s.textOn = juce::Colour (0xff151515);
    s.textOff = juce::Colour (0xff78edd5).withAlpha ((juce::uint8) 0x66);
    return s;
}
} // namespace

const char* const LFO_WaveformButton::lfoWaveNames[6] = { "Sin", "Tri", "Up", "Down", "Squ", "Rnd" };

LFO_WaveformButton::LFO_WaveformButton (juce::AudioProcessorValueTreeState& state, int slotIndex)
    : SelectorButtonGroup (state, std::make_unique<QvCLAF_LfoWaveButton>(), waveSetup (slotIndex))
{
    using E = juce::Button::ConnectedEdgeFlags;
    // The entries run row by row, as in resized(), and each names the sides where a button joins a
    // neighbour. The middle pair joins only upwards and downwards.
    const int edges[6] = { E::ConnectedOnRight | E::ConnectedOnBottom, E::ConnectedOnLeft | E::ConnectedOnBottom,
                           E::ConnectedOnTop | E::ConnectedOnBottom,   E::ConnectedOnTop | E::ConnectedOnBottom,
                           E::ConnectedOnRight | E::ConnectedOnTop,    E::ConnectedOnLeft | E::ConnectedOnTop };
    for (int i = 0; i < 6; ++i)
        getButton (i).setConnectedEdges (edges[i]);
}

void LFO_WaveformButton::resized()
{
    const int W = getWidth(), H = getHeight();
    const int bw = truncOf (0.5f, juce::jmax (W - 2, 0)), bh = truncOf (0.3f, juce::jmax (H - 2, 0));
    const int xs[2] = { roundOf (0.25f, W) - bw / 2, roundOf (0.75f, W) - bw / 2 };
    const int ys[3] = { roundOf (0.05f, H), truncOf (0.5f, H) - bh / 2, truncOf (0.95f, H) - bh - 1 };
    // The column is i % 2 and the row i / 2, so button 3 ("Down") lands in the right column of the
    // middle row.
    for (int i = 0; i < 6; ++i)
        getButton (i).setBounds (xs[i % 2], ys[i / 2], bw, bh);
}

LFO_WaveformDisp::LFO_WaveformDisp()
{
    // The tables hold the dot's path as fractions of the display, with y growing downwards, so
    // 0.07 is near the top. The x values serve all five shapes: the middle control point 0.5 lies
    // halfway between 0.03 and 0.97, which makes x advance evenly.
    for (int i = 0; i < 2048; ++i)
    {
        const float t = (float) i / 2047.0f, u = 1.0f - t;
        const float x = 0.03f * u * u + 2.0f * 0.5f * t * u + 0.97f * t * t;
        for (auto& table : waveX)
            table[(size_t) i] = x;
        // This is the quadratic curve that buildWaveformPath() draws for shape 0. At t = 0.5 it
        // gives 0.2325 - 0.375 + 0.2325 = 0.09, so the control point at -0.75 puts the crest just
        // inside the top edge.
        waveY[0][(size_t) i] = 0.93f * u * u + 2.0f * -0.75f * t * u + 0.93f * t * t;
        // The triangle climbs in the first half and falls in the second: index 512 gives 0.93 -
        // 0.43 = 0.5, half the height.
        waveY[1][(size_t) i] = i <= 1022 ? 0.93f - (float) i * 0.86f / 1024.0f
                                         : 0.07f + (float) (i - 1024) * 0.86f / 1024.0f;
        waveY[2][(size_t) i] = 0.93f - (float) i * 0.86f / 2048.0f;
        waveY[3][(size_t) i] = 0.07f + (float) i * 0.86f / 2048.0f;
        waveY[4][(size_t) i] = i < 1024 ? 0.07f : 0.93f;
    }
    setOpaque (true);
    triggerAsyncUpdate();
}

LFO_WaveformDisp::~LFO_WaveformDisp()
{
    phaseSource.removeListener (this);
}

juce::Point<float> LFO_WaveformDisp::dotFraction (int shape, double phase) const
{
    const double scaled = 2047.0 * phase;
    // The limit is applied before the cast, so a huge phase cannot overflow the int. A negative or
    // NaN phase fails the comparison and reads entry 0; phase 0.5 gives 1023.5 and reads entry
    // 1023.
    const int i = scaled >= 0.0 ? (int) juce::jmin (scaled, 2047.0) : 0;
    const auto s = (size_t) juce::jlimit (0, 4, shape);
    return { waveX[s][(size_t) i], waveY[s][(size_t) i] };
}

void LFO_WaveformDisp::buildWaveformPath()
{
    const int W = getWidth(), H = getHeight();
    // The right end mirrors the left margin, matching 0.03 and 0.97 in the dot tables up to
    // rounding.
    const float m = (float) roundOf (0.03f, W), xc = (float) roundOf (0.5f, W), xr = (float) W - m;
    const float y07 = (float) roundOf (0.07f, H), y93 = (float) roundOf (0.93f, H);
    switch (waveShape)
    {
        case 0:
            wavePath.clear();
            wavePath.startNewSubPath (m, y93);
            wavePath.quadraticTo (xc, (float) roundOf (-0.75f, H), xr, y93);
            break;
        case 1:
            wavePath.clear();
            wavePath.startNewSubPath (m, y93);
            wavePath.lineTo (xc, y07);
            wavePath.lineTo (xr, y93);
            break;
        case 2:
            wavePath.clear();
            wavePath.startNewSubPath (m, y93);
            wavePath.lineTo (xr, y07);
            break;
        case 3:
            wavePath.clear();
            wavePath.startNewSubPath (m, y07);
            wavePath.lineTo (xr, y93);
            break;
        case 4:
            wavePath.clear();
            wavePath.startNewSubPath (m, y07);
            wavePath.lineTo (xc, y07);
            wavePath.lineTo (xc, y93);
            wavePath.lineTo (xr, y93);
            break;
        // The random wave has no fixed outline; handleAsyncUpdate() draws its line at the current
        // level. An index outside 0..5 leaves the previous outline in place.
        case 5: wavePath.clear(); break;
        default: break;
    }
    lineThickness = (float) juce::jmax (1, roundOf (0.028f, W));
}

void LFO_WaveformDisp::resized()
{
    buildWaveformPath();
    // The size is kept for handleAsyncUpdate(), which scales the dot's fractions with it.
    displayWidth = (float) getWidth();
    displayHeight = (float) getHeight();
    dotRadius = (float) juce::jmax (1, roundOf (0.04f, getWidth()));
}

void LFO_WaveformDisp::valueChanged (juce::Value&)
{
    // A hidden display costs nothing; it catches up with the next publication.
    if (! isShowing())
        return;
    // At most one update is pending, so several phase changes before the message loop runs cost
    // one repaint.
    cancelPendingUpdate();
    triggerAsyncUpdate();
}

void LFO_WaveformDisp::handleAsyncUpdate()
{
    const double p = readDisplayNumber (phaseSource);
    dotPath.clear();
    juce::Point<float> centre;
    if (waveShape >= 0 && waveShape <= 4)
    {
        // For shape 2 at phase 0.25 the index is 511, giving about (0.265, 0.715); on a 200 by 100
        // display the dot sits near (52.9, 71.5).
        const auto f = dotFraction (waveShape, p);
        centre = { f.x * displayWidth, f.y * displayHeight };
    }
    else if (waveShape == 5)
    {
        // The level is turned into a distance from the top: 1 gives 0 (top edge), 0.75 gives 0.5
        // (middle) and 0.5 gives 1 (bottom edge).
        randomLevel = (float) (2.0 * (1.0 - readDisplayNumber (randomSource)));
        const float y = randomLevel * displayHeight;
        centre = { (float) juce::jlimit (0.0, 1.0, p) * displayWidth, y };
        // The line moves with the level, so the outline is rebuilt on each update, unlike the
        // fixed shapes.
        wavePath.clear();
        wavePath.startNewSubPath (0.0f, y);
        wavePath.lineTo (displayWidth, y);
    }
    if (waveShape >= 0 && waveShape <= 5)
        dotPath.addCentredArc (centre.x, centre.y, dotRadius, dotRadius, 0.0f, 0.0f,
                               juce::MathConstants<float>::twoPi, true);
    dotPath.closeSubPath();
    ++repaintCount;
    repaint();
}

void LFO_WaveformDisp::paint (juce::Graphics& g)
{
    // The component is declared opaque, so the whole area must be filled here before the prepared
    // paths are drawn.
    g.fillAll (juce::Colour (0xff151515));
    g.setColour (juce::Colour (0xb318b49a));
    g.strokePath (wavePath, juce::PathStrokeType (lineThickness, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xbbe1fbf6));
    g.fillPath (dotPath);
}

LfoPanel::LfoPanel (juce::AudioProcessorValueTreeState& state, juce::Value phase, juce::Value random, int slotIndex)
{
    waveSelector = std::make_unique<LFO_WaveformButton> (state, slotIndex);
    addAndMakeVisible (*waveSelector);

    qvsection::setUpPopupKnob (rateKnob, "Rate", knobLook, *this, 0xff62eace, 0xffd5d5d5);
    qvsection::setUpPopupKnob (phaseKnob, "Phase", knobLook, *this, 0xff62eace, 0xffd5d5d5);
    setSliderVelocityMode (rateKnob);

    syncButton.setButtonText ("Sync");
    syncButton.setLookAndFeel (&syncButtonLook);
    syncButton.setClickingTogglesState (true);
    syncButton.addListener (this);
    setButtonColours (syncButton, 0xff151515, 0xff2f2f2f, 0xff35e3c1, 0xff575757);
    addAndMakeVisible (syncButton);

    // Only slots 0 and 1 have parameters. For any other index the attachments stay null and the
    // controls work unbound.
    if (slotIndex == 0 || slotIndex == 1)
    {
        rateAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, lfoParameter (slotIndex, "rate"), rateKnob);
        phaseAttachment = std::make_unique<QvEcho3_SliderAttachment> (state, lfoParameter (slotIndex, "phase"), phaseKnob);
        syncAttachment = std::make_unique<QvEcho3_ButtonAttachment> (state, lfoParameter (slotIndex, "ratesync"), syncButton);
    }
    // The attachment only reports a switch that turns on; an off state must set the mode too.
    rateKnob.syncMode = syncButton.getToggleState();

    addAndMakeVisible (waveDisplay);
    // referTo() shares the caller's underlying value. Only the phase has a listener; the random
    // level is read when a phase change or a new wave triggers an update.
    waveDisplay.phaseSource.referTo (phase);
    waveDisplay.phaseSource.addListener (&waveDisplay);
    waveDisplay.randomSource.referTo (random);

    // Called once directly so that the display takes over the selected wave without waiting for
    // the first tick.
    timerCallback();
    setOpaque (true);
    startTimer (333);
}

LfoPanel::~LfoPanel()
{
    // The timer stops first, since its callback uses the selector and the display. The attachments
    // then go while the controls they refer to still exist.
    stopTimer();
    syncAttachment.reset();
    phaseAttachment.reset();
    rateAttachment.reset();
    syncButton.setLookAndFeel (nullptr);
    phaseKnob.setLookAndFeel (nullptr);
    rateKnob.setLookAndFeel (nullptr);
}

void LfoPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2f2f2f));
}

void LfoPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int mx = roundOf (0.03f, W), my = roundOf (0.11f, H);
    const int aw = juce::jmax (W - 2 * mx, 0), ah = juce::jmax (H - 2 * my, 0);
    // The buttons get what remains of the inner width: at W = 400 that is 376 - 284 = 92 pixels.
    // The inner jmin stops the width from going below 0.
    waveSelector->setBounds (mx, my, aw - juce::jmin (aw, roundOf (0.71f, W)), ah);

    const int kw = roundOf (0.17f, W), kh = (int) ((float) kw * knobHeightRatio);
    const int kx = roundOf (0.315f, W), ky = roundOf (0.1f, H);
    rateKnob.setBounds (kx, ky, kw, kh);
    syncButton.setBounds (kx, ky + kh + roundOf (0.04f, H), kw, (int) ((float) kh * 0.26f));
    phaseKnob.setBounds (kx + kw + roundOf (0.043f, W), ky, kw, kh);

    const int dy = roundOf (0.2f, H), right = W - roundOf (0.04f, W);
    // The left edge is held at or before the right one, so the width cannot turn negative. At W =
    // 400 the display runs from 298 to 384.
    const int dx = juce::jmin (phaseKnob.getX() + kw + roundOf (0.047f, W), right);
    waveDisplay.setBounds (dx, dy, right - dx, juce::jmax (H - 2 * dy, 0));
}

void LfoPanel::timerCallback()
{
    // The selection is polled, and an unchanged index returns at once. On a change waveShape must
    // be set before buildWaveformPath(), which reads it; the queued update then moves the dot onto
    // the new outline.
    const int selected = waveSelector->getSelectedIndex();
    if (selected == waveDisplay.waveShape)
        return;
    waveDisplay.waveShape = selected;
    waveDisplay.buildWaveformPath();
    waveDisplay.cancelPendingUpdate();
    waveDisplay.triggerAsyncUpdate();
}

void LfoPanel::buttonClicked (juce::Button*)
{
    // This class listens only to the sync button, so the argument needs no check. The knob's mode
    // follows the switch here and is set once in the constructor.
    rateKnob.syncMode = syncButton.getToggleState();
}
