/*
 * Runs first-order high-pass and low-pass filters, one core at a time or as a high-pass into a
 * low-pass on two channels together. Under modulation, a core turns one modulation value in 17
 * into a target cut-off, smooths it and derives modCoefficient, which the samples in between
 * reuse. The paired functions copy the cores' state into lanes for the length of a block and write
 * it back when the lanes end. Blocks without modulation, or with a held one that has settled, go
 * through a faster path of fixed coefficients that is rerun where the states come near zero.
 */
#include "engine/QvOnePoleCores.h"
#include "engine/QvHeldBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Start values, modulation table range and cut-off limits, in Hz, of the two filter kinds.
    // There is no general definition, only the two specialisations.
    template <bool isHighPass>
    struct CoreVoicing;

    template <>
    struct CoreVoicing<true>
    {
        static constexpr float startCutoff = 20.0f;
        // The start cut-off of 20 plus the table's first entry of 10, so this is the target a
        // modulation of 0 gives.
        static constexpr float startModulatedCutoff = 30.0f;
        static constexpr double tableLogSpan = 5.7037826;  // ln 300
        static constexpr double tableLogBase = 2.3025851;  // ln 10
        static constexpr float lowestCutoff = 20.0f, highestCutoff = 5000.0f;
    };

    template <>
    struct CoreVoicing<false>
    {
        static constexpr float startCutoff = 18000.0f;
        // A modulation of 0 aims for 18000 + 100, which the upper limit clips back to 18000.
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

    // Entries are offsets in Hz, not cut-offs: 10 to just under 3000 for the high-pass, 100 to
    // just under 18000 for the low-pass. Entry 0 is not zero, so a modulation of 0 still moves the
    // cut-off up by 10 or 100 Hz.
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
    // At 44100 Hz this gives about 0.8674. As the pole acts once in 17 samples, the cut-off really
    // glides with a corner near 1000 / 17, or 59 Hz.
    const double b = 2.0 - c - std::sqrt ((2.0 - c) * (2.0 - c) - 1.0);
    smoothingPole = (float) b;
    smoothingGain = (float) (1.0 - b);
    smoothingInput = smoothingGain * modulatedCutoff;

    coefficient = coefficientFor (cutoff, inverseSampleRate);
    // Sets modCounter to 0, so the next modulated sample re-evaluates first and modCoefficient
    // from the old rate filters nothing. The smoothed cut-off is kept and glides on from where it
    // was.
    reset();
}

template <bool isHighPass>
float QvOnePoleCore<isHighPass>::modulatedCutoffAt (float m) const noexcept
{
    using V = CoreVoicing<isHighPass>;

    // m must lie in -1..1, or the index leaves the table. For example, 0.5 picks entry 1023, which
    // moves a high-pass up by about 563 Hz.
    const float fc = m >= 0.0f ? cutoff + cutoffTable[(size_t) (int) (m * 2047.0f)]
                               : cutoff - cutoffTable[(size_t) (int) (-m * 2047.0f)];
    return fc < V::lowestCutoff ? V::lowestCutoff : (fc > V::highestCutoff ? V::highestCutoff : fc);
}

template <bool isHighPass>
bool QvOnePoleCore<isHighPass>::isSettledAt (float m) const noexcept
{
    // Before the first re-evaluation the smoother has yet to jump to its target, so nothing is
    // settled. The negated range test also turns away NaN, and it has to come before the table
    // lookup.
    if (! cutoffSmootherStarted || ! (m >= -1.0f && m <= 1.0f))
        return false;

    const float fc = modulatedCutoffAt (m);
    const float input = smoothingGain * fc;
    // Exact comparisons on purpose: the smoother counts as arrived only when another step gives
    // back the very same float.
    if (! (fc == modulatedCutoff && input == smoothingInput && smoothingPole * smoothedCutoff + input == smoothedCutoff))
        return false;

    if (! (smoothedCutoff == checkedCutoff && inverseSampleRate == checkedInverseRate))
    {
        checkedCutoff = smoothedCutoff;
        checkedInverseRate = inverseSampleRate;
        checkedCoefficient = coefficientFor (smoothedCutoff, inverseSampleRate);
    }
    // Fails after a change of sample rate until a re-evaluation has renewed modCoefficient, even
    // though the cut-off itself stands still.
    return checkedCoefficient == modCoefficient;
}

