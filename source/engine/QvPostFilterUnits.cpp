/*
 * Filters stereo blocks in place with a low and high cut, a three-band equaliser, a morphing
 * filter with a modulated cut-off, or a tilt around a crossover. setParameter converts a plain
 * value and sets ramp targets, and process turns the ramp values into coefficients before running
 * separate left and right memories. The tick part must be set before process, because later parts
 * of a tick have to reuse the values of the first. setSampleRate passes the new rate to filters
 * and ramps together.
 */
#include "engine/QvPostFilterUnits.h"
#include "engine/QvFastMath.h"
#include "engine/QvModulatedControl.h"
#include "engine/QvParamCurves.h"
#include "engine/QvVdsp.h"

#include <cmath>

namespace
{
    constexpr int initialModScratchSize = 512;

    float nextIfMoving (QvLinearRamp& ramp, bool continuesTick, bool& moved) noexcept
    {
        // Asked before the value is taken: if this step ends the glide, the final value still has
        // to reach the filters.
        moved = ramp.isSmoothing();
        return ramp.getTickValue (continuesTick);
    }
}

//==============================================================================
PostFilterHpLpUnit::PostFilterHpLpUnit()
{
    // The glide lengths are set before the targets. A reset after them would land the ramps at
    // once, and process, which passes on a cut-off only while its ramp moves, would never hand
    // these values to the cores.
    lowCutRamp.reset (unitSampleRate, QvControlClock::amountGlide);
    highCutRamp.reset (unitSampleRate, QvControlClock::amountGlide);
    lowCutRamp.setTargetValue (20.0f);
    highCutRamp.setTargetValue (18000.0f);
}

void PostFilterHpLpUnit::setParameter (int index, float v) noexcept
{
    if (index == lowCutParam)
        lowCutRamp.setTargetValue (postFilterLowCutHz (v));
    else if (index == highCutParam)
        highCutRamp.setTargetValue (postFilterHighCutHz (v));
}

void PostFilterHpLpUnit::setSampleRate (float newRate)
{
    unitSampleRate = newRate;

    // A cut ramp that was still running lands on its target with the new rate.
    lowCutLeft.setCutoff (lowCutRamp.getTargetValue());
    // The resets below end the glide and process would then write nothing, so without these calls
    // the cores would stay at the last gliding value.
    lowCutRight.setCutoff (lowCutRamp.getTargetValue());
    highCutLeft.setCutoff (highCutRamp.getTargetValue());
    highCutRight.setCutoff (highCutRamp.getTargetValue());

    lowCutLeft.setSampleRate (newRate);
    highCutLeft.setSampleRate (newRate);
    lowCutRight.setSampleRate (newRate);
    highCutRight.setSampleRate (newRate);

    lowCutRamp.reset (newRate, QvControlClock::amountGlide);
    highCutRamp.reset (newRate, QvControlClock::amountGlide);
}

void PostFilterHpLpUnit::process (float* left, float* right, const juce::AudioBuffer<float>&, bool, bool,
                                  int numSamples) noexcept
{
    bool moved = false;
    const float lowCut = nextIfMoving (lowCutRamp, continuesTick(), moved);
    if (moved)
    {
        lowCutLeft.setCutoff (lowCut);
        lowCutRight.setCutoff (lowCut);
    }

    // This call overwrites moved, so the low cut has to be applied before it.
    const float highCut = nextIfMoving (highCutRamp, continuesTick(), moved);
    if (moved)
    {
        highCutLeft.setCutoff (highCut);
        highCutRight.setCutoff (highCut);
    }

    lowCutLeft.process (left, numSamples);
    lowCutRight.process (right, numSamples);
    highCutLeft.process (left, numSamples);
    highCutRight.process (right, numSamples);
}

//==============================================================================
EqSection::EqSection (Mode sectionMode)
    : mode (sectionMode)
{
    // Glides from 4000 to 8000 Hz unless another target arrives first. The new target follows the
    // reset, which would otherwise swallow the glide.
    cutoffRamp.setCurrentAndTargetValue (4000.0f);
    cutoffRamp.reset (sampleRate, QvControlClock::gainGlide);
    cutoffRamp.setTargetValue (8000.0f);
    gainRamp.reset (QvControlClock::eqGainTicks);
}

void EqSection::setSampleRate (float newRate) noexcept
{
    cutoffRamp.reset (newRate, QvControlClock::gainGlide);
    sampleRate = newRate;
    inverseSampleRate = 1.0f / newRate;
    // Both ramps may be at rest when the rate changes, so this flag is what makes process
    // recompute the coefficients.
    coefficientDirty = true;
}

