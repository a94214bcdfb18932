#include "gui/QvEcho3_PopupSlider.h"

#include "engine/QvParamCurves.h"

#include <cmath>
#include <cstdio>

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
    if (! std::isfinite (g))
        return "-inf dB";
    const auto text = fixed (g, 2) + suffix;
    return g > 0.0 ? "+" + text + " dB" : text + " dB";
}

juce::String gainText (double v, double lo, double hi, const juce::String& suffix)
{
    return decibelText (lo + (hi - lo) * v, suffix);
}

juce::String frequencyText (double v, double lo, double hi)
{
    const double f = std::exp (std::log (lo) + (std::log (hi) - std::log (lo)) * v);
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
    if (v < 0.5)
        return left + plain (std::floor (100.0 - 198.0 * v)) + unit;
    return right + plain (std::floor (198.0 * (v - 0.5) + 1.0)) + unit;
}
} // namespace

juce::String textForDisplayType (int displayType, double v, bool syncMode, const juce::String& suffix)
{
    switch (displayType)
    {
        case 1: return decibelText (inputDriveDecibels ((float) v), suffix);
        case 2: return decibelText (inputLevelDecibels ((float) v), suffix);
        case 3: case 4: case 10: case 11: case 12: case 20:
            return plain (juce::jlimit (0.0, 100.0, std::round (100.0 * v)));
        case 5: return factorPercentText (feedbackAmount ((float) v));
        case 34: return factorPercentText (pmFeedbackAmount ((float) v));
        case 6: return bipolarText (v, "Center", "Left ", "Right ", "");
        case 7: return decibelText (delayGainDecibels ((float) v), suffix);
        case 8: return decibelText (20.0 * std::log10 ((double) levelSkew ((float) v)), suffix);
        case 9: return plain (std::floor (juce::jlimit (2.0, 16.0, 17.2 - 15.7 * v))) + " Bit";
        case 13: case 15: case 17: case 27: return gainText (v, -24.0, 24.0, suffix);
        case 14: return frequencyText (v, 30.0, 400.0);
        case 16: return frequencyText (v, 200.0, 5000.0);
        case 18: return frequencyText (v, 2500.0, 12000.0);
        case 19: return frequencyText (v, 50.0, 18000.0);
        case 21:
        {
            if (v == 0.5)
                return "0 : 0";
            if (v < 0.5)
            {
                const float a = (float) (12.0 * (0.5 - v));
                const float b = (float) (12.0 * v - 6.0);
                return "+" + fixed (a, 1) + " : " + fixed (b, 1);
            }
            const float a = (float) (12.0 * (v - 0.5));
            return fixed (-(double) a, 1) + " : " + "+" + fixed (a, 1);
        }
        case 22: return frequencyText (v, 100.0, 12000.0);
        case 23:
        {
            if (syncMode)
            {
                const double scaled = 21.0 * v;
                // Out-of-range and non-finite values read "none" rather than
                // overflowing the conversion to int.
                if (! (scaled >= 0.0 && scaled < 22.0))
                    return "none";
                return lfoSyncNames[(int) scaled];
            }
            // Rounded: the single-precision law lands a hair below 0.1 Hz at 0.
            return plain (std::round (1000.0 * (double) lfoRateHz ((float) v)) * 0.001) + " Hz";
        }
        case 24: case 28: case 31: return percentText (v);
        case 32: return factorPercentText (levelSkew ((float) v));
        case 25: return millisecondsText (1000.0 * envAttackSeconds ((float) v));
        case 26: return millisecondsText (1000.0 * envReleaseSeconds ((float) v));
        case 29: return millisecondsText (duckerAttackTimeMs ((float) v));
        case 30: return millisecondsText (duckerReleaseTimeMs ((float) v));
        case 33: return bipolarText (v, "0%", "- ", "+ ", "%");
        default: return {};
    }
}
} // namespace qvtext

void QvEcho3_BubbleSlider::mouseEnter (const juce::MouseEvent& e)
{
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
    return qvtext::textForDisplayType (displayType, value, syncMode, getTextValueSuffix());
}
