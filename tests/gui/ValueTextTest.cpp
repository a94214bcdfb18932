/*
 * Compares the texts that knobs show with the values the sound takes from them. One test
 * recomputes the engine's laws and allows an error of about the text's last digit, one pins exact
 * strings, one steps through the percentages as a host would type them, and one walks the
 * parameter table at three knob positions. Where real sliders are needed, a test builds a
 * processor and its editor and reads the texts straight from the panels.
 */
#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "gui/delay/QvEcho3_InputPanelMain.h"
#include "gui/delay/QvEcho3_SimpleDelayPanel.h"
#include "gui/sections/QvEcho3_FxSlotPopupSlider.h"
#include "delay/QvLofiDelayUnit.h"
#include "engine/QvParamCurves.h"
#include "shell/ParameterTable.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace QvValueTextTest
{
// Each knob's text against what the engine does at that value. The expected
// numbers are worked out here in double precision from the engine's own
// formulas, not through the functions the engine and the texts share, so a
// change of either side shows.
namespace
{
// The engine's fast square root (half the exponent, mantissa halved): linear
// between the square roots of neighbouring powers of four.
double fastSqrtOf (double x)
{
    if (x <= 0.0)
        return 0.0; // the bit trick gives 2^-64 there
    int e = 0;
    // The mantissa from frexp lies in [0.5, 1), so it is doubled and the exponent lowered by one
    // to make up for it. For x = 0.5 that gives m = 1 and exponent = -1.
    const double m = 2.0 * std::frexp (x, &e); // x = m * 2^(e - 1), m in [1, 2)
    const int exponent = e - 1;
    // The floor matters below 1: for exponent -1 it gives k = -1, where integer division would
    // give 0 and a result twice as large.
    const int k = (int) std::floor (exponent / 2.0);
    const double half = std::ldexp (1.0, k);
    // An odd negative exponent leaves a remainder of -1, so the test is against 0. For x = 0.5 the
    // odd branch gives 0.5 * 1.5 = 0.75, not the exact 0.707, which is why the input level reads
    // -15 dB at the middle.
    return exponent % 2 == 0 ? half * (0.5 + 0.5 * m) : half * (1.0 + 0.5 * m);
}

// An exponential curve that meets 0 at 0 and 1 at 1. The middle gives (4.472 - 1) / 19 = 0.183,
// which as a gain is about -14.76 dB.
double skew (double v) { return (std::pow (20.0, v) - 1.0) / 19.0; }

// The number a text shows ("+3.65 dB", "-15.00 dB", "68 %", "0.49 Hz").
double numberIn (const juce::String& text)
{
    // Only digits, signs and points are kept, so "-inf dB" would come out as 0; callers deal with
    // infinite values before they ask for a number.
    return text.retainCharacters ("+-0123456789.").getDoubleValue();
}

// Both functions take the raw slider value, not the shown unit. The text function may refer to a
// slider inside the editor, so a law must not be used once the editor is gone.
struct Law
{
    const char* knob;
    std::function<juce::String (double)> text;
    std::function<double (double)> engine;
    double resolution; // the text's last digit
};
} // namespace

TEST (ValueText, EveryKnobSaysWhatTheEngineDoes)
{
    Qvecho3AudioProcessor processor;
    // The caller owns the editor it gets here. The holder is declared after the processor, so it
    // deletes the editor first, while the processor still exists.
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;
    auto& section = *gui.delaySection;
    auto& input = *section.inputPanel;
    auto& simple = dynamic_cast<QvEcho3_DelayModePanelBase&> (*section.enginePanels[0]);
    auto& pm = dynamic_cast<PMDelayPanel&> (*section.enginePanels[5]);
    auto& mod = *gui.modPanels[0];
    auto& ducker = *gui.duckerPanel;
    auto& output = *gui.outputPanel;

    const auto of = [] (juce::Slider& s) { return [&s] (double v) { return s.getTextFromValue (v); }; };
    const auto fx = [] (int type, int knob, bool firstSwitch = false, bool secondSwitch = false)
    {
        // The settings are captured by value because they are parameters that are gone once the
        // outer function returns. A new slider for each call keeps one law's switches from
        // reaching the next.
        return [=] (double v)
        {
            QvEcho3_FxSlotPopupSlider slider;
            slider.fxType = type;
            slider.knobIndex = knob;
            slider.syncFlag = firstSwitch;
            slider.secondFlag = secondSwitch;
            return slider.getTextFromValue (v);
        };
    };
    // Pitch Shift: the delay line's read point sweeps at -20 h cycles per
    // second over 50 ms, so the first voice plays at 1 + h times the pitch.
    const auto semitones = [] (double h) { return 12.0 * std::log2 (1.0 + h); };
    // The floor of 0.001 means that the bottom of the knob is not quite zero shift: 12 * log2
    // (1.001) is about 0.02 semitones.
    const auto shiftAmount = [] (double v) { return juce::jlimit (0.001, 1.0, (std::pow (20.0, v) - 1.0) / 19.0); };
    const auto dB = [] (double gain) { return 20.0 * std::log10 (gain); };

    // For Pitch Shift the first switch selects the narrow detune range and the second the downward
    // direction. At full travel h is 1 for +12 semitones, -0.5 for -12, 0.07 for about +1.17 and
    // -0.1 for about -1.82.
    const Law laws[] = {
        { "input Level (dB)", of (input.levelKnob), [] (double v) { return 60.0 * fastSqrtOf (v) - 60.0; }, 0.01 },
        { "input Gain (dB)", of (input.driveKnob), [] (double v) { return 12.0 * v; }, 0.01 },
        { "delay Level (dB)", of (simple.outputLevelKnob), [&] (double v) { return dB (skew (v)); }, 0.01 },
        { "delay Gain (dB)", of (simple.outputGainKnob), [] (double v) { return 20.0 * skew (v); }, 0.01 },
        { "Feedback (%)", of (simple.feedbackLevelKnob), [] (double v) { return 110.0 * std::pow (v, 0.7); }, 1.0 },
        { "PM Lev A (%)", of (pm.feedbackSliderA), [] (double v) { return 105.0 * std::pow (v, 0.7); }, 1.0 },
        { "PM Lev B (%)", of (pm.feedbackSliderB), [] (double v) { return 105.0 * std::pow (v, 0.7); }, 1.0 },
        { "LFO Rate (Hz)", of (mod.lfoPanel->rateKnob), [] (double v) { return 0.1 * std::pow (200.0, v); }, 0.001 },
        { "Env Attack (ms)", of (mod.envPanel->attackKnob), [] (double v) { return 30.0 + 70.0 * v; }, 0.1 },
        { "Env Release (ms)", of (mod.envPanel->releaseKnob), [] (double v) { return 80.0 + 920.0 * v; }, 0.1 },
        { "Env Gain (dB)", of (mod.envPanel->gainKnob), [] (double v) { return 48.0 * v - 24.0; }, 0.01 },
        { "Ducker Attack (ms)", of (ducker.attackKnob), [] (double v) { return 3.0 + 497.0 * skew (v); }, 0.1 },
        { "Ducker Release (ms)", of (ducker.releaseKnob), [] (double v) { return 60.0 + 1940.0 * skew (v); }, 0.1 },
        { "Dry (%)", of (output.dryKnob), [] (double v) { return 100.0 * skew (v); }, 1.0 },
        { "Wet (%)", of (output.wetKnob), [] (double v) { return 100.0 * skew (v); }, 1.0 },
        { "Ring Mod Rate (Hz)", fx (12, 0), [] (double v) { return 10.0 * std::pow (100.0, v); }, 0.001 },
        { "Pitch Shift up (st)", fx (16, 0), [&] (double v) { return semitones (shiftAmount (v)); }, 0.01 },
        { "Pitch Shift down (st)", fx (16, 0, false, true), [&] (double v) { return semitones (-0.5 * shiftAmount (v)); }, 0.01 },
        { "Pitch Shift up, detune (st)", fx (16, 0, true), [&] (double v) { return semitones (0.07 * shiftAmount (v)); }, 0.01 },
        { "Pitch Shift down, detune (st)", fx (16, 0, true, true), [&] (double v) { return semitones (-0.1 * shiftAmount (v)); }, 0.01 },
    };

    // The ends bring out limits and infinities; the inner values bring out a wrong curve that
    // happens to meet the right one at the ends.
    for (const auto& law : laws)
        for (const double v : { 0.0, 0.1, 0.3, 0.5, 0.77, 1.0 })
        {
            const auto text = law.text (v);
            const double expected = law.engine (v);
            if (! std::isfinite (expected))
            {
                EXPECT_TRUE (text.contains ("inf")) << law.knob << " at " << v << ": " << text;
                continue;
            }
            // Texts cut or round to their last digit; single-precision laws
            // add a little on top.
            const double tolerance = law.resolution + 1e-5 * std::abs (expected);
            // A whole last digit is allowed, not half of one, since a text that cuts can be nearly
            // that far off. At 2000 ms with a resolution of 0.1 the limit is 0.1 + 0.02.
            EXPECT_NEAR (numberIn (text), expected, tolerance) << law.knob << " at " << v << ": " << text;
        }
}

// The values the mended texts were measured at, as a user reads them.
TEST (ValueText, MeasuredCases)
{
    // Whole strings are compared, so this also pins what the numeric test ignores: the plus sign
    // on positive decibels, the number of decimals and the unit.
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;
    auto& simple = dynamic_cast<QvEcho3_DelayModePanelBase&> (*gui.delaySection->enginePanels[0]);
    EXPECT_EQ (gui.delaySection->inputPanel->levelKnob.getTextFromValue (0.5), "-15.00 dB");
    EXPECT_EQ (simple.outputLevelKnob.getTextFromValue (0.5), "-14.76 dB");
    EXPECT_EQ (simple.outputLevelKnob.getTextFromValue (0.0), "-inf dB");
    EXPECT_EQ (simple.outputGainKnob.getTextFromValue (0.5), "+3.65 dB");
    // The law gives 110 * 0.5^0.7 = 67.7, so this text has to round; cutting would show 67.
    EXPECT_EQ (simple.feedbackLevelKnob.getTextFromValue (0.5), "68 %");
    EXPECT_EQ (gui.modPanels[0]->lfoPanel->rateKnob.getTextFromValue (0.3), "0.49 Hz");
    EXPECT_EQ (gui.modPanels[0]->lfoPanel->rateKnob.getTextFromValue (0.0), "0.1 Hz");
    EXPECT_EQ (gui.modPanels[0]->envPanel->attackKnob.getTextFromValue (0.5), "65 ms");
    EXPECT_EQ (gui.modPanels[0]->envPanel->releaseKnob.getTextFromValue (0.5), "540 ms");
    QvEcho3_FxSlotPopupSlider pitchShift;
    pitchShift.fxType = 16;
    EXPECT_EQ (pitchShift.getTextFromValue (1.0), "+12.00 st");
    pitchShift.secondFlag = true;
    // Downward at full travel h is -0.5, which halves the pitch, so the figure mirrors the +12 of
    // the upward direction.
    EXPECT_EQ (pitchShift.getTextFromValue (1.0), "-12.00 st");
}

// A percentage reads what the host reads: a host's "0.08" is "8 %", not the
// "7 %" that cutting the single-precision 0.08 down gives.
TEST (ValueText, PercentagesAgreeWithTheHost)
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;
    auto& spread = dynamic_cast<MTapDelayPanel&> (*gui.delaySection->enginePanels[2]).spreadKnob;
    auto& host = *processor.valueTreeState->getParameter ("mtap_spread");
    QvEcho3_FxSlotPopupSlider fxKnob;

    for (int k = 0; k <= 100; ++k)
    {
        // This is the way of a value typed into a host: a text with two decimals, parsed to the
        // normalised value, then turned into the plain single-precision value that the knob is
        // given. All 101 steps are tried because only some of them land just below their decimal
        // value.
        const float v = host.convertFrom0to1 (host.getValueForText (juce::String ((double) k / 100.0, 2)));
        const auto percent = juce::String (k) + " %";
        EXPECT_EQ (spread.getTextFromValue (v), percent) << host.getText (v, 0);
        EXPECT_EQ (fxKnob.percentText (v), percent);
    }
}

