#pragma once

#include "engine/QvFastMath.h"

#include <cmath>

// Knob curves shared by the stages' parameter conversions.

// 20^v, the exponential knob curve.
inline float twentyToThe (float v) noexcept { return std::exp (2.9957323f * v); }

// 0 -> 0, 0.5 -> 0.1827, 1 -> 1
inline float levelSkew (float v) noexcept { return (twentyToThe (v) - 1.0f) / 19.0f; }
// The same knee mirrored, fast at the top: the effects' feedback and damping knobs.
inline float mirroredLevelSkew (float v) noexcept { return 1.0f - levelSkew (1.0f - v); }

// Modulation amount: exactly 0 at the centre, with a small step either side.
inline float bipolarAmount (float v) noexcept
{
    if (v == 0.5f) return 0.0f;
    if (v < 0.5f)  return v * 0.999f * 2.0f - 1.0f;
    return (v - 0.5f) * 0.999f * 2.0f + 0.001f;
}

// Modulation depth: (2v - 1)^3, 0 at the centre and flat around it, -1 .. 1.
inline float bipolarCube (float v) noexcept
{
    const float x = 2.0f * v - 1.0f;
    return x * x * x;
}

// Modulation depth, curved: +-|2v - 1|^2.5, 0 at the centre and continuous.
inline float bipolarCurved (float v) noexcept
{
    if (v == 0.5f) return 0.0f;
    const float x = 2.0f * v - 1.0f;
    const float magnitude = std::pow (std::abs (x), 2.5f);
    return x < 0.0f ? -magnitude : magnitude;
}

// The laws from a knob to what the sound does. The stages apply them and the
// editor's value texts show them, so a text cannot say other than the sound.

// Input level, in dB: -60 .. 0 over a fast square-root curve (-15 dB at 0.5).
inline double inputLevelDecibels (float v) noexcept { return 60.0 * (double) approxSqrt (v) - 60.0; }

// Input drive, in dB: 0 .. +12.
inline double inputDriveDecibels (float v) noexcept { return 12.0 * (double) v; }

// Delay output gain (make-up), in dB: 0 .. +20 over the level skew.
inline double delayGainDecibels (float v) noexcept { return 20.0 * (double) levelSkew (v); }

// Feedback amount as a factor of the echo: 0 .. 1.1, 0 .. 1.05 for the two
// lines of PM, 0 .. 0.97 for M-TAP.
inline float feedbackAmount (float v) noexcept { return std::pow (v, 0.7f) * 1.1f; }
inline float pmFeedbackAmount (float v) noexcept { return std::pow (v, 0.7f) * 1.05f; }
inline float mTapFeedbackAmount (float v) noexcept { return std::pow (v, 0.7f) * 0.97f; }

// Free LFO rate, in Hz: 0.1 x 200^v.
inline float lfoRateHz (float v) noexcept { return std::exp (v * 5.2983174f - 2.3025851f); }

// Envelope follower output gain in dB, -24 .. +24 (in double: the knob
// text reads the slider's own value).
inline double envGainDecibels (double v) noexcept { return 48.0 * v - 24.0; }

// Envelope follower times, in seconds.
inline double envAttackSeconds (float v) noexcept { return 0.03 + 0.07 * (double) v; }
inline double envReleaseSeconds (float v) noexcept { return 0.08 + 0.92 * (double) v; }

// Lo-fi word length: the bit knob (0..1) gives a control of 1 - sqrt(v),
// and a control (modulated or not) gives the quantiser's steps per unit of
// the normalised signal, 4 at 0 up to 65536 at 1. As -1..1 holds twice
// that many steps, the word is 1 + log2(steps) bits long: 17 bits at the
// knob's 0, 3 bits at its 1.
inline float lofiWordControl (float v) noexcept { return 1.0f - std::sqrt (v); }
inline float lofiStepsPerUnit (float control) noexcept { return std::exp2 (2.0f + 14.0f * control); }
inline double lofiWordBits (float v) noexcept
{
    return std::log2 (2.0 * (double) lofiStepsPerUnit (lofiWordControl (v)));
}

// Ducker key sensitivity, as a gain on the key: 0 .. 1.95 over the level skew.
inline float duckerSensitivity (float v) noexcept { return 1.95f * levelSkew (v); }

// Ducker times, in milliseconds.
inline float duckerAttackTimeMs (float v) noexcept { return 3.0f + 497.0f * levelSkew (v); }
inline float duckerReleaseTimeMs (float v) noexcept { return 60.0f + 1940.0f * levelSkew (v); }

// Post filter, high/low cut corners in Hz: 20 .. 3800 and 250 .. 17000 over the level skew.
inline float postFilterLowCutHz (float v) noexcept  { return levelSkew (v) * 3780.0f + 20.0f; }
inline float postFilterHighCutHz (float v) noexcept { return levelSkew (v) * 16750.0f + 250.0f; }

// Post filter equaliser: a band's gain in dB, -24 .. +24, and the band centres
// in Hz: 30 x (40/3)^v, 200 x 25^v and 2500 x 4.8^v.
inline float eqGainDecibels (float v) noexcept       { return 48.0f * v - 24.0f; }
inline float eqLowFrequencyHz (float v) noexcept     { return std::exp (v * 2.5902672f + 3.4011974f); }
inline float eqMidFrequencyHz (float v) noexcept     { return std::exp (v * 3.2188754f + 5.2983174f); }
inline float eqHighFrequencyHz (float v) noexcept    { return std::exp (v * 1.5686159f + 7.824046f); }

// Post filter resonant filter: cut-off in Hz, 50 x 360^v, and the damping
// the resonance knob leaves (1 at 0, down to 0.005).
inline float svfCutoffHz (float v) noexcept { return std::exp (v * 5.886104f + 3.912023f); }
inline float svfDamping (float v) noexcept
{
    const float r = 1.0f - std::sqrt (v);
    return r < 0.005f ? 0.005f : (r > 1.0f ? 1.0f : r);
}

// Post filter tilt: the high shelf's gain in dB, -6 .. +6 (the low one takes
// the opposite), exactly 0 at the centre; and the crossover in Hz, 100 x 120^v.
inline float tiltDecibels (float v) noexcept        { return v == 0.5f ? 0.0f : 12.0f * (v - 0.5f); }
inline float tiltCrossoverHz (float v) noexcept     { return std::exp (v * 4.787492f + 4.6051702f); }

// Pitch shifter: the Shift knob's amount, and the first voice's pitch change
// as a fraction of the input's pitch (it plays at 1 + that): up to an octave
// up, or down to an octave below; Detune narrows both.
inline float pitchShiftAmount (float v) noexcept
{
    const float amount = levelSkew (v);
    return amount < 0.001f ? 0.001f : (amount > 1.0f ? 1.0f : amount);
}
inline float pitchShiftFirstVoice (float amount, bool detune, bool up) noexcept
{
    if (up)
        return detune ? 0.0700000525f * amount : amount;
    return (detune ? -0.100000024f : -0.5f) * amount;
}

// Ring modulator rate, in Hz: 10 x 100^v.
inline float ringModRateHz (float v) noexcept { return std::exp (4.6051702f * v + 2.3025851f); }
