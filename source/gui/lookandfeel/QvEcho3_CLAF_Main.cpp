/*
 * Draws text buttons, alert windows, tooltips and tick boxes, and installs a default look.
 * QvEcho3_SharedDefaultLook makes its look member JUCE's default when constructed and withdraws it
 * when destroyed. Tooltips are measured in getTooltipBounds and painted in drawTooltip through the
 * same layoutTooltipText, so the box fits the text. Alert windows are built by createAlertWindow,
 * which ties them to this look, and painted by drawAlertBox.
 */
#include "gui/lookandfeel/QvEcho3_CLAF_Main.h"

// Hover and press are ignored, so only the toggle state changes the fill.
void QvEcho3_CLAF_Main::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool)
{
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                            : juce::TextButton::buttonColourId));
    g.fillRect (button.getLocalBounds());
}

void QvEcho3_CLAF_Main::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int width = button.getWidth(), height = button.getHeight();
    const auto font = qvlook::boldFont ("Robot Medium", (float) juce::roundToInt ((float) height * 0.8f));
    g.setFont (font);
    // This asks the look, whereas the background asks the button, so a text colour set on a single
    // button has no effect here.
    g.setColour (findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                     : juce::TextButton::textColourOffId));

    // A side joined to a neighbour gets a smaller indent. For 100 x 30, cornerSize is 15, so a
    // free side gets 2 + 15 / 2 = 9 and a joined one 2 + 15 / 4 = 5, unless fontHeight is lower;
    // two free sides leave 82 for the text.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 1);
}

// The caller receives a new window and owns it. Button counts other than 1, 2 or 3 add no buttons.
juce::AlertWindow* QvEcho3_CLAF_Main::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3,
                                                         juce::AlertWindow::AlertIconType iconType, int numButtons,
                                                         juce::Component* associatedComponent)
{
    // Its buttons take their size from the window's look as they are added.
    auto* window = new juce::AlertWindow (title, message, iconType, associatedComponent);
    window->setLookAndFeel (this);

    if (numButtons == 1)
    {
        window->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else
    {
        // Shortcuts are the lower-case first letters, so Save answers to s. If both captions start
        // alike, as with Delete and Discard, the second gets an empty KeyPress and the first keeps
        // the letter.
        const juce::KeyPress button1ShortCut ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
        juce::KeyPress button2ShortCut ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);
        if (button1ShortCut == button2ShortCut)
            button2ShortCut = juce::KeyPress();

        // The last button returns 0 and takes Escape, so cancelling gives the same result in both
        // layouts. Return is bound only when there are two buttons.
        if (numButtons == 2)
        {
            window->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), button1ShortCut);
            window->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), button2ShortCut);
        }
        else if (numButtons == 3)
        {
            window->addButton (button1, 1, button1ShortCut);
            window->addButton (button2, 2, button2ShortCut);
            window->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        }
    }

    return window;
}