// Every knob text of the parameter table at the knob's ends and middle
// against the value the sound takes from the knob, in the text's unit. A
// text that shows the knob's place (0 .. 100, pan, phase) claims that much.
TEST (ValueText, EveryTableTextAtEndsAndMiddleIsWhatTheSoundUses)
{
    const auto place = [] (float v) { return 100.0 * v; };
    const auto percentOf = [] (auto law) { return [law] (float v) { return 100.0 * (double) law (v); }; };
    const auto dB = [] (double gain) { return 20.0 * std::log10 (gain); };
    // The lo-fi word: the steps the LOFI engine's quantiser keeps over -1..1.
    const auto quantiserBits = [] (float v)
    {
        // A silent block without modulation is run first, because the bit amount is read back from
        // the engine's own stage after processing, not worked out here from the knob value.
        QvLofiDelayUnit engine;
        engine.setParameter (QvLofiDelayUnit::bitIndex, v);
        std::vector<float> l (512, 0.0f), r (512, 0.0f);
        juce::AudioBuffer<float> mods (2, 512);
        mods.clear();
        engine.process (l.data(), r.data(), mods, false, false, 512, false);
        const float steps = lofiStepsPerUnit (engine.getLofiStage().bitAmount);
        // The ramp has to be finer than the quantiser's steps, or levels would be missed and the
        // count come out too low. With 2^20 points the measurement cannot show more than about 20
        // bits.
        std::vector<float> ramp (1 << 20);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = -1.0f + 2.0f * (float) i / (float) (ramp.size() - 1);
        const std::vector<float> s (ramp.size(), steps), inverse (ramp.size(), 1.0f / steps);
        bitReduce (ramp.data(), s.data(), inverse.data(), (int) ramp.size());
        // The set keeps one copy of each output level. Since n steps have n + 1 levels, 257 levels
        // mean 256 steps, and log2 gives 8 bits.
        std::set<float> levels (ramp.begin(), ramp.end());
        return std::log2 ((double) levels.size() - 1.0);
    };

    struct Row
    {
        const char* id;
        std::function<double (float)> sound;
        double resolution;
    };
    // Many numbers here come from curve functions such as levelSkew, not from separate formulas,
    // so the table mainly pins which text and unit belong to which parameter. Laws are brought to
    // the text's unit first: seconds become milliseconds, and a time factor of 1.05 becomes 5.
    const Row rows[] = {
        { "input_level", [] (float v) { return inputLevelDecibels (v); }, 0.01 },
        { "input_drive", [] (float v) { return inputDriveDecibels (v); }, 0.01 },
        { "input_hp", place, 1 }, { "input_lp", place, 1 },
        { "simple_timeoffset", [] (float v) { return 100.0 * ((double) QvEcho3_DelayModeBase::timeOffsetFactorFor (v) - 1.0); }, 0.1 },
        { "mtap_spread", place, 1 },
        { "lofi_bit", quantiserBits, 0.1 },
        { "lofi_resample", place, 1 },
        { "pm_fb1", percentOf (pmFeedbackAmount), 1 }, { "pm_fb2", percentOf (pmFeedbackAmount), 1 },
        { "pm_fbhicut1", place, 1 }, { "pm_fbhicut2", place, 1 }, { "pm_mix1", place, 1 }, { "pm_mix2", place, 1 },
        { "delayshared_feedback", percentOf (feedbackAmount), 1 },
        { "delayshared_fbhp", place, 1 }, { "delayshared_fblp", place, 1 },
        // Right gain minus left gain.
        { "delaymain_pan", [] (float v) { return 100.0 * (2.0 * v - 1.0); }, 1 },
        { "delaymain_out", [&] (float v) { return dB (levelSkew (v)); }, 0.01 },
        { "delaymain_gain", [] (float v) { return delayGainDecibels (v); }, 0.01 },
        { "postfilter_hplp_locut", place, 1 }, { "postfilter_hplp_hicut", place, 1 },
        { "postfilter_threeband_lowgain", eqGainDecibels, 0.01 }, { "postfilter_threeband_midgain", eqGainDecibels, 0.01 },
        { "postfilter_threeband_highgain", eqGainDecibels, 0.01 },
        { "postfilter_threeband_lowfreq", eqLowFrequencyHz, 0.01 }, { "postfilter_threeband_midfreq", eqMidFrequencyHz, 0.01 },
        { "postfilter_threeband_highfreq", eqHighFrequencyHz, 0.01 },
        { "postfilter_svf_cf", svfCutoffHz, 0.01 }, { "postfilter_svf_reso", place, 1 },
        // The low shelf's gain comes first.
        { "postfilter_tilt_tilt", [] (float v) { return -(double) tiltDecibels (v); }, 0.1 },
        { "postfilter_tilt_crossfreq", tiltCrossoverHz, 0.01 },
        { "mod_lfo1_rate", lfoRateHz, 0.001 }, { "mod_lfo2_rate", lfoRateHz, 0.001 },
        { "mod_lfo1_phase", place, 1 }, { "mod_lfo2_phase", place, 1 },
        { "mod_env1_atk", [] (float v) { return 1000.0 * envAttackSeconds (v); }, 0.1 },
        { "mod_env2_atk", [] (float v) { return 1000.0 * envAttackSeconds (v); }, 0.1 },
        { "mod_env1_rel", [] (float v) { return 1000.0 * envReleaseSeconds (v); }, 0.1 },
        { "mod_env2_rel", [] (float v) { return 1000.0 * envReleaseSeconds (v); }, 0.1 },
        { "mod_env1_gain", [] (float v) { return envGainDecibels (v); }, 0.01 },
        { "mod_env2_gain", [] (float v) { return envGainDecibels (v); }, 0.01 },
        { "ducker_sens", percentOf (duckerSensitivity), 1 },
        { "ducker_attack", duckerAttackTimeMs, 0.1 }, { "ducker_release", duckerReleaseTimeMs, 0.1 },
        { "output_dry", percentOf (levelSkew), 1 }, { "output_wet", percentOf (levelSkew), 1 },
    };

    // The walk starts from the parameter table, so a new parameter with a text fails here until it
    // gets a law above. That failure is not fatal, so one run names every parameter that lacks
    // one.
    for (const auto& row : ParameterTable::standardRows())
    {
        if (row.display == QvDisplayKind::none)
            continue;
        const auto* law = std::find_if (std::begin (rows), std::end (rows), [&] (const Row& r) { return row.identifier == r.id; });
        if (law == std::end (rows))
        {
            ADD_FAILURE() << row.identifier << " shows a text the table does not check";
            continue;
        }
        for (const float v : { 0.0f, 0.5f, 1.0f })
        {
            const auto text = qvtext::textForDisplayType (row.display, v, false, {});
            const double expected = law->sound (v);
            if (! std::isfinite (expected))
            {
                EXPECT_TRUE (text.contains ("inf")) << row.identifier << " at " << v << ": " << text;
                continue;
            }
            // A text that begins with "Left" gives its side as a word, so the word is turned into
            // a minus sign to match the pan law, which runs from -100 at 0 through 0 at 0.5 to 100
            // at 1.
            const double shown = (text.startsWith ("Left") ? -1.0 : 1.0) * numberIn (text);
            EXPECT_NEAR (shown, expected, law->resolution + 1e-5 * std::abs (expected))
                << row.identifier << " at " << v << ": " << text;
        }
    }
}
} // namespace QvValueTextTest
