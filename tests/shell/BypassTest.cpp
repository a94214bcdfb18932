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

// The gain of block k (1-based) of a fade over `steps` blocks: from + k x
// (to - from) / steps, computed here in double precision. The processor sums
// the step in single precision, so block k may miss it by k rounding errors
// of a value up to 1, plus the rounding of the measured output ratio.
double expectedGain (double from, double to, int steps, int k)
{
    return from + (to - from) * k / steps;
}

double gainTolerance (int k)
{
    return (k + 2) * std::ldexp (1.0, -24);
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
        const int steps = (int) std::floor (0.0005 * c.rate);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::unscaled);

        h.setBypass (true);
        for (int k = 1; k <= c.scaledBlocks; ++k)
        {
            const auto r = h.runBlock();
            ASSERT_EQ (r.outcome, BypassHarness::Outcome::scaled) << "block " << k;
            EXPECT_NEAR (r.gain, expectedGain (1.0, 0.0, steps, k), gainTolerance (k)) << "block " << k;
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
    for (int k = 1; k <= 24; ++k)
    {
        const auto r = h.runBlock();
        ASSERT_EQ (r.outcome, BypassHarness::Outcome::scaled) << "block " << k;
        EXPECT_NEAR (r.gain, expectedGain (0.0, 1.0, 24, k), gainTolerance (k)) << "block " << k;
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

// Blocks without samples neither advance the fade nor run the engine: the
// fade still takes its 24 blocks afterwards, and both processors stay in step.
TEST (Bypass, EmptyBlocksNeitherAdvanceTheFadeNorRunTheEngine)
{
    BypassHarness h (48000.0);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;

    h.setBypass (true);
    for (int i = 0; i < 30; ++i)
        h.subject.processBlock (empty, midi);

    for (int k = 1; k <= 24; ++k)
    {
        const auto r = h.runBlock();
        ASSERT_EQ (r.outcome, BypassHarness::Outcome::scaled) << "block " << k;
        EXPECT_NEAR (r.gain, expectedGain (1.0, 0.0, 24, k), gainTolerance (k)) << "block " << k;
    }
    EXPECT_EQ (h.runBlock().outcome, BypassHarness::Outcome::passedThrough);
}
