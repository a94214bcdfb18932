/*
 * Prepares a stage at construction, then runs caller-owned stereo buffers through it in place,
 * reusing the modulation values and source flags last set until they are changed.
 */
#pragma once

#include "support/SineResponse.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One engine stage on its own, with the modulation signals and source flags
// handed in directly (steady values per source).
template <typename Stage>
struct StageRig
{
    explicit StageRig (double rate = 44100.0, int blockSize = 512) : sampleRate (rate)
    {
        stage.prepareToPlay (rate, blockSize);
        mods.clear();
    }

    void set (const char* id, float value) { stage.parameterChanged (id, value); }

    void modulate (bool on1, float value1, bool on2 = false, float value2 = 0.0f)
    {
        mod1On = on1;
        mod2On = on2;
        juce::FloatVectorOperations::fill (mods.getWritePointer (0), value1, mods.getNumSamples());
        juce::FloatVectorOperations::fill (mods.getWritePointer (1), value2, mods.getNumSamples());
    }

    void process (float* left, float* right, int n)
    {
        // The buffer only refers to the caller's two arrays, so whatever the stage writes to it
        // lands there.
        float* channels[] = { left, right };
        juce::AudioBuffer<float> view (channels, 2, n);
        stage.process (view, midi, mods, &mod1On, &mod2On, n, false);
    }

    // The callable captures this rig by pointer, so the rig must outlive it and stay where it is.
    sine_response::Process processor()
    {
        return [this] (float* l, float* r, int n) { process (l, r, n); };
    }

    double sampleRate;
    Stage stage;
    juce::AudioBuffer<float> mods { 2, 8192 };
    juce::MidiBuffer midi;
    bool mod1On = false, mod2On = false;
};
