#pragma once

#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

// Four lanes of single precision (an SSE or NEON register through the
// compiler's vector extension). Each lane's arithmetic is exactly the scalar
// operation on that lane, so a loop over lanes gives bit for bit what the
// same loop gives one value at a time.
using QvLanes = float __attribute__ ((vector_size (16)));
using QvLaneInts = std::int32_t __attribute__ ((vector_size (16)));

inline QvLanes qvSplat (float x) noexcept { return QvLanes { x, x, x, x }; }
inline QvLaneInts qvSplat (std::int32_t x) noexcept { return QvLaneInts { x, x, x, x }; }

// Per lane: a where the mask (a lane comparison) is set, b elsewhere.
inline QvLanes qvPick (QvLaneInts mask, QvLanes a, QvLanes b) noexcept
{
    return (QvLanes) (((QvLaneInts) a & mask) | ((QvLaneInts) b & ~mask));
}

// Per lane: a where the mask is set, 0 elsewhere.
inline QvLanes qvKeep (QvLaneInts mask, QvLanes a) noexcept { return (QvLanes) ((QvLaneInts) a & mask); }

// Per lane what juce::jlimit (lo, hi, x) gives: lo below, hi above, x
// otherwise (also when x is not a number).
inline QvLanes qvLimit (float lo, float hi, QvLanes x) noexcept
{
    return qvPick (x < lo, qvSplat (lo), qvPick (hi < x, qvSplat (hi), x));
}

// Per lane a > b ? a : b, and a < b ? a : b: b where either is not a number.
inline QvLanes qvMax (QvLanes a, QvLanes b) noexcept
{
   #if defined (__SSE2__)
    return (QvLanes) _mm_max_ps ((__m128) a, (__m128) b);
   #else
    return qvPick (a > b, a, b);
   #endif
}

inline QvLanes qvMin (QvLanes a, QvLanes b) noexcept
{
   #if defined (__SSE2__)
    return (QvLanes) _mm_min_ps ((__m128) a, (__m128) b);
   #else
    return qvPick (a < b, a, b);
   #endif
}

// Whether any lane of a mask is set.
inline bool qvAny (QvLaneInts mask) noexcept
{
   #if defined (__SSE2__)
    return _mm_movemask_ps ((__m128) mask) != 0;
   #else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
   #endif
}
