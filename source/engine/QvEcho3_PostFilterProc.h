#pragma once

#include "engine/QvFxProcessorBase.h"

// Post filter of the wet path. For now it passes the block through unchanged.
class QvEcho3_PostFilterProc : public QvFxProcessorBase
{
public:
    QvEcho3_PostFilterProc() { updateSampleRate(); }
    void updateSampleRate() override { sampleRate = currentRateOr44100(); }
    void prepareToPlay (double newRate, int) override { sampleRate = (float) newRate; }
    void processWithMod (juce::AudioBuffer<float>&, juce::MidiBuffer&, const juce::AudioBuffer<float>&,
                         const bool*, const bool*, int) override {}
};
