#pragma once

#include <juce_core/juce_core.h>

// Look-ahead limiter at the end of the output stage. For now it passes the
// signal through unchanged.
class Limiter2
{
public:
    void prepare (double newSampleRate, int maxBlock) { sampleRate = newSampleRate; juce::ignoreUnused (maxBlock); }
    void growBuffers (int) {}
    void process (float* left, float* right, int numSamples) noexcept { juce::ignoreUnused (left, right, numSamples); }

private:
    double sampleRate = 44100.0;
};
