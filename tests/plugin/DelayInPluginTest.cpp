#include "shell/PluginProcessor.h"
#include "delay/DelayTestSupport.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

namespace QvDelayInPluginTest
{
// With the default patch (wet level raised to 1, dry off), an impulse comes
// back once the time smoothing has settled, at the default time of
// 10^-0.5 s and at the chain's level: x0.5 into the stage, the engine's echo,
// centre pan x0.5, output level x1.1, x2 after the stage. Hosts may prepare
// again at another rate without releasing first; the echo follows the rate.
TEST (DelayInPlugin, FirstEchoOfTheDefaultPatchIsOnTimeAndAtTheChainLevel)
{
    Qvecho3AudioProcessor processor;
    setPlainValue (processor, "output_wet", 1.0f);
    setPlainValue (processor, "output_dry", 0.0f);

    const int blockSize = 64;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (const double rate : { 48000.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        // Long enough for the time to settle at a new rate and any earlier
        // echoes to die away.
        for (int b = 0; b < (int) (12 * rate) / blockSize; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        const double echoAt = 0.31622777 * rate;
        const int length = ((int) echoAt / blockSize + 2) * blockSize; // whole blocks
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        left[0] = right[0] = 1.0f;
        for (int pos = 0; pos < length; pos += blockSize)
        {
            float* channels[] = { left.data() + pos, right.data() + pos };
            juce::AudioBuffer<float> view (channels, 2, blockSize);
            processor.processBlock (view, midi);
        }

        for (const auto* out : { &left, &right })
        {
            EXPECT_NEAR (peakIndex (*out, 100), echoAt, 1.0);

            // The all-pass read spreads the echo over neighbouring samples; its
            // sum is the level, less the up to 3.5 % that the input high-pass
            // (30 Hz while a source is on) moves into its long, faint tail.
            float sum = 0.0f;
            for (int i = (int) echoAt - 4; i < (int) echoAt + 8; ++i)
                sum += (*out)[(size_t) i];
            EXPECT_NEAR (sum, 0.5f * 2.0f * 0.5f * 1.1f * 0.9825f, 0.01f);
            EXPECT_LT (peakIn (*out, 100, (int) echoAt - 4), 1e-4f);
        }
    }
}

// A fresh instance echoes the first click it hears as a warmed one does: on
// time and at the same level, with nothing gliding in from 0 (input cut-offs,
// input level, delay time) on the way. (The click comes a little into the
// first block: a fresh delay ring drops the very first sample it is given.)
TEST (DelayInPlugin, FreshInstanceEchoesItsFirstClickAsAWarmedOne)
{
    const double rate = 48000.0;
    auto clickEcho = [rate] (Qvecho3AudioProcessor& processor)
    {
        std::vector<float> left ((size_t) rate / 2, 0.0f), right (left);
        left[100] = right[100] = 1.0f;
        processInBlocks (processor, left, right, 512);
        return left;
    };

    Qvecho3AudioProcessor fresh, warmed;
    for (auto* p : { &fresh, &warmed })
    {
        p->setPlayConfigDetails (2, 2, rate, 512);
        p->prepareToPlay (rate, 512);
    }
    std::vector<float> l ((size_t) rate * 14, 0.0f), r (l);
    for (size_t i = 0; i < (size_t) rate * 4; ++i)
        l[i] = r[i] = 0.3f * std::sin (0.05f * (float) i);
    processInBlocks (warmed, l, r, 512);   // sound, then silence for the echoes to die

    const auto first = clickEcho (fresh);
    const auto reference = clickEcho (warmed);
    const float echo = peakIn (reference, 200, (int) reference.size());
    EXPECT_GT (echo, 0.1f);
    EXPECT_EQ (peakIndex (first, 200), peakIndex (reference, 200));
    EXPECT_NEAR (peakIn (first, 200, (int) first.size()), echo, 0.01f * echo);
}

// The whole wet path (dry off) after a time glide: the tail falls below
// -120 dBFS within the echo train's decay time, at whole-sample and
// fractional delays alike.
struct PluginTail : testing::TestWithParam<GlideTailCase> {};

// A plug-in with only its wet path sounding plays a tail scenario
// (glideTailPeak, engineTailPeak) and returns what it returns.
template <typename Scenario, typename Case>
float pluginTailPeak (Scenario&& scenario, const Case& c)
{
    Qvecho3AudioProcessor processor;
    setPlainValue (processor, "output_wet", 1.0f);
    setPlainValue (processor, "output_dry", 0.0f);
    processor.setPlayConfigDetails (2, 2, c.rate, 256);
    processor.prepareToPlay (c.rate, 256);

    juce::MidiBuffer midi;
    return scenario (
        c,
        [&] (float* l, float* r, int n)
        {
            float* channels[] = { l, r };
            juce::AudioBuffer<float> view (channels, 2, n);
            processor.processBlock (view, midi);
        },
        [&] (const char* id, float v) { setPlainValue (processor, id, v); });
}

TEST_P (PluginTail, DiesAfterAGlideToAWholeOrFractionalDelay)
{
    const float peak = pluginTailPeak ([] (auto&&... a) { return glideTailPeak (a...); }, GetParam());
    EXPECT_LT (peak, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Glides, PluginTail, testing::ValuesIn (glideTailCases), glideTailCaseName);

// The whole wet path: every engine's tail, and the tail through every post
// filter type, falls below -120 dBFS within the echo train's decay.
struct PluginEngineTail : testing::TestWithParam<EngineTailCase> {};

TEST_P (PluginEngineTail, DiesWithinTheEchoTrain)
{
    const float peak = pluginTailPeak ([] (auto&&... a) { return engineTailPeak (a...); }, GetParam());
    EXPECT_LT (peak, 1.0e-6f);
}

static std::vector<EngineTailCase> pluginTailCases()
{
    std::vector<EngineTailCase> cases (std::begin (engineTailCases), std::end (engineTailCases));
    for (const double rate : { 48000.0, 192000.0 })
        for (int type = 0; type < 4; ++type)
            cases.push_back ({ 4, rate, type });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (AllEngines, PluginEngineTail, testing::ValuesIn (pluginTailCases()), engineTailCaseName);

// At 8, 11.025 and 22.05 kHz, where the fixed cut-offs of the engines' and
// stages' filters (feedback high-cut, input low-pass, post filter, formant
// bands) lie near or above Nyquist, every engine with its feedback and
// filters up keeps a 440 Hz sine at -18 dBFS finite and bounded.
TEST (DelayInPlugin, EveryEngineStaysFiniteAtLowRates)
{
    for (int engine = 0; engine < 6; ++engine)
        for (const double rate : { 8000.0, 11025.0, 22050.0 })
        {
            SCOPED_TRACE (testing::Message() << "engine " << engine << " at " << rate);
            Qvecho3AudioProcessor processor;
            setPlainValue (processor, "delay_enginetype", (float) engine);
            setPlainValue (processor, "delayshared_feedback", 0.8f);
            setPlainValue (processor, "delayshared_fblp", 1.0f);
            setPlainValue (processor, "input_lp", 1.0f);
            setPlainValue (processor, "postfilter_onoff", 1.0f);
            processor.setPlayConfigDetails (2, 2, rate, 512);
            processor.prepareToPlay (rate, 512);

            std::vector<float> left ((size_t) rate), right;
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = 0.125f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) i / rate);
            right = left;
            processInBlocks (processor, left, right, 512);
            float peak = 0.0f;
            bool finite = true;
            for (size_t i = 0; i < left.size(); ++i)
            {
                finite = finite && std::isfinite (left[i]) && std::isfinite (right[i]);
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            }
            ASSERT_TRUE (finite);
            EXPECT_LT (peak, 4.0f);
        }
}

// PM's hold crossfade engages over floor(0.0005 x rate) ticks of 512 samples
// and releases over floor(0.0015 x rate), the same seconds at every block size.
TEST (DelayInPlugin, PmHoldEngagesAndReleasesInItsSecondsAtEveryBlockSize)
{
    constexpr double rate = 48000.0;
    constexpr int tick = 512;
    const int engage = (int) std::floor (0.0005 * rate), release = (int) std::floor (0.0015 * rate);

    for (const int blockSize : { 37, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Qvecho3AudioProcessor processor;
        setPlainValue (processor, "delay_enginetype", 5.0f);
        processor.setPlayConfigDetails (2, 2, rate, 512);
        processor.prepareToPlay (rate, 512);
        auto& unit = static_cast<QvPmDelayUnit3&> (processor.getEngine().getDelayStage().getEngine (5));

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, blockSize);
        auto runTicks = [&] (int ticks)
        {
            for (int left = ticks * tick; left > 0; left -= blockSize)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, std::min (blockSize, left));
                view.clear();
                processor.processBlock (view, midi);
            }
        };

        // Blocks up to the request, the last one short, so that it falls on a tick at every size.
        runTicks (8);
        ASSERT_EQ (processor.getEngine().getTickPosition(), 0);

        setPlainValue (processor, "pm_hold", 1.0f);
        runTicks (engage - 1);
        EXPECT_GT (unit.getHoldGain(), 1e-3f);
        runTicks (1);
        EXPECT_NEAR (unit.getHoldGain(), 0.0f, 1e-5f);

        setPlainValue (processor, "pm_hold", 0.0f);
        runTicks (release - 1);
        EXPECT_LT (unit.getHoldGain(), 1.0f - 1e-3f);
        runTicks (1);
        EXPECT_NEAR (unit.getHoldGain(), 1.0f, 1e-5f);
    }
}
} // namespace QvDelayInPluginTest