template <bool isHighPass>
void QvOnePoleCore<isHighPass>::updateModulation (float m) noexcept
{
    const float fc = modulatedCutoffAt (m);
    modulatedCutoff = fc;
    smoothingInput = smoothingGain * fc;
    // The first time, the smoother starts at the target instead of gliding up from 0 Hz.
    smoothedCutoff = cutoffSmootherStarted ? smoothingPole * smoothedCutoff + smoothingInput : fc;
    cutoffSmootherStarted = true;
    modCoefficient = coefficientFor (smoothedCutoff, inverseSampleRate);
    // This sample and the 16 that count down after it make the cycle of 17.
    modCounter = 16;
}

template <bool isHighPass>
void QvOnePoleCore<isHighPass>::processModulated (float* samples, const float* modulation, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (modCounter > 0)
            --modCounter;
        else
            updateModulation (modulation[i]);

        // Uses the memory of channel 0 only, so a stereo signal needs one core per channel.
        samples[i] = step (state[0], modCoefficient, samples[i]);
    }
}

namespace
{
    // One core's filter step with its running values; a copy in a loop's
    // locals keeps them in registers, where the stores to the audio cannot
    // alias them.
    template <bool isHighPass>
    struct Chain
    {
        // With z = 0, g = 0.1 and x = 1, v and lp are 0.1 and lp + v makes the next state 0.2; the
        // low-pass gives 0.1, the high-pass 0.9.
        template <bool withOffset = true>
        float step (float x) noexcept
        {
            const float v = (x - z) * g;
            const float lp = z + v;
            z = settleState<withOffset> (lp + v, offset, smallest);
            if constexpr (isHighPass)
                return x - lp;
            else
                return lp;
        }

        bool leftOutNoOffset() const noexcept { return smallest > offsetChangesNothingAbove (offset); }

        // Lane fills these three by position, so their order matters.
        float z, g, offset;
        float smallest = std::numeric_limits<float>::infinity();
    };

    // A chain on loan from a core. While it lives, the core's state[0] and modCounter are out of
    // date; the destructor brings them back.
    template <bool isHighPass>
    struct Lane : Chain<isHighPass>
    {
        explicit Lane (QvOnePoleCore<isHighPass>& c, bool modulated) noexcept
            : Chain<isHighPass> { c.state[0], modulated ? c.modCoefficient : c.coefficient, c.denormalOffset },
              core (c), counter (c.modCounter) {}

        ~Lane() { core.state[0] = this->z; core.modCounter = counter; }

        void advance (const float* modulation, int i) noexcept
        {
            if (counter > 0)
            {
                --counter;
            }
            else
            {
                // Works on the core, so the new coefficient and count have to be copied back into
                // the lane.
                core.updateModulation (modulation[i]);
                this->g = core.modCoefficient;
                counter = core.modCounter;
            }
        }

        QvOnePoleCore<isHighPass>& core;
        int counter;
    };

    // The four chains of an unmodulated stretch, copied into locals: the
    // stores to the audio cannot alias them there.
    template <bool withOffset>
    void runUnmodulated (Chain<true>& highLeft, Chain<true>& highRight, Chain<false>& lowLeft, Chain<false>& lowRight,
                         float* left, float* right, int numSamples) noexcept
    {
        // Copies only the Chain part of the lanes; the results, smallest included, are assigned
        // back after the loop.
        auto hl = highLeft, hr = highRight;
        auto ll = lowLeft, lr = lowRight;
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = ll.template step<withOffset> (hl.template step<withOffset> (left[i]));
            const float r = lr.template step<withOffset> (hr.template step<withOffset> (right[i]));
            left[i] = l;
            right[i] = r;
        }
        highLeft = hl, highRight = hr;
        lowLeft = ll, lowRight = lr;
    }
}

