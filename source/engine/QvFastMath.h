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

// The first three terms of the series of tan (pi x cutoff / rate), with the
// constants as voiced: high cut-offs act lower than their nominal value. Every
// filter coefficient of the engine comes from this, never from tan().
inline float tangentSeries (float cutoffHz, float inverseRate) noexcept
{
    const float t = cutoffHz * 6.2831855f * inverseRate * 0.5f;
    const float t2 = t * t;
    return t + 0.333333f * t * t2 + 0.133333f * t * t2 * t2;
}
