#include "engine/QvLofiReducers.h"
#include "engine/QvVdsp.h"

#include <cmath>

void bitReduce (float* samples, const float* steps, const float* inverseSteps, int numSamples) noexcept
{
    const auto n = (vDSP_Length) numSamples;
    const float one = 1.0f, minusOne = -1.0f;

    vDSP_vsadd (samples, 1, &one, samples, 1, n);
    vDSP_vmul (samples, 1, steps, 1, samples, 1, n);

    for (int i = 0; i < numSamples; ++i)
    {
        const double v = samples[i];
        samples[i] = (float) (v > 0.0 ? std::floor (v + 0.5) : std::ceil (v - 0.5));
    }

    vDSP_vmul (samples, 1, inverseSteps, 1, samples, 1, n);
    vDSP_vsadd (samples, 1, &minusOne, samples, 1, n);
}

void QvSampleRateReducer::process (float* samples, const float* increments, int numSamples) noexcept
{
    float p = phase;
    float held = heldSample;

    for (int i = 0; i < numSamples; ++i)
    {
        p += increments[i];

        if (p < 1.0f)
        {
            samples[i] = held;
            continue;
        }

        // One subtraction per whole period would loop for ever on an infinite
        // phase and for ages on a huge one; floor wraps any finite phase at
        // once and equals the subtraction for ordinary increments.
        p -= std::floor (p);
        if (! std::isfinite (p))
            p = 0.0f;

        held = samples[i];
    }

    phase = p;
    heldSample = held;
}