// The band-pass peaks at 1 / k, so a weight w gives a centre gain of 1 + w / k: A squared for the
// bell, A for low and high. At 12 dB the exponent is 0.3 and A about 2, hence a gain near 4 (12
// dB) for the bell and near 2 (6 dB) for the others. At 0 dB the weight is 0 and the input passes
// unchanged.
EqSection::Shape EqSection::shapeFor (Mode mode, float cutoffHz, float gainExponent, float q, float inverseRate) noexcept
{
    const float gSeries = tangentSeriesAt (cutoffHz, inverseRate);
    const float A = std::pow (10.0f, gainExponent);
    Shape shape { gSeries, 1.0f / q, 0.0f };

    switch (mode)
    {
        // The numerator's damping becomes A / q against 1 / (q * A) in the denominator; a cut of
        // equal size swaps them and so mirrors the boost.
        case bell: shape.k = 1.0f / (q * A); shape.bandWeight = shape.k * (A * A - 1.0f); break;
        // A boost moves the low band's centre down and a cut moves it up; the high band does the
        // reverse. With A = 2, g changes by a factor of about 1.41.
        case low:  shape.g = gSeries / approxSqrt (A); shape.bandWeight = shape.k * (A - 1.0f); break;
        case high: shape.g = gSeries * approxSqrt (A); shape.bandWeight = shape.k * (A - 1.0f); break;
    }
    return shape;
}

void EqSection::process (float* samples, int numSamples, bool continuesTick) noexcept
{
    const bool cutoffMoving = cutoffRamp.isSmoothing();
    // Ramps step only in the first part of a tick, otherwise a glide would run faster when a tick
    // is split. A dirty flag met in a later part waits for the next tick.
    if (! continuesTick && (cutoffMoving || gainRamp.isSmoothing() || coefficientDirty))
    {
        cutoff = cutoffMoving ? cutoffRamp.getNextValue() : cutoffRamp.getTargetValue();
        gainExponent = gainRamp.getNextValue();

        const auto [g, k, weight] = shapeFor (mode, cutoff, gainExponent, q, inverseSampleRate);
        m1 = weight;
        // Solves the loop through both integrators in advance, so the division is done once here
        // and not per sample.
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
        coefficientDirty = false;
    }

    // Keeps the memories from decaying into denormal numbers, which can be slow to compute, when
    // the input falls silent.
    const float d = denormalOffset;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float u = x - ic2;
        const float bp = a1 * ic1 + a2 * u;
        const float lp = ic2 + a2 * ic1 + a3 * u;
        // bp and lp both need the memories of the previous sample, so these are updated only after
        // both are known.
        ic1 = 2.0f * bp - ic1 + d;
        ic2 = 2.0f * lp - ic2 + d;
        samples[i] = x + m1 * bp;
    }
}

PostFilter3BandEq::PostFilter3BandEq() = default;

const EqSection& PostFilter3BandEq::getSection (int band, int channel) const noexcept
{
    // Bands are clamped and a channel other than 0 means right: band 5, channel 2 gives the right
    // high section. The array holds only addresses, so the returned reference stays valid after it
    // is gone.
    const EqSection* sections[3][2] = { { &lowLeft, &lowRight }, { &midLeft, &midRight }, { &highLeft, &highRight } };
    return *sections[juce::jlimit (0, 2, band)][channel == 0 ? 0 : 1];
}

void PostFilter3BandEq::setParameter (int index, float v) noexcept
{
    const float gain = EqSection::gainExponentFor (eqGainDecibels (v));

    switch (index)
    {
        case lowGainParam: lowLeft.gainRamp.setTargetValue (gain); lowRight.gainRamp.setTargetValue (gain); break;
        case midGainParam: midLeft.gainRamp.setTargetValue (gain); midRight.gainRamp.setTargetValue (gain); break;
        case highGainParam: highLeft.gainRamp.setTargetValue (gain); highRight.gainRamp.setTargetValue (gain); break;
        case lowFreqParam:
        {
            const float fc = eqLowFrequencyHz (v);
            lowLeft.cutoffRamp.setTargetValue (fc);
            lowRight.cutoffRamp.setTargetValue (fc);
            break;
        }
        case midFreqParam:
        {
            const float fc = eqMidFrequencyHz (v);
            midLeft.cutoffRamp.setTargetValue (fc);
            midRight.cutoffRamp.setTargetValue (fc);
            break;
        }
        case highFreqParam:
        {
            const float fc = eqHighFrequencyHz (v);
            highLeft.cutoffRamp.setTargetValue (fc);
            highRight.cutoffRamp.setTargetValue (fc);
            break;
        }
        default: break;
    }
}

