#pragma once

#include "engine/QvFxProcessorBase.h"

// Delay stage hosting the delay engines. For now it passes the block through.
class QvEcho3_DelayModeMainProc : public QvFxProcessorBase
{
public:
    QvEcho3_DelayModeMainProc() { updateSampleRate(); }
    void updateSampleRate() override { sampleRate = currentRateOr44100(); }
    void prepareToPlay (double newRate, int) override { sampleRate = (float) newRate; }
    void processWithModRestart (juce::AudioBuffer<float>&, juce::MidiBuffer&, const juce::AudioBuffer<float>&,
                                const bool*, const bool*, int, bool) override {}
};
