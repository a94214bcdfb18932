/*
 * Turns a knob's 0..1 position into the text shown for it, in the unit its effect uses.
 * getTextFromValue hands the slider's stored type, knob number and switch flags to textFor, which
 * filters bad input and then picks a formatter by type and knob together. The formatters repeat
 * each parameter's curve only for display and change no state. The panel has to keep the stored
 * fields current, or the text will describe another effect.
 */
#include "gui/sections/QvEcho3_FxSlotPopupSlider.h"

#include "gui/QvEcho3_PopupSlider.h"
#include "engine/QvParamCurves.h"

#include <cmath>

namespace
{
// Ordered as syncNoteText indexes it, from the high end of the knob downwards, so the order must
// not be changed alone.
const char* const fxSyncNoteNames[14] = { "1Bar", "1/2",  "1/4T", "4/3",  "1/4", "1/8T", "2/3",
                                          "1/8",  "1/16T", "1/3", "1/16", "1/32T", "1/6", "1/32" };

const char* const mtapModePatterns[12] = { "o x x x", "x o x x", "x x o x", "x x x o", "o o x x", "x o o x",
                                           "x x o o", "o x o x", "x o x o", "o o o x", "x o o o", "o o o o" };

const char* const vowelNames[5] = { "i i i", "e e e", "a a a", "o o o", "u u u" };

using qvtext::plain;

// Moves evenly in the logarithm, so v 0 gives lo, v 1 gives hi and v 0.5 gives their geometric
// mean. Both limits must be above zero.
double logInterpolate (double v, double lo, double hi)
{
    return std::exp (std::log (lo) + (std::log (hi) - std::log (lo)) * v);
}

juce::String numberText (double v)
{
    return plain (juce::jlimit (0.0, 100.0, std::round (100.0 * v)));
}

// Converts to int only inside the table, so a huge value never overflows.
const char* entryOf (const char* const* table, int size, double index)
{
    // Written as a negated range test so that a NaN, which fails both comparisons, also gives the
    // empty text.
    if (! (index >= 0.0 && index < (double) size))
        return "";
    return table[(int) index];
}

// These must be the same types that the panel's layout table marks as KnobGroup::four.
bool hasFourKnobs (int type)
{
    return type == 5 || type == 12 || type == 14 || type == 16 || type == 21;
}
} // namespace

// The limits are in seconds and the text is in milliseconds. From 0.03 to 1.0, v 0.5 gives about
// 0.1732 s, shown as 173 ms. The clamp also trims a range ending at 1.501 s to 1500 ms.
juce::String QvEcho3_FxSlotPopupSlider::logTimeText (double v, double lo, double hi)
{
    const double n = juce::jlimit (3.0, 1500.0, std::round (1000.0 * logInterpolate (v, lo, hi)));
    return plain (n) + " ms";
}

juce::String QvEcho3_FxSlotPopupSlider::syncNoteText (double v)
{
    // The table is read backwards: v 0 gives index 13, "1/32", v 0.5 gives 7, "1/8", and v 1 gives
    // 1, "1/2".
    return entryOf (fxSyncNoteNames, 14, std::trunc (13.0 - 12.0 * v));
}

juce::String QvEcho3_FxSlotPopupSlider::percentText (double v)
{
    return numberText (v) + " %";
}

// Each side runs from 1 next to the centre to 100 at the end. v 0.25 gives 100 - 49.5, floored to
// "Left 50", and v 0.75 gives 49.5 + 1, floored to "Right 50". Only exactly 0.5 reads "Center".
juce::String QvEcho3_FxSlotPopupSlider::panText (double v)
{
    if (v == 0.5)
        return "Center";
    if (v < 0.5)
        return "Left " + plain (std::floor (100.0 - 198.0 * v));
    return "Right " + plain (std::floor (198.0 * (v - 0.5) + 1.0));
}

juce::String QvEcho3_FxSlotPopupSlider::logFrequencyText (double v, double lo, double hi)
{
    return plain (std::round (1000.0 * logInterpolate (v, lo, hi)) / 1000.0) + " Hz";
}

