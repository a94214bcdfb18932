#include "engine/QvOnePoleCores.h"

#include <cmath>

namespace
{
    template <bool isHighPass>
    struct CoreVoicing;

    template <>
    struct CoreVoicing<true>
    {
        static constexpr float startCutoff = 20.0f;
        static constexpr float startModulatedCutoff = 30.0f;
        static constexpr double tableLogSpan = 5.7037826;  // ln 300
        static constexpr double tableLogBase = 2.3025851;  // ln 10
        static constexpr float lowestCutoff = 20.0f, highestCutoff = 5000.0f;
    };

    template <>
    struct CoreVoicing<false>
    {
        static constexpr float startCutoff = 18000.0f;
        static constexpr float startModulatedCutoff = 18000.0f;
        static constexpr double tableLogSpan = 5.192957;   // ln 180
        static constexpr double tableLogBase = 4.6051702;  // ln 100
        static constexpr float lowestCutoff = 100.0f, highestCutoff = 18000.0f;
    };
}

template <bool isHighPass>
QvOnePoleCore<isHighPass>::QvOnePoleCore()
    : cutoffTable ((size_t) tableSize, 0.0f)
{
    using V = CoreVoicing<isHighPass>;
    cutoff = V::startCutoff;
    coefficient = coefficientFor (cutoff, inverseSampleRate);
    modulatedCutoff = V::startModulatedCutoff;
    smoothingInput = smoothingGain * modulatedCutoff;

    for (int i = 0; i < tableSize; ++i)
        cutoffTable[(size_t) i] = (float) std::exp (std::sqrt ((double) i / tableSize) * V::tableLogSpan + V::tableLogBase);
}

template <bool isHighPass>
void QvOnePoleCore<isHighPass>::setSampleRate (float newRate) noexcept
{
    sampleRate = newRate;
    inverseSampleRate = 1.0f / newRate;

    // Pole of a 1 kHz one-pole low-pass, applied once per re-evaluation.
    const double c = std::cos (2.0 * 3.141592653589793 * 1000.0 / newRate);
    const double b = 2.0 - c - std::sqrt ((2.0 - c) * (2.0 - c) - 1.0);
    smoothingPole = (float) b;
    smoothingGain = (float) (1.0 - b);
    smoothingInput = smoothingGain * modulatedCutoff;

    coefficient = coefficientFor (cutoff, inverseSampleRate);
    reset();
}

template <bool isHighPass>
void QvOnePoleCore<isHighPass>::processModulated (float* samples, const float* modulation, int numSamples) noexcept
{
    using V = CoreVoicing<isHighPass>;

    for (int i = 0; i < numSamples; ++i)
    {
        if (modCounter > 0)
        {
            --modCounter;
        }
        else
        {
            const float m = modulation[i];
            float fc = m >= 0.0f ? cutoff + cutoffTable[(size_t) (int) (m * 2047.0f)]
                                 : cutoff - cutoffTable[(size_t) (int) (-m * 2047.0f)];
            fc = fc < V::lowestCutoff ? V::lowestCutoff : (fc > V::highestCutoff ? V::highestCutoff : fc);

            modulatedCutoff = fc;
            smoothingInput = smoothingGain * fc;
            smoothedCutoff = cutoffSmootherStarted ? smoothingPole * smoothedCutoff + smoothingInput : fc;
            cutoffSmootherStarted = true;
            modCoefficient = coefficientFor (smoothedCutoff, inverseSampleRate);
            modCounter = 16;
        }

        samples[i] = step (state[0], modCoefficient, samples[i]);
    }
}

template class QvOnePoleCore<true>;
template class QvOnePoleCore<false>;
