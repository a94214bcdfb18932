#include "shell/GuardedXml.h"
#include "shell/QvParamBase.h"
#include "shell/WholeFile.h"

namespace
{
constexpr const char* settingsTag = "QVECHO3";
constexpr const char* damagedSuffix = ".bad";

// The file holds three short attributes; anything this large is not ours and
// is refused unread.
constexpr juce::int64 maxSettingsFileBytes = 64 * 1024;
constexpr int maxSettingsElements = 256;

enum class SettingsFileState
{
    missing,
    unreadable, // a folder, a fifo or device, no permission: left alone
    damaged,    // does not parse, or too large: moved aside for a fresh file
    readable
};

struct SettingsRead
{
    SettingsFileState state;
    std::unique_ptr<juce::XmlElement> element;
};

SettingsRead readSettingsFile (const juce::File& file)
{
    // Never a blocking read: a fifo at this path would hold the processor's
    // construction, and with it a host scanning plug-ins, for good.
    using Result = QvGuardedXml::FileBytes::Result;
    const auto read = QvGuardedXml::readRegularFile (file, (size_t) maxSettingsFileBytes);

    if (read.result == Result::missing)
        return { SettingsFileState::missing, nullptr };
    if (read.result == Result::unreadable)
        return { SettingsFileState::unreadable, nullptr };
    if (read.result == Result::tooLarge)
        return { SettingsFileState::damaged, nullptr };

    const auto& bytes = read.bytes;

    // The file is ours and always UTF-8; a path decoded from anything else
    // would name a folder that does not exist.
    const auto* text = static_cast<const char*> (bytes.getData());
    if (! juce::CharPointer_UTF8::isValidString (text, (int) bytes.getSize()))
        return { SettingsFileState::damaged, nullptr };

    auto element = QvGuardedXml::parse (text, bytes.getSize(), maxSettingsElements);
    if (element == nullptr)
        return { SettingsFileState::damaged, nullptr };

    return { SettingsFileState::readable, std::move (element) };
}

// Keeps the user's damaged file for inspection instead of overwriting it.
// One the user marked read-only stays where it is, as it is.
bool moveAside (const juce::File& file)
{
    return QvWholeFile::userMayReplace (file) && file.moveFileTo (file.getSiblingFile (file.getFileName() + damagedSuffix));
}

// A size is taken only as a plain whole number; "0.5", "1e9" or a number too
// long for an int would otherwise open the editor at a size nobody chose.
std::optional<int> readWholeNumber (const juce::String& text, int minimum, int maximum)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;

    const int value = trimmed.getIntValue();
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// A relative folder would be resolved against whatever the host's working
// folder happens to be.
juce::String absoluteFolderOrEmpty (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && ! path.startsWithChar ('~') ? path : juce::String();
}
} // namespace

bool PluginSettingState::writeSettingsElement (const juce::XmlElement& element)
{
    if (settingsFile.getParentDirectory().createDirectory().failed())
        return false;

    // Every instance of every host shares the file: one that holds these
    // bytes already is left as it is, its time stamp and its syncs spared.
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    const auto stored = QvGuardedXml::readRegularFile (settingsFile, (size_t) maxSettingsFileBytes);
    if (stored.result == QvGuardedXml::FileBytes::Result::read && stored.bytes == text.getMemoryBlock())
        return true;

    // A crash or a full disk leaves the old file, never half of a new one.
    return QvWholeFile::replace (settingsFile, text.getData(), text.getDataSize());
}

juce::File PluginSettingState::loadOrCreateSettingsFile()
{
    if (! settingsFile.exists())
    {
        juce::XmlElement element (settingsTag);
        element.setAttribute ("presetLocation", defaultPresetFolder.getFullPathName());
        element.setAttribute ("window_width", defaultWindowWidth);
        element.setAttribute ("window_height", defaultWindowHeight);
        writeSettingsElement (element);
    }

    return settingsFile;
}

bool PluginSettingState::saveSettings()
{
    // What is in memory is saved; the file only contributes the attributes
    // that are not ours, which must survive.
    auto read = readSettingsFile (settingsFile);

    switch (read.state)
    {
        case SettingsFileState::unreadable:
            return false;
        case SettingsFileState::damaged:
            if (! moveAside (settingsFile))
                return false;
            read.element = std::make_unique<juce::XmlElement> (settingsTag);
            break;
        case SettingsFileState::missing:
            read.element = std::make_unique<juce::XmlElement> (settingsTag);
            break;
        case SettingsFileState::readable:
            break;
    }

    read.element->setAttribute ("presetLocation", presetLocation.toString());
    read.element->setAttribute ("window_width", windowWidth);
    read.element->setAttribute ("window_height", windowHeight);
    return writeSettingsElement (*read.element);
}

bool PluginSettingState::setWindowSize (int width, int height)
{
    if (width == windowWidth)
        return true;

    windowWidth = width;
    windowHeight = height;
    return saveSettings();
}

void PluginSettingState::loadSettings()
{
    auto read = readSettingsFile (settingsFile);

    if (read.state == SettingsFileState::damaged && moveAside (settingsFile))
        read.state = SettingsFileState::missing;

    if (read.state == SettingsFileState::missing)
    {
        loadOrCreateSettingsFile();
        read = readSettingsFile (settingsFile);
    }

    if (read.state != SettingsFileState::readable)
    {
        // Nothing usable and nothing that may be replaced: run on the defaults.
        presetLocation = defaultPresetFolder.getFullPathName();
        return;
    }

    auto& element = *read.element;
    presetLocation = absoluteFolderOrEmpty (element.getStringAttribute ("presetLocation"));

    const auto width = readWholeNumber (element.getStringAttribute ("window_width"), minWindowWidth, maxWindowWidth);
    const auto height = readWholeNumber (element.getStringAttribute ("window_height"), minWindowHeight, maxWindowHeight);

    // Taken as it is stored: writing it back would change nothing in the
    // file, but each instance would replace it.
    if (width.has_value() && height.has_value())
    {
        if (*width != windowWidth)
        {
            windowWidth = *width;
            windowHeight = *height;
        }
        return;
    }

    element.setAttribute ("window_width", defaultWindowWidth);
    element.setAttribute ("window_height", defaultWindowHeight);
    writeSettingsElement (element);
}

juce::File PluginSettingState::preparePresetFolder() const
{
    const auto path = presetLocation.toString();
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File folder (path);
    if (folder == defaultPresetFolder && ! folder.exists())
        folder.createDirectory();
    return folder;
}
