/*
 * Checks the text a slider popup shows for a display kind, the number formatting beneath it, the
 * snap to the centre and the note length names. A table of TextCase rows feeds PopupText, which
 * loads a row into a fresh slider and compares the text character for character. The other tests
 * call the helpers directly with boundary values.
 */
#include "gui/QvEcho3_GuiCommon.h"
#include "gui/QvEcho3_PopupSlider.h"

#include <gtest/gtest.h>

namespace QvPopupSliderTest
{
namespace
{
using D = QvDisplayKind;

// One row: kind and sync are set on the slider, value is the position handed to getTextFromValue,
// and expected is the exact text, spaces and signs included.
struct TextCase
{
    D kind;
    double value;
    bool sync;
    const char* expected;
};

// googletest finds this by argument-dependent lookup to print a row, so it must stay in the
// namespace of TextCase.
std::ostream& operator<< (std::ostream& os, const TextCase& c)
{
    return os << "kind " << (int) c.kind << " at " << c.value << (c.sync ? " (sync)" : "");
}

class PopupText : public ::testing::TestWithParam<TextCase> {};
} // namespace

TEST_P (PopupText, MatchesTheDisplayKind)
{
    const auto& c = GetParam();
    QvEcho3_PopupSlider slider;
    slider.displayType = c.kind;
    slider.syncMode = c.sync;
    EXPECT_EQ (slider.getTextFromValue (c.value), juce::String (c.expected));
}

// The rows favour edges. Pan 0.4999 is 0.02 off the centre on a scale of 100 yet reads Left 1, not
// Center; tilt 0.499 gives 12 * 0.001 = 0.012, hence signed zeros, where 0.5 gives plain ones. In
// sync mode lfoRate turns positions outside 0 to 1 into none. The float 0.08f is slightly below
// 0.08 and must still read 8 %.
INSTANTIATE_TEST_SUITE_P (Kinds, PopupText, ::testing::Values (
    TextCase { D::none, 0.5, false, "" },
    TextCase { D::inputDriveDecibels, 0.0, false, "0.00 dB" }, TextCase { D::inputDriveDecibels, 0.25, false, "+3.00 dB" },
    TextCase { D::inputLevelDecibels, 0.5, false, "-15.00 dB" },
    TextCase { D::delayGainDecibels, 0.0, false, "0.00 dB" }, TextCase { D::delayGainDecibels, 0.5, false, "+3.65 dB" },
    TextCase { D::levelDecibels, 0.9999, false, "-0.00 dB" }, TextCase { D::levelDecibels, 0.25, false, "-24.63 dB" }, TextCase { D::levelDecibels, 0.0, false, "-inf dB" },
    TextCase { D::feedbackPercent, 0.25, false, "42 %" }, TextCase { D::feedbackPercent, 1.0, false, "110 %" },
    TextCase { D::pmFeedbackPercent, 0.5, false, "65 %" }, TextCase { D::pmFeedbackPercent, 1.0, false, "105 %" },
    TextCase { D::pan, 0.25, false, "Left 50" }, TextCase { D::pan, 0.5, false, "Center" }, TextCase { D::pan, 0.75, false, "Right 50" },
    TextCase { D::pan, 0.4999, false, "Left 1" }, TextCase { D::pan, 0.5001, false, "Right 1" },
    TextCase { D::pan, 0.0, false, "Left 100" }, TextCase { D::pan, 1.0, false, "Right 100" },
    TextCase { D::bitDepth, 0.0, false, "17 Bit" }, TextCase { D::bitDepth, 0.5, false, "7.1 Bit" }, TextCase { D::bitDepth, 1.0, false, "3 Bit" },
    TextCase { D::zeroToHundred, 0.999, false, "100" }, TextCase { D::zeroToHundred, 0.994, false, "99" }, TextCase { D::zeroToHundred, 1.5, false, "100" },
    TextCase { D::eqGainDecibels, 0.75, false, "+12.00 dB" }, TextCase { D::eqGainDecibels, 0.5, false, "0.00 dB" },
    TextCase { D::eqLowFrequency, 0.5, false, "109.54 Hz" }, TextCase { D::eqHighFrequency, 0.75, false, "8107.2 Hz" },
    TextCase { D::tilt, 0.25, false, "+3.0 : -3.0" }, TextCase { D::tilt, 0.75, false, "-3.0 : +3.0" },
    TextCase { D::tilt, 0.5, false, "0 : 0" }, TextCase { D::tilt, 0.499, false, "+0.0 : -0.0" },
    TextCase { D::lfoRate, 0.0, true, "8Bar" }, TextCase { D::lfoRate, 0.5, true, "1/4D" }, TextCase { D::lfoRate, 1.0, true, "1/32T" },
    TextCase { D::lfoRate, 1.1, true, "none" }, TextCase { D::lfoRate, -0.1, true, "none" },
    TextCase { D::lfoRate, 0.5, false, "1.414 Hz" },
    TextCase { D::percent, 0.505, false, "51 %" }, TextCase { D::percent, 0.08f, false, "8 %" },
    TextCase { D::envAttack, 0.5, false, "65 ms" }, TextCase { D::envRelease, 0.5, false, "540 ms" },
    TextCase { D::duckerAttack, 0.5, false, "93.8 ms" }, TextCase { D::duckerRelease, 0.5, false, "414.5 ms" },
    TextCase { D::levelPercent, 0.5, false, "18 %" },
    TextCase { D::percent, 0.8, false, "80 %" },
    TextCase { D::timeOffsetPercent, 0.0, false, "0 %" }, TextCase { D::timeOffsetPercent, 0.5, false, "+6 %" },
    TextCase { D::timeOffsetPercent, 1.0, false, "+33 %" }, TextCase { D::duckerSensPercent, 0.5, false, "36 %" },
    TextCase { D::bipolarPercent, 0.25, false, "- 50%" }, TextCase { D::bipolarPercent, 0.75, false, "+ 50%" }, TextCase { D::bipolarPercent, 0.5, false, "0%" }));

TEST (PopupTextNumbers, FixedAndPlainFormats)
{
    // The framework's String (x, d) rounds otherwise; the displays need half
    // away from zero on the magnitude and a sign on negative values.
    EXPECT_EQ (qvtext::fixed (-0.001, 2), "-0.00");
    EXPECT_EQ (qvtext::fixed (2.675, 1), "2.7");
    // 0.125 is exact in binary, so this is a true half: 12.5 hundredths become 13.
    EXPECT_EQ (qvtext::fixed (0.125, 2), "0.13");
    EXPECT_EQ (qvtext::fixed (12.0, 0), "12");
    // Six significant digits are kept and trailing zeros dropped.
    EXPECT_EQ (qvtext::plain (12345.678), "12345.7");
    EXPECT_EQ (qvtext::plain (30.0), "30");
    EXPECT_EQ (qvtext::plain (0.03), "0.03");
    EXPECT_EQ (qvtext::textForDisplayType (QvDisplayKind::svfCutoff, 1.0, false, {}), "18000 Hz");
}

TEST (PopupTextNumbers, GainTextCarriesTheSliderSuffix)
{
    QvEcho3_PopupSlider slider;
    slider.displayType = QvDisplayKind::inputDriveDecibels;
    slider.setTextValueSuffix ("x");
    // The drive spans 12 dB, so 0.5 gives 6.00; the suffix goes between the number and the unit.
    EXPECT_EQ (slider.getTextFromValue (0.5), "+6.00x dB");
}

TEST (CenterSnap, SnapsStrictlyInsideTheSinglePrecisionBounds)
{
    QvEcho3_GuiCommon::CenterSnapSlider slider;
    // The bounds are the floats nearest 0.48 and 0.52, both slightly below those doubles. So 0.48
    // lies just inside and snaps, while 0.52 lies just outside and stays.
    const std::pair<double, double> cases[] = {
        { 0.48, 0.5 }, { 0.5199, 0.5 }, { 0.5, 0.5 }, { 0.4799998, 0.4799998 }, { 0.52, 0.52 }, { 0.0, 0.0 }, { 1.0, 1.0 },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (slider.snapValue (in, juce::Slider::absoluteDrag), out) << in;
}

TEST (NoteLengthNames, IndexRangeAndOutsiders)
{
    EXPECT_EQ (QvEcho3_GuiCommon::getNoteLengthName (0), "1/1");
    EXPECT_EQ (QvEcho3_GuiCommon::getNoteLengthName (19), "1/128D");
    EXPECT_EQ (QvEcho3_GuiCommon::getNoteLengthName (21), "1/128");
    EXPECT_EQ (QvEcho3_GuiCommon::getNoteLengthName (22), "error");
    EXPECT_EQ (QvEcho3_GuiCommon::getNoteLengthName (-1), "error");
}
} // namespace QvPopupSliderTest
