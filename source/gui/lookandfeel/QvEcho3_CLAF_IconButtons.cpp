/*
 * Draws the buttons whose faces are shapes: arrows, padlocks, a broken ring with a bar, undo and
 * redo, and waveforms. The padlocks and the curved arrow are built once in their own large
 * coordinates; each paint copies one, scales the copy to the button, then fills or strokes it. The
 * waveform look keeps its paths in the look object: its background method builds them and its text
 * method strokes one, so the background has to be drawn first.
 */
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"

using juce::TextButton;
using namespace qvbutton;

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

// A U-shaped shackle band: outer and inner arch over the same centre, legs
// down to the given ends.
void addShackle (juce::Path& p, float cx, float cy, float outer, float inner, float leftEnd, float rightEnd)
{
    // Traced as one closed outline: up the outer left leg, over the outer arch, down the right
    // leg, then back along the inner arch. JUCE measures arc angles clockwise from the top, so
    // -halfPi is the left end and halfPi the right.
    p.startNewSubPath (cx - outer, leftEnd);
    p.lineTo (cx - outer, cy);
    p.addCentredArc (cx, cy, outer, outer, 0.0f, -halfPi, halfPi);
    p.lineTo (cx + outer, rightEnd);
    p.lineTo (cx + inner, rightEnd);
    p.lineTo (cx + inner, cy);
    p.addCentredArc (cx, cy, inner, inner, 0.0f, halfPi, -halfPi);
    p.lineTo (cx - inner, leftEnd);
    p.closeSubPath();
}

// Padlock body with a keyhole; the keyhole is a hole under the even-odd rule,
// which the icon paths use.
void addBody (juce::Path& p, float left, float right)
{
    p.addRoundedRectangle (left, 220.0f, right - left, 292.0f, 40.0f);
    // The keyhole is centred on x = 256, so left and right must lie evenly about it: 42 and 470
    // do, as do 63 and 449.
    p.addEllipse (220.0f, 290.0f, 72.0f, 72.0f);
    p.addRectangle (242.0f, 368.0f, 28.0f, 80.0f);
}

