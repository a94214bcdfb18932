#pragma once

#include "engine/QvLanes.h"

#include <algorithm>
#include <cstring>

// Four read positions of a QvDelayRing at once, each worked out exactly as
// QvAllpassReader works out its own: the delay held to 1 .. length - 1 (not
// a number to 1), split into whole frames and the all-pass coefficient, and
// the two frames it interpolates found in the ring's memory. The lanes may
// be four reads of one sample or one read over four samples (each lane with
// the ring's write position at its sample).
struct QvAllpassLanes
{
    QvLaneInts frames;      // whole frames back
    QvLanes coefficient;    // 1 on a whole-frame delay
    QvLaneInts older;       // memory index of the older of the two frames

    // The delay held to 1 .. maxDelay; qvMax gives 1 for not a number.
    static QvLanes held (QvLanes delay, QvLanes maxDelay) noexcept
    {
        return qvMin (qvMax (delay, qvSplat (1.0f)), maxDelay);
    }

    // `writePosition`: per lane the frame the ring's next write lands on
    // (its length before the first write); `maxDelay` is length - 1.
    static QvAllpassLanes at (QvLanes delay, QvLaneInts writePosition, QvLanes maxDelay, int length) noexcept
    {
        QvAllpassLanes p;
        const QvLanes one = qvSplat (1.0f);
        const QvLanes d = held (delay, maxDelay);
        p.frames = __builtin_convertvector (d, QvLaneInts);
        p.coefficient = one - (d - __builtin_convertvector (p.frames, QvLanes));
        p.older = writePosition - p.frames - 1;
        p.older += (p.older < 0) & length;
        return p;
    }

    // The fewest whole frames back that reads at times[i] x scale x rate
    // seconds make over a block, as at() works them out.
    static int nearestFrames (const float* times, int numSamples, float scale, float rate, QvLanes maxDelay) noexcept
    {
        QvLaneInts nearest = __builtin_convertvector (maxDelay, QvLaneInts);
        for (int i = 0; i < numSamples; i += 4)
        {
            // A last group short of four repeats its last time.
            QvLanes t;
            for (int j = 0; j < 4; ++j)
                t[j] = times[std::min (i + j, numSamples - 1)];
            const QvLaneInts frames = __builtin_convertvector (held (t * scale * rate, maxDelay), QvLaneInts);
            const QvLaneInts fewer = frames < nearest;
            nearest = (frames & fewer) | (nearest & ~fewer);
        }
        return std::min (std::min (nearest[0], nearest[1]), std::min (nearest[2], nearest[3]));
    }

    // Per lane the newer and the older frame, read as one pair: the older
    // lies just below the newer in memory, except where the newer is the
    // ring's first frame, which is then fetched on its own. Frames not yet
    // written since a clear are not masked here.
    void read (const float* memory, int length, QvLanes& newer, QvLanes& olderFrame) const noexcept
    {
        using Pair = float __attribute__ ((vector_size (8)));
        Pair p[4];
        for (int j = 0; j < 4; ++j)
            std::memcpy (&p[j], memory + older[j], sizeof (Pair));
        const QvLanes a = __builtin_shufflevector (p[0], p[1], 0, 1, 2, 3);
        const QvLanes b = __builtin_shufflevector (p[2], p[3], 0, 1, 2, 3);
        olderFrame = __builtin_shufflevector (a, b, 0, 2, 4, 6);
        newer = __builtin_shufflevector (a, b, 1, 3, 5, 7);

        const QvLaneInts wraps = older == length - 1;
        if (qvAny (wraps))
            newer = qvPick (wraps, qvSplat (memory[0]), newer);
    }
};
