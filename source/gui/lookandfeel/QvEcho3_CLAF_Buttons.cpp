/*
 * Draws the word and letter buttons out of a few shared pieces: box and tile backgrounds, one-line
 * and split captions, and rules that pick a text colour from the button's state. JUCE calls a
 * look's background method first and its text method second, so captions land on top. Some looks
 * leave one of the two empty and do all their drawing in the other. Colours and state are read
 * from the button at each paint and not stored, so one look object can serve many buttons.
 */
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"

using juce::TextButton;

namespace qvbutton
{
juce::Colour textOn (juce::Button& b) { return b.findColour (TextButton::textColourOnId); }
juce::Colour textOff (juce::Button& b) { return b.findColour (TextButton::textColourOffId); }
juce::Colour toggleColour (juce::Button& b) { return b.getToggleState() ? textOn (b) : textOff (b); }

// Hover changes only a button that is off; one that is on keeps its on colour under the mouse.
juce::Colour toggleBrighterOnHover (juce::Button& b, float amount)
{
    if (b.getToggleState())
        return textOn (b);
    return b.isMouseOver() ? textOff (b).brighter (amount) : textOff (b);
}

// For momentary buttons: the on colour lasts only as long as the button is down, whatever its
// toggle state.
juce::Colour heldColour (juce::Button& b)
{
    return b.getState() == juce::Button::buttonDown ? textOn (b) : textOff (b);
}

// Same hover rule as toggleBrighterOnHover, with being held down in place of being toggled on.
juce::Colour heldBrighterOnHover (juce::Button& b, float amount)
{
    if (b.getState() == juce::Button::buttonDown)
        return textOn (b);
    return b.isMouseOver() ? textOff (b).brighter (amount) : textOff (b);
}

void roundedBox (juce::Graphics& g, juce::Button& b, juce::Colour start, bool highlighted, bool pressed,
                 float enabledAlpha)
{
    // Keyboard focus, also that of a child component, shows as stronger saturation. When the
    // button is disabled, 0.5 takes the place of enabledAlpha; the two are not multiplied.
    auto colour = start.withMultipliedSaturation (b.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                       .withMultipliedAlpha (b.isEnabled() ? enabledAlpha : 0.5f);
    // Pressed is tested first because a pressed button is usually under the mouse too, and the
    // stronger contrast should win.
    if (pressed)
        colour = colour.contrasting (0.2f);
    else if (highlighted)
        colour = colour.contrasting (0.1f);

    // One pixel less than the button, to go with the 0.5 offset below. A button one pixel wide or
    // high leaves nothing to fill, so it is skipped.
    const float w = (float) b.getWidth() - 1.0f, h = (float) b.getHeight() - 1.0f;
    if (w <= 0.0f || h <= 0.0f)
        return;

    const bool left = b.isConnectedOnLeft(), right = b.isConnectedOnRight();
    const bool top = b.isConnectedOnTop(), bottom = b.isConnectedOnBottom();

    juce::Path p;
    // A corner is rounded only if neither of its two sides is joined to a neighbour. A button
    // connected on the left gets square left corners, so a row of joined buttons reads as one
    // strip.
    p.addRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 4.0f,
                           ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.setColour (colour);
    g.fillPath (p);
}

void flatTile (juce::Graphics& g, juce::Button& b, bool highlighted)
{
    const auto r = b.getLocalBounds().toFloat();
    // This first fill remains visible in the four corners outside the rounded tile. Both colours
    // are used whatever the toggle state, which therefore has to show in the caption.
    g.fillAll (b.findColour (TextButton::buttonColourId));
    g.setColour (b.findColour (TextButton::buttonOnColourId));
    g.fillRoundedRectangle (r, 4.0f);
    hoverOutline (g, b, highlighted);
}

// Also serves by itself as the whole background of the In/Out and Pre/Post looks, which draw
// nothing until the mouse is over them.
void hoverOutline (juce::Graphics& g, juce::Button& b, bool highlighted)
{
    if (! highlighted)
        return;
    g.setColour (juce::Colour (0xff909090));
    g.drawRoundedRectangle (b.getLocalBounds().toFloat(), 4.0f, 1.0f);
}

void caption (juce::Graphics& g, juce::Button& b, const juce::String& text, const juce::Font& font, juce::Colour colour,
              float minimumHorizontalScale)
{
    g.setFont (font);
    g.setColour (colour);
    // Leaves 2 px at the sides and 1 px above and below: a 60 x 20 button gives a 56 x 18 text
    // area. The jmax calls keep the size from going negative on tiny buttons.
    g.drawFittedText (text, 2, 1, juce::jmax (0, b.getWidth() - 4), juce::jmax (0, b.getHeight() - 2),
                      juce::Justification::centred, 1, minimumHorizontalScale);
}

void splitCaption (juce::Graphics& g, juce::Button& b, const juce::String& left, const juce::String& right,
                   const juce::Font& font)
{
    const int w = b.getWidth(), h = b.getHeight();
    // Subtracting the truncated half rounds up: w = 41 gives l = 21.
    const int l = w - (int) ((float) w * 0.5f);
    const bool on = b.getToggleState();
    g.setFont (font);
    // The lit half names the current choice: the left word when the toggle is off, the right one
    // when it is on.
    g.setColour (on ? textOff (b) : textOn (b));
    g.drawFittedText (left, 0, 0, l, h, juce::Justification::centred, 1, 0.3f);
    g.setColour (on ? textOn (b) : textOff (b));
    g.drawFittedText (right, l, 0, l, h, juce::Justification::centred, 1, 0.3f);
}
} // namespace qvbutton

namespace
{
float hf (juce::Button& b) { return (float) b.getHeight(); }
// Font height in whole pixels: a button 24 high with k = 0.6 gives 14.4, hence 14.
float roundedHeight (juce::Button& b, float k) { return (float) juce::roundToInt (hf (b) * k); }
juce::Font font (const char* name, float height) { return qvlook::boldFont (name, height); }

// Font factor of the filter-mode style selectors, chosen by the caption.
float filterModeFactor (const juce::String& text, float forSML, float forPrePost, float otherwise)
{
    // The match is exact and case-sensitive, and any other caption takes the last factor. With
    // 0.8, 0.765 and 0.67 on a button 20 high, "S" is drawn at 16, "Pre" at 15 and longer words at
    // 13.
    if (text == "S" || text == "M" || text == "L")
        return forSML;
    if (text == "Pre" || text == "Post")
        return forPrePost;
    return otherwise;
}
} // namespace

using namespace qvbutton;

// These macros supply only the signature, and the body follows at the point of use, so the bodies
// depend on the parameter names g, b, bg, highlighted and pressed. QV_TEXT leaves its two flags
// unnamed; text methods ask the button itself about hover and press.
#define QV_BACKGROUND(ClassName) \
    void ClassName::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& bg, bool highlighted, bool pressed)
