#include "engine/Limiter2.h"
#include "engine/QvEcho3_MainEngine.h"
#include "engine/QvSwitchFade.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <thread>

namespace QvLimiterTest
{
namespace
{
// Runs the limiter over both channels in blocks; returns the left output.
std::vector<float> limit (Limiter2& limiter, std::vector<float> left, int blockSize = 256)
{
    std::vector<float> right (left);
    for (int pos = 0; pos < (int) left.size(); pos += blockSize)
    {
        const int n = std::min (blockSize, (int) left.size() - pos);
        limiter.process (left.data() + pos, right.data() + pos, n);
    }
    return left;
}

void settle (Limiter2& limiter, double rate)
{
    limit (limiter, std::vector<float> ((size_t) (1.5 * rate), 0.0f));
}
} // namespace

TEST (Limiter, FollowerCoefficientsFollowTheRate)
{
    struct Case { double rate; float attack, release; int lookAhead; };
    for (const auto c : { Case { 44100.0, 0.9793315f, 0.9994780f, 220 }, Case { 96000.0, 0.9904518f, 0.9997602f, 480 } })
    {
        Limiter2 limiter;
        limiter.prepare (c.rate, 512);
        EXPECT_NEAR (limiter.getAttackEnvelope().getCoefficient(), c.attack, 2e-7f) << c.rate;
        EXPECT_NEAR (limiter.getReleaseEnvelope().getCoefficient(), c.release, 2e-7f) << c.rate;
        EXPECT_EQ (limiter.getLookAheadSamples(), c.lookAhead) << "5 ms";
    }
}

TEST (Limiter, ConstantPeakSettlesAtTheCeiling)
{
    Limiter2 limiter;
    const auto out = limit (limiter, std::vector<float> (44100, 2.0f));
    EXPECT_NEAR (out.back(), 0.9671637f, 1e-6f);
    EXPECT_NEAR (limiter.getCeiling(), 0.9671637f, 1e-7f);
}

// Below the ceiling the output is the input 5 ms late, at every rate.
TEST (Limiter, QuietSignalPassesLateAtUnityGain)
{
    for (const auto& [rate, late] : { std::pair { 44100.0, 220 }, std::pair { 48000.0, 240 },
                                     std::pair { 96000.0, 480 }, std::pair { 192000.0, 960 } })
    {
        SCOPED_TRACE (rate);
        Limiter2 limiter;
        limiter.prepare (rate, 512);
        settle (limiter, rate);

        juce::Random random (1);
        std::vector<float> in (4000);
        for (auto& x : in)
            x = 0.96f * (random.nextFloat() * 2.0f - 1.0f);
        const auto out = limit (limiter, in, 333);

        for (int i = 0; i < late; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f);
        for (size_t i = (size_t) late; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i - (size_t) late], 2e-7f) << i;
    }
}

