#include "gui/QvMainMenuHandler.h"

#include "shell/GuardedXml.h"

#include <set>
#include <string>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

namespace
{
bool lessIgnoringCase (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
}

// The path with every link resolved, so that a folder reached twice through
// links is recognised; empty when it cannot be resolved.
std::string resolvedPath (const juce::File& f)
{
    char buffer[PATH_MAX];
    if (::realpath (f.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};
    return buffer;
}

// The entries directly in a folder, at most maxEntriesPerFolder of them, in
// the order the file system lists them. An unreadable folder lists nothing.
juce::Array<juce::File> listFolder (const juce::File& folder, int whatToLookFor, bool includeHidden)
{
    juce::Array<juce::File> result;
    int seen = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", whatToLookFor | (includeHidden ? 0 : juce::File::ignoreHiddenFiles)))
    {
        if (++seen > QvMainMenuHandler::maxEntriesPerFolder)
            break;
        result.add (entry.getFile());
    }
    return result;
}

juce::Array<juce::File> presetFilesIn (const juce::File& folder, bool includeHidden)
{
    juce::Array<juce::File> result;
    for (const auto& f : listFolder (folder, juce::File::findFiles, includeHidden))
        if (QvMainMenuHandler::hasPresetExtension (f))
            result.add (f);
    return result;
}

// Every non-hidden folder below root, at any depth, each reached once:
// cycles through links end, depth and count are capped.
void collectFolders (const juce::File& folder, int depth, std::set<std::string>& visited, juce::Array<juce::File>& out)
{
    if (depth >= QvMainMenuHandler::maxScanDepth)
        return;

    for (const auto& child : listFolder (folder, juce::File::findDirectories, false))
    {
        if (out.size() >= QvMainMenuHandler::maxScannedFolders)
            return;

        const auto key = resolvedPath (child);
        if (key.empty() || ! visited.insert (key).second)
            continue;

        out.add (child);
        collectFolders (child, depth + 1, visited, out);
    }
}
} // namespace

// The addresses are given at construction: the framework's setURL copies an
// empty MemoryBlock with memcpy from a null pointer (undefined behaviour that
// the sanitizers stop at), its copy constructor does not.
QvMainMenuHandler::QvMainMenuHandler()
    : homePageLink ({}, juce::URL ("https://qv-works.com/")),
      manualPageLink ({}, juce::URL ("https://qv-works.com/qv-echo3/manual")),
      contactPageLink ({}, juce::URL ("https://qv-works.com/contact"))
{

    menuLook.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xd0000000));
    menuLook.setColour (juce::PopupMenu::textColourId, juce::Colour (0x85ffffff));
    menuLook.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x9f18b497));
    menuLook.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xddffffff));
    menuLook.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff121212));
    menuLook.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff9f9f9f));
    menuLook.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff454545));
    menuLook.setColour (juce::ComboBox::textColourId, juce::Colour (0xff363636));
    menuLook.setColour (juce::ComboBox::buttonColourId, juce::Colour (0xffcccccc));
}

QvMainMenuHandler::~QvMainMenuHandler()
{
    presetPaths.clear();
}

bool QvMainMenuHandler::hasPresetExtension (const juce::File& f)
{
    return f.getFileExtension().equalsIgnoreCase (".qvpreset");
}

juce::PopupMenu QvMainMenuHandler::buildPresetMenu (const juce::String& presetFolder)
{
    presetPaths.clear();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);

    if (presetFolder.isEmpty() || ! juce::File::isAbsolutePath (presetFolder))
        return menu;

    const juce::File folder (presetFolder);
    if (! folder.isDirectory())
        return menu;

    std::set<std::string> visited;
    visited.insert (resolvedPath (folder));
    juce::Array<juce::File> folders;
    collectFolders (folder, 0, visited, folders);
    std::sort (folders.begin(), folders.end(), lessIgnoringCase);

    for (const auto& sub : folders)
    {
        auto files = presetFilesIn (sub, true);
        std::sort (files.begin(), files.end(), lessIgnoringCase);

        juce::PopupMenu subMenu;
        for (const auto& f : files)
        {
            subMenu.addItem (presetPaths.size() + 1, f.getFileNameWithoutExtension());
            presetPaths.add (f.getFullPathName());
        }
        menu.addSubMenu (sub.getFileName(), subMenu);
    }

    for (const auto& f : presetFilesIn (folder, false))
    {
        menu.addItem (presetPaths.size() + 1, f.getFileNameWithoutExtension());
        presetPaths.add (f.getFullPathName());
    }

    return menu;
}

int QvMainMenuHandler::updatePresetIndex (bool forward, const juce::String& currentPresetPath, const juce::String& presetFolder)
{
    if (currentPresetPath.isEmpty() || presetFolder.isEmpty())
        return 0;

    buildPresetMenu (presetFolder);
    const int n = presetPaths.size();
    if (n == 0)
        return 0;

    const int found = presetPaths.indexOf (currentPresetPath);
    if (found >= 0)
        currentPresetIndex = found;

    const int c = currentPresetIndex;
    const int next = forward ? (c < n - 1 ? c + 1 : 0) : (c > 0 ? c - 1 : n - 1);
    currentPresetIndex = juce::jlimit (0, n - 1, next);
    return currentPresetIndex + 1;
}

// A preset holds a state element, its snapshot tree and the two snapshots;
// far more tags than that is none of ours.
constexpr int maxElementsInPreset = 256;

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // Opened without blocking and checked on the open descriptor: a link to
    // a device or a fifo is refused rather than read (or waited on) without
    // end, also when it is swapped in after a check by name.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    struct Closer { int fd; ~Closer() { ::close (fd); } } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxPresetFileBytes)
        return {};

    // The file may grow while it is read; one byte more than allowed shows it.
    juce::HeapBlock<char> buffer ((size_t) maxPresetFileBytes + 1);
    size_t got = 0;
    while (got <= (size_t) maxPresetFileBytes)
    {
        const auto n = ::read (fd, buffer.get() + got, (size_t) maxPresetFileBytes + 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t) n;
    }

    if (got == 0 || got > (size_t) maxPresetFileBytes)
        return {};

    return QvGuardedXml::parse (buffer.get(), got, maxElementsInPreset);
}
