#include "engine/Limiter2.h"
#include "engine/QvEcho3_MainEngine.h"

#include <gtest/gtest.h>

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
    struct Case { double rate; float attack, release; };
    for (const auto c : { Case { 44100.0, 0.9793315f, 0.9994780f }, Case { 96000.0, 0.9904518f, 0.9997602f } })
    {
        Limiter2 limiter;
        limiter.prepare (c.rate, 512);
        EXPECT_NEAR (limiter.getAttackEnvelope().getCoefficient(), c.attack, 2e-7f) << c.rate;
        EXPECT_NEAR (limiter.getReleaseEnvelope().getCoefficient(), c.release, 2e-7f) << c.rate;
        EXPECT_EQ (limiter.getLookAheadSamples(), 220);
    }
}

TEST (Limiter, ConstantPeakSettlesAtTheCeiling)
{
    Limiter2 limiter;
    const auto out = limit (limiter, std::vector<float> (44100, 2.0f));
    EXPECT_NEAR (out.back(), 0.9671637f, 1e-6f);
    EXPECT_NEAR (limiter.getCeiling(), 0.9671637f, 1e-7f);
}

// Below the ceiling the output is the input 220 samples late, at every rate.
TEST (Limiter, QuietSignalPassesLateAtUnityGain)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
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

        for (int i = 0; i < 220; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f);
        for (size_t i = 220; i < in.size(); ++i)
            ASSERT_NEAR (out[i], in[i - 220], 2e-7f) << i;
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
// delays it. Off keeps the ring as it was; on again replays it first.
TEST (Limiter, EngineSwitchReplaysTheHeldSamples)
{
    QvEcho3_MainEngine engine;
    engine.updateSampleRate();
    engine.initialise();
    engine.parameterChanged ("output_dry", 1.0f);
    engine.parameterChanged ("output_wet", 0.0f);
    engine.parameterChanged ("output_limit", 1.0f);
    engine.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    int counter = 0;
    auto run = [&] (int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        std::vector<float> in ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            in[(size_t) i] = 0.001f * (float) (++counter % 900);
            buffer.setSample (0, i, in[(size_t) i]);
            buffer.setSample (1, i, -in[(size_t) i]);
        }
        engine.process (buffer, midi, n);
        return std::make_pair (in, std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + n));
    };

    for (int i = 0; i < 200; ++i)   // the envelope settles on the ceiling
        run (512);

    const auto [a, outA] = run (300);
    engine.parameterChanged ("output_limit", 0.0f);
    const auto [b, outB] = run (300);
    EXPECT_EQ (outB, b);   // the delay goes at once

    engine.parameterChanged ("output_limit", 1.0f);
    const auto [c, outC] = run (300);
    for (int i = 0; i < 220; ++i)
        ASSERT_NEAR (outC[(size_t) i], a[(size_t) (80 + i)], 1e-6f) << i;   // the last 220 that entered
    for (int i = 220; i < 300; ++i)
        ASSERT_NEAR (outC[(size_t) i], c[(size_t) (i - 220)], 1e-6f) << i;
}
