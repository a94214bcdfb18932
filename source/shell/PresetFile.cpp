/*
 * Turns the processor's state into preset XML and back, and keeps track of which file is current.
 * Saving takes the state as an element, adds the name, replaces the file and only then tells the
 * processor; loading parses and checks the element before it touches the engine. The path in
 * lastPresetFolder links the two: a load puts it into the element it restores, and fileSaveWrites
 * reads it.
 */
#include "shell/PresetFile.h"

#include "shell/GuardedXml.h"
#include "shell/PluginProcessor.h"
#include "shell/WholeFile.h"

namespace
{
// A preset holds a state element, its snapshot tree and the two snapshots;
// far more tags than that is none of ours.
constexpr int maxElementsInPreset = 256;

juce::XmlElement::TextFormat presetFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    return format;
}
} // namespace

namespace QvPresetFile
{
bool hasPresetExtension (const juce::File& f)
{
    return f.getFileExtension().equalsIgnoreCase (".qvpreset");
}

bool nameFits (const juce::File& file)
{
    return file.getFileName().getNumBytesAsUTF8() <= maxNameBytes;
}

juce::String nameWithinLimit (const juce::String& name)
{
    if (name.getNumBytesAsUTF8() <= maxNameBytes)
        return name;

    // Steps over whole characters and stops before the one that would pass the limit, so no
    // multi-byte sequence is cut. With 254 bytes taken, a two-byte character would make 256, so
    // the name ends at 254.
    auto end = name.toUTF8();
    size_t bytes = 0;
    while (! end.isEmpty() && bytes + juce::CharPointer_UTF8::getBytesRequiredFor (*end) <= maxNameBytes)
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (*end++);
    return juce::String (name.toUTF8(), end);
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    const auto bytes = QvGuardedXml::readRegularFile (file, (size_t) maxBytes);
    if (bytes.result != QvGuardedXml::FileBytes::Result::read || bytes.bytes.isEmpty())
        return {};

    return QvGuardedXml::parse (static_cast<const char*> (bytes.bytes.getData()), bytes.bytes.getSize(), maxElementsInPreset,
                                QvGuardedXml::maxStateValueCharacters);
}

juce::File fileSaveWrites (const Qvecho3AudioProcessor& processor)
{
    // Despite its name this holds a preset file's full path. The text is tested first because
    // juce::File expects an absolute path.
    const auto& path = processor.lastPresetFolder;
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    if (! file.existsAsFile() || file.isSymbolicLink() || ! hasPresetExtension (file))
        return {};
    return file;
}

juce::File fileForSaveAs (const juce::File& chosen)
{
    // The extension is appended, not swapped: "Lead.v2" becomes "Lead.v2.qvpreset", while
    // "Lead.QVPRESET" stays as it is.
    return hasPresetExtension (chosen) ? chosen : juce::File (chosen.getFullPathName() + ".qvpreset");
}

bool save (Qvecho3AudioProcessor& processor, const juce::File& file)
{
    if (! nameFits (file))
        return false;

    const auto name = file.getFileNameWithoutExtension();
    auto xml = processor.createStateXml();
    xml.setAttribute ("presetName", name);

    // The order matters: a folder of that name is refused before anything is created, and the
    // parent folder must exist before the file is written.
    const bool written = ! file.isDirectory() && file.getParentDirectory().createDirectory().wasOk()
                         && QvWholeFile::replaceWithXml (file, xml, presetFormat());
    if (! written)
        return false;

    processor.nameSavedState (name, file.getFullPathName());
    return true;
}

bool saveAs (Qvecho3AudioProcessor& processor, const juce::File& file)
{
    if (! save (processor, file))
        return false;

    processor.lastSaveFolder = file.getParentDirectory().getFullPathName();
    return true;
}

bool load (Qvecho3AudioProcessor& processor, const juce::File& file)
{
    const bool exists = file != juce::File() && file.existsAsFile();
    const auto xml = exists ? read (file) : nullptr;

    // Only a preset the restore will take clears the delay lines and marks the
    // load busy; the restore's refresh timer ends the busy state.
    if (xml != nullptr && Qvecho3AudioProcessor::isStateElement (*xml))
    {
        auto& engine = processor.getEngine();
        engine.getDelayStage().requestClearOfCurrentEngine();
        engine.getFxSlot (0).requestClear();
        engine.getFxSlot (1).requestClear();
        processor.paramLoadBusy = true;
        // The file it came from becomes Save's within the load's undo step.
        xml->setAttribute ("lastPresetFolder", file.getFullPathName());
        processor.withHostGestures ([&] { processor.restoreStateFromXml (xml.get()); });
        return true;
    }

    processor.restoreStateFromXml (nullptr);
    // Only a missing file clears the path here; one that exists but was refused skips this.
    if (! exists)
        processor.lastPresetFolder = {};
    return false;
}
} // namespace QvPresetFile
