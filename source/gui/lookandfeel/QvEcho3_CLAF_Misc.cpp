/*
 * Paints combo boxes, track and bar sliders and several kinds of label in a flat style, taking
 * most sizes as fractions of the control so the look scales with it. JUCE calls these overrides
 * while a control paints or places its text. Colours come mostly from the control's own colour
 * ids, but both time displays use fixed ones. The track slider and the label with corner brackets
 * keep geometry between paints and rebuild it when the width changes, so that step has to run
 * before the drawing that reads it.
 */
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"

namespace
{
// Replaces the alpha of the box's arrow colour rather than scaling it: 0xe6 is about 90 percent
// opaque, 0x33 is 20 percent. Any alpha set in the colour id itself is therefore lost.
juce::Colour arrowColourOf (juce::ComboBox& box)
{
    // isEnabled() is false also when any parent is disabled.
    return box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xe6 : 0x33));
}

void fillBox (juce::Graphics& g, int width, int height, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 1.0f);
}

// The label's bounds less its own border, so a border set on the label moves the text drawn by the
// looks that use this.
juce::Rectangle<int> borderArea (juce::Label& label)
{
    return label.getBorderSize().subtractedFrom (label.getLocalBounds());
}
} // namespace

void QvCLAF_FlatMenu::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    fillBox (g, width, height, box);

    // The chevron scales with the box's height, so a small box still shows
    // an open V rather than a blob under a stroke wider than its arms.
    const float h = (float) height;
    // At height 20 the arms reach 4.4 to either side and 2.2 up and down. Below a height of about
    // 13.6 the minimum of 3 takes over.
    const float halfWidth = juce::jmax (3.0f, 0.22f * h), halfHeight = 0.5f * halfWidth;
    // The centre sits a tenth of the width in from the right, but never so close that the right
    // arm comes nearer to the edge than 0.2 of the height. For a 100 by 20 box that is max (10,
    // 8.4), so x = 90.
    const float cx = (float) width - juce::jmax (0.1f * (float) width, halfWidth + 0.2f * h);
    const float cy = 0.5f * h;
    juce::Path chevron;
    chevron.startNewSubPath (cx - halfWidth, cy - halfHeight);
    chevron.lineTo (cx, cy + halfHeight);
    chevron.lineTo (cx + halfWidth, cy - halfHeight);
    g.setColour (arrowColourOf (box));
    g.strokePath (chevron, juce::PathStrokeType (juce::jlimit (1.0f, 4.0f, 0.09f * h), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

juce::Font QvCLAF_FlatMenu::getComboBoxFont (juce::ComboBox& box)
{
    // Sized from the box alone: a height of 20 gives a 16 pixel font.
    return qvlook::boldFont ("Robot Bold", (float) juce::roundToInt (0.8f * (float) box.getHeight()));
}

void QvCLAF_FlatMenu::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    // Keeps 28 percent of the width free for the arrow. In a 100 by 20 box the label gets x 1 to
    // 73 and y 1 to 20, well left of the chevron, which begins near 85.
    label.setBounds (1, 1, w - juce::roundToInt (0.28f * (float) w), h - juce::roundToInt (0.03f * (float) h));
    // The label is given the same font as the box reports, so both have to come from
    // getComboBoxFont.
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

void QvCLAF_FlatMenu2::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    fillBox (g, width, height, box);

    // The triangle is sized from the width, not the height. At 100 by 20 the side margin d is 7,
    // the inner width a is 86, f is 75 and the arrow's cell c is 11 pixels wide, starting at x0 =
    // 82.
    const int d = (int) (0.07f * (float) width);
    const int a = juce::jmax (0, width - 2 * d);
    const int f = juce::jmin ((int) (0.88f * (float) a), a);
    const int c = a - f;
    const int x0 = d + f;
    // Centres a square cell of side c vertically, then starts the triangle 40 percent down it. In
    // the same box y0 is 5 and yTop is 9, so the flat edge runs from (82, 9) to (93, 9) and the
    // tip points down to (87.5, 16).
    const int y0 = height / 2 - c / 2;
    const int yTop = y0 + juce::jmin ((int) (0.4f * (float) c), c);

    juce::Path arrow;
    arrow.addTriangle ((float) x0 + (float) c / 2.0f, (float) (y0 + c), (float) x0, (float) yTop, (float) (d + a), (float) yTop);
    g.setColour (arrowColourOf (box));
    g.fillPath (arrow);
}

// One routine for all three kinds, which differ in track height, stroke, text areas and text
// colour. It draws the texts first, then the whole track, the part up to the value and the thumb,
// so later layers cover earlier ones.
void QvCLAF_TrackSliderBase::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float, float, juce::Slider::SliderStyle, juce::Slider& s)
{
    // Height of the track as a fraction of the slider area: high for pan and smooth, which have
    // their text below it, and central for svfMorph, which has text on both sides.
    const float k = kind == Kind::pan ? 0.3f : (kind == Kind::smooth ? 0.25f : 0.5f);
    const int sw = s.getWidth(), sh = s.getHeight();

    // The stroke width, text areas and track ends stay in the look between paints and are worked
    // out again when the track width differs from the last one.
    if (width != cachedWidth)
    {
        cachedWidth = width;
        if (kind == Kind::smooth)
            strokeWidth = juce::jmin (0.23f * (float) height, 5.0f);
        else
            strokeWidth = juce::jmin (0.25f * (float) height, 6.0f);

        if (kind == Kind::svfMorph)
        {
            // The name takes the top quarter and the caption a strip of equal height near the
            // bottom. With a slider height of 40, t is 10, the name covers 0 to 10 and the caption
            // 29 to 39.
            const int t = sh - juce::jmin ((int) (0.75f * (float) sh), sh);
            nameArea = { 0, 0, sw, t };
            captionArea = { 0, (int) (0.74f * (float) sh), sw, t };
        }
        else
        {
            // The name gets what is left below the track: at a slider height of 30, pan starts it
            // at 19 and smooth at 15.
            const int top = juce::jmin ((int) ((kind == Kind::pan ? 0.65f : 0.5f) * (float) sh), sh);
            nameArea = { 0, top, sw, sh - top };
            captionArea = nameArea;
        }
        trackStart = { (float) x, k * (float) height };
        trackEnd = { (float) (x + width), k * (float) height };
    }

    const bool morph = kind == Kind::svfMorph;
    const float fontHeight = morph ? (float) nameArea.getHeight() : (float) (int) (0.93f * (float) nameArea.getHeight());
    const auto textColour = morph ? juce::Colour (0xffa5a5a5) : s.findColour (juce::Slider::textBoxTextColourId);
    const auto nameJustification = morph ? juce::Justification::centred : juce::Justification::centredTop;

    g.setFont (qvlook::boldFont ("Robot Bold", fontHeight));
    g.setColour (textColour);
    g.drawFittedText (s.getName(), nameArea, nameJustification, 1, 0.3f);
    if (kind != Kind::smooth)
        g.drawFittedText (caption, captionArea, juce::Justification::centred, 1, 0.3f);

    const juce::PathStrokeType stroke (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path background;
    background.startNewSubPath (trackStart);
    background.lineTo (trackEnd);
    g.setColour (s.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    const float trackY = (float) y + k * (float) height;
    juce::Path value;
    value.startNewSubPath (trackStart);
    value.lineTo (sliderPos, trackY);
    g.setColour (s.findColour (juce::Slider::trackColourId));
    g.strokePath (value, stroke);

    g.setColour (s.findColour (juce::Slider::thumbColourId));
    // The radius equals the stroke width, which makes the thumb twice as thick as the track.
    g.fillEllipse (sliderPos - strokeWidth, trackY - strokeWidth, 2.0f * strokeWidth, 2.0f * strokeWidth);
}

// Draws a vertical bar that hangs from the value's position down to the bottom of the slider area,
// with a faint fill and a solid outline.
void QvCLAF_FlatSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle, juce::Slider& s)
{
    const auto c = s.findColour (juce::Slider::trackColourId);
    // The bar takes the middle 80 percent of the width. The half pixel centres its edges on the
    // pixel grid: for x 0 and width 11 it runs from 1.5 to 9.5.
    const float left = (float) x + 0.5f + 0.1f * (float) (width - 1);
    const float barWidth = juce::jmax (0.8f * (float) (width - 1), 0.0f);
    // With y 0, height 100 and the value at 30 the bar is 70 high; a position below the bottom
    // gives 0 instead of a negative height.
    const float barHeight = juce::jmax ((float) (height + y) - sliderPos, 0.0f);
    const juce::Rectangle<float> bar (left, sliderPos, barWidth, barHeight);

    g.setColour (c.withAlpha ((juce::uint8) 0x0c));
    g.fillRect (bar);
    g.setColour (c);
    g.drawRect (bar, 1.0f);

    // A value of exactly zero gets a line at its position, so a bar without height still leaves a
    // mark.
    if (s.getValue() == 0.0)
        g.drawLine (left, sliderPos, left + barWidth, sliderPos, 1.0f);
}

// Takes only the text and its colour from the label; font and centring are set here, whatever the
// label itself holds.
void QvCLAF_NormalLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (qvlook::boldFont ("Robot Medium", (float) (int) (0.8f * (float) label.getHeight())));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), label.getLocalBounds(), juce::Justification::centred, 1, 0.3f);
}