#define QV_TEXT(ClassName) \
    void ClassName::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)

// JUCE passes in bg already chosen by toggle state from the button's two background colours, so
// this box shows on and off without a test here.
QV_BACKGROUND (QvCLAF_FreezeButton) { roundedBox (g, b, bg, highlighted, pressed); }
QV_TEXT (QvCLAF_FreezeButton) { caption (g, b, b.getButtonText(), font ("Robot Medium", hf (b) * 0.8f), toggleColour (b)); }

QV_BACKGROUND (QvCLAF_TapOnOffButton) { roundedBox (g, b, bg, highlighted, pressed); }
QV_TEXT (QvCLAF_TapOnOffButton)
{
    caption (g, b, b.getButtonText(), font ("Robot Bold", roundedHeight (b, 0.6f)), toggleBrighterOnHover (b, 0.6f));
}

QV_BACKGROUND (QvCLAF_TimeMulButton) { roundedBox (g, b, bg, highlighted, pressed); }
QV_TEXT (QvCLAF_TimeMulButton)
{
    // Hover enlarges the caption as well as brightening it: on a button 20 high the font goes from
    // 18 to 24.
    caption (g, b, b.getButtonText(), font ("Robot Bold", roundedHeight (b, b.isMouseOver() ? 1.2f : 0.9f)),
             toggleBrighterOnHover (b, 0.8f));
}

QV_BACKGROUND (QvCLAF_VowelButton) { roundedBox (g, b, bg, highlighted, pressed); }
QV_TEXT (QvCLAF_VowelButton)
{
    caption (g, b, b.getButtonText(), font ("Robot Medium", roundedHeight (b, b.isMouseOver() ? 0.93f : 0.78f)),
             toggleBrighterOnHover (b, 0.7f));
}

