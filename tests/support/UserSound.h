#pragma once

#include "shell/PluginProcessor.h"

#include <vector>

// What an Undo or Redo must give back whole: every parameter, both snapshots
// and the snapshot shown.
struct UserSound
{
    std::vector<float> values;
    juce::String snapshots;
    int shown = 0;

    bool operator== (const UserSound& other) const
    {
        return values == other.values && snapshots == other.snapshots && shown == other.shown;
    }
};

inline UserSound userSoundOf (Qvecho3AudioProcessor& processor)
{
    UserSound s;
    for (auto* p : processor.getParameters())
        s.values.push_back (p->getValue());
    s.snapshots = juce::ValueTree (processor.snapshotTree).toXmlString();
    s.shown = (int) processor.snapshotIndex.getValue();
    return s;
}
