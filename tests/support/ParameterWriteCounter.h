#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Records every plain value a parameter receives, from any source, so a test
// can tell a write by the editor from a change that came from outside.
struct ParameterWriteCounter : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWriteCounter (juce::RangedAudioParameter& p) : param (p) { param.addListener (this); }
    ~ParameterWriteCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float v) override { writes.push_back (param.convertFrom0to1 (v)); }
    void parameterGestureChanged (int, bool) override {}

    juce::RangedAudioParameter& param;
    std::vector<float> writes;
};
