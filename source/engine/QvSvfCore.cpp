/*
 * Runs the filter over blocks of samples in two ways: with a cut-off that changes at most once per
 * tick, or with one that a modulation signal moves every 17 samples. Both start a tick by
 * advancing the morph and damping ramps, then push each sample through tick, which carries s1 and
 * s2 from call to call. They share g as well, so a modulated tick ends by marking it stale and the
 * next plain tick computes it afresh from the cut-off ramp.
 */
#include "engine/QvSvfCore.h"
#include "engine/QvFastMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    float unitClamp (float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
}

SvfCore::SvfCore()
    : cutoffTable ((size_t) tableSize, 0.0f)
{
    for (int i = 0; i < tableSize; ++i)
        cutoffTable[(size_t) i] = cutoffMovementAt (i);

    for (auto* ramp : { &cutoffRamp, &dampingRamp, &morphRamp })
        ramp->reset (sampleRate, QvControlClock::gainGlide);

    cutoffRamp.setTargetValue (defaultCutoff);
    dampingRamp.setTargetValue (1.0f);

    updateSmoother();
    g = gainFor (cutoffRamp.getNextValue());
    updateMix();
}

// Grows exponentially with the square root of the index: 100 Hz at 0, about 3926 Hz at 1023 and
// just under 18000 Hz at 2047. A modulation of exactly 0 therefore still raises the cut-off by 100
// Hz.
float SvfCore::cutoffMovementAt (int index) noexcept
{
    return (float) std::exp (std::sqrt ((double) index / tableSize) * 5.192957 + 4.6051702);
}

float SvfCore::lowestCutoffFor (float cutoffHz, float reach) noexcept
{
    if (! (reach > 0.0f))
        return cutoffHz;
    // Truncates to an index as runModulated does, so the two agree: 4000 Hz at a reach of 0.25
    // gives index 511, a movement of about 1338 Hz and a result near 2662 Hz.
    const float fc = cutoffHz - cutoffMovementAt ((int) (std::min (reach, 1.0f) * 2047.0f));
    return std::min (highestCutoff, std::max (lowestCutoff, fc));
}

float SvfCore::gainFor (float cutoffHz) const noexcept
{
    return tangentSeriesAt (cutoffHz, inverseSampleRate);
}

void SvfCore::updateSmoother() noexcept
{
    // Pole of a 1 kHz one-pole low-pass meant per sample, applied once per
    // re-evaluation: the modulated cut-off settles over about 130 samples.
    const double c = std::cos (2.0 * 3.141592653589793 * 1000.0 / sampleRate);
    const double b = 2.0 - c - std::sqrt ((2.0 - c) * (2.0 - c) - 1.0);
    smoothingPole = (float) b;
    smoothingGain = (float) (1.0 - b);
    smoothingInput = smoothingGain * modulatedCutoff;
}

void SvfCore::setSampleRate (float newRate) noexcept
{
    sampleRate = newRate;
    for (auto* ramp : { &cutoffRamp, &dampingRamp, &morphRamp })
        ramp->reset (sampleRate, QvControlClock::gainGlide);

    updateSmoother();
    inverseSampleRate = 1.0f / newRate;
    // g still belongs to the old rate; the flag makes the next process call that begins a tick
    // compute it with the new inverseSampleRate.
    coefficientDirty = true;
    updateMix();
}

void SvfCore::updateMix() noexcept
{
    const float m = morphRamp.getCurrentValue();

    if (m <= 0.0f)
    {
        lowPassGain = 1.0f; bandPassGain = 0.0f; highPassGain = 0.0f;
    }
    else if (m < 0.5f)
    {
        // Square roots keep the sum of the squared gains near 1 across the fade: at m = 0.25 both
        // are about 0.707. The clamp holds an approximate root within 0..1.
        lowPassGain = unitClamp (approxSqrt (1.0f - 2.0f * m));
        bandPassGain = unitClamp (approxSqrt (2.0f * m));
        highPassGain = 0.0f;
    }
    else if (m == 0.5f)
    {
        lowPassGain = 0.0f; bandPassGain = 1.0f; highPassGain = 0.0f;
    }
    else if (m < 1.0f)
    {
        const float w = 2.0f * (m - 0.5f);
        lowPassGain = 0.0f;
        bandPassGain = unitClamp (approxSqrt (1.0f - w));
        highPassGain = unitClamp (approxSqrt (w));
    }
    else
    {
        lowPassGain = 0.0f; bandPassGain = 0.0f; highPassGain = 1.0f;
    }
}

void SvfCore::stepMorphAndDamping() noexcept
{
    if (morphRamp.isSmoothing())
    {
        morphRamp.getNextValue();
        updateMix();
    }

    damping = dampingRamp.getNextValue();
}

void SvfCore::process (float* samples, int numSamples, bool continuesTick) noexcept
{
    if (! continuesTick)
    {
        if (cutoffRamp.isSmoothing())
            g = gainFor (cutoffRamp.getNextValue());
        else if (coefficientDirty)
            g = gainFor (cutoffRamp.getTargetValue());
        coefficientDirty = false;

        stepMorphAndDamping();
    }

    run (samples, numSamples);
}

void SvfCore::processModulated (float* samples, const float* modulation, int numSamples) noexcept
{
    beginModulatedTick();
    runModulated (samples, modulation, numSamples);
    endModulatedTick();
}

void SvfCore::run (float* samples, int numSamples) noexcept
{
    const float twoR = 2.0f * damping;
    // Solves the feedback loop for the current sample's high-pass output, which depends on itself
    // through both integrators: g = 0.5 with damping 1 gives 1 / 2.25.
    const float normaliser = 1.0f / (g * g + twoR * g + 1.0f);

    for (int i = 0; i < numSamples; ++i)
        samples[i] = tick (samples[i], twoR, normaliser);
}

void SvfCore::runModulated (float* samples, const float* modulation, int numSamples) noexcept
{
    const float twoR = 2.0f * damping;
    float normaliser = 1.0f / (g * g + twoR * g + 1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        // The counter outlives the call, so every 17th modulated sample re-evaluates the cut-off
        // however the blocks are cut.
        if (modCounter < reevaluationInterval - 1)
        {
            ++modCounter;
        }
        else
        {
            const float base = cutoffRamp.getNextValue();
            // Must lie within -1..1, or the index below would leave the table's 2048 entries.
            const float v = modulation[i];
            float fc = v >= 0.0f ? base + cutoffTable[(size_t) (int) (v * 2047.0f)]
                                 : base - cutoffTable[(size_t) (int) (-v * 2047.0f)];
            fc = fc > highestCutoff ? highestCutoff : fc;
            fc = fc < lowestCutoff ? lowestCutoff : fc;

            modulatedCutoff = fc;
            smoothingInput = smoothingGain * fc;
            // The first re-evaluation takes fc itself; smoothing from the initial 0 would sweep
            // the filter up from far below it.
            smoothedCutoff = cutoffSmootherStarted ? smoothingPole * smoothedCutoff + smoothingInput : fc;
            cutoffSmootherStarted = true;
            g = gainFor (smoothedCutoff);
            // Has to follow each change of g, since tick relies on the two matching.
            normaliser = 1.0f / (g * g + twoR * g + 1.0f);
            modCounter = 0;
        }

        samples[i] = tick (samples[i], twoR, normaliser);
    }
}
