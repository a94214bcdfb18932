#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"
#include "support/SineResponse.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace QvModAmountsInPluginTest
{
namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;
constexpr double defaultEcho = 0.31622777; // seconds

// The plug-in with modulation source 1 as a steady 1 (the grid with every
// cell on, barely smoothed, while the host plays) and the given settings.
struct PluginWithSteadySource
{
    // preroll: long enough for the delay time to glide to where the source holds it.
    explicit PluginWithSteadySource (std::vector<std::pair<const char*, float>> settings, double preroll = 4.0)
    {
        processor.setPlayHead (&playHead);

        std::vector<std::pair<juce::String, float>> all { { "mod_typemenu1", 3.0f }, { "mod_smooth1", 0.0f },
                                                          { "output_wet", 1.0f }, { "output_dry", 0.0f } };
        for (int k = 1; k <= 16; ++k)
            all.push_back ({ "mod_gridseq1_step" + juce::String (k), 1.0f });
        for (const auto& [id, value] : settings)
            all.push_back ({ id, value });
        for (const auto& [id, value] : all)
            setPlainValue (processor, id, value);

        processor.setPlayConfigDetails (2, 2, fs, blockSize);
        processor.prepareToPlay (fs, blockSize);

        // A quiet sound first: the input filters' cut-off smoothers only move
        // on sound and must be open before any impulse.
        std::vector<float> left ((size_t) (8 * blockSize)), right;
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = (i % 2 == 0 ? 1.0e-4f : -1.0e-4f);
        right = left;
        run (left, right);
        runSilence (preroll);
    }

    // Applies settings; returns what they replaced, for restore.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> apply (const std::vector<std::pair<const char*, float>>& settings)
    {
        std::vector<std::pair<juce::AudioProcessorParameter*, float>> previous;
        for (const auto& [id, value] : settings)
        {
            for (auto* p : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID() == id)
                    previous.push_back ({ p, p->getValue() });
            setPlainValue (processor, id, value);
        }
        return previous;
    }

    void restore (const std::vector<std::pair<juce::AudioProcessorParameter*, float>>& previous)
    {
        for (const auto& [parameter, value] : previous)
            parameter->setValueNotifyingHost (value);
    }

    void runSilence (double seconds)
    {
        std::vector<float> left ((size_t) (seconds * fs)), right (left);
        run (left, right);
    }

    // Runs both channels in place through the plug-in, in whole blocks.
    void run (std::vector<float>& left, std::vector<float>& right)
    {
        juce::MidiBuffer midi;
        for (size_t pos = 0; pos + blockSize <= left.size(); pos += blockSize)
        {
            float* channels[] = { left.data() + pos, right.data() + pos };
            juce::AudioBuffer<float> view (channels, 2, blockSize);
            processor.processBlock (view, midi);
            playHead.advance (blockSize, fs);
        }
    }

    // Gain of the echo of a steady tone, measured long after the settings'
    // ramps and the echo's onset.
    double echoGainOfTone (double hz)
    {
        juce::MidiBuffer midi;
        const auto process = [this, &midi] (float* left, float* right, int numSamples)
        {
            float* channels[] = { left, right };
            juce::AudioBuffer<float> view (channels, 2, numSamples);
            processor.processBlock (view, midi);
            playHead.advance (numSamples, fs);
        };
        return sine_response::gain (process, hz, fs, blockSize, 0.7, 0.2);
    }

    Qvecho3AudioProcessor processor;
    TestPlayHead playHead { true };
};

float sumAround (const std::vector<float>& x, int at)
{
    float sum = 0.0f;
    for (int i = at - 4; i < at + 8; ++i)
        sum += x[(size_t) i];
    return sum;
}
} // namespace

