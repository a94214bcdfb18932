/*
 * Checks the text an effect knob shows for its value, which depends on effect type, knob index,
 * value and, for delay times, the sync flag. One test compares exact strings at the ends and
 * middle of the ranges; the other sweeps the effect types 1 to 23 for missing texts and feeds in
 * values outside the range. Both go through one helper and need neither processor nor editor.
 */
#include "gui/sections/QvEcho3_FxSlotPopupSlider.h"

#include <gtest/gtest.h>

namespace QvFxSlotTextTest
{
namespace
{
// Builds a new slider for each call, so no type or sync flag is left over from an earlier case.
// The knob index counts from 0.
juce::String text (int type, int knob, double v, bool sync = false)
{
    QvEcho3_FxSlotPopupSlider slider;
    slider.fxType = type;
    slider.knobIndex = knob;
    slider.syncFlag = sync;
    return slider.getTextFromValue (v);
}
} // namespace

TEST (FxSlotKnobText, EveryFormatAtItsEdges)
{
    struct Case { int type, knob; double v; bool sync; const char* expected; };
    // The value is the slider position from 0 to 1, and the format maps it to the unit shown. Knob
    // index 3 of type 6 runs from 0 to 12 dB, so 0.5 reads +6.00 dB; knob index 0 of type 20 runs
    // from -60 to 6 dB.
    const Case cases[] = {
        // delay time, free and synchronised
        { 1, 0, 1.0, false, "1000 ms" }, { 1, 0, 1.0, true, "1/2" },
        { 1, 0, 0.0, true, "1/32" },     { 1, 0, 0.5, true, "1/8" },     { 23, 0, 1.0, true, "1/2" },
        // only the first knob ever shows note names
        { 3, 1, 1.0, true, "100 %" },
        { 22, 2, 1.0, false, "1500 ms" }, { 9, 2, 0.0, false, "3 ms" },  { 20, 2, 1.0, false, "101 ms" },
        { 5, 0, 0.0, false, "1 ms" },     { 5, 0, 1.0, false, "500 ms" },
        { 1, 3, 0.5, false, "Center" },   { 1, 3, 0.0, false, "Left 100" }, { 1, 3, 1.0, false, "Right 100" },
        { 6, 3, 0.0, false, "+0.00 dB" }, { 6, 3, 0.5, false, "+6.00 dB" }, { 6, 3, 1.0, false, "+12.00 dB" },
        { 6, 4, 0.0, false, "100 : 0" },  { 6, 4, 0.5, false, "50 : 50" },  { 6, 4, 1.0, false, "0 : 100" },
        { 20, 0, 0.0, false, "-60 dB" },  { 20, 0, 1.0, false, "6 dB" },
        { 20, 1, 0.0, false, "1 : 1" },   { 20, 1, 1.0, false, "1 : 100" },
        { 1, 1, 1.0, false, "100 %" },    { 1, 1, 0.0, false, "0 %" },     { 1, 4, 0.5, false, "50" },
        { 13, 2, 0.0, false, "i i i" },   { 13, 2, 1.0, false, "u u u" },  { 13, 2, 0.5, false, "a a a" },
        { 23, 1, 0.0, false, "o x x x" }, { 23, 1, 1.0, false, "o o o o" },
        { 15, 0, 1.0, false, "200 Hz" },  { 7, 0, 1.0, false, "10 Hz" },   { 6, 0, 0.0, false, "0.15 Hz" },
        { 12, 0, 1.0, false, "1000 Hz" }, { 3, 3, 0.0, false, "300 Hz" },  { 3, 3, 1.0, false, "5000 Hz" },
        { 11, 1, 0.0, false, "10 %" },    { 11, 1, 1.0, false, "100 %" },
        { 17, 0, 1.0, false, "0 dB" },
        // a type without effect, placeholders and the fifth knob of four-knob types
        { 0, 0, 0.5, false, "" },         { 24, 0, 0.5, false, "" },       { 28, 4, 0.5, false, "" },
        { 5, 4, 0.5, false, "" },         { 12, 4, 0.5, false, "" },       { 14, 4, 0.5, false, "" },
        { 16, 4, 0.5, false, "" },        { 21, 4, 0.5, false, "" },       { -1, 0, 0.5, false, "" },
        { 29, 0, 0.5, false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (text (c.type, c.knob, c.v, c.sync), c.expected)
            << "type " << c.type << " knob " << c.knob + 1 << " v " << c.v << (c.sync ? " sync" : "");
}

TEST (FxSlotKnobText, EveryEffectKnobHasATextAndStrayValuesStayHarmless)
{
    const int fourKnobTypes[] = { 5, 12, 14, 16, 21 };
    for (int type = 1; type <= 23; ++type)
        for (int knob = 0; knob < 5; ++knob)
        {
            // An empty text is right only for the fifth knob of a listed type: type 12 must be
            // empty at index 4 but not at index 3.
            const bool unused = knob == 4 && std::find (std::begin (fourKnobTypes), std::end (fourKnobTypes), type)
                                                 != std::end (fourKnobTypes);
            for (double v : { 0.0, 0.37, 1.0 })
                EXPECT_EQ (text (type, knob, v).isEmpty(), unused) << type << "/" << knob << " at " << v;
            // NaN and 1.0e300 fit into no integer, and converting them to one is undefined
            // behaviour in C++, so the value has to be limited before it is rounded or used as a
            // table index. The resulting text is not checked.
            for (double v : { std::nan (""), 1.0e300, -5.0 })
                for (bool sync : { false, true })
                    (void) text (type, knob, v, sync); // must neither crash nor trip a sanitizer
        }
}
} // namespace QvFxSlotTextTest
