#include "support/TestMain.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

// Every processor reads and writes the per-user settings file, so the tests
// run with the user folders pointed at a scratch folder of their own: no test
// may touch the real ones.
static juce::File makeScratchUserFolders()
{
    const auto scratch = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-tests-user");
    setenv ("XDG_CONFIG_HOME", scratch.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    return scratch;
}

// The plug-in's timers and Values need a message manager; tests run on its thread.
int runTestProgram (int argc, char** argv, void (*beforeJuce)())
{
    ::testing::InitGoogleTest (&argc, argv);
    const auto scratch = makeScratchUserFolders();
    if (! scratch.isDirectory())
    {
        std::fprintf (stderr, "no scratch folder for the user folders could be made\n");
        return 1;
    }
    if (beforeJuce != nullptr)
        beforeJuce();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    scratch.deleteRecursively();
    return result;
}