namespace
{
    void runUnmodulatedStretches (Lane<true>& hl, Lane<true>& hr, Lane<false>& ll, Lane<false>& lr,
                                  float* left, float* right, int numSamples) noexcept
    {
        // The denormal offset changes nothing while the states stay away
        // from zero: each stretch runs without it, and again with it from
        // where it started should any state have come near zero.
        constexpr int stretch = 256;
        if (numSamples < shortestBlockForBlockPaths)
            return runUnmodulated<true> (hl, hr, ll, lr, left, right, numSamples);

        // The filters overwrite their input, so a rerun needs this copy of it.
        float keptLeft[stretch], keptRight[stretch];
        for (int start = 0; start < numSamples; start += stretch)
        {
            const int n = std::min (stretch, numSamples - start);
            float* l = left + start;
            float* r = right + start;
            std::copy (l, l + n, keptLeft);
            std::copy (r, r + n, keptRight);
            const float states[] = { hl.z, hr.z, ll.z, lr.z };

            // Started afresh per stretch, so that one near-zero state does not force reruns of the
            // stretches after it.
            hl.smallest = hr.smallest = ll.smallest = lr.smallest = std::numeric_limits<float>::infinity();
            runUnmodulated<false> (hl, hr, ll, lr, l, r, n);
            if (hl.leftOutNoOffset() && hr.leftOutNoOffset() && ll.leftOutNoOffset() && lr.leftOutNoOffset())
                continue;

            // Same order as in states. All four go back together, because the low-passes were fed
            // by the high-passes.
            hl.z = states[0], hr.z = states[1], ll.z = states[2], lr.z = states[3];
            std::copy (keptLeft, keptLeft + n, l);
            std::copy (keptRight, keptRight + n, r);
            runUnmodulated<true> (hl, hr, ll, lr, l, r, n);
        }
    }
}

bool runHighThenLowPassIfSettled (QvOnePoleCore<true>& highLeft, QvOnePoleCore<true>& highRight,
                                  QvOnePoleCore<false>& lowLeft, QvOnePoleCore<false>& lowRight,
                                  float* left, float* right, float highModulation, float lowModulation,
                                  int numSamples) noexcept
{
    // All four are asked before anything is changed, so after false the caller can still run the
    // block the ordinary way.
    if (! (highLeft.isSettledAt (highModulation) && highRight.isSettledAt (highModulation)
           && lowLeft.isSettledAt (lowModulation) && lowRight.isSettledAt (lowModulation)))
        return false;

    // A modulation held where all four cut-offs have settled changes no
    // coefficient: the block runs as an unmodulated one at the settled
    // coefficients, and the re-evaluation counts move on as they would.
    for (auto* core : { &highLeft, &highRight })
        core->skipSettledSamples (numSamples);
    // The counts must move before the lanes are built, since a lane copies modCounter and its
    // destructor writes that copy back. A count of 3 after 20 samples becomes 0: three count down,
    // one re-evaluates, sixteen count down again.
    for (auto* core : { &lowLeft, &lowRight })
        core->skipSettledSamples (numSamples);

    Lane<true> hl (highLeft, true), hr (highRight, true);
    Lane<false> ll (lowLeft, true), lr (lowRight, true);
    runUnmodulatedStretches (hl, hr, ll, lr, left, right, numSamples);
    return true;
}

void runHighThenLowPass (QvOnePoleCore<true>& highLeft, QvOnePoleCore<true>& highRight,
                         QvOnePoleCore<false>& lowLeft, QvOnePoleCore<false>& lowRight,
                         float* left, float* right, const float* highModulation, const float* lowModulation,
                         int numSamples) noexcept
{
    // The high-pass pointer decides for both, so lowModulation must be set whenever highModulation
    // is.
    const bool modulated = highModulation != nullptr;
    if (modulated && numSamples >= shortestBlockForBlockPaths && isHeldThroughBlock (highModulation, numSamples) && isHeldThroughBlock (lowModulation, numSamples)
        && runHighThenLowPassIfSettled (highLeft, highRight, lowLeft, lowRight, left, right,
                                        highModulation[0], lowModulation[0], numSamples))
        return;

    Lane<true> hl (highLeft, modulated), hr (highRight, modulated);
    Lane<false> ll (lowLeft, modulated), lr (lowRight, modulated);

    if (! modulated)
    {
        runUnmodulatedStretches (hl, hr, ll, lr, left, right, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The lanes advance before they filter, so a re-evaluated coefficient already applies to
        // the sample whose modulation value it came from.
        hl.advance (highModulation, i);
        hr.advance (highModulation, i);
        ll.advance (lowModulation, i);
        lr.advance (lowModulation, i);
        const float l = ll.step (hl.step (left[i]));
        const float r = lr.step (hr.step (right[i]));
        left[i] = l;
        right[i] = r;
    }
}

// The header declares these two extern, and the member definitions above are visible only here, so
// both kinds have to be instantiated in this place.
template class QvOnePoleCore<true>;
template class QvOnePoleCore<false>;
