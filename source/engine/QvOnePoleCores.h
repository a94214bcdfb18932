#pragma once

#include "engine/QvFastMath.h"

#include <vector>

// First-order high-pass and low-pass cores in zero-delay-feedback form. The
// coefficient uses a three-term tangent series instead of tan(), so high
// cut-offs sound lower than their nominal value; owners rely on that voicing.
//
// Fields are public on purpose: the delay engines run the sample step inline
// in their own loops and drive the cut-off and memory themselves.
template <bool isHighPass>
class QvOnePoleCore
{
public:
    static constexpr int tableSize = 2048;

    QvOnePoleCore();

    // G of a cut-off in Hz at the given inverse sample rate.
    static float coefficientFor (float cutoffHz, float inverseRate) noexcept
    {
        const float g = tangentSeriesAt (cutoffHz, inverseRate);
        return g / (1.0f + g);
    }

    // Prepares for a rate: coefficient, cut-off smoother pole, memory cleared.
    void setSampleRate (float newRate) noexcept;

    // Only the cut-off and its coefficient change; memory and smoother stay.
    void setCutoff (float newCutoff) noexcept
    {
        cutoff = newCutoff;
        coefficient = coefficientFor (cutoff, inverseSampleRate);
    }

    float processSample (int channel, float x) noexcept
    {
        return step (state[channel], coefficient, x);
    }

    void process (float* samples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = step (state[0], coefficient, samples[i]);
    }

    // Cut-off moved per sample by modulation values in -1..1 (the caller clips),
    // re-evaluated on one sample out of 17 and smoothed before use.
    void processModulated (float* samples, const float* modulation, int numSamples) noexcept;

    // One re-evaluation of the modulated cut-off at modulation value m.
    void updateModulation (float m) noexcept;

    // Whether a re-evaluation at m would leave every value of the modulated
    // cut-off as it is: then a modulation held at m runs at modCoefficient.
    bool isSettledAt (float m) const noexcept;

    // The re-evaluation count after n samples at a settled modulation, which
    // keeps its place in the cycle of one re-evaluation per 17 samples.
    void skipSettledSamples (int n) noexcept { modCounter = ((modCounter - n) % 17 + 17) % 17; }

    void reset() noexcept
    {
        if (state[0] != 0.0f || state[1] != 0.0f)
            state[0] = state[1] = 0.0f;
        modCounter = 0;
    }

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    float state[2] = { 0.0f, 0.0f };
    float coefficient = 0.0f;
    float cutoff = 0.0f;
    float denormalOffset = 1e-25f;
    float smoothingGain = 0.13258302f;
    float smoothingPole = 0.867417f;
    float smoothingInput = 0.0f;
    float smoothedCutoff = 0.0f;
    float modulatedCutoff = 0.0f;
    bool cutoffSmootherStarted = false;   // the first re-evaluation starts the smoother at its target
    int modCounter = 0;
    float modCoefficient = 0.0f;
    std::vector<float> cutoffTable;

private:
    // The clipped cut-off a re-evaluation at m aims for.
    float modulatedCutoffAt (float m) const noexcept;

    // coefficientFor of the last cut-off isSettledAt checked, at its rate:
    // a settled core asks for the same one block after block.
    mutable float checkedCutoff = -1.0f, checkedInverseRate = 0.0f, checkedCoefficient = 0.0f;

    float step (float& z, float g, float x) const noexcept
    {
        const float v = (x - z) * g;
        const float lp = z + v;
        z = lp + v + denormalOffset;
        if constexpr (isHighPass)
            return x - lp;
        else
            return lp;
    }
};

class OnePoleHpCore : public QvOnePoleCore<true> {};
class OnePoleLpCore : public QvOnePoleCore<false> {};

extern template class QvOnePoleCore<true>;
extern template class QvOnePoleCore<false>;

// A high-pass into a low-pass on both channels of a block in one pass, each
// core giving exactly what its process (or processModulated, when the
// modulation pointers are set) would. The four filters' state chains run
// side by side instead of one after the other.
void runHighThenLowPass (QvOnePoleCore<true>& highLeft, QvOnePoleCore<true>& highRight,
                         QvOnePoleCore<false>& lowLeft, QvOnePoleCore<false>& lowRight,
                         float* left, float* right, const float* highModulation, const float* lowModulation,
                         int numSamples) noexcept;

// runHighThenLowPass with both modulations held at one value through the
// block, when all four cut-offs have settled there; false, having done
// nothing, when one has not.
bool runHighThenLowPassIfSettled (QvOnePoleCore<true>& highLeft, QvOnePoleCore<true>& highRight,
                                  QvOnePoleCore<false>& lowLeft, QvOnePoleCore<false>& lowRight,
                                  float* left, float* right, float highModulation, float lowModulation,
                                  int numSamples) noexcept;

// Fixed one-pole low-pass over a control signal, with the core's coefficient
// rule. The state is kept in double precision: in single precision the last
// steps round away and a slow smoother stalls short of a steady input (a
// delay time samples short of its target, a 1 Hz control 0.05 % below it).
struct OnePoleLpSmoother
{
    float cutoff = 1.0f;
    double coefficient = 0.0;
    double state = 0.0;

    void setCutoff (float hz, float rate) noexcept
    {
        cutoff = hz;
        coefficient = OnePoleLpCore::coefficientFor (hz, 1.0f / rate);
    }

    void run (float* samples, int numSamples, double offset) noexcept
    {
        // The state update z' = z + 2 (x - z) g + offset, written so that only
        // one multiply-add lies on the chain from one sample to the next.
        const double g = coefficient;
        const double keep = 1.0 - 2.0 * g, take = 2.0 * g;
        double z = state;
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = (double) samples[i];
            samples[i] = (float) (z + (x - z) * g);
            z = z * keep + (x * take + offset);
        }
        state = z;
    }

    // run() of two smoothers over their own blocks in one pass, so that
    // their chains from one sample to the next overlap.
    static void runPair (OnePoleLpSmoother& a, float* samplesA, OnePoleLpSmoother& b, float* samplesB,
                         int numSamples, double offset) noexcept
    {
        const double gA = a.coefficient, keepA = 1.0 - 2.0 * gA, takeA = 2.0 * gA;
        const double gB = b.coefficient, keepB = 1.0 - 2.0 * gB, takeB = 2.0 * gB;
        double zA = a.state, zB = b.state;
        for (int i = 0; i < numSamples; ++i)
        {
            const double xA = (double) samplesA[i], xB = (double) samplesB[i];
            samplesA[i] = (float) (zA + (xA - zA) * gA);
            samplesB[i] = (float) (zB + (xB - zB) * gB);
            zA = zA * keepA + (xA * takeA + offset);
            zB = zB * keepB + (xB * takeB + offset);
        }
        a.state = zA;
        b.state = zB;
    }

    // run() over a block of one constant value. Once a step leaves the state
    // where it was, every later step repeats it, so the rest of the block is
    // that step's output: a smoother that has arrived costs a fill.
    void runConstant (float* samples, int numSamples, float value, double offset) noexcept
    {
        const double g = coefficient;
        const double keep = 1.0 - 2.0 * g, take = 2.0 * g;
        const double x = (double) value;
        double z = state;
        for (int i = 0; i < numSamples; ++i)
        {
            const float y = (float) (z + (x - z) * g);
            const double next = z * keep + (x * take + offset);
            samples[i] = y;
            if (next == z)
            {
                for (int j = i + 1; j < numSamples; ++j)
                    samples[j] = y;
                break;
            }
            z = next;
        }
        state = z;
    }
};
