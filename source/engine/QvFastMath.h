#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Square root by halving the float's exponent bits: exact at 0.25 and 1, at
// most about 6 % high in between (0.75 for 0.5). Its error is part of the
// voicing of the input level curve, the filter morph and the equaliser bands.
inline float approxSqrt (float x) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    bits = (bits >> 1) + 0x1FC00000;
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

// Values within 1e-8 of zero become 0, so a decaying filter or oscillator
// state never turns denormal. 1e-8f is the largest float not above 1e-8, so
// a float comparison decides exactly as a double one would, without a
// conversion on the chain from sample to sample.
inline float qvFlushTiny (float x) noexcept
{
    static_assert ((double) 1.0e-8f <= 1.0e-8);
    return std::abs (x) <= 1.0e-8f ? 0.0f : x;
}

// The two states of a second-order section flushed together, only when both
// lie within 1e-8 of zero. Zeroing one alone, while the other still holds
// the rest of the signal, kicks the section (the harder, the lower its
// frequency lies against the rate), and the kicks keep a dying tail sounding
// for ever near -110 dBFS; together, the tail ends once it is this quiet,
// before a state could turn subnormal.
inline void qvFlushTinyPair (float& s1, float& s2) noexcept
{
    if (std::abs (s1) <= 1.0e-8f && std::abs (s2) <= 1.0e-8f)
        s1 = s2 = 0.0f;
}

// The first three terms of the series of tan t, with the constants as
// voiced: t = pi x cut-off / rate gives a filter coefficient whose high
// cut-offs act lower than their nominal value. Every filter of the engine and
// the effects takes its coefficient from this, never from tan().
inline float tangentSeries (float t) noexcept
{
    const float t2 = t * t;
    return t + 0.333333f * t * t2 + 0.133333f * t * t2 * t2;
}

// The highest cut-off any filter is designed for, as a share of the rate: a
// fixed cut-off such as 12 or 18 kHz lies above Nyquist at low rates, and a
// design there is no longer the filter meant (a bilinear one turns unstable).
inline constexpr float highestCutoffRatio = 0.45f;

// pi x cut-off / rate held to pi x highestCutoffRatio; below it, unchanged.
inline float belowNyquist (float halfAngle) noexcept
{
    constexpr float highest = 3.1415927f * highestCutoffRatio;
    return halfAngle < highest ? halfAngle : highest;
}

// tangentSeries of pi x cutoffHz / rate.
inline float tangentSeriesAt (float cutoffHz, float inverseRate) noexcept
{
    return tangentSeries (belowNyquist (cutoffHz * 6.2831855f * inverseRate * 0.5f));
}

// A filter state's denormal offset changes no state larger in magnitude than
// this: it lies below half a rounding step of such a state. A loop may leave
// the offset out while every state it passes stays above, and gives exactly
// what it gives with the offset; NaN and infinities stay what they are too.
inline float offsetChangesNothingAbove (float offset) noexcept
{
    return std::abs (offset) * 0x1p25f;
}

// The state after a step: with its offset, or without and noting how small
// the state came, for the check above.
template <bool withOffset>
inline float settleState (float state, float offset, float& smallest) noexcept
{
    if constexpr (withOffset)
    {
        return state + offset;
    }
    else
    {
        const float magnitude = std::abs (state);
        smallest = magnitude < smallest ? magnitude : smallest;
        return state;
    }
}
