#include "engine/QvLofiReducers.h"
#include "engine/QvVdsp.h"

#include <cmath>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
    // x -> nearest(x s) / s for one sample: x s rounded in double, where
    // adding the half is exact, so no float just below a half rounds up.
    inline float bitReduceOne (float x, float steps, float inverseSteps) noexcept
    {
        return (float) std::floor ((double) (x * steps) + 0.5) * inverseSteps;
    }
}

void bitReduce (float* samples, const float* steps, const float* inverseSteps, int numSamples) noexcept
{
    // Rounding x s itself (not (x + 1) s) keeps zero on the grid whatever s
    // is; for a whole s the levels are those of the grid from -1 to 1.
    int i = 0;
   #if defined (__SSE2__) || defined (_M_X64)
    // Four at a time in single precision, with bitReduceOne's results: below
    // 2^23 the floor f of v = x s comes from truncation and v - f is exact,
    // so v rounds up exactly when v - f >= 0.5 (f is never -0, as the double
    // floor of v + 0.5 is not); from 2^23 on, and for Inf and NaN, v is its
    // own rounding.
    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f), limit = _mm_set1_ps (8388608.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    for (; i + 4 <= numSamples; i += 4)
    {
        const __m128 v = _mm_mul_ps (_mm_loadu_ps (samples + i), _mm_loadu_ps (steps + i));
        const __m128 small = _mm_cmplt_ps (_mm_and_ps (v, magnitude), limit);
        const __m128 w = _mm_and_ps (v, small);
        const __m128 t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (w));
        const __m128 f = _mm_sub_ps (t, _mm_and_ps (_mm_cmpgt_ps (t, w), one));
        const __m128 r = _mm_add_ps (f, _mm_and_ps (_mm_cmpge_ps (_mm_sub_ps (w, f), half), one));
        const __m128 rounded = _mm_or_ps (_mm_and_ps (small, r), _mm_andnot_ps (small, v));
        _mm_storeu_ps (samples + i, _mm_mul_ps (rounded, _mm_loadu_ps (inverseSteps + i)));
    }
   #endif
    for (; i < numSamples; ++i)
        samples[i] = bitReduceOne (samples[i], steps[i], inverseSteps[i]);
}

namespace
{
    template <bool withAlongside>
    void holdAndTake (float* samples, const float* increments, int numSamples, float* alongside, float& phase,
                      float& heldSample, float& heldAlongside) noexcept
    {
        float p = phase;
        float held = heldSample;
        float heldOther = heldAlongside;

        for (int i = 0; i < numSamples; ++i)
        {
            const bool take = QvSampleRateReducer::advance (p, increments[i]);
            held = take ? samples[i] : held;
            samples[i] = held;
            if constexpr (withAlongside)
            {
                heldOther = take ? alongside[i] : heldOther;
                alongside[i] = heldOther;
            }
        }

        phase = p;
        heldSample = held;
        heldAlongside = heldOther;
    }
}

void QvSampleRateReducer::process (float* samples, const float* increments, int numSamples,
                                   float* alongside) noexcept
{
    if (alongside != nullptr)
        holdAndTake<true> (samples, increments, numSamples, alongside, phase, heldSample, heldAlongside);
    else
        holdAndTake<false> (samples, increments, numSamples, alongside, phase, heldSample, heldAlongside);
}
