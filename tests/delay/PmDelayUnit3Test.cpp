#include "delay/QvPmDelayUnit3.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace QvPmDelayUnit3Test
{
namespace
{
    using P = QvPmDelayUnit3;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinite = std::numeric_limits<float>::infinity();

    // Line 1 alone at 59 ms (2,832 samples at 48 kHz), centre pan, full mix, no feedback.
    const std::initializer_list<std::pair<int, float>> lineOne {
        { P::delayTime1Index, 0.5f }, { P::feedback1Index, 0 }, { P::feedback2Index, 0 },
        { P::mix1Index, 1 }, { P::mix2Index, 0 }, { P::pan1Index, 0.5f }
    };
    constexpr int lineOneDelay = 2832;
    constexpr float lineOneGain = 0.70710677f * 1.7f;   // pan x mix into each side
}

TEST (PmDelayUnit3, TimeStepsAndMultipliersComeFromTheirTables)
{
    struct Case { int index; float value; float expected; };
    const Case cases[] = {
        { P::delayTime1Index, 0.5f, 0.059f }, { P::delayTime1Index, 1.0f, 0.256f }, { P::delayTime1Index, 0.0f, 0.0001f },
        { P::delayTime2Index, 0.5f, 0.059f }, { P::delayTime1Index, 1.5f, 0.256f }, { P::delayTime1Index, -1.0f, 0.0001f },
        { P::delayTime1Index, notANumber, 0.0001f }, { P::delayTime2Index, infinite, 0.0001f },
        { P::timeMultiplierIndex, 7, 12.0f }, { P::timeMultiplierIndex, 4, 1.5f }, { P::timeMultiplierIndex, 9, 12.0f },
        { P::timeMultiplierIndex, -2, 1.0f }, { P::timeMultiplierIndex, notANumber, 1.0f },
    };

    for (const auto& c : cases)
    {
        SettledEngine<P> s ({ { c.index, c.value } }, 48000.0f, 0.01);
        const float got = c.index == P::timeMultiplierIndex ? s.engine.getTimeMultiplierTarget()
                                                             : s.engine.getLineTimeTarget (c.index == P::delayTime1Index ? 0 : 1);
        EXPECT_FLOAT_EQ (got, c.expected) << c.index << " " << c.value;
    }

    SettledEngine<P> longest ({ { P::delayTime1Index, 1 }, { P::timeMultiplierIndex, 7 } }, 48000.0f, 0.01);
    EXPECT_NEAR (longest.engine.getLineTimeTarget (0) * longest.engine.getTimeMultiplierTarget(), 3.072f, 1e-6f);
}

// Each line takes the mono sum and comes out panned, mixed and signed; with
// the link line 2 reads at line 1's time.
TEST (PmDelayUnit3, LinesReturnTheMonoSumPannedMixedAndSigned)
{
    struct Case { const char* what; std::vector<std::pair<int, float>> params; int at; float gain; };
    const Case cases[] = {
        { "line 1", {}, lineOneDelay, 1.414f * lineOneGain },
        { "line 1 inverted", { { P::phaseInvert1Index, 1 } }, lineOneDelay, -1.414f * lineOneGain },
        { "line 2 at 1 ms", { { P::mix1Index, 0 }, { P::mix2Index, 1 }, { P::pan2Index, 0.5f }, { P::delayTime2Index, 0.0f } },
          48, 1.414f * lineOneGain },
        { "line 2 linked", { { P::mix1Index, 0 }, { P::mix2Index, 1 }, { P::pan2Index, 0.5f }, { P::delayTime2Index, 0.0f },
                             { P::timeLinkIndex, 1 } }, lineOneDelay, 1.414f * lineOneGain },
    };

    for (const auto& c : cases)
    {
        SettledEngine<P> s (lineOne);
        for (const auto& [index, value] : c.params)
            s.engine.setParameter (index, value);
        s.runner.runSilence (1.0);
        s.impulse (0.1, 1, 1);

        for (const auto* side : { &s.left, &s.right })
        {
            const auto echoes = echoesOf (*side);
            ASSERT_EQ (echoes.size(), 1u) << c.what;
            EXPECT_EQ (echoes[0].first, c.at) << c.what;
            // 59 x 0.001 lands a rounding step above 59 ms: the read
            // interpolates by that much and keeps a trace at Nyquist.
            EXPECT_NEAR (echoes[0].second, c.gain, 1e-3f) << c.what;
        }
    }

    // Pan 0 sends line 1 only left; the tempo changes nothing.
    SettledEngine<P> a (lineOne), b (lineOne);
    a.set ({ { P::pan1Index, 0.0f } });
    b.set ({ { P::pan1Index, 0.0f } });
    b.engine.setBpm (60.0f);
    a.impulse (0.1, 1, 0);
    b.impulse (0.1, 1, 0);
    EXPECT_NEAR (a.left[lineOneDelay], 0.707f * 1.7f, 1e-3f);
    EXPECT_LT (peakIn (a.right, 0, (int) a.right.size()), 1e-12f);
    EXPECT_EQ (a.left, b.left);
}

namespace
{
    // Grains of a held line 1, after `recorded` was the input, then zeros.
    struct HeldLine
    {
        HeldLine (const std::vector<float>& recorded, bool reverse)
        {
            auto l = recorded, r = recorded;
            s.runner.run (l, r);
            s.set ({ { P::holdIndex, 1 }, { P::holdReverseIndex, reverse ? 1.0f : 0.0f } });
            s.runner.runSilence (0.05);   // engaged after 24 blocks

            // The input no longer reaches the output.
            std::mt19937 rng (9);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            out.resize (4 * lineOneDelay);
            std::vector<float> outR (out.size());
            for (size_t i = 0; i < out.size(); ++i) out[i] = outR[i] = noise (rng);
            s.runner.run (out, outR);
        }

        // The window's zero between grains: the quietest sample of the first period.
        int grainStart() const
        {
            int best = 0;
            for (int i = 0; i < lineOneDelay; ++i)
                if (std::abs (out[(size_t) i]) < std::abs (out[(size_t) best]))
                    best = i;
            return best;
        }

        SettledEngine<P> s { lineOne };
        std::vector<float> out;
    };
}

// Held, each line loops the last m x t of what it recorded, shaped by the
// window and scaled by 1.35, once per m x t; reversed it plays backwards.
TEST (PmDelayUnit3, HeldLinesLoopTheLastRecordedGrain)
{
    const int recordedLength = 9600;
    std::vector<float> rising ((size_t) recordedLength);
    for (int i = 0; i < recordedLength; ++i)
        rising[(size_t) i] = 0.1f + 0.4f * (float) i / (float) recordedLength;
    // Frame k back from the freeze, as the line received it (mono sum).
    auto frozen = [&] (int k) { return 1.414f * rising[(size_t) (recordedLength - k)]; };

    for (bool reverse : { false, true })
    {
        HeldLine held (rising, reverse);
        const int b = held.grainStart();
        const auto& out = held.out;

        // Once per period, and nothing left of the input.
        for (int k = 1; k < 3; ++k)
            EXPECT_NEAR (std::abs (out[(size_t) (b + k * lineOneDelay)]), 0.0f, 2e-3f) << reverse;

        // Mid-grain: the frame half a grain back, at the window's crest.
        EXPECT_NEAR (out[(size_t) (b + lineOneDelay / 2)], 1.35f * lineOneGain * frozen (lineOneDelay / 2), 5e-3f) << reverse;

        // Forwards the grain runs from older (lower) to newer frames.
        const float early = out[(size_t) (b + lineOneDelay / 4)];
        const float late = out[(size_t) (b + 3 * lineOneDelay / 4)];
        if (reverse)
            EXPECT_GT (early, late * 1.05f);
        else
            EXPECT_GT (late, early * 1.05f);
    }

    // After a release the copy records again, from the block in which the
    // live gain is back at exactly 1.
    HeldLine held (rising, false);
    held.s.set ({ { P::holdIndex, 0 } });
    held.s.runner.runSilence (0.2);
    std::vector<float> steady (9600, 0.3f), steadyR (steady);
    held.s.runner.run (steady, steadyR);
    held.s.set ({ { P::holdIndex, 1 } });
    held.s.runner.runSilence (0.05);
    std::vector<float> out (lineOneDelay * 2, 0.0f), outR (out);
    held.s.runner.run (out, outR);
    EXPECT_NEAR (peakIn (out, 0, (int) out.size()), 1.35f * lineOneGain * 1.414f * 0.3f, 0.02f);
}

// The shortest grains (0.05 ms, 2.2 samples at 44.1 kHz) and the first
// blocks, where the time ramps still rise from 0 and a grain lasts less
// than a sample, keep every read inside the frozen copy and at least one
// frame back from its write position.
TEST (PmDelayUnit3, ShortestGrainsStayInRangeAndReadRecentFrames)
{
    for (float rate : { 44100.0f, 192000.0f })
    {
        P engine;
        engine.setSampleRate (rate);
        for (int index : { P::delayTime1Index, P::delayTime2Index, P::timeAdjustIndex, P::timeMultiplierIndex })
            engine.setParameter (index, 0.0f);
        engine.setParameter (P::feedback1Index, 1.0f);
        engine.setParameter (P::feedback2Index, 1.0f);
        engine.setParameter (P::holdIndex, 1.0f);
        engine.setParameter (P::holdReverseIndex, 1.0f);

        EngineRunner runner (engine, 7);
        std::vector<float> l (4096, 0.5f), r (l);
        runner.run (l, r);
        for (float y : l)
            ASSERT_TRUE (std::isfinite (y) && std::abs (y) < 10.0f) << rate;
    }

    // A constant recorded at 44.1 kHz, then held in 2.2-sample grains: with
    // the write position itself read (the oldest, never written frame) many
    // grain samples would fall silent; only the window's ends may.
    SettledEngine<P> s ({ { P::delayTime1Index, 0.0f }, { P::timeAdjustIndex, 0.0f }, { P::feedback1Index, 0.0f },
                          { P::mix1Index, 1.0f }, { P::mix2Index, 0.0f }, { P::pan1Index, 0.5f } }, 44100.0f, 0.5);
    std::vector<float> dc (4410, 0.25f), dcR (dc);
    s.runner.run (dc, dcR);
    s.set ({ { P::holdIndex, 1 } });
    s.runner.runSilence (0.05);
    std::vector<float> out (4410, 0.0f), outR (out);
    s.runner.run (out, outR);

    int quiet = 0;
    for (float y : out)
        quiet += std::abs (y) < 0.05f * 1.35f * lineOneGain * 1.414f * 0.25f ? 1 : 0;
    EXPECT_LT (quiet, (int) out.size() / 5);
    EXPECT_GT (peakIn (out, 0, (int) out.size()), 0.9f * 1.35f * lineOneGain * 1.414f * 0.25f);
}

// Both lines are read over stretches of samples before the stretch's
// feedback is written: at the shortest times the nearest read lies only a
// few frames back. A hold switched on plays grains from the frozen copy.
TEST (PmDelayUnit3, ReadingAheadSoundsAsSampleBySample)
{
    for (float rate : { 8000.0f, 44100.0f, 96000.0f })
        expectSampleBySampleSoundsTheSame<P> (
            { { P::delayTime1Index, 0 }, { P::delayTime2Index, 0.05f }, { P::time1Mod1Index, 0.9f }, { P::time2Mod2Index, 0.1f },
              { P::feedback1Index, 0.9f }, { P::feedback2Index, 0.8f }, { P::feedback1Mod1Index, 0.8f }, { P::mix2Index, 1 } },
            { { P::holdIndex, 1 }, { P::holdReverseIndex, 1 }, { P::delayTime2Index, 0.4f } }, rate);
}
} // namespace QvPmDelayUnit3Test
