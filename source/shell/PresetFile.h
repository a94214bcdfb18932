#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class Qvecho3AudioProcessor;

// Preset files: the processor's state element in a file of its own, read
// with the guards of state from outside and written so that no half preset
// is ever left. The editor picks the files and tells the user; the reading,
// writing and the bookkeeping that goes with them are here.
namespace QvPresetFile
{
// Presets live in files with this extension, matched ignoring case.
bool hasPresetExtension (const juce::File&);

// A regular file (after links) of at most this many bytes, parsed with the
// state reader's guards. Anything else gives nullptr.
constexpr juce::int64 maxBytes = 1 << 20;
std::unique_ptr<juce::XmlElement> read (const juce::File&);

// Whether the file's name (extension included) is within the 255 bytes a
// file system allows; a longer one cannot be written.
constexpr size_t maxNameBytes = 255;
bool nameFits (const juce::File&);

// A preset name from outside (a host's state, a preset file) held to those
// bytes: its longest beginning of whole characters that fits.
juce::String nameWithinLimit (const juce::String&);

// Writes the state under the file's name (which becomes the preset name) and
// makes the file the current one. On failure the name stays as it was and
// false comes back.
bool save (Qvecho3AudioProcessor&, const juce::File&);

// Loads a preset as one undo step, each changed value inside a host gesture,
// and makes the file the current one. A file that is refused changes nothing
// and stays out of reach of the next Save, which would overwrite it; a file
// that is missing leaves no current file. False when nothing was loaded.
bool load (Qvecho3AudioProcessor&, const juce::File&);
} // namespace QvPresetFile
