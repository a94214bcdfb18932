/*
 * Puts the lo-fi stage in series with the inherited delay line. Both work in place on the same
 * left and right buffers, so the order of the two calls in process is the routing. Parameters this
 * engine doesn't handle itself fall through to the base class, and the preparing and resetting
 * methods pass on to both parts.
 */
#include "delay/QvLofiDelayUnit.h"

#include "engine/QvParamCurves.h"

#include <cmath>

QvLofiDelayUnit::QvLofiDelayUnit()
{
    // The right side reads at the left time from the first block on.
    offsetSmoother.state = 1.0f;
    previousOffsetFactor = 1.0f;
}

void QvLofiDelayUnit::setSampleRate (float newSampleRate)
{
    // Compared before the base call, which may store the new rate and hide the change.
    const bool changed = newSampleRate != sampleRate;
    QvSimpleDelayUnit::setSampleRate (newSampleRate);
    if (changed)
        lofiStage.setSampleRate (newSampleRate);
}

// Must cover the longest block before process runs: the stage fills its work buffers without
// checking their size.
void QvLofiDelayUnit::setMaxBlockSize (int numSamples)
{
    QvSimpleDelayUnit::setMaxBlockSize (numSamples);
    lofiStage.setMaxBlockSize (numSamples);
}

void QvLofiDelayUnit::resetFeedbackAndReadStates() noexcept
{
    QvSimpleDelayUnit::resetFeedbackAndReadStates();
    lofiStage.reset();
}

void QvLofiDelayUnit::applyParameter (int index, float value)
{
    // NaN would pass the limits of the curves below; take it as 0.
    const float v = value >= 0.0f ? juce::jmin (value, 1.0f) : 0.0f;

    switch (index)
    {
        case timeOffsetIndex:   feedbackDip.setTargetValue (0.83f); break;   // the times stay
        case bitIndex:          lofiStage.bitAmount = lofiWordControl (v); break;
        // Negative, since a lower control means fewer steps: positive modulation coarsens the word
        // length, as it lowers the rate below.
        case bitMod1Index:      lofiStage.bitModDepth1.setTargetValue (-signedPower (v, 0.7f)); break;
        case bitMod2Index:      lofiStage.bitModDepth2.setTargetValue (-signedPower (v, 0.7f)); break;
        // For example, 0.5 becomes about 0.76, an increment of 1 - 0.99 * 0.76 = 0.25:
        // unmodulated, every fourth sample is taken.
        case resampleIndex:     lofiStage.setRateAmount (std::pow (v, 0.4f)); break;
        case resampleMod1Index: lofiStage.rateModDepth1.setTargetValue (signedPower (v, 0.7f)); break;
        case resampleMod2Index: lofiStage.rateModDepth2.setTargetValue (signedPower (v, 0.7f)); break;
        case prePostIndex:      lofiBeforeDelay = ! (value > 0.0f); break;
        default:                QvSimpleDelayUnit::applyParameter (index, value); break;
    }
}

void QvLofiDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                               bool mod1On, bool mod2On, int numSamples, bool restart)
{
    // This tick's placement and amounts are taken before the stage runs.
    takeTickStartParameters();

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);
    // Tells the stage's depth ramps whether this call continues a tick.
    lofiStage.tickPart = tickPart;

    if (lofiBeforeDelay)
    {
        lofiStage.process (left, right, mod1, mod2, mod1On, mod2On, numSamples);
        QvSimpleDelayUnit::process (left, right, modSignals, mod1On, mod2On, numSamples, restart);
    }
    else
    {
        QvSimpleDelayUnit::process (left, right, modSignals, mod1On, mod2On, numSamples, restart);
        lofiStage.process (left, right, mod1, mod2, mod1On, mod2On, numSamples);
    }
}
