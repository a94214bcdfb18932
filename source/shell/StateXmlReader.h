#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parses a state text that came from outside (host state, preset file) with
// guards the framework's reader lacks: no document type (entities), a cap on
// the number of elements (the reader recurses per level), length-limited UTF-8
// decoding, and no element that was cut off. Returns nullptr for anything else.
std::unique_ptr<juce::XmlElement> parseGuardedStateText (const char* data, size_t size);
