/*
 * Paints rotary sliders as ring knobs, flat arc knobs, small modulation knobs and a number box
 * with a value bar. The parameter and flat knobs pass a bipolar flag to drawKnob or drawFlatKnob,
 * which store their shapes in a QvKnobGeometry begun by beginKnobGeometry; the modulation knob
 * caches similar fields of its own, and the number box caches nothing. A knob paint first rebuilds
 * the cached shapes if the width has changed, then reads the colours from the slider and draws
 * back to front. Angles are radians clockwise from the top, so 4.084 is 234 degrees and 8.482 is
 * 486, or 126 after a full turn.
 */
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"

namespace
{
const juce::PathStrokeType frameStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

// The caption strip above a knob: the top rows down to 82 % of the height,
// less their first row.
juce::Rectangle<int> captionAreaFor (int w, int h)
{
    // Rounding is downward, so a height of 100 gives a = 82 and rest = 18, and the strip covers 17
    // rows starting at row 1. The jmin on rest keeps the height from going negative when no rows
    // are left.
    const int a = juce::jmin ((int) (0.82f * (float) h), h);
    const int rest = h - a;
    return { 0, juce::jmin (1, rest), w, rest - juce::jmin (1, rest) };
}

juce::Rectangle<int> labelAreaFor (int w, int h)
{
    const int d = (int) (0.05f * (float) w);
    const int b = juce::jmin ((int) (0.85f * (float) h), h);
    const int rest = h - b;
    return { d, b, juce::jmax (w - 2 * d, 0), rest - juce::jmin (1, rest) };
}

// Steps shared by the parameter and flat knob looks: centre and ring square
// from the drawing area, the caption strip and the bottom gap segment.
void beginKnobGeometry (QvKnobGeometry& geo, int x, int y, int width, int height, int W, int H, float gapStart,
                        float gapEnd, float inner)
{
    geo.cachedWidth = width;
    // A 100 x 100 area at the origin gives radius 46 and centre 50, 62, so the ring's square
    // starts at 4, 16 with sides of 92.
    const float r = geo.knobRadius = 0.46f * (float) width;
    geo.centreX = (float) x + 0.5f * (float) width;
    geo.centreY = (float) y + 0.62f * (float) height;
    geo.arcX = geo.centreX - r;
    geo.arcY = geo.centreY - r;
    geo.arcSize = 2.0f * r;
    geo.localArea = { 0, 0, W, H };
    geo.captionArea = captionAreaFor (W, H);

    geo.gapPath.clear();
    geo.gapPath.addPieSegment (geo.arcX, geo.arcY, geo.arcSize, geo.arcSize, gapStart, gapEnd, inner);
    geo.gapPath.closeSubPath();
}

// The small downward triangle at the top of bipolar knobs.
void buildCentreMark (QvKnobGeometry& geo, int W, int H)
{
    // In a 100 x 100 knob the flat edge runs from 43 to 57 at height 23 and the tip is at 29. The
    // mark thus starts just below the inner edge of the parameter knob's ring, at about 22.
    geo.centreMarkPath.clear();
    const float yTop = (float) (int) (0.23f * (float) H);
    geo.centreMarkPath.addTriangle ((float) (int) (0.43f * (float) W), yTop, (float) (int) (0.57f * (float) W), yTop,
                                    geo.centreX, (float) (int) (0.29f * (float) H));
}

void drawName (juce::Graphics& g, juce::Slider& s, juce::Rectangle<int> area, const char* typeface, juce::Colour c)
{
    g.setFont (qvlook::boldFont (typeface, (float) (int) ((float) area.getHeight() * 1.08f)));
    g.setColour (c);
    g.drawFittedText (s.getName(), area, juce::Justification::centred, 1, 0.3f);
}

// An arc band of the flat knobs, turned into its filled outline in place.
void strokeArcInPlace (juce::Path& p, float width)
{
    // JUCE allows source and target to be the same path here. The input must be a bare arc, since
    // a second call would outline the outline, so callers clear or create the path first. A width
    // of 100 gives a band 8.8 thick.
    juce::PathStrokeType (width * 0.088f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (p, p, {}, 1.0f);
}
} // namespace

namespace qvknob
{
// Each corner is its own open sub-path through the corner point; for w = 100 and arm = 13 the
// first runs from 0,13 to 0,0 to 13,0. The lines lie on the component's edge, so half of the
// stroke falls outside it.
void buildCornerFrame (juce::Path& p, int w, int h, int arm)
{
    const float W = (float) w, H = (float) h, L = (float) arm;
    p.clear();
    p.startNewSubPath (0.0f, L);     p.lineTo (0.0f, 0.0f); p.lineTo (L, 0.0f);
    p.startNewSubPath (0.0f, H - L); p.lineTo (0.0f, H);    p.lineTo (L, H);
    p.startNewSubPath (W, L);        p.lineTo (W, 0.0f);    p.lineTo (W - L, 0.0f);
    p.startNewSubPath (W, H - L);    p.lineTo (W, H);       p.lineTo (W - L, H);
}

void drawEndLabels (juce::Graphics& g, const juce::String& name, juce::Rectangle<int> area, juce::Colour colour)
{
    const char* left = nullptr;
    const char* right = nullptr;
    float factor = 0.0f;

    // The match is exact and case-sensitive, so renaming a slider can drop its labels. A name not
    // listed returns before the graphics state is touched.
    if (name == "Pan")
    {
        left = "L"; right = "R"; factor = 0.92f;
    }
    else if (name == "Width" || name == "Low" || name == "Mid" || name == "High" || name == "Gain")
    {
        left = "-"; right = "+"; factor = 1.1f;
    }
    else
        return;

    g.setColour (colour);
    g.setFont (qvlook::boldFont ("Robot Bold", (float) (int) ((float) area.getHeight() * factor)));
    g.drawFittedText (left, area, juce::Justification::bottomLeft, 1, 0.3f);
    g.drawFittedText (right, area, juce::Justification::bottomRight, 1, 0.3f);
}
} // namespace qvknob

void QvEcho3_CLAF_DelayPanelParamKnob_UniType::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                float pos, float startAngle, float endAngle,
                                                                juce::Slider& s)
{
    drawKnob (g, x, y, width, height, pos, startAngle, endAngle, s, false);
}

