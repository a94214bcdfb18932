#pragma once

#include <juce_core/juce_core.h>

// Where the editor's pictures go: QVECHO3_SCREENSHOT_DIR, else a folder in
// the working directory. Made when missing.
inline juce::File screenshotFolder()
{
    const auto env = juce::SystemStats::getEnvironmentVariable ("QVECHO3_SCREENSHOT_DIR", {});
    const juce::File folder = env.isNotEmpty() ? juce::File (env)
                                               : juce::File::getCurrentWorkingDirectory().getChildFile ("editor-screenshots");
    folder.createDirectory();
    return folder;
}
