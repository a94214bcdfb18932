#pragma once

#include "engine/QvAllpassLanes.h"
#include "engine/QvFastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// One channel of delay memory. A clear leaves the memory alone and zeroes the
// count of frames written since; a read of an older frame yields 0, exactly
// as if the memory had been wiped, without touching megabytes of memory on
// the audio thread.
class QvDelayRing
{
public:
    // Sizes the memory for `length` frames, all reading as silence.
    // Allocates: not for the audio thread.
    void allocate (int length)
    {
        length = std::max (length, 2);
        // The first write lands on the extra frame `length`; from then on the
        // ring runs over frames 0 .. length - 1.
        storage.assign ((size_t) length + 1, 0.0f);
        data = storage.data();
        size = length;
        writePos = length;
        written = 0;
    }

    // The length a ring needs at `rate` so that a read `seconds` back, with the
    // all-pass reader's second frame, stays inside it. Lines are sized to the
    // longest time their settings can reach, not more: the memory is touched
    // when allocated and stays resident.
    static int lengthToReach (double rate, double seconds) noexcept
    {
        return (int) std::ceil (rate * seconds) + 2;
    }

    bool isAllocated() const noexcept { return data != nullptr; }
    int getLength() const noexcept { return size; }

    void clear() noexcept { written = 0; }

    // Really zeroes the memory: O(length), for checks against clear().
    void wipe() noexcept { std::fill (storage.begin(), storage.end(), 0.0f); }

    void write (float x) noexcept
    {
        data[writePos] = x;
        if (++writePos >= size)
            writePos = 0;
        if (written < size)
            ++written;
    }

    // The frame written `frames` writes ago (1 = the latest), 0 when it was
    // not written since the last clear. `frames` must lie in 1 .. length.
    float readWhole (int frames) const noexcept
    {
        if (frames > written)
            return 0.0f;
        int p = writePos - frames;
        if (p < 0)
            p += size;
        return data[p];
    }

    // For loops that work out many read positions at once. The frame
    // `frames` writes back lies at writePosition() - frames, plus the length
    // when that is below 0, and reads as 0 when frames > framesWritten().
    const float* memory() const noexcept { return data; }
    int writePosition() const noexcept { return writePos; }
    int framesWritten() const noexcept { return written; }

    // Block access, for loops that read a whole stretch before writing it:
    // only once the first write has left the extra frame do the positions of
    // a stretch follow each other.
    bool isPastFirstWrite() const noexcept { return writePos < size; }

    // out[j] = what readWhole (frames) gives after j more writes, for
    // j < numFrames <= frames: none of them reaches a frame those writes make.
    void readStretch (int frames, float* out, int numFrames) const noexcept
    {
        // Frames not written since the last clear read as silence.
        const int silent = std::clamp (frames - written, 0, numFrames);
        std::fill (out, out + silent, 0.0f);

        int p = writePos + silent - frames;
        if (p < 0)
            p += size;
        for (int j = silent; j < numFrames;)
        {
            const int run = std::min (numFrames - j, size - p);
            std::copy (data + p, data + p + run, out + j);
            j += run;
            p = 0;
        }
    }

    // write() of each value in turn; the first write must be past (isPastFirstWrite).
    void writeStretch (const float* in, int numFrames) noexcept
    {
        for (int j = 0; j < numFrames;)
        {
            const int run = std::min (numFrames - j, size - writePos);
            std::copy (in + j, in + j + run, data + writePos);
            j += run;
            writePos += run;
            if (writePos >= size)
                writePos = 0;
        }
        written = std::min (size, written + numFrames);
    }

private:
    std::vector<float> storage;
    float* data = nullptr;
    int size = 0;
    int writePos = 0;
    int written = 0;   // frames written since the last clear, saturating at size
};

// First-order all-pass interpolated read of a QvDelayRing. Each read position
// needs a reader of its own: the interpolator carries state from sample to
// sample.
class QvAllpassReader
{
public:
    // The sample `delay` frames back (fractional). A delay outside
    // 1 .. length - 1, or not finite, is held to that range, so no read can
    // leave the ring. Reads come before the sample's write.
    float read (const QvDelayRing& ring, float delay, float denormalOffset) noexcept
    {
        if (delay != cachedDelay)
        {
            cachedDelay = delay;
            positionOf (delay, (float) (ring.getLength() - 1), cachedWhole, coefficient);
        }

        return readAtPosition (ring, denormalOffset, 0);
    }