void QvEcho3_CLAF_DelayPanelParamKnob_BiType::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                               float pos, float startAngle, float endAngle,
                                                               juce::Slider& s)
{
    drawKnob (g, x, y, width, height, pos, startAngle, endAngle, s, true);
}

// Paints from back to front: hover frame, gap and track, value arc, shadow and disc, end labels,
// pointer, caption. Later fills cover earlier ones, so the order matters.
void QvEcho3_CLAF_DelayPanelParamKnob_UniType::drawKnob (juce::Graphics& g, int x, int y, int width, int height,
                                                        float pos, float startAngle, float endAngle, juce::Slider& s,
                                                        bool bipolar)
{
    const int W = s.getWidth(), H = s.getHeight();

    // Width is the whole cache key. A look object shared by sliders of different widths rebuilds
    // each time the width alternates between paints.
    if (width != geo.cachedWidth)
    {
        beginKnobGeometry (geo, x, y, width, height, W, H, gapStartAngle, gapEndAngle, ringInnerProportion);
        const float r = geo.knobRadius;

        geo.trackPath.clear();
        if (bipolar)
        {
            // The halves run from 234 to 351 and from 369 to 486 degrees, leaving 18 degrees open
            // at the top.
            geo.trackPath.addPieSegment (geo.arcX, geo.arcY, geo.arcSize, geo.arcSize, 4.08407021f, 6.12610579f, ringInnerProportion);
            geo.trackPath.closeSubPath();
            geo.trackPath.addPieSegment (geo.arcX, geo.arcY, geo.arcSize, geo.arcSize, 6.44026518f, 8.48230076f, ringInnerProportion);
            geo.trackPath.closeSubPath();

            buildCentreMark (geo, W, H);
        }
        else
        {
            // This ring has fixed angles, while the value arc uses the slider's own rotary angles;
            // the two line up only if the slider is set to the same travel.
            geo.trackPath.addPieSegment (geo.arcX, geo.arcY, geo.arcSize, geo.arcSize, trackStartAngle, trackEndAngle, ringInnerProportion);
            geo.trackPath.closeSubPath();
        }

        // The disc is sized from the finished track, so the track must be built first. At width
        // 100 the one-sided ring reaches 46 above and about 27 below the centre, the margin rounds
        // 0.736 to 1 at each end, and t comes to about 71, inside the ring's inner diameter of
        // about 80.
        const float t = juce::jmax (0.0f, geo.trackPath.getBounds().getHeight()
                                              - 2.0f * (float) juce::roundToInt (geo.arcSize * marginProportion));
        bodyArea = { geo.centreX - t / 2.0f, geo.centreY - t / 2.0f, t, t };
        const float rimSide = juce::jmax (t - 1.96f, 0.0f);
        rimArea = { bodyArea.getX() + 0.98f, bodyArea.getY() + 0.98f, rimSide, rimSide };
        const float faceSide = juce::jmax (rimSide - 1.82f, 0.0f);
        faceArea = { rimArea.getX() + 0.91f, rimArea.getY() + 0.91f, faceSide, faceSide };

        shadowOffset[0] = (int) (0.08f * t);
        shadowOffset[1] = (int) (0.17f * t);
        bodyPath.clear();
        bodyPath.addEllipse (bodyArea);

        pointerLength = 0.65f * r;
        pointerWidth = 0.105f * geo.arcSize;

        if (bipolar)
            geo.labelArea = labelAreaFor (W, H);

        qvknob::buildCornerFrame (geo.framePath, W, H, (int) (0.13f * (float) W));
        geo.frameThickness = juce::jmax (0.05f * (float) width, 1.0f);
    }

    const bool hovered = s.isMouseOverOrDragging() && s.isEnabled();
    // Colours are read at every paint and not cached with the geometry, so a changed colour shows
    // at the next repaint.
    outlineColour = s.findColour (juce::Slider::textBoxOutlineColourId);
    gapColour = outlineColour.brighter (0.3f);
    trackColour = s.findColour (juce::Slider::trackColourId);
    captionColour = hovered ? trackColour : s.findColour (juce::Slider::textBoxTextColourId);
    highlightColour = s.findColour (juce::Slider::textBoxHighlightColourId);

    if (hovered)
    {
        g.setColour (highlightColour);
        g.strokePath (geo.framePath, frameStroke (geo.frameThickness));
    }

    g.setColour (gapColour);
    g.fillPath (geo.gapPath);
    g.setColour (outlineColour);
    g.fillPath (geo.trackPath);

    const float angle = startAngle + pos * (endAngle - startAngle);
    g.setColour (trackColour);
    if (bipolar)
    {
        // With a travel of 234 to 486 degrees, pos 0.75 gives v = 63 degrees and a pointer angle
        // of 423, the same direction. The two agree only while the slider's travel is symmetric
        // about the top.
        const float v = (pos - 0.5f) * (endAngle - startAngle);
        // The arc starts 6.3 degrees left or right of the top. At exactly 0.5 both ends are 0, so
        // the segment has no area and nothing shows.
        const float from = pos < 0.5f ? -0.109955743f : (pos > 0.5f ? 0.109955743f : 0.0f);
        juce::Path value;
        value.addPieSegment (geo.arcX, geo.arcY, geo.arcSize, geo.arcSize, from, pos == 0.5f ? 0.0f : v, ringInnerProportion);
        value.closeSubPath();
        g.fillPath (value);

        g.setColour (trackColour.darker (pos == 0.5f ? 0.0f : 0.6f));
        g.fillPath (geo.centreMarkPath);
    }
    else
    {
        valuePath.clear();
        valuePath.addPieSegment (geo.arcX, geo.arcY, geo.arcSize, geo.arcSize, startAngle, angle, ringInnerProportion);
        valuePath.closeSubPath();
        g.fillPath (valuePath);
    }

    // The shadow has to be drawn before the disc, or it would lie on top of it. Its offset scales
    // with the disc: a size of 71 gives 5 right and 12 down.
    knobShadow.offset = { shadowOffset[0], shadowOffset[1] };
    knobShadow.drawForPath (g, bodyPath);
    g.setColour (juce::Colour (0xff303030));
    g.fillPath (bodyPath);
    g.setColour (juce::Colour (0xcc000000));
    g.fillEllipse (rimArea);
    g.setColour (juce::Colour (0xff373737));
    g.fillEllipse (faceArea);

    if (bipolar)
        qvknob::drawEndLabels (g, s.getName(), geo.labelArea, captionColour.darker (0.4f));

    // Disabling a one-sided knob hides its pointer, while a bipolar knob keeps it.
    if (bipolar || s.isEnabled())
    {
        juce::Path pointer;
        // The bar is built upright around the origin, from 0.33 radius above to 0.32 below, then
        // rotated and only then moved to the centre; moving first would swing it around the
        // component's corner.
        pointer.addRoundedRectangle (-0.5f * pointerWidth, -0.33f * geo.knobRadius, pointerWidth, pointerLength, 4.0f, 4.0f);
        pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (geo.centreX, geo.centreY));
        g.setColour (juce::Colour (0x85000000));
        g.fillPath (pointer);
        g.setColour (trackColour.withAlpha ((juce::uint8) 0x19));
        g.strokePath (pointer, frameStroke (1.0f));
    }

    g.setFont (qvlook::boldFont ("Robot Medium", (float) (int) ((float) geo.captionArea.getHeight() * 1.08f)));
    g.setColour (captionColour);
    g.drawFittedText (s.getName(), geo.captionArea, juce::Justification::centred, 1, 0.3f);
}

