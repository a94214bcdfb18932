#pragma once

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

// The first three terms of the series of tan t, with the constants as
// voiced: t = pi x cut-off / rate gives a filter coefficient whose high
// cut-offs act lower than their nominal value. Every filter of the engine and
// the effects takes its coefficient from this, never from tan().
inline float tangentSeries (float t) noexcept
{
    const float t2 = t * t;
    return t + 0.333333f * t * t2 + 0.133333f * t * t2 * t2;
}

// tangentSeries of pi x cutoffHz / rate.
inline float tangentSeriesAt (float cutoffHz, float inverseRate) noexcept
{
    return tangentSeries (cutoffHz * 6.2831855f * inverseRate * 0.5f);
}
