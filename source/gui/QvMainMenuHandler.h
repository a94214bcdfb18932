#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Main.h"

#include <atomic>
#include <mutex>
#include <thread>

// The preset menu built from the preset folder, preset stepping, the look of
// the editor's pop-up menus and the web links of the main menu.
class QvMainMenuHandler
{
public:
    QvMainMenuHandler();
    virtual ~QvMainMenuHandler();

    // The presets of a folder: one sub-menu per non-hidden folder below it
    // that holds presets (at any depth, all at the top level, in path order
    // ignoring case), then the non-hidden presets lying directly in it.
    // Refills presetPaths. The scan is kept and taken again as long as no
    // scanned folder has changed, so a large tree is walked once, not on
    // every click or step; when a tree whose walk took long has changed, the
    // kept scan is shown while a new one runs on a thread of its own.
    juce::PopupMenu buildPresetMenu (const juce::String& presetFolder);

    // Menu id of the preset before or after the current one, 0 when there is
    // none; with no current preset, the first one forward and the last back.
    int updatePresetIndex (bool forward, const juce::String& currentPresetPath, const juce::String& presetFolder);

    // Limits of the folder scan, far above real preset libraries: it must end
    // on any tree, also one whose links form a cycle.
    static constexpr int maxScanDepth = 32;
    static constexpr int maxScannedFolders = 4096;
    static constexpr int maxEntriesPerFolder = 20000;

    juce::StringArray presetPaths;
    // How many times a folder tree was walked; a kept scan walks none.
    int numFolderScans = 0;
    // A walk that took longer than this is not repeated on the message thread.
    int slowScanMs = 50;
    int currentPresetIndex = -1;
    juce::HyperlinkButton homePageLink, manualPageLink, contactPageLink;
    QvEcho3_CLAF_Main menuLook;

    // Waits for a scan running in the background to finish (tests).
    void waitForBackgroundScan();

private:
    struct PresetScan;
    std::unique_ptr<PresetScan> lastScan;

    std::thread backgroundScan;
    std::atomic<bool> abortScan { false };
    std::mutex finishedScanLock;
    std::unique_ptr<PresetScan> finishedScan;
};
