/*
 * Checks what the look-and-feel classes hand to the framework: typefaces for font names, font
 * sizes, label positions and the pixels they draw. Drawing tests render a component or a single
 * draw call into an in-memory image and read pixels back, so no window is needed. One test instead
 * follows the default look that open editors share, from the first editor to the last. Looks set
 * on a component are detached again before the test ends.
 */
#include "gui/PluginEditor.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Knobs.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Main.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Misc.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

namespace QvLookTest
{
namespace
{
// Asks the look itself for the typeface, so its own name table decides. A null typeface gives an
// empty string, which matches no expected row and fails the comparison instead of crashing.
juce::String familyAndStyle (QvEcho3_CLAF_Base& look, const juce::String& name, int styleFlags = 0)
{
    auto typeface = look.getTypefaceForFont (juce::Font (name, 12.0f, styleFlags));
    return typeface == nullptr ? juce::String() : typeface->getName() + " / " + typeface->getStyle();
}

// Compares exact colours, so even a faint antialiased edge counts. It expects an image filled with
// an opaque background first; a result of 0 then means nothing visible was drawn.
int countPixelsNot (const juce::Image& image, juce::Colour background)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != background)
                ++n;
    return n;
}
} // namespace

TEST (EmbeddedTypefaces, TwentyNamesResolveToTheirFiles)
{
    QvEcho3_CLAF_Main look;
    // The requested name and the resulting style need not agree: "Robot Black" gives Roboto Bold,
    // and "DSEG7ClassicMini Regular" gives a Bold face. The right column is what callers really
    // get.
    const std::pair<const char*, const char*> rows[] = {
        { "Robot Bold", "Roboto / Bold" },
        { "Robot Medium", "Roboto / Medium" },
        { "Robot Medium Italic", "Roboto / Medium Italic" },
        { "Robot Regular", "Roboto / Regular" },
        { "Robot Bold Italic", "Roboto / Bold Italic" },
        { "Robot Black", "Roboto / Bold" },
        { "DSEG7ClassicMini Regular", "DSEG7 Classic / Bold" },
        { "DSEG14ClassicMini Regular", "DSEG14 Classic Mini / Regular" },
        { "Arrows", "Roboto / Medium" },
        { "Nevis", "League Spartan / Bold" },
        { "Kanit Regular", "Manrope / Regular" },
        { "Kanit Medium", "Manrope / Medium" },
        { "Kanit Bold", "Manrope / Bold" },
        { "Kanit SemiBold", "Manrope / SemiBold" },
        { "Kanit Black", "Manrope / ExtraBold" },
        { "Refusetr", "Bebas Neue / Regular" },
        { "Claire Hand Regular", "Comic Neue / Regular" },
        { "Claire Hand Bold", "Comic Neue / Bold" },
        { "Norican", "Kaushan Script / Regular" },
        { "Gloria", "Humor Sans / Regular" },
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ (familyAndStyle (look, name), juce::String (expected)) << name;

    // Only the name selects: case, trailing blanks, the framework's generic
    // names and style flags all fall to the default row or keep the row.
    for (const auto& other : { juce::String ("robot bold"), juce::String ("Robot Bold "), juce::String(),
                               juce::Font::getDefaultSansSerifFontName(), juce::Font::getDefaultSerifFontName(),
                               juce::Font::getDefaultMonospacedFontName() })
        EXPECT_EQ (familyAndStyle (look, other), "Roboto / Medium") << other;
    // Bold and italic faces of this family exist under other names, yet the flags do not switch to
    // them. A caller who wants one has to ask for it by name.
    EXPECT_EQ (familyAndStyle (look, "Robot Medium", juce::Font::bold | juce::Font::italic), "Roboto / Medium");
}

TEST (EmbeddedTypefaces, BubbleFontFollowsSliderHeight)
{
    QvEcho3_CLAF_Main look;
    juce::Slider slider;
    // The sizes fit 0.18 of the slider's height, brought to a whole number: 28 * 0.18 = 5.04 gives
    // 5.
    for (const auto& [height, font] : { std::pair<int, float> { 50, 9.0f }, { 100, 18.0f }, { 28, 5.0f } })
    {
        slider.setSize (40, height);
        EXPECT_EQ (look.getSliderPopupFont (slider).getHeight(), font) << height;
    }
}

TEST (SharedDefaultLook, LastEditorToCloseRemovesIt)
{
    Qvecho3AudioProcessor first, second;
    // Taken before any editor opens, since opening one replaces the default. The reference stays
    // bound to the original object, so its address can be compared at the end.
    auto& frameworkDefault = juce::LookAndFeel::getDefaultLookAndFeel();

    auto editorA = std::unique_ptr<juce::AudioProcessorEditor> (first.createEditorIfNeeded());
    auto* shared = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (shared, &frameworkDefault);
    EXPECT_NE (dynamic_cast<QvEcho3_CLAF_Main*> (shared), nullptr);

    auto editorB = std::unique_ptr<juce::AudioProcessorEditor> (second.createEditorIfNeeded());
    // Closes the editor that was opened first, while the second is still open. If the look went
    // away with the editor that brought it in, the second would be left without its look.
    editorA.reset();
    // The other instance's editor keeps its look and fonts.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    EXPECT_EQ (&editorB->getLookAndFeel(), shared);

    editorB.reset();
    // With no editor left, the very object that was the default at the start must be back, not
    // merely one of the same type.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &frameworkDefault);
}

TEST (Looks, DrawNothingWhereTheyShouldNot)
{
    // A hidden index slider and a rounded box one pixel wide leave no mark.
    const auto background = juce::Colour (0xff123456);
    QvCLAF_CtrlSlider ctrl;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&ctrl);
    // Gives the slider ample room, so an empty result comes from the look and not from a lack of
    // space.
    slider.setBounds (0, 0, 60, 20);
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        // The inner block ends the Graphics context before the pixels are read, so any drawing
        // still held by the context has reached the image.
        juce::Graphics g (image);
        g.fillAll (background);
        slider.paintEntireComponent (g, false);
    }
    EXPECT_EQ (countPixelsNot (image, background), 0);
    // JUCE requires that no component still uses a look when the look is destroyed, so it is
    // detached here.
    slider.setLookAndFeel (nullptr);

    QvCLAF_FreezeButton freeze;
    juce::TextButton button;
    button.setLookAndFeel (&freeze);
    button.setBounds (0, 0, 1, 20);
    juce::Image thin (juce::Image::ARGB, 1, 20, true);
    {
        juce::Graphics g (thin);
        g.fillAll (background);
        // Calls the background method directly, which leaves the button's text out of the count.
        // Red differs clearly from the background, so any part of the box would show.
        freeze.drawButtonBackground (g, button, juce::Colours::red, false, false);
    }
    EXPECT_EQ (countPixelsNot (thin, background), 0);
    button.setLookAndFeel (nullptr);
}

