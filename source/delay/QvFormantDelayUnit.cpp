#include "delay/QvFormantDelayUnit.h"

#include "engine/QvParamCurves.h"

#include <cmath>

QvFormantDelayUnit::QvFormantDelayUnit()
{
    leftFormant.setSampleRate (sampleRate);
    rightFormant.setSampleRate (sampleRate);
}

void QvFormantDelayUnit::setSampleRate (float newSampleRate)
{
    const bool changed = newSampleRate != sampleRate;
    QvSimpleDelayUnit::setSampleRate (newSampleRate);
    if (changed)
    {
        leftFormant.setSampleRate (newSampleRate);
        rightFormant.setSampleRate (newSampleRate);
    }
}

void QvFormantDelayUnit::resetFeedbackAndReadStates() noexcept
{
    QvSimpleDelayUnit::resetFeedbackAndReadStates();
    leftFormant.resetFilters();
    rightFormant.resetFilters();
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
    // This block's vowels and placement are taken before the filters run.
    takeBlockStartParameters();

    const float* mod1 = modSignals.getReadPointer (0);
    const float* mod2 = modSignals.getReadPointer (1);
    leftFormant.continuesBlock = rightFormant.continuesBlock = continuesBlock();

    if (formantPre)
        QvFormantFilterUnit::processPair (leftFormant, rightFormant, left, right, mod1, mod2, mod1On, mod2On, numSamples);

    QvSimpleDelayUnit::process (left, right, modSignals, mod1On, mod2On, numSamples, restart);

    if (! formantPre)
        QvFormantFilterUnit::processPair (leftFormant, rightFormant, left, right, mod1, mod2, mod1On, mod2On, numSamples);
}