void PostFilter3BandEq::setSampleRate (float newRate)
{
    unitSampleRate = newRate;
    for (auto* s : { &highLeft, &highRight, &midLeft, &midRight, &lowLeft, &lowRight })
        s->setSampleRate (newRate);
}

void PostFilter3BandEq::reset() noexcept
{
    // Only the integrator memories are cleared; ramps and coefficients carry on at the current
    // settings.
    for (auto* s : { &highLeft, &highRight, &midLeft, &midRight, &lowLeft, &lowRight })
        s->ic1 = s->ic2 = 0.0f;
}

void PostFilter3BandEq::process (float* left, float* right, const juce::AudioBuffer<float>&, bool, bool,
                                 int numSamples) noexcept
{
    // Each band works on the output of the one before. All get the same tick part, so their ramps
    // step together.
    lowLeft.process (left, numSamples, continuesTick());
    lowRight.process (right, numSamples, continuesTick());
    midLeft.process (left, numSamples, continuesTick());
    midRight.process (right, numSamples, continuesTick());
    highLeft.process (left, numSamples, continuesTick());
    highRight.process (right, numSamples, continuesTick());
}

//==============================================================================
PostFilterSvf::PostFilterSvf()
    : modScratch (3, initialModScratchSize)
{
    coreLeft.setSampleRate (unitSampleRate);
    coreRight.setSampleRate (unitSampleRate);
    cfMod1Ramp.reset (unitSampleRate, QvControlClock::amountGlide);
    cfMod2Ramp.reset (unitSampleRate, QvControlClock::amountGlide);
    modScratch.clear();
}

void PostFilterSvf::setParameter (int index, float v) noexcept
{
    switch (index)
    {
        case cutoffParam:
        {
            // Each core has its own ramps, so a target must go to both or the channels would drift
            // apart.
            const float fc = svfCutoffHz (v);
            coreLeft.cutoffRamp.setTargetValue (fc);
            coreRight.cutoffRamp.setTargetValue (fc);
            break;
        }
        case cutoffMod1Param: cfMod1Ramp.setTargetValue (bipolarCube (v)); break;
        case cutoffMod2Param: cfMod2Ramp.setTargetValue (bipolarCube (v)); break;
        case resonanceParam:
        {
            const float r = svfDamping (v);
            coreLeft.dampingRamp.setTargetValue (r);
            coreRight.dampingRamp.setTargetValue (r);
            break;
        }
        case morphParam:
            coreLeft.morphRamp.setTargetValue (v);
            coreRight.morphRamp.setTargetValue (v);
            break;
        default: break;
    }
}

void PostFilterSvf::setSampleRate (float newRate)
{
    unitSampleRate = newRate;
    coreLeft.setSampleRate (newRate);
    cfMod1Ramp.reset (newRate, QvControlClock::amountGlide);
    coreRight.setSampleRate (newRate);
    cfMod2Ramp.reset (newRate, QvControlClock::amountGlide);
}

void PostFilterSvf::ensureBlockSize (int numSamples)
{
    // The buffer only grows, and setSize leaves its new contents undefined until they are cleared.
    if (numSamples > modScratch.getNumSamples())
    {
        modScratch.setSize (3, numSamples);
        modScratch.clear();
    }
}

void PostFilterSvf::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                             bool mod1On, bool mod2On, int numSamples) noexcept
{
    // Both amounts are taken even while their source is off, so the ramps keep gliding and a
    // source switched on later meets the current amount.
    const float amount1 = tickValue (cfMod1Ramp);
    const float amount2 = tickValue (cfMod2Ramp);
    const bool use1 = mod1On && amount1 != 0.0f;
    const bool use2 = mod2On && amount2 != 0.0f;

    if (! use1 && ! use2)
    {
        coreLeft.process (left, numSamples, continuesTick());
        coreRight.process (right, numSamples, continuesTick());
        return;
    }

    // Both channels follow the same cut-off movement. A call longer than the
    // work buffer runs in parts; the cores count their re-evaluations across
    // parts (and across the parts of a tick), so the result is that of one
    // call for the whole tick.
    coreLeft.beginModulatedTick (continuesTick());
    coreRight.beginModulatedTick (continuesTick());

    // Both pointers are taken even if one source is idle, so modSignals needs two channels
    // whenever either is in use.
    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);
    float* movement = modScratch.getWritePointer (0);
    const int capacity = modScratch.getNumSamples();

    // With the initial capacity of 512, a call of 1200 samples runs as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - offset);
        makeModulatedControl (movement, modScratch.getWritePointer (1), 0.0f, mod1 + offset, amount1, use1,
                              mod2 + offset, amount2, use2, length, -1.0f, 1.0f);
        coreLeft.runModulated (left + offset, movement, length);
        coreRight.runModulated (right + offset, movement, length);
    }

    coreLeft.endModulatedTick();
    coreRight.endModulatedTick();
}

