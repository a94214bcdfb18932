#pragma once

#include <cmath>

// The engine's control clock. Every ramp, glide, dip, hold count and
// once-per-tick decision steps once per tick of 512 samples, counted from
// prepareToPlay, whatever the host's block size: a host block is processed in
// parts that end on ticks, and the part that starts a tick does the tick's
// work.
namespace QvControlClock
{
    constexpr int tickLength = 512;

    // A ramp's length, as ticks per Hz of sample rate: a ramp of length t
    // takes floor(sample rate x t) ticks, so it is not a time in seconds (its
    // time is floor(rate x t) x 512 / rate: 17 ticks, 0.2 s, for a gain glide
    // at 44.1 kHz, 19 ticks at 48 kHz).
    struct RampLength
    {
        double ticksPerHz;
    };

    inline int ticksFor (double sampleRate, RampLength length) noexcept
    {
        return (int) std::floor (length.ticksPerHz * sampleRate);
    }

    // Every ramp length of the engine, the delay engines and the effects.
    constexpr RampLength gainGlide { 0.0004 };        // gains, levels, cutoffs, feedback
    constexpr RampLength amountGlide { 0.0005 };      // modulation amounts, the bypass fade
    constexpr RampLength dipGlide { 0.00045 };        // the dips of M-Tap's and Ping-Pong's time changes
    constexpr RampLength slowGlide { 0.0008 };        // pan, delay times

    // The delay engines.
    constexpr RampLength timeDepthGlide { 0.001 };    // the time modulation depths
    constexpr RampLength feedbackDipGlide { 0.0007 }; // the feedback dip of a time change
    constexpr RampLength formantGainGlide { 0.0006 }; // the formant band gains (also the Vowel effect's)
    constexpr RampLength lofiDepthGlide { 0.004 };    // LOFI's bit and rate modulation depths
    constexpr RampLength holdStartGlide { 0.002 };    // PM's hold crossfade, as prepared
    constexpr RampLength holdReleaseGlide { 0.0015 }; // PM's hold crossfade when hold goes off

    // The effects.
    constexpr RampLength effectTimeGlide { 0.0001 };  // Simple Delay's and Reverse Delay's times
    constexpr RampLength effectDipGlide { 0.0006 };   // the dips of their time changes
    constexpr RampLength combTimeGlide { 0.001 };     // Comb's "Delay"
    constexpr RampLength modDepthGlide { 0.01 };      // the "Mod" depths (Chorus, Comb, Lofi, Phaser, TremoloPan)
    constexpr RampLength preDelayGlide { 0.0002 };    // Reverb's pre-delay
    constexpr RampLength formantCentreGlide { 0.00065 }; // the Vowel effect's band centres

    // The post filter's EQ gains glide over the same number of ticks at every rate.
    constexpr int eqGainTicks = 17;
}
