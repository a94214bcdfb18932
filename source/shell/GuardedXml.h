#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>

// Reading of XML that comes from outside (host state blocks, snapshots inside
// them, the settings file). The framework's reader trusts its input; these
// wrappers refuse what would crash, hang or overrun it.
namespace QvGuardedXml
{
// Parses numBytes of UTF-8 text (the text also ends at a zero byte), or of
// UTF-16 text that begins with its byte-order mark. Gives
// null for anything that is no single complete element, that declares a
// document type or entities, or that opens more than maxElements tags.
// A leading UTF-8 byte-order mark, comments and processing instructions
// before and after the element, and white space inside its end tag are read
// past. An attribute value longer than maxValueCharacters characters (a
// reference counting as one) is read as its first that many.
std::unique_ptr<juce::XmlElement> parse (const char* bytes, size_t numBytes, int maxElements,
                                         size_t maxValueCharacters = std::numeric_limits<size_t>::max());

// The longest value a state (a host's or a preset's) holds: longer than any
// path, so a value cut to it names no file, and a name cut to it keeps as
// many characters as any name may hold. The framework's reader grows a value
// by a few bytes at each reference it decodes, copying it every time, so a
// value of megabytes would take minutes.
constexpr size_t maxStateValueCharacters = 4096;

// A stored normalised value: a decimal number narrowed to a float. Text that is
// no finite float ("nan", "inf", beyond float range) gives 0. A missing value
// is the parameter table's to fill in (ParameterTable::storedValue).
float readNumber (const juce::String& text);

// The same for a value that may already be a number (a snapshot property the
// program set) or a text (one that came in with a state).
float readNumber (const juce::var& value);

// The bytes of a file from outside (a preset, the settings file). Only a
// regular file (after links) is read, and it is opened without blocking and
// checked on the open descriptor: a fifo or a device at that path is refused
// rather than waited on or read without end, also when it is swapped in
// after a check by name.
struct FileBytes
{
    enum class Result { missing, unreadable, tooLarge, read }; // unreadable: no regular file, or no permission
    Result result = Result::missing;
    juce::MemoryBlock bytes;
};

FileBytes readRegularFile (const juce::File& file, size_t maxBytes);
} // namespace QvGuardedXml