void QvEcho3_DelayPanelFlatKnobUni::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                                      float startAngle, float endAngle, juce::Slider& s)
{
    drawFlatKnob (g, x, y, width, height, pos, startAngle, endAngle, s, false);
}

void QvEcho3_DelayPanelFlatKnobBi::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                                     float startAngle, float endAngle, juce::Slider& s)
{
    drawFlatKnob (g, x, y, width, height, pos, startAngle, endAngle, s, true);
}

void QvEcho3_DelayPanelFlatKnobUni::drawFlatKnob (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                                  float startAngle, float endAngle, juce::Slider& s, bool bipolar)
{
    const int W = s.getWidth(), H = s.getHeight();

    if (width != geo.cachedWidth)
    {
        beginKnobGeometry (geo, x, y, width, height, W, H, gapStartAngle, gapEndAngle, ringInnerProportion);
        const float r = geo.knobRadius;

        geo.trackPath.clear();
        // The centre line leaves room for half the band: at width 100 it has radius 41.4, and 4.4
        // of stroke brings the outer edge to 45.8, within the knob radius of 46.
        const float radius = 0.9f * r;
        if (bipolar)
        {
            // The halves stop 14.4 degrees from the top, and the round ends reach about 6 degrees
            // further at this radius. Passing true starts a new sub-path; otherwise a line would
            // join the two arcs.
            geo.trackPath.addCentredArc (geo.centreX, geo.centreY, radius, radius, 0.0f, 4.08407021f, 6.03185797f, true);
            geo.trackPath.addCentredArc (geo.centreX, geo.centreY, radius, radius, 0.0f, 6.53451252f, 8.48230076f, true);
        }
        else
        {
            geo.trackPath.addCentredArc (geo.centreX, geo.centreY, radius, radius, 0.0f, 4.08407021f, 8.48230076f, true);
        }
        // Stroking comes before the measurement below, which needs the bounds of the thick band
        // and not those of the thin arc.
        strokeArcInPlace (geo.trackPath, (float) width);

        const float t = juce::jmax (0.0f, geo.trackPath.getBounds().getHeight()
                                              - 2.0f * (float) juce::roundToInt (geo.arcSize * 0.008f));
        bodyArea = { geo.centreX - t / 2.0f, geo.centreY - t / 2.0f, t, t };

        if (bipolar)
        {
            buildCentreMark (geo, W, H);
            geo.labelArea = labelAreaFor (W, H);
        }

        qvknob::buildCornerFrame (geo.framePath, W, H, (int) (0.13f * (float) W));
        geo.frameThickness = juce::jmax (0.05f * (float) width, 1.0f);
    }

    const bool hovered = s.isMouseOverOrDragging() && s.isEnabled();
    trackColour = s.findColour (juce::Slider::trackColourId);
    captionColour = hovered ? trackColour : trackColour.withAlpha ((juce::uint8) 0x7f);

    if (hovered)
    {
        g.setColour (trackColour.withAlpha ((juce::uint8) 0x3a));
        g.strokePath (geo.framePath, frameStroke (geo.frameThickness));
    }

    g.setColour (trackColour.darker (0.8f).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (geo.gapPath);
    g.setColour (trackColour.darker (0.6f).withAlpha ((juce::uint8) 0x59));
    g.fillPath (geo.trackPath);

    const float radius = 0.9f * geo.knobRadius;
    if (bipolar)
    {
        const float v = (pos - 0.5f) * (endAngle - startAngle);
        juce::Path value;
        // The arc starts where the track does, 14.4 degrees from the top, and is left out until
        // the value passes that angle. Over a travel of 252 degrees no arc shows for positions
        // from about 0.443 to 0.557.
        if (pos < 0.5f && v < -0.251327425f)
            value.addCentredArc (geo.centreX, geo.centreY, radius, radius, 0.0f, -0.251327425f, v, true);
        else if (pos > 0.5f && v > 0.251327425f)
            value.addCentredArc (geo.centreX, geo.centreY, radius, radius, 0.0f, 0.251327425f, v, true);

        if (! value.isEmpty())
        {
            strokeArcInPlace (value, (float) width);
            g.setColour (trackColour);
            g.fillPath (value);
        }

        g.setColour (trackColour.darker (pos == 0.5f ? 0.0f : 0.6f));
        g.fillPath (geo.centreMarkPath);
        qvknob::drawEndLabels (g, s.getName(), geo.labelArea, captionColour.darker (0.4f));
    }
    else
    {
        valuePath.clear();
        valuePath.addCentredArc (geo.centreX, geo.centreY, radius, radius, 0.0f, startAngle,
                                 startAngle + pos * (endAngle - startAngle), true);
        strokeArcInPlace (valuePath, (float) width);
        // A disabled one-sided knob keeps its dim track, but alpha 0 makes the value arc
        // invisible.
        g.setColour (trackColour.brighter (0.15f).withAlpha ((juce::uint8) (s.isEnabled() ? 0xff : 0)));
        g.fillPath (valuePath);
    }

    const float t = bodyArea.getWidth();
    const float d = 0.24f * t;
    const juce::Rectangle<float> disc (bodyArea.getX() + d, bodyArea.getY() + d, juce::jmax (t - 2.0f * d, 0.0f),
                                       juce::jmax (t - 2.0f * d, 0.0f));
    g.setColour (trackColour.darker (0.5f).withAlpha ((juce::uint8) 0x3a));
    g.fillEllipse (disc);
    g.setColour (trackColour.withAlpha ((juce::uint8) 0x73));
    g.drawEllipse (disc, 1.0f);

    drawName (g, s, geo.captionArea, "Robot Bold", captionColour);
}

// Uses its own fields and not beginKnobGeometry, as the ring is centred in the area and the name
// sits inside it, with no caption strip or disc.
void QvEcho3_CLAF_ModKnob_Bi::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                                float startAngle, float endAngle, juce::Slider& s)
{
    const int W = s.getWidth(), H = s.getHeight();

    if (width != cachedWidth)
    {
        cachedWidth = width;
        localArea = { 0, 0, W, H };
        // The shorter side sets the radius, less 2 for clearance: a 40 x 40 area gives 20 - 2 =
        // 18. Integer halves round an odd side down.
        const float r = knobRadius = (float) (juce::jmin (height / 2, width / 2) - 2);
        centreX = (float) x + 0.5f * (float) width;
        centreY = (float) y + 0.5f * (float) height;
        arcX = centreX - r;
        arcY = centreY - r;
        arcSize = 2.0f * r;

        trackPath.clear();
        trackPath.addPieSegment (arcX, arcY, arcSize, arcSize, trackAngles[0], trackAngles[1], ringInnerProportion);
        trackPath.closeSubPath();
        trackPath.addPieSegment (arcX, arcY, arcSize, arcSize, trackAngles[2], trackAngles[3], ringInnerProportion);
        trackPath.closeSubPath();

        const int d = (int) (0.3f * (float) width);
        textArea = { d, d, juce::jmax (W - 2 * d, 0), juce::jmax (H - 2 * d, 0) };
        qvknob::buildCornerFrame (framePath, W, H, (int) (0.18f * (float) W));
        frameThickness = juce::jmax (0.07f * (float) width, 1.0f);
    }

    const bool hovered = s.isMouseOverOrDragging() && s.isEnabled();
    outlineColour = s.findColour (juce::Slider::textBoxOutlineColourId);
    trackColour = s.findColour (juce::Slider::trackColourId);
    captionColour = hovered ? trackColour : s.findColour (juce::Slider::textBoxTextColourId);
    highlightColour = s.findColour (juce::Slider::textBoxHighlightColourId);

    if (hovered)
    {
        g.setColour (highlightColour.brighter (0.3f));
        g.strokePath (framePath, frameStroke (frameThickness));
    }

    g.setColour (outlineColour);
    g.fillPath (trackPath);

    const float v = (pos - 0.5f) * (endAngle - startAngle);
    juce::Path value;
    value.addPieSegment (arcX, arcY, arcSize, arcSize, pos < 0.5f ? -0.1f : (pos > 0.5f ? 0.1f : 0.0f),
                         pos == 0.5f ? 0.0f : v, ringInnerProportion);
    value.closeSubPath();
    g.setColour (trackColour.withAlpha ((juce::uint8) 0xc5));
    g.fillPath (value);

    g.setFont (qvlook::boldFont ("Robot Bold", (float) (int) ((float) textArea.getHeight() * 0.95f)));
    g.setColour (hovered ? captionColour : captionColour.darker (0.6f));
    g.drawFittedText (s.getName(), textArea, juce::Justification::centred, 1, 0.3f);
}

