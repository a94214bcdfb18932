#include "shell/PresetFile.h"

#include "shell/GuardedXml.h"
#include "shell/PluginProcessor.h"

namespace
{
// A preset holds a state element, its snapshot tree and the two snapshots;
// far more tags than that is none of ours.
constexpr int maxElementsInPreset = 256;

// Writes a temporary file beside the target and renames it over the target:
// no half preset, and a link is replaced, not followed. The temporary name is
// short, as the framework's (the target's name and more) would not fit the
// file system beside a name near its length limit.
bool writeXmlReplacing (const juce::XmlElement& xml, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    juce::File temporary;
    do
        temporary = folder.getChildFile (".qvpreset-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
    while (temporary.exists());

    juce::TemporaryFile replacement (target, temporary);
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk())
            return false;

        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        xml.writeTo (out, format);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return replacement.overwriteTargetFileWithTemporary();
}
} // namespace

namespace QvPresetFile
{
bool hasPresetExtension (const juce::File& f)
{
    return f.getFileExtension().equalsIgnoreCase (".qvpreset");
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    const auto bytes = QvGuardedXml::readRegularFile (file, (size_t) maxBytes);
    if (bytes.result != QvGuardedXml::FileBytes::Result::read || bytes.bytes.isEmpty())
        return {};

    return QvGuardedXml::parse (static_cast<const char*> (bytes.bytes.getData()), bytes.bytes.getSize(), maxElementsInPreset);
}

bool save (Qvecho3AudioProcessor& processor, const juce::File& file)
{
    const auto previousName = processor.presetName.getValue();
    processor.presetName = file.getFileNameWithoutExtension();

    const auto xml = processor.createStateXml();
    const bool written = ! file.isDirectory() && file.getParentDirectory().createDirectory().wasOk()
                         && writeXmlReplacing (xml, file);

    if (! written)
    {
        processor.presetName = previousName;
        return false;
    }

    processor.lastPresetFolder = file.getFullPathName();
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
        processor.withHostGestures ([&] { processor.restoreStateFromXml (xml.get()); });
        processor.lastPresetFolder = file.getFullPathName();
        return true;
    }

    processor.restoreStateFromXml (nullptr);
    if (! exists)
        processor.lastPresetFolder = {};
    return false;
}
} // namespace QvPresetFile
