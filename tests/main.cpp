#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/VirtualDisplay.h"

// The plug-in's timers and Values need a message manager; tests run on its thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    prepareVirtualDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