TEST (Looks, LfoWaveIconsCachePerWidth)
{
    // The triangle of a 100 x 50 button runs (30, 37.2), (50, 14), (70, 37.2);
    // making it taller keeps the icons built for its width.
    QvCLAF_LfoWaveButton look;
    // Apart from the colours and size, the text is all the test sets on the button, so it is what
    // selects the triangle.
    juce::TextButton button ("Tri");
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    // With a transparent button on a cleared image, alpha alone tells whether a pixel was drawn.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    // Reuses one button and one look for both sizes, so icons cached by the first call are there
    // for the second. The returned Image shares its pixels with the local one, and the Graphics
    // context has ended by the time the caller reads them.
    auto render = [&] (int w, int h)
    {
        button.setBounds (0, 0, w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
        return image;
    };

    auto image = render (100, 50);
    EXPECT_GT (image.getPixelAt (50, 14).getAlpha(), 100);   // apex
    // Halfway up the edge from (30, 37.2) to (50, 14) the line is at y = 25.6, inside pixel row
    // 25. The limit is lower than at the apex because a slanted line may cover the pixel only in
    // part.
    EXPECT_GT (image.getPixelAt (40, 25).getAlpha(), 60);    // on the rising edge
    // A base line closing the triangle at y = 37.2 would mark this pixel too, so the shape must be
    // open at the bottom as well as unfilled.
    EXPECT_EQ (image.getPixelAt (50, 37).getAlpha(), 0);     // inside, no fill

    // Must come after the 100 x 50 render, which fills the cache for this width. An icon stretched
    // to the new height would have its apex at 14 * 80 / 50 = 22.4 instead of 14.
    image = render (100, 80);
    EXPECT_GT (image.getPixelAt (50, 14).getAlpha(), 100) << "a taller button keeps the icons of its width";
    button.setLookAndFeel (nullptr);
}

TEST (Looks, FlatMenusLeaveTheRightOfTheBoxToTheArrow)
{
    QvCLAF_FlatMenu flat;
    QvCLAF_FlatMenu2 flat2;
    // Both entries need the same pointer type for the list to compile, hence the cast to the base
    // class. The box and label are new in each pass, so nothing set by the first look can satisfy
    // the checks for the second.
    for (QvCLAF_FlatMenu* look : { &flat, static_cast<QvCLAF_FlatMenu*> (&flat2) })
    {
        juce::ComboBox box;
        juce::Label label;
        box.setSize (100, 20);
        look->positionComboBoxText (box, label);
        // The text ends at x = 1 + 72 = 73, which leaves 27 of the 100 pixels free on the right.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 72, 19));
        EXPECT_EQ (label.getFont().getHeight(), 16.0f);
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    }
}
} // namespace QvLookTest