// Each amount at its extreme with the source at 1: the dry and wet levels,
// the input level and drive, SIMPLE's delay time and the delay stage's pan
// and output level; the input gains also at a middle amount, which tells
// their linear law from a curved one. The delay stage's output level is 1.1
// (sum of the echo at centre pan: 0.55).
// One plug-in runs every case, without feedback so that no echo outlives its
// case; the delay time, which glides for seconds, moves last.
TEST (ModAmountsInPlugin, EachAmountMovesItsTargetByTheSteadySource)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        float atZero;           // output at the impulse itself (the dry path)
        double echoSeconds;     // 0: no echo expected anywhere
        float leftSum, rightSum;
    };
    const Case cases[] = {
        { "no amount", {}, 0.0f, defaultEcho, 0.55f, 0.55f },
        { "pan right only", { { "delaymain_panmod1", 1.0f } }, 0.0f, defaultEcho, 0.0f, 1.1f },
        { "delay output 1.1 to 0.1", { { "delaymain_outmod1", 0.0f } }, 0.0f, defaultEcho, 0.05f, 0.05f },
        { "wet silenced", { { "output_wetmod1", 0.0f } }, 0.0f, 0.0, 0.0f, 0.0f },
        { "dry alone", { { "output_dry", 1.0f }, { "output_wet", 0.0f } }, 1.0f, 0.0, 0.0f, 0.0f },
        { "dry silenced", { { "output_dry", 1.0f }, { "output_wet", 0.0f }, { "output_drymod1", 0.0f } }, 0.0f, 0.0, 0.0f, 0.0f },
        { "level -60 dB lifted to 0 dB", { { "input_level", 0.0f }, { "input_level_mod1", 1.0f } },
          0.0f, defaultEcho, 0.55f, 0.55f },
        { "level -60 dB, amount 0.5005", { { "input_level", 0.0f }, { "input_level_mod1", 0.75f } },
          0.0f, defaultEcho, 0.55f * 0.5015f, 0.55f * 0.5015f },
        { "drive doubled", { { "input_drive_mod1", 1.0f } }, 0.0f, defaultEcho, 1.1f, 1.1f },
        { "drive, amount 0.5005", { { "input_drive_mod1", 0.75f } }, 0.0f, defaultEcho, 0.55f * 1.5005f, 0.55f * 1.5005f },
        { "time +0.6 s", { { "simple_timemod1", 1.0f } }, 0.0f, defaultEcho + 0.6, 0.55f, 0.55f },
    };

    PluginWithSteadySource plugin ({ { "delayshared_feedback", 0.0f } }, 3.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool timeMoves = c.echoSeconds > defaultEcho;
        const auto replaced = plugin.apply (c.settings);
        plugin.runSilence (timeMoves ? 4.0 : 0.3); // the amount ramps take 24 ticks, 0.26 s

        const int length = ((int) ((timeMoves ? 1.0 : 0.4) * fs) / blockSize) * blockSize;
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        left[0] = right[0] = 1.0f;
        plugin.run (left, right);
        plugin.restore (replaced);

        EXPECT_NEAR (left[0], c.atZero, 1e-4f);
        EXPECT_NEAR (right[0], c.atZero, 1e-4f);

        if (c.echoSeconds == 0.0)
        {
            EXPECT_LT (peakIn (left, 1, length), 1e-5f);
            EXPECT_LT (peakIn (right, 1, length), 1e-5f);
            continue;
        }

        const int echoAt = (int) std::lround (c.echoSeconds * fs);
        const auto& louder = c.rightSum > c.leftSum ? right : left;
        EXPECT_NEAR (peakIndex (louder, 100), echoAt, 2.0);
        // Less the up to 3.5 % that the input high-pass moves into its faint tail.
        EXPECT_NEAR (sumAround (left, echoAt), c.leftSum, 0.005f + 0.035f * c.leftSum);
        EXPECT_NEAR (sumAround (right, echoAt), c.rightSum, 0.005f + 0.035f * c.rightSum);
        EXPECT_LT (peakIn (louder, 100, echoAt - 8), 1e-4f) << "nothing before the echo";
    }
}

