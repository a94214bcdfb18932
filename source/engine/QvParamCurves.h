#pragma once

#include <cmath>

// Knob curves shared by the stages' parameter conversions.

// 20^v, the exponential knob curve.
inline float twentyToThe (float v) noexcept { return std::exp (2.9957323f * v); }

// 0 -> 0, 0.5 -> 0.1827, 1 -> 1
inline float levelSkew (float v) noexcept { return (twentyToThe (v) - 1.0f) / 19.0f; }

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