void QvEcho3_CLAF_Main::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                      const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    int iconSpaceUsed = 0;
    const auto iconType = alert.getAlertType();

    if (iconType != juce::MessageBoxIconType::NoIcon)
    {
        // With extra controls or a third button the icon is limited by the text: a text area 40
        // high gives at most 90 instead of 130. The rectangle starts a tenth of its size above and
        // left of the window, -13 for 130, so the corner cuts the icon off.
        int iconSize = juce::jmin (130, alert.getHeight() + 20);
        if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
            iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

        const juce::Rectangle<int> iconRect (iconSize / -10, iconSize / -10, iconSize, iconSize);
        juce::Path icon;
        juce::juce_wchar character;
        juce::uint32 colour;

        if (iconType == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconRect.getWidth() * 0.5f, (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = 0x55ff5555;
        }
        else
        {
            colour = iconType == juce::MessageBoxIconType::InfoIcon ? 0x605555ff : 0x40b69900;
            character = iconType == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
        }

        juce::GlyphArrangement ga;
        ga.addFittedText (juce::Font ((float) iconRect.getHeight() * 0.9f, juce::Font::bold),
                          juce::String::charToString (character), (float) iconRect.getX(), (float) iconRect.getY(),
                          (float) iconRect.getWidth(), (float) iconRect.getHeight(), juce::Justification::centred, false);
        // The character's outline joins the same path, and the even-odd fill set below turns it
        // into a hole in the sign. The triangle is rounded earlier, so the character keeps its
        // shape.
        ga.createPath (icon);

        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (icon);

        iconSpaceUsed = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpaceUsed, textArea.getY(),
                                              textArea.getWidth() - iconSpaceUsed, textArea.getHeight()).toFloat());

    const int w = alert.getWidth(), h = alert.getHeight();
    juce::Path sheen;
    // At width 400 this slanted sheet spans 220 at the top and 40 at the bottom. Being drawn last,
    // it also tints the text and icon, with about 7 % white.
    sheen.startNewSubPath (0.0f, 0.0f);
    sheen.lineTo ((float) (int) ((float) w * 0.55f), 0.0f);
    sheen.lineTo ((float) (int) ((float) w * 0.1f), (float) h);
    sheen.lineTo (0.0f, (float) h);
    sheen.closeSubPath();
    g.setColour (juce::Colour (0x11ffffff));
    g.fillPath (sheen);
}

int QvEcho3_CLAF_Main::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

// The three alert fonts scale with the button height: 30 asks boldFont for 12 here, 21 for the
// message and 15 for getAlertWindowFont.
juce::Font QvEcho3_CLAF_Main::getAlertWindowTitleFont()
{
    return qvlook::boldFont ("Robot Medium", (float) getAlertWindowButtonHeight() * 0.4f);
}

juce::Font QvEcho3_CLAF_Main::getAlertWindowMessageFont()
{
    return qvlook::boldFont ("Robot Medium", (float) getAlertWindowButtonHeight() * 0.7f);
}

juce::Font QvEcho3_CLAF_Main::getAlertWindowFont()
{
    return qvlook::boldFont ("Robot Medium", (float) getAlertWindowButtonHeight() * 0.5f);
}

juce::TextLayout QvEcho3_CLAF_Main::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, juce::Font (13.0f, juce::Font::bold), colour);

    juce::TextLayout tl;
    tl.createLayoutWithBalancedLineLengths (s, 400.0f);
    return tl;
}

juce::Rectangle<int> QvEcho3_CLAF_Main::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // Colour does not affect the size, so black serves for measuring. The 14 and 6 added below are
    // padding around the text.
    const auto tl = layoutTooltipText (tipText, juce::Colours::black);
    int w = (int) (tl.getWidth() + 14.0f);
    int h = (int) (tl.getHeight() + 6.0f);

    // The tip goes to the side with more room: in a parent from 0 to 1000 with w = 114, a pointer
    // at 700 gives x = 574 and one at 300 gives 324.
    int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - 12 - w : screenPos.x + 24;
    int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - 6 - h : screenPos.y + 6;

    // The size is cut to the parent first, so that the upper limits below cannot fall under the
    // lower ones.
    w = juce::jmin (w, parentArea.getWidth());
    h = juce::jmin (h, parentArea.getHeight());
    x = juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x);
    y = juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y);
    return { x, y, w, h };
}

void QvEcho3_CLAF_Main::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> ((float) width, (float) height));
}

void QvEcho3_CLAF_Main::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box (x, y, w, h);
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (box, juce::jmin (4.0f, 0.3f * w), 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        auto tick = getTickShape (0.75f);
        // The tick keeps its proportions within the middle 56 % of the width and 50 % of the
        // height.
        g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (0.22f * w, 0.25f * h), true));
    }
}

QvEcho3_SharedDefaultLook::QvEcho3_SharedDefaultLook()
{
    // Fonts resolved under an earlier default look stay cached by name.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();
}

QvEcho3_SharedDefaultLook::~QvEcho3_SharedDefaultLook()
{
    // A look made default since then is left in place. Otherwise the pointer is reset before the
    // look member is destroyed, and JUCE falls back to its built-in look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