QV_BACKGROUND (QvEcho3_CLAF_DelayPanelButton) { roundedBox (g, b, bg, highlighted, pressed); }
QV_TEXT (QvEcho3_CLAF_DelayPanelButton) { caption (g, b, b.getButtonText(), font ("Robot Bold", hf (b) * 0.7f), toggleColour (b)); }

QV_BACKGROUND (QvEcho3_FilterModeButton) { roundedBox (g, b, bg, highlighted, pressed); }
QV_TEXT (QvEcho3_FilterModeButton)
{
    const float k = filterModeFactor (b.getButtonText(), 0.8f, 0.765f, 0.67f);
    caption (g, b, b.getButtonText(), font ("Robot Bold", roundedHeight (b, k)), toggleBrighterOnHover (b, 0.7f));
}

QV_BACKGROUND (QvEcho3_CLAF_RandomizerRndRstButton)
{
    juce::ignoreUnused (bg);
    // bg follows the toggle state, while this look has to follow the press, so it picks its own
    // starting colour. roundedBox then adds its contrast for hover and press on top.
    const auto start = b.findColour (b.getState() == juce::Button::buttonDown ? TextButton::buttonOnColourId
                                                                               : TextButton::buttonColourId);
    roundedBox (g, b, start, highlighted, pressed);
}
QV_TEXT (QvEcho3_CLAF_RandomizerRndRstButton)
{
    caption (g, b, b.getButtonText(), font ("Robot Bold", hf (b) * 0.8f), b.isMouseButtonDown() ? textOn (b) : textOff (b));
}

// Left empty so that whatever lies behind the button shows through; hover is visible only in the
// caption's size and colour.
QV_BACKGROUND (QvEcho3_CLAF_DelayModeButton) { juce::ignoreUnused (g, b, bg, highlighted, pressed); }
QV_TEXT (QvEcho3_CLAF_DelayModeButton)
{
    caption (g, b, b.getButtonText(), font ("Robot Black", roundedHeight (b, b.isMouseOver() ? 0.7f : 0.6f)),
             toggleBrighterOnHover (b, 0.6f));
}

QV_BACKGROUND (QvEcho3_CLAF_FilterModeButton2) { juce::ignoreUnused (g, b, bg, highlighted, pressed); }
QV_TEXT (QvEcho3_CLAF_FilterModeButton2)
{
    const bool over = b.isMouseOver();
    // All three factors grow together on hover, so captions keep their relative sizes: at height
    // 20 an "S" goes from 16 to 19.
    const float k = filterModeFactor (b.getButtonText(), over ? 0.93f : 0.8f, over ? 0.86f : 0.765f, over ? 0.77f : 0.67f);
    caption (g, b, b.getButtonText(), font ("Robot Bold", roundedHeight (b, k)), toggleBrighterOnHover (b, 0.6f));
}

QV_BACKGROUND (QvEcho3_CLAF_FlatButton) { juce::ignoreUnused (bg, pressed); flatTile (g, b, highlighted); }
QV_TEXT (QvEcho3_CLAF_FlatButton) { caption (g, b, b.getButtonText(), font ("Robot Medium", hf (b) * 0.7f), toggleColour (b)); }

QV_BACKGROUND (QvEcho3_CLAF_FxFuncOnOffButton) { juce::ignoreUnused (bg, pressed); flatTile (g, b, highlighted); }
QV_TEXT (QvEcho3_CLAF_FxFuncOnOffButton)
{
    // The button's own text acts as a key here and is not what appears. "pingpong" spells out its
    // toggle state, "mtap" shows a fixed word whose colour alone tells the state, and any other
    // text draws no caption.
    juce::String text;
    if (b.getButtonText() == "pingpong")
        text = b.getToggleState() ? "ON" : "OFF";
    else if (b.getButtonText() == "mtap")
        text = "Sprd";
    else
        return;
    caption (g, b, text, font ("Robot Medium", hf (b) * 0.85f), toggleColour (b));
}

QV_BACKGROUND (QvEcho3_CLAF_PlusMinusButton) { juce::ignoreUnused (bg, pressed); flatTile (g, b, highlighted); }
// Off lights the plus, on lights the minus.
QV_TEXT (QvEcho3_CLAF_PlusMinusButton) { splitCaption (g, b, "+", "-", font ("Robot Medium", hf (b) * 0.85f)); }

