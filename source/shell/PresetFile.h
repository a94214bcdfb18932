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

// The file Save writes over without asking: the current preset file when it
// is a preset file that exists (an absolute path, the preset extension, no
// link). None when there is no such file; Save then asks for a name as
// "Save as..." does. The path comes from projects and presets, which anyone
// may have written.
juce::File fileSaveWrites (const Qvecho3AudioProcessor&);

// The file "Save as..." writes for a chosen name: the name with the preset
// extension added, unless it ends in it.
juce::File fileForSaveAs (const juce::File& chosen);

// Writes the state under the file's name, which becomes the preset name of
// the state saved (Qvecho3AudioProcessor::nameSavedState), and makes the file
// the current one. A name too long for the file system is not written. On
// failure nothing changes and false comes back.
bool save (Qvecho3AudioProcessor&, const juce::File&);

// Save, and the next "Save as..." starts in the file's folder.
bool saveAs (Qvecho3AudioProcessor&, const juce::File&);

// Loads a preset as one undo step, each changed value inside a host gesture,
// and makes the file the current one. A file that is refused changes nothing
// and stays out of reach of the next Save, which would overwrite it; a file
// that is missing leaves no current file. False when nothing was loaded.
bool load (Qvecho3AudioProcessor&, const juce::File&);
} // namespace QvPresetFile