// The feedback amount pushes the default feedback (0.68) up to its ceiling
// of 1.1: each echo of a quiet burst comes back 1.1 times louder.
TEST (ModAmountsInPlugin, FeedbackAmountHoldsTheFeedbackAtItsCeiling)
{
    for (const auto& [amount, gain] : { std::pair { 0.5f, 0.6773f }, std::pair { 1.0f, 1.1f } })
    {
        PluginWithSteadySource plugin ({ { "delayshared_fbmod1", amount }, { "delayshared_fblp", 1.0f },
                                         { "delayshared_fbhp", 0.0f } }, 1.5);

        const int length = ((int) (1.3 * fs) / blockSize) * blockSize;
        std::vector<float> left ((size_t) length, 0.0f), right;
        const int burst = 2400;
        for (int i = 0; i < burst; ++i)
            left[(size_t) i] = 0.02f * std::sin (6.2831853f * 1000.0f * (float) i / (float) fs)
                               * (0.5f - 0.5f * std::cos (6.2831853f * (float) i / (float) burst));
        right = left;
        plugin.run (left, right);

        const int period = (int) std::lround (defaultEcho * fs);
        for (int k = 1; k <= 2; ++k)
        {
            const float ratio = peakIn (left, (k + 1) * period, (k + 1) * period + burst + 100)
                              / peakIn (left, k * period, k * period + burst + 100);
            EXPECT_NEAR (ratio, gain, gain * 0.02f) << "amount " << amount << ", echo " << k;
        }
    }
}

// The cut-off amounts at full scale open the input low-pass (from 100 Hz) and
// the SVF (from 50 Hz) to their 18000 Hz ceiling; at a middle amount they add
// their table's entry for it. Each is heard on a 10 kHz tone against the same
// filter set plainly to the cut-off the amount should reach. The SVF runs in
// every case, plainly at 18000 Hz where it is not the filter under test.
TEST (ModAmountsInPlugin, CutOffAmountsMoveTheFiltersByTheirTables)
{
    const auto tableEntry = [] (double index) { return 100.0 * std::pow (180.0, std::sqrt (index / 2048.0)); };
    // With the source on, the input low-pass adds its first entry (100 Hz) even
    // at amount 0: a plain setting v then lands at 100 + 100 x 180^v Hz.
    const auto inputLpSettingFor = [] (double index) { return (float) std::sqrt (index / 2048.0); };
    // The SVF's plain cut-off is 50 x 360^v Hz.
    const auto svfSettingFor = [&] (double index)
    {
        return (float) (std::log ((50.0 + tableEntry (index)) / 50.0) / std::log (360.0));
    };

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> modulated, plain;
    };
    // At 0.75 the input's curved law gives the amount 0.5^2.5 = 0.1768
    // (table index 361), the SVF's cubic law 0.125 (index 255).
    const Case cases[] = {
        { "input low-pass 100 Hz to 18000 Hz", { { "input_lp", 0.0f }, { "input_lp_mod1", 1.0f } }, { { "input_lp", 1.0f } } },
        { "input low-pass, amount 0.1768", { { "input_lp", 0.0f }, { "input_lp_mod1", 0.75f } },
          { { "input_lp", inputLpSettingFor (361) } } },
        { "SVF 50 Hz to 18000 Hz", { { "postfilter_svf_cf", 0.0f }, { "postfilter_svf_cfmod1", 1.0f } }, {} },
        { "SVF, amount 0.125", { { "postfilter_svf_cf", 0.0f }, { "postfilter_svf_cfmod1", 0.75f } },
          { { "postfilter_svf_cf", svfSettingFor (255) } } },
    };

    PluginWithSteadySource plugin ({ { "delayshared_feedback", 0.0f }, { "postfilter_onoff", 1.0f },
                                     { "postfilter_filtertype", 2.0f }, { "postfilter_svf_cf", 1.0f } }, 3.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto replaced = plugin.apply (c.plain);
        const double expected = plugin.echoGainOfTone (10000.0);
        plugin.restore (replaced);

        replaced = plugin.apply (c.modulated);
        const double heard = plugin.echoGainOfTone (10000.0);
        plugin.restore (replaced);

        EXPECT_GT (expected, 1.0e-3);
        EXPECT_NEAR (heard / expected, 1.0, 0.01);
    }
}
} // namespace QvModAmountsInPluginTest
