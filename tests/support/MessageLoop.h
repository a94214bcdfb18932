#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (defined in juce_events).
// Plug-ins are built without modal loops, which removes
// MessageManager::runDispatchLoopUntil; tests turn the loop with this instead.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Dispatches messages, timers and async updates on the calling (message)
// thread for about the given time.
inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Dispatches messages until done() holds or the time is up; true when it
// held. For what a timer delivers: a loaded machine (sanitizers, a parallel
// suite) may run a 10 ms timer far later than its interval.
template <typename Done>
bool runMessageLoopUntil (Done&& done, int maxMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, maxMilliseconds);
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

// Dispatches the messages queued before this call and none queued after it
// (a marker ends the run). For checks of what a click has just started: a
// JUCE timer may fire well before its interval when the timer thread last
// woke long before the timer started, so even a few milliseconds of loop
// after the click can already run it.
inline void dispatchQueuedMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    while (! reached)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