void QvCLAF_TimeDispLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth(), h = label.getHeight();
    if (w != cachedWidth)
    {
        cachedWidth = w;
        cachedBounds = { 0, 0, w, h };
        // Length of a bracket's arm: 12 pixels at height 40. The four sub-paths are separate, so
        // the edges between the corners stay open.
        const float a = (float) (int) (0.3f * (float) h);
        cornerPath.clear();
        const float W = (float) w, H = (float) h;
        cornerPath.startNewSubPath (0.0f, a);     cornerPath.lineTo (0.0f, 0.0f); cornerPath.lineTo (a, 0.0f);
        cornerPath.startNewSubPath (0.0f, H - a); cornerPath.lineTo (0.0f, H);    cornerPath.lineTo (a, H);
        cornerPath.startNewSubPath (W, a);        cornerPath.lineTo (W, 0.0f);    cornerPath.lineTo (W - a, 0.0f);
        cornerPath.startNewSubPath (W, H - a);    cornerPath.lineTo (W, H);       cornerPath.lineTo (W - a, H);
        // The stroke is centred on the label's edge, so only its inner half falls within the
        // bounds: at height 40 it is 6 wide, of which 3 lie inside.
        cornerStrokeWidth = juce::jmax (0.15f * (float) h, 1.0f);
    }

    g.setFont (qvlook::boldFont ("Robot Bold", (float) juce::roundToInt (0.93f * (float) h)));
    g.setColour (juce::Colour (0x9962eace));
    g.drawFittedText (label.getText(), borderArea (label), juce::Justification::centred, 1, 0.3f);

    g.setColour (juce::Colour (0x4c62eace));
    g.strokePath (cornerPath, juce::PathStrokeType (cornerStrokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void QvCLAF_PMDelay_TimeDispLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth(), h = label.getHeight();
    // One pixel is left free on each side, and a label smaller than that gives an empty area
    // rather than a negative one.
    const juce::Rectangle<int> area (1, 1, juce::jmax (w - 2, 0), juce::jmax (h - 2, 0));
    g.setFont (qvlook::boldFont ("DSEG7ClassicMini Regular", (float) juce::roundToInt (0.65f * (float) h)));
    g.setColour (juce::Colour (0x5462eace));
    // Unlit segments behind every digit, three at least.
    const auto unlit = juce::String::repeatedString ("8", juce::jmax (3, label.getText().length()));
    // Goes before the text so that the lit digits cover it. Both use the same font and area: "12"
    // is drawn over "888", "1234" over "8888".
    g.drawFittedText (unlit, area, juce::Justification::centred, 1, 0.3f);
    g.setColour (juce::Colour (0xff62eace));
    g.drawFittedText (label.getText(), area, juce::Justification::centred, 1, 0.3f);
}

void QvCLAF_StepLedLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The text is not drawn; the label's background colour is all that shows, so a change of state
    // has to reach it through that colour id.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
}

void QvEcho3_CLAF_DelayModeTabLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setFont (qvlook::boldFont ("Robot Bold", 0.61f * (float) label.getHeight()));
    g.setColour (label.findColour (juce::Label::textColourId));
    g.drawFittedText (label.getText(), borderArea (label), juce::Justification::centred, 1, 0.3f);
}
