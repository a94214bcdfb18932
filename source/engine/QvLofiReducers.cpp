#include "engine/QvLofiReducers.h"
#include "engine/QvVdsp.h"

#include <cmath>

void bitReduce (float* samples, const float* steps, const float* inverseSteps, int numSamples) noexcept
{
    const auto n = (vDSP_Length) numSamples;

    // Rounding x s itself (not (x + 1) s) keeps zero on the grid whatever s
    // is; for a whole s the levels are those of the grid from -1 to 1.
    vDSP_vmul (samples, 1, steps, 1, samples, 1, n);

    for (int i = 0; i < numSamples; ++i)
        samples[i] = (float) std::floor ((double) samples[i] + 0.5);

    vDSP_vmul (samples, 1, inverseSteps, 1, samples, 1, n);
}

void QvSampleRateReducer::process (float* samples, const float* increments, int numSamples,
                                   float* alongside) noexcept
{
    float p = phase;
    float held = heldSample;
    float heldOther = heldAlongside;

    for (int i = 0; i < numSamples; ++i)
    {
        p += increments[i];

        if (p < 1.0f)
        {
            samples[i] = held;
            if (alongside != nullptr)
                alongside[i] = heldOther;
            continue;
        }

        // One subtraction per whole period would loop for ever on an infinite
        // phase and for ages on a huge one; floor wraps any finite phase at
        // once and equals the subtraction for ordinary increments.
        p -= std::floor (p);
        if (! std::isfinite (p))
            p = 0.0f;

        held = samples[i];
        if (alongside != nullptr)
            heldOther = alongside[i];
    }

    phase = p;
    heldSample = held;
    heldAlongside = heldOther;
}
