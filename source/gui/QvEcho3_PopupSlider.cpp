/*
 * Turns a knob's value into the text of its bubble and text box. The slider passes its value,
 * display kind, sync flag and suffix to textForDisplayType, which applies the curve for that kind
 * and hands the result to a small unit formatter. The formatters build on two number writers,
 * fixed for a set count of decimals and plain for short numbers. Nothing is kept between calls.
 */
#include "gui/QvEcho3_PopupSlider.h"

#include "delay/QvEcho3_DelayModeBase.h"
#include "engine/QvParamCurves.h"

#include <cmath>
#include <cstdio>

// Looked up by the lfoRate case as (int) (21 * v), so the order follows the parameter and the
// count of 22 is tied to that factor.
const char* const lfoSyncNames[22] = { "8Bar", "6Bar", "4Bar", "3Bar", "2Bar", "1.5Bar", "1Bar", "1/2D",
                                       "1/2",  "1/2T", "1/4D", "1/4",  "1/4T", "1/8D",   "1/8",  "1/8T",
                                       "1/16D", "1/16", "1/16T", "1/32D", "1/32", "1/32T" };

namespace qvtext
{
juce::String fixed (double x, int decimals)
{
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;

    // Wide enough for any double the displays produce; no wrap-around.
    const double scaled = std::floor (std::abs (x) * scale + 0.5);
    char digits[64];
    std::snprintf (digits, sizeof (digits), "%.0f", scaled);
    juce::String s (digits);

    if (decimals > 0)
    {
        // Padding to decimals + 1 digits leaves at least one before the point: 0.05 with two
        // decimals is scaled to 5, padded to 005 and split into 0.05.
        s = s.paddedLeft ('0', decimals + 1);
        s = s.dropLastCharacters (decimals) + "." + s.getLastCharacters (decimals);
    }
    return x < 0.0 ? "-" + s : s;
}

juce::String plain (double x)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%g", x);
    return text;
}

namespace
{
juce::String decibelText (double g, const juce::String& suffix)
{
    // Catches the logarithm of a zero level, which is minus infinity; NaN reads the same.
    if (! std::isfinite (g))
        return "-inf dB";
    const auto text = fixed (g, 2) + suffix;
    return g > 0.0 ? "+" + text + " dB" : text + " dB";
}

juce::String hertzText (double f)
{
    double x = std::round (100.0 * f) * 0.01;
    x = juce::jmin (x, 22500.0);
    if (x < 0.0)
        x = 0.0;
    return plain (x) + " Hz";
}

juce::String percentText (double v)
{
    return plain (juce::jlimit (0.0, 100.0, std::round (100.0 * v))) + " %";
}

juce::String millisecondsText (double ms)
{
    return plain (std::round (10.0 * ms) * 0.1) + " ms";
}

// A gain factor as a whole percentage.
juce::String factorPercentText (double factor)
{
    return plain (std::round (100.0 * factor)) + " %";
}

// Left/right around an exact centre: pan texts and bipolar percentages.
juce::String bipolarText (double v, const char* centre, const char* left, const char* right, const char* unit)
{
    if (v == 0.5)
        return centre;
    // Both sides run from 1 to 100 and skip 0, which is left to the centre text: v = 0 gives 100,
    // 0.25 gives floor (50.5) = 50, just below 0.5 gives 1. The right side mirrors this.
    if (v < 0.5)
        return left + plain (std::floor (100.0 - 198.0 * v)) + unit;
    return right + plain (std::floor (198.0 * (v - 0.5) + 1.0)) + unit;
}
} // namespace

