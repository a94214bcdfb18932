#pragma once

#include "gui/lookandfeel/QvEcho3_CLAF_Main.h"

// The preset menu built from the preset folder, preset stepping, the look of
// the editor's pop-up menus and the web links of the main menu.
class QvMainMenuHandler
{
public:
    QvMainMenuHandler();
    virtual ~QvMainMenuHandler();

    // The presets of a folder: one sub-menu per non-hidden folder below it (at
    // any depth, all at the top level, in path order ignoring case), then the
    // non-hidden presets lying directly in it. Refills presetPaths.
    juce::PopupMenu buildPresetMenu (const juce::String& presetFolder);

    // Menu id of the preset before or after the current one, 0 when there is none.
    int updatePresetIndex (bool forward, const juce::String& currentPresetPath, const juce::String& presetFolder);

    // Presets live in files with this extension, matched ignoring case.
    static bool hasPresetExtension (const juce::File&);

    // Limits of the folder scan, far above real preset libraries: it must end
    // on any tree, also one whose links form a cycle.
    static constexpr int maxScanDepth = 32;
    static constexpr int maxScannedFolders = 4096;
    static constexpr int maxEntriesPerFolder = 20000;

    juce::StringArray presetPaths;
    int currentPresetIndex = -1;
    juce::HyperlinkButton homePageLink, manualPageLink, contactPageLink;
    QvEcho3_CLAF_Main menuLook;
};

// Reading a preset file: a regular file (after links) of at most this many
// bytes, parsed with the state reader's guards. Anything else gives nullptr.
constexpr juce::int64 maxPresetFileBytes = 1 << 20;
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File&);