// Ignores the position and angles passed in and works from the slider's value, which has to lie in
// 0 to 1 for the bar to fit the box.
void QvCLAF_NumbBoxSlider::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider& s)
{
    const int W = s.getWidth(), H = s.getHeight();
    g.fillAll (s.findColour (juce::Slider::backgroundColourId));

    const double value = s.getValue();
    const int n = (int) (value * W);
    if (n > 0)
    {
        g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId).brighter (0.3f).withAlpha ((juce::uint8) 0x3f));
        g.fillRect (0, 0, n, H);
    }

    const auto name = s.getName();
    // The trailing space is part of the compared name. At value 1 that slider shows 99 with a
    // percent sign and others show 100; no separator is added, so a name must bring its own space.
    const auto text = name == "Smth " ? name + juce::String (juce::roundToInt (value * 99.0)) + "%"
                                      : name + juce::String (juce::roundToInt (value * 100.0));
    g.setColour (s.findColour (juce::Slider::textBoxTextColourId));
    g.setFont (qvlook::boldFont ("Robot Medium", (float) (int) (0.75f * (float) H)));
    g.drawFittedText (text, 0, 0, W, H, juce::Justification::centred, 1, 0.3f);

    if (s.isMouseOverOrDragging())
    {
        g.setColour (s.findColour (juce::Slider::textBoxOutlineColourId));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H), 1.0f);
    }
}