// A 0.2 sine that jumps for 30 ms to a multiple of itself: the gain comes
// down within the look-ahead, so no sample leaves above the ceiling at any
// rate, and the limiter does not pump the sine long after the burst.
TEST (Limiter, CeilingHoldsForSuddenBurstsAtEveryRate)
{
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
        for (const float burst : { 2.0f, 10.0f, 100.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, burst x" << burst);
            Limiter2 limiter;
            limiter.prepare (rate, 512);
            settle (limiter, rate);

            const int start = (int) rate / 2, end = start + (int) (0.03 * rate);
            std::vector<float> in ((size_t) (4 * rate));
            for (int i = 0; i < (int) in.size(); ++i)
                in[(size_t) i] = 0.2f * (float) std::sin (0.0628 * i * 44100.0 / rate)
                                 * (i >= start && i < end ? burst : 1.0f);
            const auto out = limit (limiter, in, 480);

            EXPECT_LE (peakIn (out, 0, (int) out.size()), limiter.getCeiling() * 1.000001f);
            EXPECT_GT (peakIn (out, start, end + (int) (0.005 * rate)),
                       0.9f * std::min (limiter.getCeiling(), 0.2f * burst)) << "the burst passes";
            EXPECT_NEAR (peakIn (out, (int) out.size() - (int) rate / 2, (int) out.size()), 0.2f, 0.002f)
                << "back at unity gain";
        }
}

// The gain comes down from the undelayed click, so the quiet signal before
// the click is already lowered when the click leaves; the click itself stays
// within the ceiling (at 44.1 kHz the look-ahead covers the attack).
TEST (Limiter, GainFallsBeforeAClickLeaves)
{
    Limiter2 limiter;
    settle (limiter, 44100.0);

    std::vector<float> in (2000, 0.25f);
    const size_t click = 1000;
    in[click] = 1.0f;
    const auto out = limit (limiter, in);

    EXPECT_NEAR (out[click - 1], 0.25f, 1e-6f);                    // before the click entered
    EXPECT_LT (out[click + 50], 0.25f * 0.99f);                    // lowered 170 samples ahead of it
    EXPECT_LT (out[click + 219], out[click + 50]);
    EXPECT_LT (out[click + 220], 0.9671637f * 1.001f);             // the click at the ceiling
    EXPECT_GT (out[click + 220], 0.9671637f * 0.99f);
}

// In the engine: dry only, so the output is the input until the limiter
// delays it. A switch takes effect at the next tick and crossfades over 5 ms
// between the input and the input 5 ms late: switched off, no jump; switched
// on after a while off, no gap, and nothing older than the look-ahead.
TEST (Limiter, EngineSwitchCrossfadesTheLookAhead)
{
    QvEcho3_MainEngine engine;
    engine.updateSampleRate();
    engine.initialise();
    engine.parameterChanged ("output_dry", 1.0f);
    engine.parameterChanged ("output_wet", 0.0f);
    engine.parameterChanged ("output_limit", 1.0f);
    engine.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    std::vector<float> input;   // everything played so far
    auto run = [&] (int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
        {
            input.push_back (0.001f * (float) (input.size() % 900));
            buffer.setSample (0, i, input.back());
            buffer.setSample (1, i, -input.back());
        }
        engine.process (buffer, midi, n);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    };

    for (int i = 0; i < 200; ++i)   // the envelope settles on the ceiling
        run (512);

    const int late = 240, fade = QvSwitchFade::lengthAt (48000.0);
    auto start = (int) input.size();
    const auto outA = run (512);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (outA[(size_t) i], input[(size_t) (start + i - late)], 1e-6f) << i;

    // Leaving the look-ahead (leaving) or going into it.
    const auto expectCrossfade = [&] (const std::vector<float>& out, int from, bool leaving)
    {
        for (int i = 0; i < (int) out.size(); ++i)
        {
            const float now = input[(size_t) (from + i)], delayed = input[(size_t) (from + i - late)];
            const float g = i < fade ? QvSwitchFade::leftGainAt (i, fade) : 0.0f;
            const float expected = leaving ? now + g * (delayed - now) : delayed + g * (now - delayed);
            ASSERT_NEAR (out[(size_t) i], expected, 1e-6f) << i;
        }
    };

    engine.parameterChanged ("output_limit", 0.0f);
    start = (int) input.size();
    expectCrossfade (run (512), start, true);

    for (int i = 0; i < 100; ++i)   // a while off
        run (512);

    engine.parameterChanged ("output_limit", 1.0f);
    start = (int) input.size();
    expectCrossfade (run (1024), start, false);
}

// The host compensates the look-ahead: it is reported as latency while the
// limiter is on, at the rate prepared, and 0 while it is off.
TEST (Limiter, LatencyIsReportedWhileOn)
{
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    setPlainValue (processor, "output_limit", 1.0f);
    EXPECT_EQ (processor.getLatencySamples(), 240);
    setPlainValue (processor, "output_limit", 0.0f);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    setPlainValue (processor, "output_limit", 1.0f);
    processor.setPlayConfigDetails (2, 2, 192000.0, 256);
    processor.prepareToPlay (192000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 960);

    // Automation from another thread is reported by the message thread.
    setPlainValue (processor, "output_limit", 1.0f);
    std::thread ([&processor] { setPlainValue (processor, "output_limit", 0.0f); }).join();
    EXPECT_EQ (processor.getLatencySamples(), 960) << "not from the other thread";
    runMessageLoopUntil ([&processor] { return processor.getLatencySamples() == 0; });
    EXPECT_EQ (processor.getLatencySamples(), 0);
}
} // namespace QvLimiterTest