    // read()'s positions for n delays at once, for a read that moves every
    // sample: the loop is plain enough for the compiler to work out several
    // side by side. Hand each to readAt with its delay.
    static void positions (const QvDelayRing& ring, const float* delays, int* wholes, float* coefficients,
                           int n) noexcept
    {
        const float maxDelay = (float) (ring.getLength() - 1);
        int i = 0;
        // Four at a time as QvAllpassLanes works them out (the compiler
        // keeps the scalar loop scalar, as its conversion might trap).
        const QvLanes top = qvSplat (maxDelay);
        for (; i + 4 <= n; i += 4)
        {
            QvLanes delay;
            std::memcpy (&delay, delays + i, sizeof (QvLanes));
            const auto at = QvAllpassLanes::at (delay, qvSplat (0), top, ring.getLength());
            std::memcpy (wholes + i, &at.frames, sizeof (QvLaneInts));
            std::memcpy (coefficients + i, &at.coefficient, sizeof (QvLanes));
        }
        for (; i < n; ++i)
            positionOf (delays[i], maxDelay, wholes[i], coefficients[i]);
    }

    // Exactly read (ring, delay, denormalOffset), at the position positions()
    // gave for delay. `pending` frames the ring has yet to be written (a
    // loop that writes its part of a block after reading it) count as
    // written: the read lands on the same frames as when they were. The
    // position must reach further back than that: whole > pending.
    float readAt (const QvDelayRing& ring, float delay, int whole, float c, float denormalOffset,
                  int pending = 0) noexcept
    {
        cachedDelay = delay;
        cachedWhole = whole;
        coefficient = c;
        return readAtPosition (ring, denormalOffset, pending);
    }

    // The whole frames a read at `delay` starts from; the position is kept
    // for the reads that follow at the same delay.
    int framesFor (const QvDelayRing& ring, float delay) noexcept
    {
        if (delay != cachedDelay)
        {
            cachedDelay = delay;
            positionOf (delay, (float) (ring.getLength() - 1), cachedWhole, coefficient);
        }
        return cachedWhole;
    }

    // Whether the position lies between two frames, so that the older one
    // (frames + 1) takes part.
    bool readsBetweenFrames() const noexcept { return coefficient != 1.0f; }

    // The interpolation of the frames read at the position framesFor set:
    // x0 at its whole frames, x1 one frame older (unused on a whole frame).
    // With withOffset false, the state goes without the offset and
    // `smallest` notes how small it came (see settleState).
    template <bool withOffset = true>
    float step (float x0, float x1, float denormalOffset, float& smallest) noexcept
    {
        // On a whole-sample delay the all-pass degenerates (its pole sits on
        // the unit circle) and would ring at Nyquist for ever with whatever
        // error a glide left in its state. Read the sample itself instead;
        // that is also what the filter settles to.
        if (coefficient == 1.0f)
        {
            state = settleState<withOffset> (x0, denormalOffset, smallest);
            return x0;
        }

        const float y = coefficient * x0 + x1 - coefficient * state;
        state = settleState<withOffset> (y, denormalOffset, smallest);
        return y;
    }

    void reset() noexcept
    {
        state = 0.0f;
        cachedDelay = -1.0f;
    }

    // Places the reader at `delay` with the state it would hold had it read
    // there all along (the output a sample ago, from the two older frames at
    // the interpolator's delay), so a read brought in at a new place starts
    // without a transient.
    void startAt (const QvDelayRing& ring, float delay) noexcept
    {
        continueAt (ring, delay, startingState (ring, delay));
    }

    // startAt with the state given: the output a sample ago, where another
    // interpolator read it there.
    void continueAt (const QvDelayRing& ring, float delay, float previousOutput) noexcept
    {
        cachedDelay = delay;
        state = previousOutput;
        positionOf (delay, (float) (ring.getLength() - 1), cachedWhole, coefficient);
    }

    // The state startAt gives, for readers that keep theirs elsewhere.
    static float startingState (const QvDelayRing& ring, float delay) noexcept
    {
        int whole = 1;
        float c = 1.0f;
        positionOf (delay, (float) (ring.getLength() - 1), whole, c);
        const float fraction = (1.0f - c) / (1.0f + c);
        const float newer = ring.readWhole (whole + 1);
        const float older = ring.readWhole (std::min (whole + 2, ring.getLength()));
        return newer + fraction * (older - newer);
    }

private:
    friend class QvStereoAllpassReader;
    friend class QvReadMotion;

    static void positionOf (float delay, float maxDelay, int& whole, float& c) noexcept
    {
        const float d = delay >= 1.0f ? (delay <= maxDelay ? delay : maxDelay) : 1.0f;
        // d is at least 1: truncation is the floor, without its rounding-mode dance.
        whole = (int) d;
        c = 1.0f - (d - (float) whole);
    }

