#include "delay/QvFormantDelayUnit.h"
#include "DelayTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace QvFormantDelayUnitTest
{
namespace
{
    using F = QvFormantDelayUnit;

    std::vector<float> sine (float hz, float amplitude, int length, float rate = 48000.0f, int offset = 0)
    {
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = amplitude * std::sin (2.0f * 3.14159265f * hz * (float) ((i + offset) % 480000) / rate);
        return x;
    }

    // The settled gain of a vowel at one frequency, with a 7 Hz glide.
    float settledGain (int vowel, float hz)
    {
        QvFormantFilterUnit filter;
        filter.setSampleRate (48000.0f);
        filter.setGlideCorner (7.0f);
        filter.baseVowel = vowel;

        auto x = sine (hz, 0.1f, 24000);
        for (int pos = 0; pos < (int) x.size(); pos += 64)
            filter.process (x.data() + pos, nullptr, nullptr, false, false, 64);
        // RMS over the last 0.1 s: a sampled peak would miss the crest.
        double sum = 0.0;
        for (int i = 19200; i < 24000; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return (float) std::sqrt (2.0 * sum / 4800.0) / 0.1f;
    }
}

TEST (FormantFilter, EachVowelPeaksAtItsFormants)
{
    for (int vowel = 0; vowel < QvFormantFilterUnit::numVowels; ++vowel)
    {
        const auto& f = QvFormantFilterUnit::formantTable[vowel];
        const float first = settledGain (vowel, f[0]);
        const float second = settledGain (vowel, f[1]);
        // 4 x (-1 dB) at the first formant and 4 x (-5 dB) at the second,
        // raised a little by the neighbouring bands: 3.568 (i) to 3.612 (a),
        // 2.261 (i) to 2.346 (a).
        EXPECT_GE (first, 3.565f) << vowel;
        EXPECT_LE (first, 3.615f) << vowel;
        EXPECT_GE (second, 2.258f) << vowel;
        EXPECT_LE (second, 2.35f) << vowel;
        EXPECT_LT (settledGain (vowel, 100.0f), 0.25f) << vowel;
        EXPECT_LT (settledGain (vowel, 5000.0f), 0.25f) << vowel;
    }
}

// After loud noise, silence: the band-passes fall silent within a few
// seconds at every rate and vowel instead of ringing on at a low level.
TEST (FormantFilter, TailEndsInSilenceAtEveryRateAndVowel)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int vowel = 0; vowel < QvFormantFilterUnit::numVowels; ++vowel)
        {
            QvFormantFilterUnit filter;
            filter.setSampleRate (rate);
            filter.setGlideCorner (7.0f);
            filter.baseVowel = vowel;

            std::mt19937 rng ((unsigned) vowel + 1);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            std::vector<float> x (256);
            float lastSecond = 0.0f;
            const int blocks = (int) (rate * 5.0f) / 256;
            for (int b = 0; b < blocks; ++b)
            {
                for (auto& v : x)
                    v = b < blocks / 5 ? noise (rng) : 0.0f;
                filter.process (x.data(), nullptr, nullptr, false, false, 256);
                if (b >= blocks * 4 / 5)
                    lastSecond = std::max (lastSecond, peakIn (x, 0, 256));
            }
            EXPECT_EQ (lastSecond, 0.0f) << rate << " Hz, vowel " << vowel;
        }
}

// Once the band gains' ramps have arrived, the output does not depend on
// how the signal is cut into blocks, also while glides settle (and skip
// their steps) and set off again on a vowel change; the two sides processed
// together give exactly what each gives alone.
TEST (FormantFilter, BlockSizesAndPairingDoNotChangeTheOutput)
{
    const int length = 96000;
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> input ((size_t) length);
    for (auto& v : input)
        v = noise (rng);

    // Vowel changes at 0.6 s and 1.3 s, once the glides have settled, on a
    // block boundary of every partition.
    auto render = [&input, length] (std::vector<int> sizes, bool paired)
    {
        QvFormantFilterUnit filters[2];
        for (auto& f : filters)
        {
            f.setSampleRate (48000.0f);
            f.setGlideCorner (7.0f);
        }
        filters[1].baseVowel = 2;
        std::array<std::vector<float>, 2> out { input, input };
        for (int pos = 0, b = 0; pos < length; ++b)
        {
            if (pos == 28800)
                filters[0].baseVowel = 3;
            if (pos == 62400)
                filters[0].baseVowel = filters[1].baseVowel = 1;
            const int n = std::min (sizes[(size_t) b % sizes.size()], length - pos);
            if (paired)
                QvFormantFilterUnit::processPair (filters[0], filters[1], out[0].data() + pos, out[1].data() + pos,
                                                  nullptr, nullptr, false, false, n);
            else
                for (int side = 0; side < 2; ++side)
                    filters[side].process (out[(size_t) side].data() + pos, nullptr, nullptr, false, false, n);
            pos += n;
        }
        return out;
    };

    const auto reference = render ({ 1 }, false);
    struct Case { std::vector<int> sizes; bool paired; };
    const Case cases[] = { { { 1 }, true }, { { 64 }, false }, { { 480 }, true }, { { 7, 89, 352, 32 }, true } };
    for (const auto& c : cases)
    {
        const auto out = render (c.sizes, c.paired);
        for (int side = 0; side < 2; ++side)
            for (int i = 14400; i < length; ++i)
                ASSERT_EQ (out[(size_t) side][(size_t) i], reference[(size_t) side][(size_t) i])
                    << "side " << side << " sample " << i << " first block " << c.sizes.front() << " paired " << c.paired;
    }
}

