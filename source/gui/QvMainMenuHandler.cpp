#include "gui/QvMainMenuHandler.h"

#include "shell/PresetFile.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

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
        if (QvPresetFile::hasPresetExtension (f))
            result.add (f);
    return result;
}

// Every non-hidden folder below root, at any depth, each reached once:
// cycles through links end, depth and count are capped.
void collectFolders (const juce::File& folder, int depth, std::set<std::string>& visited, juce::Array<juce::File>& out,
                     const std::atomic<bool>& abort)
{
    if (depth >= QvMainMenuHandler::maxScanDepth)
        return;

    for (const auto& child : listFolder (folder, juce::File::findDirectories, false))
    {
        if (out.size() >= QvMainMenuHandler::maxScannedFolders || abort.load (std::memory_order_relaxed))
            return;

        const auto key = resolvedPath (child);
        if (key.empty() || ! visited.insert (key).second)
            continue;

        out.add (child);
        collectFolders (child, depth + 1, visited, out, abort);
    }
}

// What identifies the state of a folder's listing: the folder itself and the
// time its entries last changed (an entry added, removed or renamed).
struct FolderStamp
{
    juce::int64 device = 0, inode = 0, seconds = 0, nanoseconds = 0;

    bool operator== (const FolderStamp& other) const noexcept
    {
        return device == other.device && inode == other.inode && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }
};

std::optional<FolderStamp> stampOf (const juce::File& folder)
{
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

   #if JUCE_MAC
    const auto& changed = info.st_mtimespec;
   #else
    const auto& changed = info.st_mtim;
   #endif
    return FolderStamp { (juce::int64) info.st_dev, (juce::int64) info.st_ino, (juce::int64) changed.tv_sec,
                         (juce::int64) changed.tv_nsec };
}
} // namespace

struct QvMainMenuHandler::PresetScan
{
    juce::String root;
    // Every folder walked, with its stamp as the walk found it (a change
    // during the walk leaves a recent stamp, so the scan is not kept).
    std::vector<std::pair<juce::File, std::optional<FolderStamp>>> folders;
    // Folders that hold presets, in menu order, with their presets.
    std::vector<std::pair<juce::String, juce::StringArray>> groups;
    juce::StringArray rootPresets;
    // False when a folder changed so shortly before the scan that a later
    // change could leave its stamp as it was (file systems keep coarse times).
    bool reusable = true;
    // The walk took long; it is not repeated on the message thread.
    bool slow = false;

    static std::unique_ptr<PresetScan> walk (const juce::File& folder, int slowMs, const std::atomic<bool>& abort);

    bool stillCurrent() const
    {
        if (! reusable)
            return false;
        for (const auto& [folder, stamp] : folders)
            if (! (stampOf (folder) == stamp))
                return false;
        return true;
    }
};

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
    abortScan = true;
    waitForBackgroundScan();
    presetPaths.clear();
}

std::unique_ptr<QvMainMenuHandler::PresetScan> QvMainMenuHandler::PresetScan::walk (const juce::File& folder, int slowMs,
                                                                                 const std::atomic<bool>& abort)
{
    auto scan = std::make_unique<PresetScan>();
    scan->root = folder.getFullPathName();
    const auto started = juce::Time::getCurrentTime();

    std::set<std::string> visited;
    visited.insert (resolvedPath (folder));
    juce::Array<juce::File> folders;
    collectFolders (folder, 0, visited, folders, abort);
    std::sort (folders.begin(), folders.end(), lessIgnoringCase);

    scan->folders.emplace_back (folder, stampOf (folder));
    for (const auto& sub : folders)
    {
        if (abort.load (std::memory_order_relaxed))
            break;

        scan->folders.emplace_back (sub, stampOf (sub));

        auto files = presetFilesIn (sub, true);
        if (files.isEmpty())
            continue;

        std::sort (files.begin(), files.end(), lessIgnoringCase);
        juce::StringArray paths;
        for (const auto& f : files)
            paths.add (f.getFullPathName());
        scan->groups.emplace_back (sub.getFileName(), paths);
    }

    for (const auto& f : presetFilesIn (folder, false))
        scan->rootPresets.add (f.getFullPathName());

    // Two seconds cover the coarsest time stamps in use.
    const auto settledBefore = started.toMilliseconds() / 1000 - 2;
    for (const auto& [walked, stamp] : scan->folders)
        if (! stamp.has_value() || stamp->seconds >= settledBefore)
            scan->reusable = false;

    scan->slow = (juce::Time::getCurrentTime() - started).inMilliseconds() >= slowMs;
    return scan;
}

void QvMainMenuHandler::waitForBackgroundScan()
{
    if (backgroundScan.joinable())
        backgroundScan.join();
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

    bool scanFinished = false;
    {
        const std::lock_guard<std::mutex> lock (finishedScanLock);
        if (finishedScan != nullptr)
        {
            // A scan of a folder left meanwhile is of no use any more.
            if (finishedScan->root == presetFolder)
                lastScan = std::move (finishedScan);
            finishedScan.reset();
            scanFinished = true;
        }
    }
    if (scanFinished)
        waitForBackgroundScan(); // it has handed over its scan and is ending

    const bool sameRoot = lastScan != nullptr && lastScan->root == presetFolder;
    if (! sameRoot || ! lastScan->stillCurrent())
    {
        const bool scanning = backgroundScan.joinable();
        if (sameRoot && lastScan->slow)
        {
            // The kept scan is shown; the next click gets the new one.
            if (! scanning)
            {
                ++numFolderScans;
                backgroundScan = std::thread ([this, folder, slowMs = slowScanMs]
                {
                    auto scan = PresetScan::walk (folder, slowMs, abortScan);
                    const std::lock_guard<std::mutex> lock (finishedScanLock);
                    finishedScan = std::move (scan);
                });
            }
        }
        else
        {
            ++numFolderScans;
            lastScan = PresetScan::walk (folder, slowScanMs, abortScan);
        }
    }

    auto addItem = [this] (juce::PopupMenu& target, const juce::String& path)
    {
        target.addItem (presetPaths.size() + 1, juce::File (path).getFileNameWithoutExtension());
        presetPaths.add (path);
    };

    for (const auto& [name, paths] : lastScan->groups)
    {
        juce::PopupMenu subMenu;
        for (const auto& path : paths)
            addItem (subMenu, path);
        menu.addSubMenu (name, subMenu);
    }

    for (const auto& path : lastScan->rootPresets)
        addItem (menu, path);

    return menu;
}

int QvMainMenuHandler::updatePresetIndex (bool forward, const juce::String& currentPresetPath, const juce::String& presetFolder)
{
    if (presetFolder.isEmpty())
        return 0;

    buildPresetMenu (presetFolder);
    const int n = presetPaths.size();
    if (n == 0)
        return 0;

    // Before any preset is chosen the index stands before the first one, so
    // forward gives the first preset and back the last.
    const int found = currentPresetPath.isEmpty() ? -1 : presetPaths.indexOf (currentPresetPath);
    if (found >= 0)
        currentPresetIndex = found;

    const int c = currentPresetIndex;
    const int next = forward ? (c < n - 1 ? c + 1 : 0) : (c > 0 ? c - 1 : n - 1);
    currentPresetIndex = juce::jlimit (0, n - 1, next);
    return currentPresetIndex + 1;
}