    float readAtPosition (const QvDelayRing& ring, float denormalOffset, int pending) noexcept
    {
        const float x0 = ring.readWhole (cachedWhole - pending);
        const float x1 = readsBetweenFrames() ? ring.readWhole (cachedWhole + 1 - pending) : 0.0f;
        float unused = 0.0f;
        return step (x0, x1, denormalOffset, unused);
    }

    float cachedDelay = -1.0f;
    int cachedWhole = 1;
    float coefficient = 0.0f;
    float state = 0.0f;
};

// Two QvAllpassReaders at one position, over the two rings of a stereo line
// written in step: the position is worked out once for both sides, which
// matters where it moves every sample. Each side gives exactly what a reader
// of its own would.
class QvStereoAllpassReader
{
public:
    void read (const QvDelayRing& ringL, const QvDelayRing& ringR, float delay, float denormalOffset,
               float& yL, float& yR) noexcept
    {
        if (delay != left.cachedDelay)
        {
            left.cachedDelay = delay;
            const float maxDelay = (float) (ringL.getLength() - 1);
            const float d = delay >= 1.0f ? (delay <= maxDelay ? delay : maxDelay) : 1.0f;
            const float whole = std::floor (d);
            left.cachedWhole = (int) whole;
            left.coefficient = 1.0f - (d - whole);
        }

        const int frames = left.cachedWhole;
        const float c = left.coefficient;
        const float l0 = ringL.readWhole (frames), r0 = ringR.readWhole (frames);

        if (c == 1.0f)
        {
            left.state = l0 + denormalOffset;
            right.state = r0 + denormalOffset;
            yL = l0;
            yR = r0;
            return;
        }

        const float l1 = ringL.readWhole (frames + 1), r1 = ringR.readWhole (frames + 1);
        yL = c * l0 + l1 - c * left.state;
        yR = c * r0 + r1 - c * right.state;
        left.state = yL + denormalOffset;
        right.state = yR + denormalOffset;
    }

    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

    // QvAllpassReader::continueAt for both sides.
    void continueAt (const QvDelayRing& ringL, float delay, float previousLeft, float previousRight) noexcept
    {
        left.continueAt (ringL, delay, previousLeft);
        right.state = previousRight;
    }

private:
    QvAllpassReader left, right;   // right's position fields go unused
};

// Four-point cubic (Catmull-Rom) read of a QvDelayRing at `delay` frames back
// (fractional), for read positions that sweep at any speed: it keeps no
// state, so unlike the all-pass reader it cannot ring near Nyquist, and its
// gain stays at or below 1 at every frequency. A delay outside 2 .. length - 2,
// or not finite, is held to that range. Reads come before the sample's write.
// readCubic between the frames `whole` (2 .. length - 2) and whole + 1, at
// fraction f of the way (0 <= f < 1).
inline float readCubicAt (const QvDelayRing& ring, int whole, float f) noexcept
{
    const float newer = ring.readWhole (whole - 1);
    const float x0 = ring.readWhole (whole);
    const float x1 = ring.readWhole (whole + 1);
    const float older = ring.readWhole (whole + 2);

    const float c1 = 0.5f * (x1 - newer);
    const float c2 = newer - 2.5f * x0 + 2.0f * x1 - 0.5f * older;
    const float c3 = 0.5f * (older - newer) + 1.5f * (x0 - x1);
    return ((c3 * f + c2) * f + c1) * f + x0;
}


inline float readCubic (const QvDelayRing& ring, float delay) noexcept
{
    const float maxDelay = (float) (ring.getLength() - 2);
    const float d = delay >= 2.0f ? (delay <= maxDelay ? delay : maxDelay) : 2.0f;
    const int whole = (int) d;
    return readCubicAt (ring, whole, d - (float) whole);
}

// Which interpolator reads a delay that may glide, and where. While the delay
// moves fast from sample to sample the all-pass must not read: each time its
// fraction passes near a whole frame the pole nears -1, and the error the
// move leaves in its state rings at Nyquist. The cubic reads instead, which
// keeps no state.
// The all-pass does not land where the cubic does: its coefficient c = 1 -
// fraction delays low frequencies by (1 - c) / (1 + c) of a frame, up to
// 0.17 frame less than the fraction. So the cubic takes over where the
// all-pass was heard and eases to the delay itself while the delay moves,
// and once the delay stands, eases back to where the all-pass will be heard
// before the all-pass takes over, its state the cubic's last output: what it
// would hold had it read there all along. A delay that stands or creeps
// reads through the all-pass as ever.
class QvReadMotion
{
public:
    enum class Step { allpass, startAllpass, cubic };