juce::Path makeLockedPadlock()
{
    juce::Path p;
    // Both legs end at 220, the top edge of the body, so the lock looks shut.
    addShackle (p, 256.0f, 144.0f, 144.0f, 92.0f, 220.0f, 220.0f);
    addBody (p, 42.0f, 470.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path makeOpenPadlock()
{
    juce::Path p;
    // Swung open: raised, its left leg free above the body.
    addShackle (p, 330.0f, 118.0f, 118.0f, 68.0f, 150.0f, 220.0f);
    // The right leg meets the body's top at 220 while the left one stops at 150, 70 units above
    // it. The shackle's right edge, 330 + 118 = 448, stays just inside the body's 449.
    addBody (p, 63.0f, 449.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path makeCurvedArrow()
{
    // A thick arc from the lower left over the top, ending in an arrow head
    // at the lower right, as for redo.
    const float cx = 236.0f, cy = 300.0f, outer = 200.0f, inner = 136.0f;
    // Radians clockwise from the top, about 77 and 117 degrees. The tip lies further along the arc
    // than the base of the head, so the arrow points onward.
    const float endAngle = 1.35f, tipAngle = 2.05f;
    // Uses the same angle convention as addCentredArc, so that computed points coincide with the
    // arc ends: at (-halfPi, outer) is (36, 300).
    auto at = [&] (float angle, float radius)
    { return juce::Point<float> (cx + radius * std::sin (angle), cy - radius * std::cos (angle)); };

    juce::Path p;
    p.startNewSubPath (at (-halfPi, outer));
    p.addCentredArc (cx, cy, outer, outer, 0.0f, -halfPi, endAngle);
    // The head reaches 52 units beyond the band on both sides, radii 252 and 84, and its tip sits
    // midway between the arcs at 168.
    p.lineTo (at (endAngle, outer + 52.0f));
    p.lineTo (at (tipAngle, (outer + inner) * 0.5f));
    p.lineTo (at (endAngle, inner - 52.0f));
    p.lineTo (at (endAngle, inner));
    p.addCentredArc (cx, cy, inner, inner, 0.0f, endAngle, -halfPi);
    p.closeSubPath();
    return p;
}

void fitIcon (juce::Path& icon, juce::Rectangle<float> area)
{
    // Keeps the proportions and centres the icon. The path is changed in place, so callers have to
    // pass a copy of a shared icon.
    icon.applyTransform (icon.getTransformToScaleToFit (area, true, juce::Justification::centred));
}
} // namespace

namespace qvicons
{
// Built on first use and shared from then on, hence the const references.
const juce::Path& lockedPadlock() { static const juce::Path p = makeLockedPadlock(); return p; }
const juce::Path& openPadlock() { static const juce::Path p = makeOpenPadlock(); return p; }
const juce::Path& curvedArrow() { static const juce::Path p = makeCurvedArrow(); return p; }
} // namespace qvicons

void QvCLAF_ArrowButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                               bool highlighted, bool pressed)
{
    const float w = (float) b.getWidth(), h = (float) b.getHeight();
    g.fillAll (b.findColour (pressed ? TextButton::buttonOnColourId : TextButton::buttonColourId));

    const auto text = b.getButtonText();
    // Any other caption leaves a plain tile, as the text method draws nothing.
    if (text == "<" || text == ">")
    {
        juce::Path p;
        if (text == "<")
            p.addTriangle (0.25f * w, 0.5f * h, 0.75f * w, 0.25f * h, 0.75f * w, 0.75f * h);
        else
            p.addTriangle (0.75f * w, 0.5f * h, 0.25f * w, 0.25f * h, 0.25f * w, 0.75f * h);
        g.setColour (pressed ? textOn (b) : textOff (b));
        g.fillPath (p);
    }

    if (highlighted)
    {
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (b.getLocalBounds(), 1);
    }
}

void QvCLAF_ArrowButton::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}

// Empty because the icon has no tile behind it; the text method draws the whole button.
void QvCLAF_LockButton::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

void QvCLAF_LockButton::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const bool on = b.getToggleState();
    // auto makes a copy here, so fitting it to the button leaves the shared padlock unchanged.
    auto icon = on ? qvicons::lockedPadlock() : qvicons::openPadlock();
    const float side = (float) b.getHeight();
    // The square takes its side from the height and starts at the left edge; a wider button stays
    // empty to the right.
    fitIcon (icon, { 0.0f, 0.0f, side, side });

    g.setColour (b.findColour (on ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    g.fillPath (icon);

    if (b.isMouseOver())
    {
        g.setColour (juce::Colour (0x7fffffff));
        g.strokePath (icon, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void QvCLAF_OnOffButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                               bool highlighted, bool)
{
    const int w = b.getWidth(), h = b.getHeight();
    const auto colour = b.findColour (b.getToggleState() ? TextButton::buttonOnColourId : TextButton::buttonColourId);
    g.setColour (colour);

    const float r = 0.45f * (float) w;
    juce::Path ring;
    // The angles run clockwise from 36 to 324 degrees, leaving a gap of 72 degrees at the top for
    // the bar. The hole has 0.69 of the outer radius.
    ring.addPieSegment ((float) w / 2.0f - r, (float) h / 2.0f - r, 2.0f * r, 2.0f * r, 0.62831855f, 5.6548667f, 0.69f);
    ring.closeSubPath();
    g.fillPath (ring);

    // The bar is what remains between two equal margins: at 42 x 42, c = 18 leaves a bar 6 wide
    // from x = 18. It hangs from the top edge and is 42 - 18 = 24 high.
    const int c = (int) (0.447f * (float) w);
    const int x = juce::jmin (c, w);
    g.fillRoundedRectangle ((float) x, 0.0f, (float) (w - x - juce::jmin (c, w - x)),
                            (float) (h - juce::jmin ((int) (0.45f * (float) h), h)), 3.0f);

    if (highlighted)
    {
        g.setColour (b.findColour (TextButton::buttonColourId).darker (0.1f));
        g.drawRect (b.getLocalBounds(), 1);
    }
}

void QvCLAF_OnOffButton::drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) {}

void QvCLAF_UndoRedoButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                  bool highlighted, bool pressed)
{
    if (pressed)
        g.fillAll (b.findColour (TextButton::buttonOnColourId));
    g.setColour (qvlook::withAlphaFactor (b.findColour (TextButton::buttonColourId), highlighted ? 1.0f : 0.8f));
    g.drawRect (b.getLocalBounds(), 1);
}

void QvCLAF_UndoRedoButton::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    auto icon = qvicons::curvedArrow();
    // The arrow is drawn as redo, so undo is its mirror image. Mirroring moves it to negative x,
    // and fitIcon brings it back into the button, so the order matters.
    if (b.getComponentID() == "undo")
        icon.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f));

    const int w = b.getWidth(), h = b.getHeight();
    // At least 2 px of margin, so the stroke keeps clear of the frame: a width of 35 gives 3, a
    // width of 15 would give 1 and is raised to 2.
    const int mx = juce::jmax (2, (int) (0.1f * (float) w));
    const int my = juce::jmax (2, (int) (0.12f * (float) h));
    fitIcon (icon, juce::Rectangle<int> (mx, my, juce::jmax (0, w - 2 * mx), juce::jmax (0, h - 2 * my)).toFloat());

    g.setColour (heldColour (b));
    // Stroked after scaling, so the line is 1 px thick at any button size.
    g.strokePath (icon, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void QvCLAF_LfoWaveButton::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& bg,
                                                 bool highlighted, bool pressed)
{
    // Repaints at an unchanged width reuse the stored paths.
    if (b.getWidth() != cachedWidth)
    {
        cachedWidth = b.getWidth();
        const float w = (float) b.getWidth(), h = (float) b.getHeight();
        buttonArea = { 0.0f, 0.0f, w, h };
        const float c = 0.8f * juce::jmin (w, h);
        const float x0 = w / 2.0f - c / 2.0f;
        iconArea = { x0, h / 2.0f - c / 2.0f, c, c };

        // Maps unit coordinates to the button: u runs across the centred icon square, v is scaled
        // by c from the button's top edge. At 50 x 50, c = 40 and x0 = 5, so (0, 0.93) becomes (5,
        // 37.2).
        auto pt = [&] (float u, float v) { return juce::Point<float> (x0 + u * c, v * c); };
        auto polyline = [&] (juce::Path& p, std::initializer_list<std::pair<float, float>> points)
        {
            p.clear();
            bool first = true;
            for (auto [u, v] : points)
            {
                if (first)
                    p.startNewSubPath (pt (u, v));
                else
                    p.lineTo (pt (u, v));
                first = false;
            }
        };

        sinePath.clear();
        sinePath.startNewSubPath (pt (0.0f, 0.93f));
        // A quadratic curve goes only halfway to its control point, so the value of -0.35 gives a
        // peak at v = 0.29.
        sinePath.quadraticTo (pt (0.5f, -0.35f), pt (1.0f, 0.93f));
        polyline (trianglePath, { { 0.0f, 0.93f }, { 0.5f, 0.35f }, { 1.0f, 0.93f } });
        polyline (rampUpPath, { { 0.0f, 0.93f }, { 1.0f, 0.35f } });
        polyline (rampDownPath, { { 0.0f, 0.35f }, { 1.0f, 0.93f } });
        polyline (squarePath, { { 0.0f, 0.35f }, { 0.5f, 0.35f }, { 0.5f, 0.93f }, { 1.0f, 0.93f } });
        // A fixed staircase of six levels, so the picture is the same at each paint.
        polyline (randomPath, { { 0.0f, 0.5f }, { 0.165f, 0.5f }, { 0.165f, 0.4f }, { 0.33f, 0.4f }, { 0.33f, 0.93f },
                                { 0.495f, 0.93f }, { 0.495f, 0.71f }, { 0.66f, 0.71f }, { 0.66f, 0.35f },
                                { 0.825f, 0.35f }, { 0.825f, 0.5f }, { 1.0f, 0.5f } });
    }

    // Full alpha when enabled, where the other boxes use the default of 0.9.
    roundedBox (g, b, bg, highlighted, pressed, 1.0f);
}

void QvCLAF_LfoWaveButton::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto text = b.getButtonText();
    // Captions must match exactly; with any other text the button shows only its box.
    const juce::Path* path = text == "Sin"    ? &sinePath
                             : text == "Tri"  ? &trianglePath
                             : text == "Up"   ? &rampUpPath
                             : text == "Down" ? &rampDownPath
                             : text == "Squ"  ? &squarePath
                             : text == "Rnd"  ? &randomPath
                                              : nullptr;
    if (path == nullptr)
        return;

    g.setColour (toggleBrighterOnHover (b, 0.7f));
    g.strokePath (*path, juce::PathStrokeType (strokeThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
