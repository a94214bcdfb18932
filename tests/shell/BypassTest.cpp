#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 64;

// Runs a processor with the bypass switched beside a twin that never sees
// it, block by block with the same input, so each block's fade gain is the
// ratio of the two outputs. The twin skips the blocks in which the bypassed
// one passes its input through, so both engines stay in step.
struct BypassHarness
{
    explicit BypassHarness (double rate) : sampleRate (rate)
    {
        for (auto* p : { &subject, &twin })
        {
            p->setPlayConfigDetails (2, 2, rate, blockSize);
            p->prepareToPlay (rate, blockSize);
        }

        // Half a second in step, so the delay's echoes are in the wet path
        // and a processed block no longer equals its input.
        for (int i = 0; i < (int) (rate * 0.5) / blockSize; ++i)
        {
            juce::AudioBuffer<float> a (2, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    a.setSample (ch, n, random.nextFloat() - 0.5f);
            juce::AudioBuffer<float> b (a);
            subject.processBlock (a, midi);
            twin.processBlock (b, midi);
        }
    }

    void setBypass (bool on)
    {
        subject.getParameters()[267]->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    enum class Outcome { scaled, unscaled, passedThrough };

    struct Result { Outcome outcome; float gain; };

    Result runBlock()
    {
        juce::AudioBuffer<float> input (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);

        juce::AudioBuffer<float> a (input), b (input);
        subject.processBlock (a, midi);

        if (sameSamples (a, input))
            return { Outcome::passedThrough, 0.0f };

        twin.processBlock (b, midi);
        if (sameSamples (a, b))
            return { Outcome::unscaled, 1.0f };

        int loudest = 0;
        for (int i = 1; i < blockSize; ++i)
            if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, loudest)))
                loudest = i;

        return { Outcome::scaled, a.getSample (0, loudest) / b.getSample (0, loudest) };
    }

    static bool sameSamples (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y)
    {
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (x.getReadPointer (ch), y.getReadPointer (ch), sizeof (float) * blockSize) != 0)
                return false;
        return true;
    }

    double sampleRate;
    Qvecho3AudioProcessor subject, twin;
    juce::MidiBuffer midi;
    juce::Random random { 42 };
};

std::vector<float> expectedGains (float from, float to, int steps)
{
    QvLinearRamp ramp (from);
    ramp.reset (steps);
    ramp.setTargetValue (to);
    std::vector<float> gains;
    for (int i = 0; i < steps; ++i)
        gains.push_back (ramp.getNextValue());
    return gains;
}
} // namespace

TEST (Bypass, FadeOutLastsOneBlockPerRampStep)
{
    struct Case { double rate; int scaledBlocks; };
    // At 32 kHz the 16 steps sum to exactly 0, so the 16th block already passes through.
    const Case cases[] = { { 48000.0, 24 }, { 44100.0, 22 }, { 32000.0, 15 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        BypassHarness h (c.rate);
        const auto gains = expectedGains (1.0f, 0.0f, (int) std::floor (0.0005 * c.rate));

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::unscaled);

        h.setBypass (true);
        for (int i = 0; i < c.scaledBlocks; ++i)
        {
            const auto r = h.runBlock();
            ASSERT_EQ (r.outcome, BypassHarness::Outcome::scaled) << "block " << i;
            EXPECT_NEAR (r.gain, gains[(size_t) i], 1.0e-5f) << "block " << i;
        }

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::passedThrough);
    }
}

TEST (Bypass, FadeInRunsTheEngineAgainAndEndsUnscaled)
{
    BypassHarness h (48000.0);
    h.setBypass (true);
    for (int i = 0; i < 30; ++i)
        h.runBlock();
    ASSERT_EQ (h.runBlock().outcome, BypassHarness::Outcome::passedThrough);

    h.setBypass (false);
    const auto gains = expectedGains (0.0f, 1.0f, 24);
    for (int i = 0; i < 24; ++i)
    {
        const auto r = h.runBlock();
        ASSERT_EQ (r.outcome, BypassHarness::Outcome::scaled) << "block " << i;
        EXPECT_NEAR (r.gain, gains[(size_t) i], 1.0e-5f);
    }

    EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::unscaled); // gain exactly 1
    EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::unscaled); // normal path
}

TEST (Bypass, SwitchedOnBeforePrepareStartsBypassed)
{
    Qvecho3AudioProcessor p;
    p.getParameters()[267]->setValueNotifyingHost (1.0f);
    p.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
        input.setSample (0, i, 0.25f), input.setSample (1, i, -0.5f);
    block.makeCopyOf (input);

    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_TRUE (BypassHarness::sameSamples (block, input));
}

TEST (Bypass, BelowTwoKilohertzTheFadeIsImmediate)
{
    // Not 1 kHz: there the input filters' cut-off smoother, a 1 kHz pole,
    // stands still at 0 Hz and the wet path stays silent.
    BypassHarness h (1500.0);
    h.setBypass (true);
    EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::passedThrough);
    h.setBypass (false);
    EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::unscaled);
    EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::unscaled);
}

TEST (Bypass, EmptyBlockDoesNothing)
{
    Qvecho3AudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    SUCCEED();
}
