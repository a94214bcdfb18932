#pragma once

#include "engine/QvFxProcessorBase.h"
#include <atomic>

// Modulation stage: computes the two modulation signals of a block. Until its
// generators exist both signals stay at zero; the source switches are honoured.
class QvEcho3_ModSigGenProc : public QvFxProcessorBase
{
public:
    void updateSampleRate() override { sampleRate = currentRateOr44100(); }
    void prepareToPlay (double newRate, int) override { sampleRate = (float) newRate; }

    void parameterChanged (const juce::String& parameterID, float value) override
    {
        if (parameterID == "mod_onoff1")      source1On.store (value > 0.0f, std::memory_order_relaxed);
        else if (parameterID == "mod_onoff2") source2On.store (value > 0.0f, std::memory_order_relaxed);
    }

    void generateModSignals (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& modSignals,
                             int numSamples, bool& mod1On, bool& mod2On)
    {
        juce::ignoreUnused (input);
        mod1On = source1On.load (std::memory_order_relaxed);
        mod2On = source2On.load (std::memory_order_relaxed);
        modSignals.clear (0, numSamples);
    }

private:
    std::atomic<bool> source1On { true }, source2On { true };
};
