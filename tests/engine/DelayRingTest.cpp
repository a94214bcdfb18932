#include "engine/QvDelayRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace QvDelayRingTest
{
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
                {
                    ASSERT_EQ (older[(size_t) j], bySample.readWhole (c.frames + 1));
                }
                bySample.write (in[(size_t) j]);
            }
        }
    }
}

// Positions worked out for a block (several at once where the processor
// allows) must read exactly what read() gives, hostile delays included.
TEST (DelayRing, BlockPositionsReadExactlyAsRead)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> delays { 5.25f, std::numeric_limits<float>::quiet_NaN(), 7.0f, inf, -inf, 1.0e30f, -1.0e30f,
                                      0.0f, -0.0f, 0.5f, 1.0f, 1.0000001f, 30.999998f, 31.0f, 31.5f, 32.0f, 33.0f,
                                      12.75f, 12.75f, 2.5f, 18.125f };
    QvDelayRing ring;
    ring.allocate (32);
    QvAllpassReader one, block;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int round = 0; round < 3; ++round)
    {
        // Every length, so that each delay passes both the grouped and the single path.
        const int n = (int) delays.size() - round;
        std::vector<int> wholes ((size_t) n);
        std::vector<float> coefficients ((size_t) n);
        QvAllpassReader::positions (ring, delays.data() + round, wholes.data(), coefficients.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const float d = delays[(size_t) (i + round)];
            const float expected = one.read (ring, d, 1.0e-25f);
            const float actual = block.readAt (ring, d, wholes[(size_t) i], coefficients[(size_t) i], 1.0e-25f);
            ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (float)), 0) << "delay " << d << " round " << round;
            ring.write (noise (rng));
        }
    }
}

// A loop may read a part of a block before writing it: a read with `pending`
// frames still to be written lands exactly where the same read lands once
// they are, before and after the ring has filled and across its wrap.
TEST (DelayRing, ReadsAheadOfPendingWritesLandAsAfterThem)
{
    for (const int writtenBefore : { 0, 3, 20, 500 })
    {
        QvDelayRing ahead, behind;
        ahead.allocate (40);
        behind.allocate (40);
        std::mt19937 rng ((unsigned) writtenBefore + 1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int i = 0; i < writtenBefore; ++i)
        {
            const float x = noise (rng);
            ahead.write (x);
            behind.write (x);
        }

        // A part of 12 samples at delays from the shortest the part allows to the longest.
        const float delays[] = { 1.5f, 2.0f, 3.25f, 12.0f, 12.5f, 20.75f, 30.0f, 38.5f, 39.0f, 16.125f, 11.0f, 13.0f };
        const int n = 12;
        std::vector<float> part ((size_t) n);
        for (auto& x : part)
            x = noise (rng);

        QvAllpassReader readerAhead, readerBehind;
        for (int j = 0; j < n; ++j)
        {
            const float d = delays[j] + (float) j;   // more than j frames back
            int whole = 0;
            float c = 0.0f;
            QvAllpassReader::positions (ahead, &d, &whole, &c, 1);
            const float early = readerAhead.readAt (ahead, d, whole, c, 0.0f, j);
            const float late = readerBehind.read (behind, d, 0.0f);
            ASSERT_EQ (early, late) << "written before " << writtenBefore << ", sample " << j;
            behind.write (part[(size_t) j]);
        }
    }
}

namespace
{
    // A 440 Hz tone at 48 kHz read through `reader` at delays(i) frames; the
    // largest second difference of the read once the reader's start has
    // died away (after 500 samples), over the tone's own.
    template <typename Reader, typename Delays>
    float bendOfRead (Reader& reader, Delays&& delays, int length, std::vector<float>* out = nullptr)
    {
        QvDelayRing ring;
        ring.allocate (4096);
        const double w = 2.0 * 3.141592653589793 * 440.0 / 48000.0;
        for (int i = 0; i < 1000; ++i)
            ring.write ((float) std::sin (w * i));

        std::vector<float> y ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            y[(size_t) i] = reader.read (ring, delays (i), 0.0f);
            ring.write ((float) std::sin (w * (i + 1000)));
        }
        float bend = 0.0f;
        for (size_t i = 500; i < y.size(); ++i)
            bend = std::max (bend, std::abs (y[i] - 2.0f * y[i - 1] + y[i - 2]));
        if (out != nullptr)
            *out = std::move (y);
        return bend / (float) (w * w);
    }
}

// A delay that glides smoothly from one fraction to another, then stands:
// the read bends the tone only as far as the glide's speed does (at most
// 1.04, 1.08 on the second difference), with no ring at Nyquist while it
// moves and no transient where the all-pass takes the standing read back.
TEST (GlidingReader, GlideBendsOnlyAsItsSpeedAndHandsBackWithoutATransient)
{
    const int glide = 8000, length = 20000;
    for (const auto& [from, to] : { std::pair { 100.3f, 300.7f }, std::pair { 300.7f, 100.3f } })
    {
        SCOPED_TRACE (testing::Message() << from << " to " << to);
        const auto delays = [&, from = from, to = to] (int i)
        {
            if (i < 1000)
                return from;
            if (i >= 1000 + glide)
                return to;
            return from + (to - from) * 0.5f * (1.0f - std::cos (3.1415927f * (float) (i - 1000) / (float) glide));
        };
        QvGlidingReader reader;
        EXPECT_LT (bendOfRead (reader, delays, length), 1.1f);
    }
}

// A delay that stands, or creeps as a ramping host tempo moves it, reads
// exactly as the all-pass reader does.
TEST (GlidingReader, StandingOrCreepingDelayReadsAsTheAllpass)
{
    for (float creep : { 0.0f, 0.002f, -0.0029f })
    {
        SCOPED_TRACE (creep);
        const auto delays = [creep] (int i) { return 700.37f + creep * (float) i; };
        QvGlidingReader gliding;
        QvAllpassReader allpass;
        std::vector<float> a, b;
        bendOfRead (gliding, delays, 5000, &a);
        bendOfRead (allpass, delays, 5000, &b);
        EXPECT_EQ (a, b);
    }
}
} // namespace QvDelayRingTest
