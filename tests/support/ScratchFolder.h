#pragma once

#include <juce_core/juce_core.h>

#include <stdlib.h>

// A new, empty folder below parent that no other process can have picked too:
// ctest runs tests as parallel processes, and a "first free name" choice lets
// two of them share one folder and trip over each other's files.
inline juce::File makeScratchFolder (const juce::File& parent, const juce::String& prefix)
{
    auto pattern = parent.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}
