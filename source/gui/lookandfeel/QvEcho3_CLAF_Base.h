#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One row of the table that maps the typeface names our looks ask for to the
// font files compiled into the plug-in.
struct QvEcho3_EmbeddedTypeface
{
    const char* name;
    const char* fileName;
    const char* data;
    int size;
};

// The table in lookup order; the last row is the fallback for every other name.
const std::vector<QvEcho3_EmbeddedTypeface>& embeddedTypefaceTable();

// Base of every look: the embedded typefaces, the value bubble, the lasso.
class QvEcho3_CLAF_Base : public juce::LookAndFeel_V4
{
public:
    QvEcho3_CLAF_Base() = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawLasso (juce::Graphics&, juce::Component& lasso) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // The row a typeface name resolves to (exact, case-sensitive match).
    static const QvEcho3_EmbeddedTypeface& findEmbeddedTypeface (const juce::String& name);

private:
    juce::Path bubblePath;
};

// Small drawing helpers shared by the looks.
namespace qvlook
{
// The framework's font for one of our typeface names, bold as every caption is.
inline juce::Font boldFont (const char* typefaceName, float height)
{
    return juce::Font (typefaceName, height, juce::Font::bold);
}

// Replaces the alpha of a colour by trunc (f x 255.996), 255 for f = 1.
inline juce::Colour withAlphaFactor (juce::Colour c, float f)
{
    return c.withAlpha ((juce::uint8) (f >= 1.0f ? 255 : (int) (f * 255.996f)));
}

inline juce::Colour buttonColour (juce::Button& b, int id) { return b.findColour (id); }
} // namespace qvlook