QV_BACKGROUND (QvEcho3_DuckerSourceInOutButton) { juce::ignoreUnused (bg, pressed); hoverOutline (g, b, highlighted); }
QV_TEXT (QvEcho3_DuckerSourceInOutButton) { splitCaption (g, b, "In", "Out", font ("Robot Bold", hf (b) * 0.88f)); }

QV_BACKGROUND (QvEcho3_FxPrePostButton) { juce::ignoreUnused (bg, pressed); hoverOutline (g, b, highlighted); }
QV_TEXT (QvEcho3_FxPrePostButton) { splitCaption (g, b, "Pre", "Post", font ("Robot Bold", hf (b) * 0.88f)); }

QV_BACKGROUND (QvEcho3_CLAF_RandomizerWndwButton)
{
    juce::ignoreUnused (bg, pressed);
    g.fillAll (b.findColour (TextButton::buttonColourId));
    if (highlighted)
    {
        // withAlpha with a uint8 replaces the alpha, here by about one half, so the frame is
        // fainter than the caption.
        g.setColour (textOn (b).withAlpha ((juce::uint8) 0x7f));
        g.drawRect (b.getLocalBounds(), 1);
    }
}
QV_TEXT (QvEcho3_CLAF_RandomizerWndwButton)
{
    caption (g, b, b.getButtonText(), font ("Robot Medium", roundedHeight (b, 0.75f)), toggleColour (b));
}

QV_BACKGROUND (QvCLAF_RndRstButton)
{
    juce::ignoreUnused (bg);
    // Filled by press instead of toggle state, in step with heldColour in the caption.
    g.fillAll (b.findColour (pressed ? TextButton::buttonOnColourId : TextButton::buttonColourId));
    if (highlighted)
    {
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (b.getLocalBounds(), 1);
    }
}
QV_TEXT (QvCLAF_RndRstButton) { caption (g, b, b.getButtonText(), font ("Robot Medium", hf (b) * 0.81f), heldColour (b)); }

QV_BACKGROUND (QvCLAF_RndRstButton2) { juce::ignoreUnused (g, b, bg, highlighted, pressed); }
QV_TEXT (QvCLAF_RndRstButton2)
{
    caption (g, b, b.getButtonText(), font ("Robot Bold", roundedHeight (b, 0.7f)), heldBrighterOnHover (b, 0.7f));
}

QV_BACKGROUND (QvCLAF_CompareButton)
{
    juce::ignoreUnused (bg, pressed);
    const int w = b.getWidth(), h = b.getHeight();
    // The frame also answers to hover: its alpha is 204 at rest and 255 under the mouse.
    const auto frame = qvlook::withAlphaFactor (b.findColour (TextButton::buttonColourId), highlighted ? 1.0f : 0.8f);
    const auto lit = textOn (b).withAlpha ((juce::uint8) 0xfd);
    const int d = w - (int) ((float) w * 0.5f);
    g.setFont (font ("Robot Bold", hf (b) * 0.86f));

    // Both letters are always drawn. When on, A is lit and B stands framed in the off colour; when
    // off, B is lit and A is framed. The frame thus marks the side that is not current.
    if (b.getToggleState())
    {
        // Keeps the frame width w - m - 1 from going negative: at w = 1, d is 1, m becomes 0 and
        // the width is 0.
        const int m = juce::jmin (w - 1, d);
        g.setColour (lit);
        g.drawFittedText ("A", 0, 0, d, h, juce::Justification::centred, 1, 0.3f);
        g.setColour (frame);
        g.drawRect (m, 0, w - m - 1, h, 1);
        g.setColour (textOff (b));
        g.drawFittedText ("B", m, 0, w - m - 1, h, juce::Justification::centred, 1, 0.3f);
    }
    else
    {
        g.setColour (frame);
        g.drawRect (0, 0, d, h, 1);
        g.setColour (textOff (b));
        g.drawFittedText ("A", 0, 0, d, h, juce::Justification::centred, 1, 0.3f);
        g.setColour (lit);
        g.drawFittedText ("B", d, 0, d, h, juce::Justification::centred, 1, 0.3f);
    }
}
// The letters were already drawn with the background, since their colours and frames depend on the
// same split.
QV_TEXT (QvCLAF_CompareButton) { juce::ignoreUnused (g, b); }

