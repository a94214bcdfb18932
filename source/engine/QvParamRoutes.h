#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

// The parameter identifiers one receiver claims, each with what it means to
// that receiver (a mailbox slot, an engine's parameter index, ...). Built
// when the receiver is made; find runs on any thread, automation on the
// audio thread included, and neither allocates nor locks. The table test
// reads identifiers() to check that every parameter has exactly one receiver.
template <typename Target = int>
class QvParamRoutes
{
public:
    QvParamRoutes() = default;

    QvParamRoutes (std::initializer_list<std::pair<const char*, Target>> entries)
    {
        for (const auto& [id, target] : entries)
            add (id, target);
    }

    // Claims id. Allocates: construction only.
    void add (const juce::String& id, Target target)
    {
        const auto at = std::lower_bound (ids.begin(), ids.end(), id);
        jassert (at == ids.end() || *at != id);   // one claim per identifier
        targets.insert (targets.begin() + (at - ids.begin()), target);
        ids.insert (at, id);
    }

    // Claims idPrefix + n for n = 1..count, to firstTarget, firstTarget + 1, ...
    void addNumbered (const juce::String& idPrefix, int count, Target firstTarget)
    {
        for (int n = 1; n <= count; ++n)
            add (idPrefix + juce::String (n), (Target) (firstTarget + (n - 1)));
    }

    // What id means to the receiver, or nullptr when it does not claim id.
    const Target* find (const juce::String& id) const noexcept
    {
        const auto at = std::lower_bound (ids.begin(), ids.end(), id);
        return at != ids.end() && *at == id ? &targets[(size_t) (at - ids.begin())] : nullptr;
    }

    // Every identifier claimed, in sorted order.
    const std::vector<juce::String>& identifiers() const noexcept { return ids; }

private:
    std::vector<juce::String> ids;
    std::vector<Target> targets;
};
