#pragma once

#include "delay/QvEcho3_DelayModeBase.h"

// Delay engine "PM", not built yet: it takes its parameters and
// produces no wet signal.
class QvPmDelayUnit3 : public QvEcho3_DelayModeBase
{
public:
    void process (float* left, float* right, const juce::AudioBuffer<float>&,
                  bool, bool, int numSamples, bool) override
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
    }
};
