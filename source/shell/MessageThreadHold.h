#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// Holds the message thread between two of its messages from the moment a
// derived class's destructor calls holdMessageThread() until this base, the
// first in the derived class's list and so the last part of the object to be
// destroyed, is gone.
//
// A host may free an instance on a thread of its own (an LV2 host does; the
// framework's wrapper then runs its message thread beside it). Timer
// callbacks, the parameter tree's flush and Value updates run on that message
// thread and read the object; stopping a timer keeps it from starting again
// but does not wait for a callback already running, so without the hold a
// callback could go on reading what the host thread is destroying. Held, no
// callback is halfway through and none starts before every part is gone. A
// callback running when the hold is asked for is waited out; nothing here
// waits with a timeout.
//
// On the message thread, or where the caller holds it already (the VST3
// wrapper frees the processor with it held), or once the message loop has
// been told to quit, this takes nothing.
class QvMessageThreadHold
{
protected:
    QvMessageThreadHold() = default;
    ~QvMessageThreadHold() = default;

    void holdMessageThread()
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager != nullptr && ! messageManager->currentThreadHasLockedMessageManager() && ! hold.has_value())
            hold.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> hold;

    JUCE_DECLARE_NON_COPYABLE (QvMessageThreadHold)
};
