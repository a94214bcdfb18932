#include "engine/QvDelayRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    // Noise through a reader whose delay glides, then settles on `finalDelay`;
    // returns the largest output magnitude long after the input stopped.
    float residueAfterGlide (float finalDelay)
    {
        QvDelayRing ring;
        ring.allocate (4096);
        QvAllpassReader reader;
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int i = 0; i < 2000; ++i)
        {
            const float glide = 1500.0f + (finalDelay - 1500.0f) * (float) i / 1999.0f;
            reader.read (ring, glide, 0.0f);
            ring.write (noise (rng));
        }

        float peak = 0.0f;
        for (int i = 0; i < 20000; ++i)
        {
            const float y = reader.read (ring, finalDelay, 0.0f);
            ring.write (0.0f);
            if (i > 10000)
                peak = std::max (peak, std::abs (y));
        }
        return peak;
    }
}

TEST (DelayRing, TailDiesAtWholeAndFractionalDelays)
{
    for (float d : { 1000.0f, 1000.25f, 1000.5f, 999.999f })
        EXPECT_LT (residueAfterGlide (d), 1.0e-6f) << "delay " << d;
}

TEST (DelayRing, WholeSampleDelayReadsTheSampleItself)
{
    QvDelayRing ring;
    ring.allocate (64);
    QvAllpassReader reader;
    for (int i = 0; i < 40; ++i)
    {
        const float y = reader.read (ring, 10.0f, 0.0f);
        EXPECT_EQ (y, i > 10 ? (float) (i - 10) : 0.0f) << i;
        ring.write ((float) i);
    }
}

TEST (DelayRing, FractionalReadIsTheAllpassInterpolator)
{
    QvDelayRing ring;
    ring.allocate (64);
    QvAllpassReader reader;
    const float a = 1.0f - 0.25f;
    float state = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        const float x0 = i > 5 ? (float) (i - 5) : 0.0f;
        const float x1 = i > 6 ? (float) (i - 6) : 0.0f;
        const float expected = a * x0 + x1 - a * state;
        state = expected;
        EXPECT_FLOAT_EQ (reader.read (ring, 5.25f, 0.0f), expected) << i;
        ring.write ((float) i);
    }
}

TEST (DelayRing, ClearReadsAsAWipedMemory)
{
    QvDelayRing lazy, wiped;
    for (auto* r : { &lazy, &wiped })
    {
        r->allocate (100);
        for (int i = 0; i < 250; ++i)
            r->write ((float) i);
    }
    lazy.clear();
    wiped.clear();
    wiped.wipe();

    for (int i = 0; i < 150; ++i)
    {
        for (int back = 1; back <= 100; ++back)
            ASSERT_EQ (lazy.readWhole (back), wiped.readWhole (back)) << i << " " << back;
        lazy.write ((float) i + 0.5f);
        wiped.write ((float) i + 0.5f);
    }
}

// Hostile delays must neither crash nor read outside the memory (the
// sanitizer builds check the second half).
TEST (DelayRing, NonFiniteAndHugeDelaysStayInsideTheRing)
{
    QvDelayRing ring;
    ring.allocate (32);
    QvAllpassReader reader;
    const float inf = std::numeric_limits<float>::infinity();
    for (float d : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f, 0.0f, 0.5f, 31.9f, 32.0f, 33.0f })
    {
        for (int i = 0; i < 40; ++i)
        {
            EXPECT_TRUE (std::isfinite (reader.read (ring, d, 0.0f))) << d;
            ring.write (1.0f);
        }
    }
}

// A stretch read ahead and then written in one go gives exactly what reading
// and writing sample by sample gives: across the wrap of the ring, over
// frames not written since a clear, and before the ring has filled.
TEST (DelayRing, StretchesReadAndWriteAsSampleBySample)
{
    struct Case { int length, frames, stretch, writtenBefore; bool clearFirst; };
    const Case cases[] = {
        { 64, 10, 10, 200, false },   // full ring, stretch as long as the delay
        { 64, 63, 40, 70, false },    // longest delay, the stretch crosses the wrap
        { 64, 20, 7, 5, false },      // ring not yet full: the oldest frames read as silence
        { 64, 30, 30, 100, true },    // cleared: silence until written again
        { 1000, 1, 1, 3, false },     // shortest delay
    };

    for (const auto& c : cases)
    {
        QvDelayRing bySample, byStretch;
        bySample.allocate (c.length);
        byStretch.allocate (c.length);
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < c.writtenBefore; ++i)
        {
            const float x = noise (rng);
            bySample.write (x);
            byStretch.write (x);
        }
        if (c.clearFirst)
            bySample.clear(), byStretch.clear();
        ASSERT_TRUE (byStretch.isPastFirstWrite());

        // Several stretches in a row, so positions carry over.
        for (int round = 0; round < 5; ++round)
        {
            std::vector<float> in ((size_t) c.stretch), newer ((size_t) c.stretch), older ((size_t) c.stretch);
            for (auto& x : in)
                x = noise (rng);

            byStretch.readStretch (c.frames, newer.data(), c.stretch);
            byStretch.readStretch (c.frames + 1 <= c.length ? c.frames + 1 : c.frames, older.data(), c.stretch);
            byStretch.writeStretch (in.data(), c.stretch);

            for (int j = 0; j < c.stretch; ++j)
            {
                ASSERT_EQ (newer[(size_t) j], bySample.readWhole (c.frames)) << "length " << c.length << ", round " << round << ", sample " << j;
                if (c.frames + 1 <= c.length)
                    ASSERT_EQ (older[(size_t) j], bySample.readWhole (c.frames + 1));
                bySample.write (in[(size_t) j]);
            }
        }
    }
}