//==============================================================================
PostFilterTilt::PostFilterTilt()
{
    crossoverRamp.reset (unitSampleRate, QvControlClock::gainGlide);
    tiltRamp.reset (unitSampleRate, QvControlClock::gainGlide);
    // process recomputes only while a ramp moves, so the resting values are worked out here.
    // Otherwise the low-pass gains would stay 0 and the whole signal would count as high.
    updateCoefficients (crossoverRamp.getCurrentValue());
    updateGains (tiltRamp.getCurrentValue());
}

void PostFilterTilt::setParameter (int index, float v) noexcept
{
    if (index == tiltParam)
        tiltRamp.setTargetValue (v);
    else if (index == crossoverParam)
        crossoverRamp.setTargetValue (tiltCrossoverHz (v));
}

void PostFilterTilt::updateGains (float position) noexcept
{
    // gainDivisor makes the exponential double every 6 dB. A tilt of +6 gives a high gain of 2 and
    // a low gain of 0.5, which process turns into (1 + 2) / 2 = 1.5 and (1 + 0.5) / 2 = 0.75.
    tiltAmount = tiltDecibels (position);

    if (tiltAmount > 0.0f)
    {
        highGain = std::exp (tiltAmount / gainDivisor);
        lowGain = std::exp (-oppositeFactor * tiltAmount / gainDivisor);
    }
    else
    {
        // tiltAmount is zero or negative here, so the low side is lifted and the high side
        // lowered; zero gives 1 for both.
        lowGain = std::exp (-tiltAmount / gainDivisor);
        highGain = std::exp (oppositeFactor * tiltAmount / gainDivisor);
    }
}

void PostFilterTilt::updateCoefficients (float crossoverHz) noexcept
{
    // The triple rate voices the split: the low-pass corner sits near two
    // thirds of the crossover.
    crossoverOmega = 6.2831855f * crossoverHz;
    lpNorm = 1.0f / (crossoverOmega + tripleSampleRate);
    // Input gain and pole add up to 1, about 0.285 and 0.715 for 3500 Hz at 44100 Hz. A steady
    // signal thus passes the low-pass at unity and cancels in x - lp.
    lpInputGain = 2.0f * crossoverOmega * lpNorm;
    lpFeedback = lowPassPoleFor (crossoverHz, tiltSampleRate);
}

float PostFilterTilt::lowPassPoleFor (float crossoverHz, float sampleRate) noexcept
{
    const float omega = 6.2831855f * crossoverHz;
    const float triple = 3.0f * sampleRate;
    // Positive while the crossover is below about 0.477 of the sample rate, 21 kHz at 44.1 kHz.
    return (triple - omega) * (1.0f / (omega + triple));
}

void PostFilterTilt::setSampleRate (float newRate)
{
    // Both rates must be set before updateCoefficients, which takes the input gain from one and
    // the pole from the other.
    unitSampleRate = tiltSampleRate = newRate;
    tripleSampleRate = 3.0f * newRate;
    crossoverRamp.reset (newRate, QvControlClock::gainGlide);
    tiltRamp.reset (newRate, QvControlClock::gainGlide);
    updateCoefficients (crossoverRamp.getCurrentValue());
    updateGains (tiltRamp.getCurrentValue());
}

void PostFilterTilt::process (float* left, float* right, const juce::AudioBuffer<float>&, bool, bool,
                              int numSamples) noexcept
{
    // Makes up for the dry signal added to the weighted sides: with both gains at 1 the loop
    // yields x + lp + (x - lp) = 2x.
    const float half = 0.5f;
    const auto n = (vDSP_Length) numSamples;
    vDSP_vsmul (left, 1, &half, left, 1, n);
    vDSP_vsmul (right, 1, &half, right, 1, n);

    if (crossoverRamp.isSmoothing())
        updateCoefficients (tickValue (crossoverRamp));
    if (tiltRamp.isSmoothing())
        updateGains (tickValue (tiltRamp));

    const auto runChannel = [this, numSamples] (float* samples, float& memory) noexcept
    {
        float lp = memory;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            lp = lpFeedback * lp + lpInputGain * x + 1e-25f;
            samples[i] = x + lowGain * lp + highGain * (x - lp);
        }
        memory = lp;
    };

    runChannel (left, lpMemoryLeft);
    runChannel (right, lpMemoryRight);
}