QV_BACKGROUND (QvCLAF_GridButton)
{
    juce::ignoreUnused (bg, highlighted, pressed);
    const int w = b.getWidth(), hh = juce::jmax (0, b.getHeight());
    const int d = juce::jmax (1, juce::roundToInt ((float) w * 0.03f));
    // The pad takes the lower part and leaves the top for the caption strip: a button of 100 x 50
    // gives d = 3, top = 21 and a pad of 94 x 29.
    const int top = juce::jmin ((int) ((float) hh * 0.43f), hh);
    const juce::Rectangle<float> pad ((float) d, (float) top, (float) juce::jmax (0, w - 2 * d), (float) (hh - top));

    g.setColour (b.findColour (TextButton::buttonColourId));
    g.fillRoundedRectangle (pad, 2.0f);
    if (b.getToggleState())
    {
        const auto on = b.findColour (TextButton::buttonOnColourId);
        // A translucent layer over the base colour, closed off by an opaque outline, so the base
        // still shows through when on.
        g.setColour (on.withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (pad, 2.0f);
        g.setColour (on);
        g.drawRoundedRectangle (pad, 2.0f, 1.0f);
    }
}
QV_TEXT (QvCLAF_GridButton)
{
    const int hs = juce::jmax (0, b.getHeight() - 2);
    // What remains after the truncated 70 percent: height 50 gives hs = 48, s = 48 - 33 = 15, a
    // strip from y = 1 to 16, which ends above the pad's top at 21.
    const int s = hs - juce::jmin ((int) ((float) hs * 0.7f), hs);
    const juce::Rectangle<int> strip (1, 1, juce::jmax (0, b.getWidth() - 2), s);
    g.setFont (font ("Robot Bold", (float) (int) ((float) s * 0.8f)));
    g.setColour (textOn (b));
    g.drawFittedText (b.getButtonText(), strip, juce::Justification::centred, 1, 0.3f);
    // The off colour serves as frame colour here; neither strip colour depends on the toggle,
    // which shows in the pad alone.
    g.setColour (textOff (b));
    g.drawRect (strip, 1);
}

QV_BACKGROUND (QvEcho3_CLAF_MenuButton)
{
    juce::ignoreUnused (bg);
    const int w = b.getWidth(), h = b.getHeight();
    if (pressed)
        g.fillAll (b.findColour (TextButton::buttonOnColourId));

    g.setColour (qvlook::withAlphaFactor (b.findColour (TextButton::buttonColourId), highlighted ? 1.0f : 0.8f));
    g.drawRect (0, 0, w, h, 1);

    const auto text = b.getButtonText();
    // Only the two arrow captions are drawn as shapes here. The text method returns early for the
    // same two strings, so the lists must match or an arrow would be drawn twice or not at all.
    if (text != "<" && text != ">")
        return;

    // Truncated to whole pixels: a button of 24 x 20 puts the tip of "<" at (7, 10) and its base
    // at x = 16, from y = 5 to 15.
    const float x1 = (float) (int) ((float) w * 0.3f), x2 = (float) (int) ((float) w * 0.7f);
    const float yMid = (float) (int) ((float) h * 0.5f), yTop = (float) (int) ((float) h * 0.25f),
                yBottom = (float) (int) ((float) h * 0.75f);
    juce::Path arrow;
    if (text == "<")
        arrow.addTriangle (x1, yMid, x2, yTop, x2, yBottom);
    else
        arrow.addTriangle (x2, yMid, x1, yTop, x1, yBottom);

    g.setColour (pressed ? textOn (b) : qvlook::withAlphaFactor (textOff (b), highlighted ? 1.0f : 0.9f));
    g.strokePath (arrow, juce::PathStrokeType (1.0f));
}
QV_TEXT (QvEcho3_CLAF_MenuButton)
{
    const auto text = b.getButtonText();
    if (text == "<" || text == ">")
        return;
    const auto colour = b.getState() == juce::Button::buttonDown
                            ? textOn (b)
                            : qvlook::withAlphaFactor (textOff (b), b.isMouseOver() ? 1.0f : 0.95f);
    // A preset name of any length stays readable: squeezed a little, then
    // cut with an ellipsis (the preset menu shows it whole).
    caption (g, b, text, font ("Robot Medium", roundedHeight (b, 0.79f)), colour, 0.85f);
}
