#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading of XML that comes from outside (host state blocks, snapshots inside
// them, the settings file). The framework's reader trusts its input; these
// wrappers refuse what would crash, hang or overrun it.
namespace QvGuardedXml
{
// Parses numBytes of UTF-8 text (the text also ends at a zero byte). Gives
// null for anything that is no single complete element, that declares a
// document type or entities, or that opens more than maxElements tags.
std::unique_ptr<juce::XmlElement> parse (const char* bytes, size_t numBytes, int maxElements);

// A stored normalised value: a decimal number narrowed to a float. Text that is
// no finite float ("nan", "inf", beyond float range) gives 0, as a missing value does.
float readNumber (const juce::String& text);

// The same for a value that may already be a number (a snapshot property the
// program set) or a text (one that came in with a state).
float readNumber (const juce::var& value);
} // namespace QvGuardedXml
