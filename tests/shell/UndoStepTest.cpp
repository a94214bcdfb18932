#include "shell/PluginProcessor.h"
#include "support/UserSound.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace QvUndoStepTest
{
// Randomize and a preset load are one undo step each, whatever the timers did
// between the user's last edit and them. The timers are driven by hand (the
// message loop does not run here), in every order in which they can fire.
namespace
{
// What the processor's quiet timer and the parameter tree's flush timer did
// in the time between two actions.
enum class Timers
{
    none,               // the next action came at once
    groupClosed,        // the quiet timer closed the group; the tree, idle at 500 ms, has not flushed
    flushedThenClosed,  // the tree flushed at its quick interval, then the group closed
    closedThenFlushed   // the group closed, the tree flushed later
};

struct Distance
{
    int ms;
    Timers timers;
};

std::string distanceName (const ::testing::TestParamInfo<Distance>& info)
{
    const char* const names[] = { "AtOnce", "GroupClosedTreeIdle", "FlushedThenClosed", "ClosedThenFlushed" };
    return std::to_string (info.param.ms) + "ms" + names[(int) info.param.timers];
}

struct UndoSteps : ::testing::TestWithParam<Distance>
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::ParameterAttachment> driveKnob;

    UndoSteps()
    {
        processor.fixedRandomSeed = 1234;
        auto& drive = *processor.valueTreeState->getParameter ("input_drive");
        driveKnob = std::make_unique<juce::ParameterAttachment> (drive, [] (float) {}, processor.undoManager.get());
    }

    void closeGroup()
    {
        processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
        processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
    }

    // The tree's own timer runs the same flush.
    void flushTree() { processor.flushParameterTree(); }

    void let (Timers timers)
    {
        switch (timers)
        {
            case Timers::none: break;
            case Timers::groupClosed: closeGroup(); break;
            case Timers::flushedThenClosed: flushTree(); closeGroup(); break;
            case Timers::closedThenFlushed: closeGroup(); flushTree(); break;
        }
    }

    void settleAndForgetHistory()
    {
        let (Timers::closedThenFlushed);
        processor.undoManager->clearUndoHistory();
    }

    UserSound sound() { return userSoundOf (processor); }

    // The user's edit, then the action after the row's distance, then enough
    // time for every timer to run before the user presses Undo once.
    void expectOneUndoTakesBackExactly (const std::function<void()>& action)
    {
        driveKnob->setValueAsCompleteGesture (0.7f);
        let (GetParam().timers);

        const auto before = sound();
        ASSERT_FLOAT_EQ (before.values[(size_t) processor.paramIdList.indexOf ("input_drive")], 0.7f);

        action();
        let (Timers::closedThenFlushed);
        let (Timers::flushedThenClosed);
        ASSERT_FALSE (sound() == before) << "the action changed nothing";

        ASSERT_TRUE (processor.undoManager->undo());
        const auto after = sound();
        for (size_t i = 0; i < before.values.size(); ++i)
            EXPECT_EQ (after.values[i], before.values[i]) << processor.paramIdList[(int) i];
        EXPECT_EQ (after.snapshots, before.snapshots);
        EXPECT_EQ (after.shown, before.shown);
    }
};
} // namespace

TEST_P (UndoSteps, RandomizeIsOneStep)
{
    settleAndForgetHistory();
    expectOneUndoTakesBackExactly ([this] { processor.randomize (false); });
}

TEST_P (UndoSteps, APresetLoadIsOneStepSnapshotsAndShownIndexIncluded)
{
    // The preset was saved with B shown, B and A apart.
    juce::XmlElement preset ("QVECHO3");
    {
        Qvecho3AudioProcessor author;
        author.valueTreeState->getParameter ("delayshared_feedback")->setValueNotifyingHost (0.9f);
        author.switchSnapshot (1);
        author.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.2f);
        author.valueTreeState->getParameter ("mod_typemenu1")->setValueNotifyingHost (0.61f); // a stepped value
        preset = author.createStateXml();
        ASSERT_EQ (preset.getIntAttribute ("snapshot_index"), 1);
    }

    // The user's own sound is in both of the user's snapshots.
    processor.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.35f);
    processor.copySnapshotToOther();
    settleAndForgetHistory();

    expectOneUndoTakesBackExactly ([&] { processor.restoreStateFromXml (&preset); });
}

INSTANTIATE_TEST_SUITE_P (EditBefore, UndoSteps,
                          ::testing::Values (Distance { 0, Timers::none },
                                             Distance { 100, Timers::groupClosed },
                                             Distance { 100, Timers::flushedThenClosed },
                                             Distance { 600, Timers::closedThenFlushed },
                                             Distance { 1500, Timers::closedThenFlushed }),
                          distanceName);
} // namespace QvUndoStepTest