TEST (FormantFilter, ModulationMovesTheVowelFoldedByFour)
{
    struct Case { int base; float m; int vowel; };
    const Case cases[] = {
        { 0, 1.0f, 1 }, { 0, -1.0f, 3 }, { 4, 0.0f, 4 }, { 4, 0.1f, 0 }, { 4, 1.0f, 1 }, { 2, -1.0f, 1 },
        { 0, 0.8f, 4 }, { 3, std::numeric_limits<float>::infinity(), 3 }, { 1, std::numeric_limits<float>::quiet_NaN(), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (QvFormantFilterUnit::vowelFor (c.base, c.m), c.vowel) << c.base << " " << c.m;

    // Through a tick: only its first modulation value counts, the one every
    // part of the tick knows.
    for (const auto& [m, vowel] : { std::pair { 1.0f, 1 }, std::pair { -1.0f, 3 } })
    {
        QvFormantFilterUnit filter;
        filter.setSampleRate (48000.0f);
        filter.vowelModDepth1.setTargetValue (1.0f);
        std::vector<float> x (64, 0.0f), mod (64, 0.0f);
        for (int block = 0; block < 40; ++block)
        {
            mod.front() = m;
            filter.process (x.data(), mod.data(), nullptr, true, false, 64);
        }
        EXPECT_EQ (filter.currentVowel, vowel) << m;
    }
}

TEST (FormantDelayUnit, VowelStepsAndGlideCornerReachTheFilters)
{
    struct Case { float value; int vowel; };
    const Case cases[] = {
        { 4, 0 }, { 0, 4 }, { 2, 2 }, { 3.5f, 0 }, { 7, 0 }, { -3, 4 },
        { std::numeric_limits<float>::quiet_NaN(), 2 }, { std::numeric_limits<float>::infinity(), 2 },
    };
    for (const auto& c : cases)
    {
        SettledEngine<F> s ({ { F::vowelLeftIndex, 2 }, { F::vowelRightIndex, 2 } }, 48000.0f, 0.01);
        s.set ({ { F::vowelLeftIndex, c.value } });
        s.runner.runSilence (0.002);
        EXPECT_EQ (s.engine.getFormant (0).baseVowel, c.vowel) << c.value;
        EXPECT_EQ (s.engine.getFormant (1).baseVowel, 2) << "the right side keeps its vowel";
    }

    for (const auto& [value, corner] : { std::pair { 0.0f, 7.0f }, std::pair { 1.0f, 0.4f }, std::pair { 0.5f, 7.0f - 6.6f * 0.18267f } })
    {
        SettledEngine<F> s ({ { F::vowelSmoothIndex, value } }, 48000.0f, 0.01);
        for (int side = 0; side < 2; ++side)
            for (const auto& smoother : s.engine.getFormant (side).freqSmoothers)
            {
                EXPECT_NEAR (smoother.cutoff, corner, 1e-3f) << value;
                EXPECT_EQ (smoother.coefficient, OnePoleLpCore::coefficientFor (smoother.cutoff, 1.0f / 48000.0f));
            }
    }
}

// Before the line the echoes repeat the vowel the input had; after it a
// vowel change is heard at once.
TEST (FormantDelayUnit, PrePlacementDelaysAVowelChangePostDoesNot)
{
    for (float post : { 0.0f, 1.0f })
    {
        SettledEngine<F> s ({ { F::timeSyncIndex, 1 }, { F::delayTimeIndex, 0.7f }, { F::feedbackIndex, 0 },
                              { F::vowelSmoothIndex, 0 }, { F::vowelLeftIndex, 4 }, { F::prePostIndex, post } },
                            48000.0f, 0.01);

        const int second = 48000;
        auto level = [&] (int offset, int from, int to)
        {
            auto l = sine (700.0f, 0.1f, second, 48000.0f, offset);
            auto r = l;
            s.runner.run (l, r);
            return peakIn (l, from, to) / 0.1f;
        };

        level (0, 0, 1);
        level (second, 0, 1);
        const float before = level (2 * second, 0, second);
        s.set ({ { F::vowelLeftIndex, 2 } });   // a -> i: 700 Hz falls between its formants
        const float soon = level (3 * second, 7200, 16800);
        const float later = level (4 * second, 36000, 48000);

        EXPECT_GT (before, 3.4f) << post;
        EXPECT_LT (later, 1.0f) << post;
        if (post > 0)
            EXPECT_LT (soon, 1.0f);
        else
            EXPECT_NEAR (soon, before, 0.05f);
    }
}
} // namespace QvFormantDelayUnitTest
