#include "gui/PluginEditor.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "gui/delay/QvEcho3_InputPanelMain.h"
#include "gui/delay/QvEcho3_SimpleDelayPanel.h"
#include "gui/sections/QvEcho3_FxSlotPopupSlider.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
    const double m = 2.0 * std::frexp (x, &e); // x = m * 2^(e - 1), m in [1, 2)
    const int exponent = e - 1;
    const int k = (int) std::floor (exponent / 2.0);
    const double half = std::ldexp (1.0, k);
    return exponent % 2 == 0 ? half * (0.5 + 0.5 * m) : half * (1.0 + 0.5 * m);
}

double skew (double v) { return (std::pow (20.0, v) - 1.0) / 19.0; }

// The number a text shows ("+3.65 dB", "-15.00 dB", "68 %", "0.49 Hz").
double numberIn (const juce::String& text)
{
    return text.retainCharacters ("+-0123456789.").getDoubleValue();
}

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
    const auto shiftAmount = [] (double v) { return juce::jlimit (0.001, 1.0, (std::pow (20.0, v) - 1.0) / 19.0); };
    const auto dB = [] (double gain) { return 20.0 * std::log10 (gain); };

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
            EXPECT_NEAR (numberIn (text), expected, tolerance) << law.knob << " at " << v << ": " << text;
        }
}

// The values the mended texts were measured at, as a user reads them.
TEST (ValueText, MeasuredCases)
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;
    auto& simple = dynamic_cast<QvEcho3_DelayModePanelBase&> (*gui.delaySection->enginePanels[0]);
    EXPECT_EQ (gui.delaySection->inputPanel->levelKnob.getTextFromValue (0.5), "-15.00 dB");
    EXPECT_EQ (simple.outputLevelKnob.getTextFromValue (0.5), "-14.76 dB");
    EXPECT_EQ (simple.outputLevelKnob.getTextFromValue (0.0), "-inf dB");
    EXPECT_EQ (simple.outputGainKnob.getTextFromValue (0.5), "+3.65 dB");
    EXPECT_EQ (simple.feedbackLevelKnob.getTextFromValue (0.5), "68 %");
    EXPECT_EQ (gui.modPanels[0]->lfoPanel->rateKnob.getTextFromValue (0.3), "0.49 Hz");
    EXPECT_EQ (gui.modPanels[0]->lfoPanel->rateKnob.getTextFromValue (0.0), "0.1 Hz");
    EXPECT_EQ (gui.modPanels[0]->envPanel->attackKnob.getTextFromValue (0.5), "65 ms");
    EXPECT_EQ (gui.modPanels[0]->envPanel->releaseKnob.getTextFromValue (0.5), "540 ms");
    QvEcho3_FxSlotPopupSlider pitchShift;
    pitchShift.fxType = 16;
    EXPECT_EQ (pitchShift.getTextFromValue (1.0), "+12.00 st");
    pitchShift.secondFlag = true;
    EXPECT_EQ (pitchShift.getTextFromValue (1.0), "-12.00 st");
}

// A percentage reads what the host reads: a host's "0.08" is "8 %", not the
// "7 %" that cutting the single-precision 0.08 down gives.
TEST (ValueText, PercentagesAgreeWithTheHost)
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;
    auto& offset = dynamic_cast<SimpleDelayPanel&> (*gui.delaySection->enginePanels[0]).timeOffsetSlider;
    auto& host = *processor.valueTreeState->getParameter ("simple_timeoffset");
    QvEcho3_FxSlotPopupSlider fxKnob;

    for (int k = 0; k <= 100; ++k)
    {
        const float v = host.convertFrom0to1 (host.getValueForText (juce::String ((double) k / 100.0, 2)));
        const auto percent = juce::String (k) + " %";
        EXPECT_EQ (offset.getTextFromValue (v), percent) << host.getText (v, 0);
        EXPECT_EQ (fxKnob.percentText (v), percent);
    }
}