    Step next (const QvDelayRing& ring, float delay) noexcept
    {
        // The first delay after a reset is no move: the all-pass starts
        // there as it always has.
        if (last >= 0.0f && std::abs (delay - last) > slowestMove)
        {
            if (! easing)
                offset = allpassLag (ring, last);
            last = delay;
            easing = true;
            offset -= offset * easeCoefficient;
            return Step::cubic;
        }
        last = delay;
        if (! easing)
            return Step::allpass;

        const float target = allpassLag (ring, delay);
        offset += (target - offset) * easeCoefficient;
        if (std::abs (target - offset) > 1.0e-4f)
            return Step::cubic;
        easing = false;
        return Step::startAllpass;
    }

    // readCubic at the delay plus the eased offset.
    float readCubicEased (const QvDelayRing& ring, float delay) const noexcept
    {
        int whole = 2;
        float f = 0.0f;
        easedPosition (ring, delay, whole, f);
        return readCubicAt (ring, whole, f);
    }

    // Where readCubicEased reads, for rings of the ring's length.
    void easedPosition (const QvDelayRing& ring, float delay, int& whole, float& f) const noexcept
    {
        const int longest = ring.getLength() - 2;
        const float d = delay >= 2.0f ? (delay <= (float) longest ? delay : (float) longest) : 2.0f;
        whole = (int) d;
        f = (d - (float) whole) + offset;
        if (f < 0.0f)
        {
            --whole;
            f += 1.0f;
        }
        else if (f >= 1.0f)
        {
            ++whole;
            f -= 1.0f;
        }
        if (whole < 2 || whole > longest)
        {
            whole = std::clamp (whole, 2, longest);
            f = 0.0f;
        }
    }

    void reset() noexcept
    {
        last = -1.0f;
        offset = 0.0f;
        easing = false;
    }

private:
    // How much further back than `delay` the all-pass is heard.
    static float allpassLag (const QvDelayRing& ring, float delay) noexcept
    {
        int whole = 1;
        float c = 1.0f;
        QvAllpassReader::positionOf (delay, (float) (ring.getLength() - 1), whole, c);
        return (1.0f - c) / (1.0f + c) - (1.0f - c);
    }

    // A move of at most this many frames a sample (a pitch bend of 0.3 %, as a
    // host tempo that ramps) leaves the all-pass too little error to ring,
    // and keeps its flat treble: the cubic would dull the repeats of a long
    // feedback loop.
    static constexpr float slowestMove = 0.003f;

    // Some 5 ms at 48 kHz: the pitch barely moves while the read eases.
    static constexpr float easeCoefficient = 1.0f / 256.0f;

    float last = -1.0f;
    float offset = 0.0f;   // where the cubic reads, in frames past the delay
    bool easing = false;   // the cubic reads
};

// A QvAllpassReader for a delay that may glide (see QvReadMotion).
class QvGlidingReader
{
public:
    float read (const QvDelayRing& ring, float delay, float denormalOffset) noexcept
    {
        switch (motion.next (ring, delay))
        {
            case QvReadMotion::Step::cubic:
                lastCubic = motion.readCubicEased (ring, delay);
                return lastCubic;
            case QvReadMotion::Step::startAllpass: allpass.continueAt (ring, delay, lastCubic); break;
            case QvReadMotion::Step::allpass: break;
        }
        return allpass.read (ring, delay, denormalOffset);
    }

    void reset() noexcept
    {
        allpass.reset();
        motion.reset();
    }

private:
    QvAllpassReader allpass;
    QvReadMotion motion;
    float lastCubic = 0.0f;
};

// The same over the two rings of a stereo line written in step.
class QvStereoGlidingReader
{
public:
    void read (const QvDelayRing& ringL, const QvDelayRing& ringR, float delay, float denormalOffset, float& yL,
               float& yR) noexcept
    {
        switch (motion.next (ringL, delay))
        {
            case QvReadMotion::Step::cubic:
            {
                // Both rings have one length: one position serves them.
                int whole = 2;
                float f = 0.0f;
                motion.easedPosition (ringL, delay, whole, f);
                yL = lastCubicL = readCubicAt (ringL, whole, f);
                yR = lastCubicR = readCubicAt (ringR, whole, f);
                return;
            }
            case QvReadMotion::Step::startAllpass: allpass.continueAt (ringL, delay, lastCubicL, lastCubicR); break;
            case QvReadMotion::Step::allpass: break;
        }
        allpass.read (ringL, ringR, delay, denormalOffset, yL, yR);
    }

    void reset() noexcept
    {
        allpass.reset();
        motion.reset();
    }

private:
    QvStereoAllpassReader allpass;
    QvReadMotion motion;
    float lastCubicL = 0.0f, lastCubicR = 0.0f;
};
