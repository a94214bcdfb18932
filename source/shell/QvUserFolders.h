#pragma once

#include <juce_core/juce_core.h>

// Where this user's files live. Every call looks at the environment afresh, so
// each plug-in instance resolves them when it is built.
//
// Linux: $XDG_CONFIG_HOME/QV-Works/QV-Echo3.settings and
// $XDG_DATA_HOME/QV-Works/QV-Echo3/Presets; a variable that is unset, empty or
// relative stands for ~/.config or ~/.local/share.
// macOS: ~/Library/Application Support/QV-Works/QV-Echo3.settings and
// /Library/Audio/Presets/QV-Works/QV-Echo3.
namespace QvUserFolders
{
// The per-user settings file (preset folder and editor size).
juce::File getSettingsFile();

// The preset folder a fresh settings file names. Not created here.
juce::File getDefaultPresetFolder();
} // namespace QvUserFolders
