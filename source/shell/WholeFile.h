#pragma once

#include <juce_core/juce_core.h>

// Writing a file the user keeps (a preset, the settings file) so that it is
// replaced only by a whole new one: the bytes go to a temporary file beside
// it, and only when every byte is known to be on the disk does that file take
// the target's name. A full disk, a quota or an error on the way leave the old
// file as it was and no temporary file behind.
namespace QvWholeFile
{
// False when the target exists and its permission bits (or the system) deny
// this user writing it. The bits decide even for a user the system would let
// write anyway (root): a file marked read-only is the user's wish to keep it.
bool userMayReplace (const juce::File& target);

// True when the target now holds exactly these bytes. A link at the target
// is replaced, not followed; a target the user may not replace is kept.
bool replace (const juce::File& target, const void* data, size_t numBytes);

// The element as the framework would write it in that format.
bool replaceWithXml (const juce::File& target, const juce::XmlElement& xml, const juce::XmlElement::TextFormat& format);
} // namespace QvWholeFile
