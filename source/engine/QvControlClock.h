#pragma once

#include <cmath>

// The engine's control clock. Every ramp, glide, dip, hold count and
// once-per-block decision steps once per tick of 512 samples, counted from
// prepareToPlay, whatever the host's block size: a host block is processed in
// parts that end on ticks, and the part that starts a tick does the tick's
// work. A ramp of length t takes floor(sample rate x t) steps, so its time in
// seconds is floor(rate x t) x 512 / rate (17 steps, 0.2 s, for a gain glide
// at 44.1 kHz).
namespace QvControlClock
{
    constexpr int tickLength = 512;

    // Ramp lengths, in the t of floor(rate x t) steps.
    constexpr double gainGlide = 0.0004;     // gains, levels, cutoffs, feedback
    constexpr double amountGlide = 0.0005;   // modulation amounts, the bypass fade
    constexpr double dipGlide = 0.00045;     // the dips of the delay effects' time changes
    constexpr double slowGlide = 0.0008;     // pan, delay times

    inline int stepsFor (double sampleRate, double rampLength) noexcept
    {
        return (int) std::floor (rampLength * sampleRate);
    }
}
