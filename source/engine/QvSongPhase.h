#pragma once

#include <cmath>

// Where a tempo-synced generator's phase (in cycles, 0 to 1) stands at the
// start of a tick that the host's song position ppq (in quarter notes)
// begins.
//
// The phase runs on sample by sample while it agrees with the song: a host's
// position differs in its last bits between block sizes (many sum their
// blocks' lengths, LV2 hosts send one only in some runs and the rest is
// carried on), and taking those bits each tick would make the output follow
// the host's blocks. A phase that has drifted further (a host may report its
// tempo rounded to float, as LV2 does, while its song moves at the tempo
// unrounded) is moved back by whole steps of the tolerance rather than set
// to the song, so those bits do not come in with the correction either. A
// loop, a relocation, sync switched on or a new rate moves the phase to the
// song, to a grid that leaves those bits out as well.
inline double qvPhaseFollowingSong (double phase, double cyclesPerBeat, double ppq) noexcept
{
    constexpr double toleranceBeats = 1.0e-6, driftBeats = 1.0e-4;
    const double cycles = cyclesPerBeat * ppq;
    const double songPhase = cycles - std::floor (cycles);
    double apart = songPhase - phase;
    apart -= std::round (apart);

    if (! (std::abs (apart) <= cyclesPerBeat * driftBeats))
    {
        // Taken on a grid far finer than the tolerance, so a sum's last bits
        // stay out here too (a switch of sync or rate, or a relocation, in a
        // host that sums its blocks); a phase with few bits (0, a half, a
        // quarter) is on it.
        constexpr double grid = 1.0 / 1073741824.0;   // 2^-30 of a cycle
        const double onGrid = std::round (songPhase / grid) * grid;
        return onGrid < 1.0 ? onGrid : 0.0;
    }

    const double step = cyclesPerBeat * toleranceBeats;
    if (std::abs (apart) <= step)
        return phase;

    const double moved = phase + std::round (apart / step) * step;
    return moved - std::floor (moved);
}
