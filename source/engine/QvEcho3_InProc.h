#pragma once

#include "engine/QvFxProcessorBase.h"

// Input stage: level, drive, high-pass and low-pass of the wet path.
// For now it passes the block through unchanged.
class QvEcho3_InProc : public QvFxProcessorBase
{
public:
    void updateSampleRate() override { sampleRate = currentRateOr44100(); }
    void prepareToPlay (double newRate, int) override { sampleRate = (float) newRate; }
    void processWithMod (juce::AudioBuffer<float>&, juce::MidiBuffer&, const juce::AudioBuffer<float>&,
                         const bool*, const bool*, int) override {}
};
