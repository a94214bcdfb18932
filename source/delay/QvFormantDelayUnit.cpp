#include "delay/QvFormantDelayUnit.h"

#include "engine/QvParamCurves.h"

#include <cmath>
#include <utility>

QvFormantDelayUnit::QvFormantDelayUnit()
{
    leftFormant.setSampleRate (sampleRate);
    rightFormant.setSampleRate (sampleRate);
    placementMove.setSampleRate (sampleRate);
    moveScratch.setSize (2, getMaxBlockSize());
    moveScratch.clear();
}

void QvFormantDelayUnit::setMaxBlockSize (int numSamples)
{
    QvSimpleDelayUnit::setMaxBlockSize (numSamples);
    if (getMaxBlockSize() != moveScratch.getNumSamples())
    {
        moveScratch.setSize (2, getMaxBlockSize());
        moveScratch.clear();
    }
}

void QvFormantDelayUnit::setSampleRate (float newSampleRate)
{
    const bool changed = newSampleRate != sampleRate;
    QvSimpleDelayUnit::setSampleRate (newSampleRate);
    if (changed)
    {
        leftFormant.setSampleRate (newSampleRate);
        rightFormant.setSampleRate (newSampleRate);
        placementMove.setSampleRate (newSampleRate);
    }
}

void QvFormantDelayUnit::resetFeedbackAndReadStates() noexcept
{
    QvSimpleDelayUnit::resetFeedbackAndReadStates();
    leftFormant.resetFilters();
    rightFormant.resetFilters();

    // With the line empty a move of the filters has nothing to fade.
    placementMove.end();
    placementTaken = false;
}

void QvFormantDelayUnit::applyParameter (int index, float value)
{
    // The vowel step 0..4 counts from the other end of the table; a value
    // outside the steps keeps the vowel inside it, a non-finite one changes nothing.
    auto setVowel = [value] (QvFormantFilterUnit& formant)
    {
        if (std::isfinite (value))
            formant.baseVowel = juce::jlimit (0, QvFormantFilterUnit::numVowels - 1,
                                              (int) juce::jlimit (-1.0f, 5.0f, 4.0f - value));
    };

    switch (index)
    {
        case timeOffsetIndex:     break;   // this engine has no time offset
        case vowelLeftIndex:      setVowel (leftFormant); break;
        case vowelRightIndex:     setVowel (rightFormant); break;
        case vowelLeftMod1Index:  leftFormant.vowelModDepth1.setTargetValue (signedPower (value, 0.99f)); break;
        case vowelLeftMod2Index:  leftFormant.vowelModDepth2.setTargetValue (signedPower (value, 0.99f)); break;
        case vowelRightMod1Index: rightFormant.vowelModDepth1.setTargetValue (signedPower (value, 0.99f)); break;
        case vowelRightMod2Index: rightFormant.vowelModDepth2.setTargetValue (signedPower (value, 0.99f)); break;
        case prePostIndex:        formantPre = value <= 0.0f; break;
        case vowelSmoothIndex:
        {
            const float corner = 7.0f - 6.6f * levelSkew (value);
            leftFormant.setGlideCorner (corner);
            rightFormant.setGlideCorner (corner);
            break;
        }
        default: QvSimpleDelayUnit::applyParameter (index, value); break;
    }
}

void QvFormantDelayUnit::process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                                  bool mod1On, bool mod2On, int numSamples, bool restart)
{
    // This tick's vowels and placement are taken before the filters run.
    takeTickStartParameters();

    if (! continuesTick())
    {
        if (placementTaken && formantPre != runningPre)
        {
            // The copies take the filters' state at the side left; a move
            // back during a fade trades the two, so each side keeps its own.
            if (placementMove.isActive())
            {
                std::swap (leftFormant, leftFormantLeaving);
                std::swap (rightFormant, rightFormantLeaving);
            }
            else
            {
                leftFormantLeaving = leftFormant;
                rightFormantLeaving = rightFormant;
            }
            placementMove.turn();
        }
        placementTaken = true;
        runningPre = formantPre;
    }

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);
    leftFormant.tickPart = rightFormant.tickPart = tickPart;

    const int fading = juce::jmin (placementMove.samplesLeft (numSamples), moveScratch.getNumSamples());
    if (fading > 0)
    {
        leftFormantLeaving.tickPart = rightFormantLeaving.tickPart = tickPart;
        filterAcrossMove (true, left, right, mod1, mod2, mod1On, mod2On, numSamples, fading);
        QvSimpleDelayUnit::process (left, right, modSignals, mod1On, mod2On, numSamples, restart);
        filterAcrossMove (false, left, right, mod1, mod2, mod1On, mod2On, numSamples, fading);
        placementMove.advance (fading);
        return;
    }

    if (runningPre)
        QvFormantFilterUnit::processPair (leftFormant, rightFormant, left, right, mod1, mod2, mod1On, mod2On, numSamples);

    QvSimpleDelayUnit::process (left, right, modSignals, mod1On, mod2On, numSamples, restart);

    if (! runningPre)
        QvFormantFilterUnit::processPair (leftFormant, rightFormant, left, right, mod1, mod2, mod1On, mod2On, numSamples);
}

void QvFormantDelayUnit::filterAcrossMove (bool beforeLine, float* left, float* right, const float* mod1,
                                           const float* mod2, bool mod1On, bool mod2On, int numSamples,
                                           int fading) noexcept
{
    // Either side holds the new path in place and the path left on a copy of
    // its input: the filters where they now run, the unfiltered signal where
    // the copies still filter. Past the fade only the new path is heard.
    float* copyLeft = moveScratch.getWritePointer (0);
    float* copyRight = moveScratch.getWritePointer (1);
    juce::FloatVectorOperations::copy (copyLeft, left, fading);
    juce::FloatVectorOperations::copy (copyRight, right, fading);

    if (beforeLine == runningPre)
        QvFormantFilterUnit::processPair (leftFormant, rightFormant, left, right, mod1, mod2, mod1On, mod2On, numSamples);
    else
        QvFormantFilterUnit::processPair (leftFormantLeaving, rightFormantLeaving, copyLeft, copyRight, mod1, mod2,
                                          mod1On, mod2On, fading);

    for (int i = 0; i < fading; ++i)
    {
        const float g = placementMove.leftGain (i);
        left[i] += g * (copyLeft[i] - left[i]);
        right[i] += g * (copyRight[i] - right[i]);
    }
}
