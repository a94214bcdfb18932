#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

// Remembers the named environment variables and puts each back, set or
// unset, when it goes: a test that points the user folders or PATH elsewhere
// leaves the rest of the run as it found it.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment (std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            const char* value = std::getenv (name);
            saved[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
        }
    }

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
            value.has_value() ? (void) setenv (name.c_str(), value->c_str(), 1) : (void) unsetenv (name.c_str());
    }

    static void set (const char* name, const juce::String& value) { setenv (name, value.toRawUTF8(), 1); }

private:
    std::map<std::string, std::optional<std::string>> saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};
