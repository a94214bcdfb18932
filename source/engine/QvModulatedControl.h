#pragma once

#include "engine/QvVdsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A per-sample control value: base + amount1 x mod1 + amount2 x mod2, clipped
// to lo..hi (0..1 unless given), where only the sources that are in use
// contribute. out and scratch hold numSamples floats each. Used for modulated
// levels, pans, drive and the cut-off movement of the filters.
inline void makeModulatedControl (float* out, float* scratch, float base,
                                  const float* mod1, float amount1, bool use1,
                                  const float* mod2, float amount2, bool use2, int numSamples,
                                  float lo = 0.0f, float hi = 1.0f) noexcept
{
    const auto n = (vDSP_Length) numSamples;

    if (use1 && use2)
    {
        juce::FloatVectorOperations::copyWithMultiply (out, mod1, amount1, numSamples);
        juce::FloatVectorOperations::copyWithMultiply (scratch, mod2, amount2, numSamples);
        vDSP_vadd (out, 1, scratch, 1, out, 1, n);
    }
    else if (use1)
    {
        juce::FloatVectorOperations::copyWithMultiply (out, mod1, amount1, numSamples);
    }
    else if (use2)
    {
        juce::FloatVectorOperations::copyWithMultiply (out, mod2, amount2, numSamples);
    }
    else
    {
        vDSP_vclr (out, 1, n);
    }

    vDSP_vsadd (out, 1, &base, out, 1, n);
    vDSP_vclip (out, 1, &lo, &hi, out, 1, n);
}
