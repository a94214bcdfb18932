#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The one fixed list of the plug-in's parameters. The row number is the
// parameter index everywhere: host order, state order, snapshot and
// randomizer addressing.
struct ParameterTable
{
    static constexpr int numParameters = 269;

    juce::Array<juce::String> identifiers;
    juce::Array<juce::String> displayNames;
    juce::Array<juce::NormalisableRange<float>> ranges;
    juce::Array<float> defaults;

    void build();

    // Index of an identifier, or -1.
    int indexOf (const juce::String& identifier) const { return identifiers.indexOf (identifier); }
};
