#pragma once

#include "engine/QvLinearRamp.h"

#include <vector>

// One channel of the resonant post filter: a two-integrator state-variable
// filter in zero-delay-feedback form whose low-, band- and high-pass outputs
// are crossfaded by one morph value, with a cut-off that a modulation signal
// can move per sample. Coefficients come from the tangent series, so high
// cut-offs act lower than their nominal value.
//
// The owner sets targets directly on the three ramps; each ramp takes one step
// per tick (the cut-off, while modulated, one per re-evaluation instead).
// Fields are public like those of the one-pole cores: the owner drives the
// ramps and a test reads the mix.
class SvfCore
{
public:
    static constexpr int tableSize = 2048;
    static constexpr int reevaluationInterval = 17;

    // The range a modulated cut-off is kept within, in Hz.
    static constexpr float lowestCutoff = 50.0f, highestCutoff = 18000.0f;

    // How far, in Hz, a modulation value of index / 2047 moves the cut-off.
    static float cutoffMovementAt (int index) noexcept;

    // The lowest cut-off a modulation of at most `reach` (0..1) either way
    // takes a filter set to cutoffHz.
    static float lowestCutoffFor (float cutoffHz, float reach) noexcept;

    SvfCore();

    // Ramps jump to their targets; memories, smoother and counter stay.
    void setSampleRate (float newRate) noexcept;

    // continuesTick: a later part of a tick, which repeats the ramp values
    // its first part took.
    void process (float* samples, int numSamples, bool continuesTick = false) noexcept;

    // Modulation values in -1..1, one per sample (the owner clips them).
    void processModulated (float* samples, const float* modulation, int numSamples) noexcept;

    // processModulated split for an owner that runs a long block in parts:
    // one beginModulatedTick, runModulated per part, one endModulatedTick.
    void beginModulatedTick (bool continuesTick = false) noexcept
    {
        if (! continuesTick)
            stepMorphAndDamping();
    }
    void runModulated (float* samples, const float* modulation, int numSamples) noexcept;
    void endModulatedTick() noexcept { coefficientDirty = true; }

    void updateMix() noexcept;

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    float defaultCutoff = 4000.0f;
    bool coefficientDirty = true;
    float denormalOffset = 1e-25f;
    QvLinearRamp cutoffRamp, dampingRamp, morphRamp;
    float g = 0.0f;
    float damping = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float lowPassGain = 0.0f, bandPassGain = 0.0f, highPassGain = 0.0f;
    int modCounter = 0;
    std::vector<float> cutoffTable;
    float smoothingPole = 0.0f;
    float smoothingGain = 1.0f;
    float smoothingInput = 0.0f;
    float smoothedCutoff = 0.0f;
    float modulatedCutoff = 3500.0f;
    bool cutoffSmootherStarted = false;   // the first re-evaluation starts the smoother at its target

private:
    void updateSmoother() noexcept;
    void stepMorphAndDamping() noexcept;
    void run (float* samples, int numSamples) noexcept;
    float gainFor (float cutoffHz) const noexcept;

    float tick (float x, float twoR, float normaliser) noexcept
    {
        const float hp = (x - twoR * s1 - g * s1 - s2) * normaliser;
        const float bp = s1 + g * hp;
        s1 = g * hp + bp + denormalOffset;
        const float lp = s2 + g * bp;
        s2 = g * bp + lp + denormalOffset;
        return lowPassGain * lp + bandPassGain * bp + highPassGain * hp;
    }
};
