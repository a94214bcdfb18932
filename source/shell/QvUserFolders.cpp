#include "shell/QvUserFolders.h"

namespace QvUserFolders
{
namespace
{
constexpr const char* companyFolder = "QV-Works";
constexpr const char* settingsFileName = "QV-Echo3.settings";

#if JUCE_LINUX || JUCE_BSD
// The framework's user data folder ignores XDG_CONFIG_HOME and its common data
// folder is a system folder no user may write, so both come from here.
juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    // XDG folders must be absolute; a relative value is ignored, as desktops do.
    if (value.startsWithChar ('/'))
        return juce::File (value);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}
#endif
} // namespace

juce::File getSettingsFile()
{
#if JUCE_LINUX || JUCE_BSD
    const auto base = xdgFolder ("XDG_CONFIG_HOME", ".config");
#elif JUCE_MAC
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Application Support");
#else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
    return base.getChildFile (companyFolder).getChildFile (settingsFileName);
}

juce::File getDefaultPresetFolder()
{
#if JUCE_LINUX || JUCE_BSD
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile (companyFolder).getChildFile ("QV-Echo3/Presets");
#elif JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Audio/Presets")
        .getChildFile (companyFolder)
        .getChildFile ("QV-Echo3");
#else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (companyFolder)
        .getChildFile ("QV-Echo3/Presets");
#endif
}
} // namespace QvUserFolders