juce::String QvEcho3_FxSlotPopupSlider::plusGainText (double v, const juce::Slider& slider)
{
    // The slider's own suffix goes between the number and the unit. v 0.5 stands for 6 dB.
    return "+" + qvtext::fixed (12.0 * v, 2) + slider.getTextValueSuffix() + " dB";
}

juce::String QvEcho3_FxSlotPopupSlider::dryWetText (double v)
{
    // The second share is taken from the rounded first one, so the pair adds up to 100. v 0.256
    // gives 74.4, hence 74 : 26.
    const float a = (float) std::round (100.0 * (1.0 - v));
    return plain (a) + " : " + plain (std::floor (100.0 - (double) a));
}

juce::String QvEcho3_FxSlotPopupSlider::thresholdText (double v)
{
    // Linear from -60 dB at v 0 to 6 dB at v 1, with v 0.5 at -27 dB.
    return plain (std::round (100.0 * (66.0 * v - 60.0)) / 100.0) + " dB";
}

// sync carries the state of the function switch and secondFlag that of the mode switch, whatever
// they are called for the type. Types without an effect, knobs out of range and the hidden fifth
// knob of four-knob types give an empty text.
juce::String QvEcho3_FxSlotPopupSlider::textFor (int type, int knob, bool sync, double v, const juce::Slider& slider,
                                                bool secondFlag)
{
    if (type < 1 || type > 23 || knob < 0 || knob > 4 || (knob == 4 && hasFourKnobs (type)))
        return {};
    // A NaN or infinity is shown as the knob's lowest position, so the formulas below start from a
    // finite number.
    if (! std::isfinite (v))
        v = 0.0;

    // Note names apply to the first knob only, since other knobs can share this formatter's range
    // without being synced.
    const auto time = [&] { return knob == 0 && sync ? syncNoteText (v) : logTimeText (v, 0.03, 1.0); };
    const auto bandFrequency = [&]
    {
        // Exponential from 300 Hz to 5000 Hz, with v 0.5 near 1224.74 Hz. The clamp removes any
        // small overshoot at the ends.
        const double f = std::exp (5.703782474656201 + 2.8134107167600373 * v);
        return plain (juce::jlimit (300.0, 5000.0, std::round (100.0 * f) / 100.0)) + " Hz";
    };
    const auto preDelay = [&]
    {
        // t is in seconds, and multiplying by 100000 before rounding and dividing by 100 leaves
        // milliseconds with two decimals. v 0 gives 1 ms and v 0.5 about 22.38 ms, while v 1 gives
        // 501 ms and is clamped to 500.
        const double t = std::exp (6.2166061010848646 * v - 6.907755278982137);
        return plain (juce::jlimit (1.0, 500.0, std::round (100000.0 * t) / 100.0)) + " ms";
    };
    const auto range = [&] { return plain (std::round (1000.0 * (90.0 * v + 10.0)) / 1000.0) + " %"; };
    // The added 0.1 keeps the logarithm finite at v 0, which reads -20 dB. v 1 reads 0 dB.
    const auto clipThreshold = [&]
    { return plain (std::round (100.0 * 20.0 * std::log10 (0.9 * v + 0.1)) / 100.0) + " dB"; };
    // Exponential from 1 to 100, so v 0.5 reads 1 : 10.
    const auto ratio = [&]
    { return "1 : " + plain (std::round (100.0 * std::exp (4.605170185988092 * v)) / 100.0); };
    // v 0.5 gives index 2, "a a a". The last vowel is reached only at v 1.
    const auto vowel = [&] { return juce::String (entryOf (vowelNames, 5, std::trunc (4.0 * v))); };
    // Twelve equal steps, where v 0.5 gives index 6. v 1 would give 12, so the clamp brings it
    // back to 11, and it comes before the int conversion so that the index stays inside the table.
    const auto tapPattern = [&]
    { return juce::String (mtapModePatterns[(int) juce::jlimit (0.0, 11.0, std::trunc (12.0 * v))]); };
    const auto gain = [&] { return plusGainText (v, slider); };
    const auto dw = [&] { return dryWetText (v); };
    const auto pc = [&] { return percentText (v); };
    const auto num = [&] { return numberText (v); };
    const auto freq = [&] (double lo, double hi) { return logFrequencyText (v, lo, hi); };

    // With knob limited to 0..4 by the check above, each pair has its own number: type 16, knob 0
    // is 80. Every block of five belongs to one type, so a new type needs its own five.
    switch (type * 5 + knob)
    {
        // Delay, EnvDelay, PingPong, RvrsDelay
        case 5: case 10: case 15: case 20: return time();
        case 6: case 7: case 11: case 12: case 16: case 17: case 21: case 22: case 23: return pc();
        case 8: case 13: return panText (v);
        case 18: return bandFrequency();
        case 9: case 14: case 19: case 24: return num();
        // Reverb
        case 25: return preDelay();
        case 26: return num();
        case 27: case 28: return pc();
        // Chorus, Flanger, Phaser
        case 30: return freq (0.15, 0.75);
        case 35: return freq (0.05, 10.0001);
        case 40: return freq (0.05, 20.0001);
        case 31: case 32: case 36: case 37: case 41: case 42: return pc();
        case 33: case 38: case 43: return gain();
        case 34: case 39: case 44: return dw();
        // Comb
        case 45: return freq (0.05, 20.0001);
        case 46: case 48: return pc();
        case 47: return logTimeText (v, 0.003, 0.0301);
        case 49: return dw();
        // Tremolo/Pan
        case 50: return freq (0.1, 12.0001);
        case 51: return pc();
        case 52: case 54: return dw();
        case 53: return gain();
        // Random Pan
        case 55: return freq (0.1, 20.0001);
        case 56: return range();
        case 57: return pc();
        case 58: return gain();
        case 59: return dw();
        // Ring Mod
        case 60: return plain (std::round (1000.0 * (double) ringModRateHz ((float) v)) / 1000.0) + " Hz";
        case 61: case 63: return dw();
        case 62: return gain();
        // Formant
        case 65: return freq (0.05, 8.0001);
        case 66: return pc();
        case 67: return vowel();
        case 68: return gain();
        case 69: return dw();
        // HPLP
        case 70: case 71: case 73: return num();
        case 72: return gain();
        // Freq Shift, Pitch Shift
        case 75: return freq (10.0, 200.0001);
        case 80:
        {
            // The first voice's interval in semitones: Detune is the first
            // switch, down the second.
            const double frequencyRatio = 1.0 + (double) pitchShiftFirstVoice (pitchShiftAmount ((float) v), sync, ! secondFlag);
            // A ratio of 2 gives +12 semitones and 0.5 gives -12.
            const double semitones = 12.0 * std::log2 (frequencyRatio);
            // The plus sign is added by hand for upward shifts. A negative number brings its own
            // sign.
            return (semitones > 0.0 ? "+" : "") + qvtext::fixed (semitones, 2) + " st";
        }
        case 76: case 77: case 81: return pc();
        case 78: case 82: return gain();
        case 79: case 83: return dw();
        // Clipper
        case 85: return clipThreshold();
        case 86: case 87: return pc();
        case 88: return gain();
        case 89: return dw();
        // Lofi
        case 90: return freq (0.05, 10.0001);
        case 91: case 92: case 93: return pc();
        case 94: return dw();
        // OverDrive
        case 95: case 97: return pc();
        case 96: case 99: return num();
        case 98: return dw();
        // Compressor
        case 100: return thresholdText (v);
        case 101: return ratio();
        case 102: return logTimeText (v, 0.003, 0.101);
        case 103: return logTimeText (v, 0.005, 1.001);
        case 104: return gain();
        // EnvShaper
        case 105: case 106: return pc();
        case 107: return gain();
        case 108: return dw();
        // Gate
        case 110: return thresholdText (v);
        case 111: return logTimeText (v, 0.005, 0.501);
        case 112: return logTimeText (v, 0.01, 1.501);
        case 113: return gain();
        case 114: return dw();
        // M-Tap
        case 115: return time();
        case 116: return tapPattern();
        case 117: case 118: return pc();
        case 119: return num();
        default: return {};
    }
}

juce::String QvEcho3_FxSlotPopupSlider::getTextFromValue (double value)
{
    // Passes the slider itself as well, because the gain text needs its suffix.
    return textFor (fxType, knobIndex, syncFlag, value, *this, secondFlag);
}
