#pragma once

#include <algorithm>

// Where the samples a stage is asked to process lie within their tick. The
// engine hands its stages each 512-sample control tick (QvControlClock), cut
// into parts wherever the host's blocks end; everything that happens once per
// tick (ramp steps, settings taken over, tempo, restarts) happens on the first
// part only, so the result equals that of one call for the whole tick.
// Every stage, delay engine, effect and unit asks these questions here, so a
// part's edge cases (no tick given, a call longer than its tick) mean the
// same to all of them.
struct QvTickPart
{
    int offset = 0;        // first sample of the part within its tick
    int tickSamples = 0;   // samples in the whole tick; 0 = the part is the whole tick

    bool continuesTick() const noexcept { return offset > 0; }

    // Samples in the whole tick: never fewer than the part has.
    int wholeTickLength (int partLength) const noexcept { return std::max (tickSamples, partLength); }

    // Whether the part is the last of its tick.
    bool endsTick (int partLength) const noexcept { return offset + partLength >= tickSamples; }

    // Whether the part is its whole tick.
    bool isWholeTick (int partLength) const noexcept { return offset == 0 && partLength >= tickSamples; }

    // The part of the same tick that starts `start` samples into a call of
    // callLength samples made for this part (a call run in smaller pieces).
    QvTickPart partAt (int start, int callLength) const noexcept
    {
        return { offset + start, wholeTickLength (callLength) };
    }
};
