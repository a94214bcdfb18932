/*
 * Supplies what the looks have in common: embedded fonts, the value bubble, the lasso and the
 * slider popup font. A font request passes from getTypefaceForFont through findEmbeddedTypeface to
 * one row of a static table, and the bytes of that row become the typeface.
 */
#include "gui/lookandfeel/QvEcho3_CLAF_Base.h"

#include <QvEcho3Fonts.h>

// Pastes Size onto the resource name, so RobotoBold_ttf brings in both the data and
// RobotoBold_ttfSize.
#define QV_FONT_ROW(typefaceName, resource, file) { typefaceName, file, QvEcho3Fonts::resource, QvEcho3Fonts::resource##Size }

// Built on the first call and kept until the program ends, so references to its rows stay valid.
// Add new rows above the last one, whose position gives it its role. Several names may share one
// file.
const std::vector<QvEcho3_EmbeddedTypeface>& embeddedTypefaceTable()
{
    // The names are those the looks and panels ask for; the files are free
    // fonts of a similar character (see resources/fonts/FONTS.md).
    static const std::vector<QvEcho3_EmbeddedTypeface> table {
        QV_FONT_ROW ("Robot Bold", RobotoBold_ttf, "Roboto-Bold.ttf"),
        QV_FONT_ROW ("Robot Medium", RobotoMedium_ttf, "Roboto-Medium.ttf"),
        QV_FONT_ROW ("Robot Medium Italic", RobotoMediumItalic_ttf, "Roboto-MediumItalic.ttf"),
        QV_FONT_ROW ("Robot Regular", RobotoRegular_ttf, "Roboto-Regular.ttf"),
        QV_FONT_ROW ("Robot Bold Italic", RobotoBoldItalic_ttf, "Roboto-BoldItalic.ttf"),
        QV_FONT_ROW ("Robot Black", RobotoBold_ttf, "Roboto-Bold.ttf"),
        QV_FONT_ROW ("DSEG7ClassicMini Regular", DSEG7ClassicBold_ttf, "DSEG7Classic-Bold.ttf"),
        QV_FONT_ROW ("DSEG14ClassicMini Regular", DSEG14ClassicMiniRegular_ttf, "DSEG14ClassicMini-Regular.ttf"),
        QV_FONT_ROW ("Arrows", RobotoMedium_ttf, "Roboto-Medium.ttf"),
        QV_FONT_ROW ("Nevis", LeagueSpartanBold_otf, "LeagueSpartan-Bold.otf"),
        QV_FONT_ROW ("Kanit Regular", ManropeRegular_ttf, "Manrope-Regular.ttf"),
        QV_FONT_ROW ("Kanit Medium", ManropeMedium_ttf, "Manrope-Medium.ttf"),
        QV_FONT_ROW ("Kanit Bold", ManropeBold_ttf, "Manrope-Bold.ttf"),
        QV_FONT_ROW ("Kanit SemiBold", ManropeSemiBold_ttf, "Manrope-SemiBold.ttf"),
        QV_FONT_ROW ("Kanit Black", ManropeExtraBold_ttf, "Manrope-ExtraBold.ttf"),
        QV_FONT_ROW ("Refusetr", BebasNeueRegular_otf, "BebasNeue-Regular.otf"),
        QV_FONT_ROW ("Claire Hand Regular", ComicNeueRegular_otf, "ComicNeue-Regular.otf"),
        QV_FONT_ROW ("Claire Hand Bold", ComicNeueBold_otf, "ComicNeue-Bold.otf"),
        QV_FONT_ROW ("Norican", KaushanScriptRegular_otf, "KaushanScript-Regular.otf"),
        QV_FONT_ROW ("Gloria", HumorSans_ttf, "Humor-Sans.ttf"),
        QV_FONT_ROW ("", RobotoMedium_ttf, "Roboto-Medium.ttf"),
    };
    return table;
}

#undef QV_FONT_ROW

const QvEcho3_EmbeddedTypeface& QvEcho3_CLAF_Base::findEmbeddedTypeface (const juce::String& name)
{
    const auto& table = embeddedTypefaceTable();
    // The loop stops before the last row, which is returned when nothing matched. If a name
    // occurred twice, the earlier row would win.
    for (int i = 0; i < (int) table.size() - 1; ++i)
        if (name == table[(size_t) i].name)
            return table[(size_t) i];
    return table.back();
}

juce::Typeface::Ptr QvEcho3_CLAF_Base::getTypefaceForFont (const juce::Font& font)
{
    // Only the name picks the row. Bold and italic flags of the font play no part, so a weight is
    // chosen by asking for a name such as "Robot Bold Italic".
    const auto& row = findEmbeddedTypeface (font.getTypefaceName());
    return juce::Typeface::createSystemTypefaceFor (row.data, (size_t) row.size);
}

void QvEcho3_CLAF_Base::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                    const juce::Rectangle<float>& body)
{
    // The path is a member reused by each call; without clearing, earlier bubbles would be drawn
    // again.
    bubblePath.clear();

    // Inset by half a pixel so that the 1 px outline covers whole pixels: a body from x = 10 to 50
    // gives a path from 10.5 to 49.5.
    const juce::Rectangle<float> bodyArea (body.getX() + 0.5f, body.getY() + 0.5f,
                                           juce::jmax (0.0f, body.getWidth() - 1.0f),
                                           juce::jmax (0.0f, body.getHeight() - 1.0f));
    const juce::Rectangle<float> tipSquare (tip.x, tip.y, 1.0f, 1.0f);
    // The arrow leaves the body, so the permitted area has to include the tip as well.
    const auto maximumArea = (body.getWidth() > 0.0f && body.getHeight() > 0.0f) ? body.getUnion (tipSquare) : tipSquare;
    // The arrow base shrinks with small bubbles: a body of 100 x 40 gives min (15, 20, 8) = 8.
    const float arrowBase = juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);

    bubblePath.addBubble (bodyArea, maximumArea, tip, 1.0f, arrowBase);

    g.setColour (juce::Colour (0xc5000000));
    g.fillPath (bubblePath);
    g.setColour (juce::Colour (0xffaaaaaa));
    g.strokePath (bubblePath, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void QvEcho3_CLAF_Base::drawLasso (juce::Graphics& g, juce::Component& lasso)
{
    g.fillAll (lasso.findColour (0x1000440));
    g.setColour (lasso.findColour (0x1000441));
    g.drawRect (lasso.getLocalBounds(), 1);
}

juce::Font QvEcho3_CLAF_Base::getSliderPopupFont (juce::Slider& slider)
{
    // Rounded to whole pixels: a slider 60 high gives 10.8, hence 11.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(),
                       (float) juce::roundToInt ((float) slider.getHeight() * 0.18f), juce::Font::bold);
}