// Only the lfoRate case reads syncMode, and only the decibel texts use the suffix.
juce::String textForDisplayType (QvDisplayKind kind, double v, bool syncMode, const juce::String& suffix)
{
    using D = QvDisplayKind;
    const auto x = (float) v;

    switch (kind)
    {
        case D::inputDriveDecibels: return decibelText (inputDriveDecibels (x), suffix);
        case D::inputLevelDecibels: return decibelText (inputLevelDecibels (x), suffix);
        case D::zeroToHundred: return plain (juce::jlimit (0.0, 100.0, std::round (100.0 * v)));
        case D::feedbackPercent: return factorPercentText (feedbackAmount (x));
        case D::pmFeedbackPercent: return factorPercentText (pmFeedbackAmount (x));
        case D::pan: return bipolarText (v, "Center", "Left ", "Right ", "");
        case D::delayGainDecibels: return decibelText (delayGainDecibels (x), suffix);
        case D::levelDecibels: return decibelText (20.0 * std::log10 ((double) levelSkew (x)), suffix);
        case D::bitDepth: return plain (std::round (10.0 * lofiWordBits (juce::jlimit (0.0f, 1.0f, x))) * 0.1) + " Bit";
        case D::eqGainDecibels: return decibelText (eqGainDecibels (x), suffix);
        case D::envGainDecibels: return decibelText (envGainDecibels (v), suffix);
        case D::eqLowFrequency: return hertzText (eqLowFrequencyHz (x));
        case D::eqMidFrequency: return hertzText (eqMidFrequencyHz (x));
        case D::eqHighFrequency: return hertzText (eqHighFrequencyHz (x));
        case D::svfCutoff: return hertzText (svfCutoffHz (x));
        case D::tiltCrossover: return hertzText (tiltCrossoverHz (x));
        case D::tilt:
        {
            // The low shelf's gain, then the high one's.
            const float high = tiltDecibels (x);
            // Tested first, since the last branch would write a flat setting as 0.0 : +0.0. With
            // high = -3 the text is +3.0 : -3.0.
            if (high == 0.0f)
                return "0 : 0";
            if (high < 0.0f)
                return "+" + fixed (-(double) high, 1) + " : " + fixed (high, 1);
            return fixed (-(double) high, 1) + " : " + "+" + fixed (high, 1);
        }
        case D::lfoRate:
        {
            if (syncMode)
            {
                // v = 0.5 gives 10.5, cut to 10, which is 1/4D. Within 0..1 the last name, index
                // 21, is reached only at v = 1.
                const double scaled = 21.0 * v;
                // Out-of-range and non-finite values read "none" rather than
                // overflowing the conversion to int.
                if (! (scaled >= 0.0 && scaled < 22.0))
                    return "none";
                return lfoSyncNames[(int) scaled];
            }
            // Rounded: the single-precision law lands a hair below 0.1 Hz at 0.
            return plain (std::round (1000.0 * (double) lfoRateHz (x)) * 0.001) + " Hz";
        }
        case D::percent: return percentText (v);
        case D::timeOffsetPercent:
        {
            const double later = (double) QvEcho3_DelayModeBase::timeOffsetFactorFor (x) - 1.0;
            const double tenths = std::round (1000.0 * later);
            // The plus depends on the rounded tenths: a factor of 1.0123 gives 12 tenths and +1.2
            // %, while 1.0002 rounds to none and reads 0 %.
            return (tenths > 0.0 ? "+" : "") + plain (tenths * 0.1) + " %";
        }
        case D::duckerSensPercent: return factorPercentText (duckerSensitivity (x));
        case D::levelPercent: return factorPercentText (levelSkew (x));
        case D::envAttack: return millisecondsText (1000.0 * envAttackSeconds (x));
        case D::envRelease: return millisecondsText (1000.0 * envReleaseSeconds (x));
        case D::duckerAttack: return millisecondsText (duckerAttackTimeMs (x));
        case D::duckerRelease: return millisecondsText (duckerReleaseTimeMs (x));
        case D::bipolarPercent: return bipolarText (v, "0%", "- ", "+ ", "%");
        case D::none: break;
    }
    return {};
}
} // namespace qvtext

void QvEcho3_BubbleSlider::mouseEnter (const juce::MouseEvent& e)
{
    // juce::Slider opens its hover bubble from mouseEnter as well as mouseMove, so both overrides
    // need this test.
    if (isEnabled())
        juce::Slider::mouseEnter (e);
}

void QvEcho3_BubbleSlider::mouseMove (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseMove (e);
}

juce::String QvEcho3_PopupSlider::getTextFromValue (double value)
{
    // Replaces the slider's own number formatting. displayType and syncMode are read on each call,
    // so a change of either shows once the slider next asks for its text.
    return qvtext::textForDisplayType (displayType, value, syncMode, getTextValueSuffix());
}
