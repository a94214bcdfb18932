#include "support/MessageLoop.h"
#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/UserSound.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <thread>

namespace QvConcurrencyTest
{
// What a host does at once: the audio thread processes while automation
// arrives from two other threads, a background thread saves and restores the
// state, and the message thread opens and closes the editor, switches
// snapshots and randomizes. Every value that crosses threads must do so
// without a race (run under ThreadSanitizer), and the output must stay finite
// whatever the interleaving.
TEST (Concurrency, HostActivityOnAllThreadsWhileProcessing)
{
    Qvecho3AudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (7);
        for (int block = 0; block < 400; ++block)
            if (! processNoiseBlock (processor, buffer, midi, random).finite)
                finite = false;
        running = false;
    });

    auto automate = [&] (int seed)
    {
        juce::Random random (seed);
        auto& params = processor.getParameters();
        auto* bypass = processor.valueTreeState->getParameter ("output_bypass");
        while (running)
        {
            auto* p = params[random.nextInt (params.size())];
            p->setValueNotifyingHost (random.nextFloat());
            bypass->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
        }
    };

    std::thread host1 (automate, 1), host2 (automate, 2);

    // Hosts ask for the tail from any thread; it reads what the audio thread publishes.
    std::thread tailThread ([&]
    {
        while (running)
            if (std::isnan (processor.getTailLengthSeconds()))
                finite = false;
    });

    std::thread stateThread ([&]
    {
        juce::MemoryBlock state;
        while (running)
        {
            processor.getStateInformation (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
    });

    // The message thread keeps serving the state hand-over and opens and
    // closes the editor meanwhile, switching snapshots and randomizing as the
    // editor's buttons do.
    for (int round = 0; running; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        processor.switchSnapshot (round % 2);
        if (round % 4 == 1)
            processor.copySnapshotToOther();
        processor.randomize (round % 3 == 2);
        runMessageLoopFor (10);
        // What a host's wrapper does before it deletes the editor.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    audio.join();
    host1.join();
    host2.join();
    stateThread.join();
    tailThread.join();

    EXPECT_TRUE (finite.load());
}

namespace
{
juce::MemoryBlock stateBlockOf (Qvecho3AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Keeps the calling (message) thread from serving messages until done is set,
// doing what the user does in the editor meanwhile.
void stayBusyUntil (const std::atomic<bool>& done, const std::function<void()>& meanwhile = {})
{
    while (! done)
    {
        if (meanwhile)
            meanwhile();
        else
            juce::Thread::sleep (5);
    }
}

// A sound unlike the defaults: B shown, the snapshots apart, a name.
void makeOwnSound (Qvecho3AudioProcessor& processor, int seed, const juce::String& name)
{
    processor.fixedRandomSeed = seed;
    processor.randomize (false);
    processor.switchSnapshot (1);
    processor.randomize (false);
    processor.presetName = name;
}

juce::MemoryBlock authoredState (int seed)
{
    Qvecho3AudioProcessor author;
    makeOwnSound (author, seed, "From the project " + juce::String (seed));
    return stateBlockOf (author);
}

// The user's knob as the editor's attachments move it: one gesture, which
// begins a new undo transaction.
struct DriveKnob
{
    explicit DriveKnob (Qvecho3AudioProcessor& processor)
        : attachment (*processor.valueTreeState->getParameter ("input_drive"), [] (float) {},
                      processor.undoManager.get()) {}

    void turnTo (float value) { attachment.setValueAsCompleteGesture (value); }

    juce::ParameterAttachment attachment;
};

// What the quiet timer does when the change watch saw no change for 50 ms.
void closeUndoGroup (Qvecho3AudioProcessor& processor)
{
    processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
    processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
}

// Once the message thread has run what the host left it and the timers have
// run, the restored state is in effect; then the user presses Undo once.
void settleRestoreThenUndo (Qvecho3AudioProcessor& processor, const juce::MemoryBlock& restored)
{
    dispatchQueuedMessages();
    closeUndoGroup (processor);
    processor.flushParameterTree();
    ASSERT_EQ (stateBlockOf (processor), restored) << "the restore is in effect";
    ASSERT_TRUE (processor.undo());
}
} // namespace

// A host restores on its own thread while the message thread is busy for
// longer than the hand-over waits, and the user randomizes and switches
// snapshots as soon as the message thread is free again: the sound follows
// the restored state at once, a save from the host thread gives it back byte
// for byte, and once the message thread runs the restore is in effect
// everywhere (tree, snapshots, shown index): the latest restore, over the
// one before it and over what the user did before it was applied.
TEST (Concurrency, HostRestoreWhileTheMessageThreadIsBusy)
{
    const auto state = authoredState (5), laterState = authoredState (6);

    Qvecho3AudioProcessor reference;
    reference.setStateInformation (state.getData(), (int) state.getSize());

    Qvecho3AudioProcessor processor;
    std::atomic<bool> restored { false }, restoredAgain { false };
    juce::MemoryBlock savedWhileBusy;
    int parametersApart = -1;

    std::thread host ([&]
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        parametersApart = 0;
        for (const auto& id : processor.paramIdList)
            if (processor.valueTreeState->getRawParameterValue (id)->load()
                != reference.valueTreeState->getRawParameterValue (id)->load())
                ++parametersApart;
        processor.getStateInformation (savedWhileBusy);
        restored = true;

        // Another, now while the user randomizes and switches on the message thread.
        processor.setStateInformation (laterState.getData(), (int) laterState.getSize());
        restoredAgain = true;
    });

    stayBusyUntil (restored);
    EXPECT_EQ (parametersApart, 0) << "the sound waits for the message thread";
    EXPECT_EQ (savedWhileBusy, state);

    int round = 0;
    stayBusyUntil (restoredAgain, [&]
    {
        processor.randomize (false);
        processor.switchSnapshot (++round % 2);
    });
    host.join();
    EXPECT_GT (round, 0);

    // A save on the message thread before the hand-over came round takes
    // the restore in first.
    EXPECT_EQ (stateBlockOf (processor), laterState);
    runMessageLoopFor (50);
    EXPECT_EQ (stateBlockOf (processor), laterState);
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    for (const auto& id : processor.paramIdList)
        EXPECT_EQ ((float) processor.valueTreeState->state.getChildWithProperty ("id", id).getProperty ("value"),
                   processor.valueTreeState->getRawParameterValue (id)->load())
            << id << ": the tree is apart from the parameter";
}

// A host restore made while the message thread is busy is one undo step,
// whatever the message thread runs first once it is free: the parameter
// tree's flush (which takes the restored values in before the restore is
// applied), the quiet timer closing the group after it, or the user's Undo.
// One Undo gives back exactly what was there before: every parameter, both
// snapshots, the one shown and the preset's name.
TEST (Concurrency, ARestoreWhileTheMessageThreadIsBusyIsOneUndoStep)
{
    enum class First { theRestore, treeFlush, treeFlushThenGroupClosed, automationStepOpenThenTreeFlush, usersUndo };
    const std::pair<First, const char*> orders[] = {
        { First::theRestore, "the restore applied first" },
        { First::treeFlush, "the tree flushed first" },
        { First::treeFlushThenGroupClosed, "the tree flushed, then the group closed" },
        { First::automationStepOpenThenTreeFlush, "automation's step open, then the tree flushed" },
        { First::usersUndo, "the tree flushed, then the user pressed Undo" },
    };
    const auto state = authoredState (5);

    for (const auto& [first, what] : orders)
    {
        SCOPED_TRACE (what);
        Qvecho3AudioProcessor processor;
        makeOwnSound (processor, 3, "Mine");
        closeUndoGroup (processor);

        if (first == First::automationStepOpenThenTreeFlush)
        {
            processor.valueTreeState->getParameter ("input_drive")->setValueNotifyingHost (0.123f);
            processor.flushParameterTree();
        }
        const auto before = userSoundOf (processor);

        std::atomic<bool> restored { false };
        std::thread host ([&]
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        });
        stayBusyUntil (restored);
        host.join();

        if (first != First::theRestore)
            processor.flushParameterTree();
        if (first == First::treeFlushThenGroupClosed)
            closeUndoGroup (processor);

        if (first == First::usersUndo)
        {
            ASSERT_TRUE (processor.undo());
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE (settleRestoreThenUndo (processor, state));
        }

        const auto after = userSoundOf (processor);
        EXPECT_TRUE (after.values == before.values) << "the parameters are as before";
        EXPECT_EQ (after.snapshots, before.snapshots);
        EXPECT_EQ (after.shown, before.shown);
        EXPECT_EQ (processor.presetName.toString(), "Mine");
    }
}

namespace
{
// What the user did just before the host restores.
enum class JustBefore { nothing, aKnob, aKnobAndAutomation };

// The user's own sound with the undo group closed; a host whose hand-over to
// the message thread times out at once, so that its restore is written on its
// own thread.
struct RestoreRound
{
    Qvecho3AudioProcessor processor;
    DriveKnob knob { processor };
    UserSound beforeEdit, beforeRestore;
    JustBefore what;

    explicit RestoreRound (JustBefore whatJustBefore) : what (whatJustBefore)
    {
        processor.messageThreadHandoverMs = 1;
        makeOwnSound (processor, 3, "Mine");
        closeUndoGroup (processor);
        beforeEdit = userSoundOf (processor);
    }

    void actJustBefore()
    {
        if (what != JustBefore::nothing)
            knob.turnTo (0.7f);
        if (what == JustBefore::aKnobAndAutomation)
            std::thread ([this] { processor.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.123f); }).join();
        beforeRestore = userSoundOf (processor);
    }

    // Once the message thread has run what the host left it and the timers
    // have run: one Undo gives back exactly the sound before the restore, the
    // knob and automation included, and a second takes those back; two Redos
    // give the restored state again.
    void expectOneStepEachAfterTheRestoreOf (const juce::MemoryBlock& restored)
    {
        ASSERT_NO_FATAL_FAILURE (settleRestoreThenUndo (processor, restored));
        const auto undone = userSoundOf (processor);
        for (size_t i = 0; i < undone.values.size(); ++i)
            EXPECT_EQ (undone.values[i], beforeRestore.values[i]) << processor.paramIdList[(int) i];
        EXPECT_EQ (undone.snapshots, beforeRestore.snapshots);
        EXPECT_EQ (undone.shown, beforeRestore.shown);
        EXPECT_EQ (processor.presetName.toString(), "Mine");

        if (what != JustBefore::nothing)
        {
            ASSERT_TRUE (processor.undo());
            EXPECT_TRUE (userSoundOf (processor) == beforeEdit) << "the second Undo takes back what came before";
            ASSERT_TRUE (processor.redo());
        }
        ASSERT_TRUE (processor.redo());
        EXPECT_EQ (stateBlockOf (processor), restored) << "Redo";
    }
};
} // namespace

// The tree's flush may run on the message thread at any moment of a host's
// restore off it: before the restore writes its first parameter, between two
// writes, after the last but before the restore is pending, with the quiet
// timer closing the group there or not. The user's knob and automation just
// before the restore, which the tree has not taken in yet, keep a step of
// their own, and the restore is one step, whatever the flush took in first.
TEST (Concurrency, ARestoreIsOneStepOfItsOwnWhereverTheFlushFallsInItsWrites)
{
    const auto restored = authoredState (5);
    const int n = ParameterTable::numParameters;

    for (const auto what : { JustBefore::nothing, JustBefore::aKnob, JustBefore::aKnobAndAutomation })
        for (const int flushAt : { 0, 1, n / 3, n - 1, n })
            for (const bool groupClosesToo : { false, true })
            {
                SCOPED_TRACE ("before: " + std::to_string ((int) what) + ", flushed before write " + std::to_string (flushAt)
                              + (groupClosesToo ? ", the group closing too" : ""));
                RestoreRound round (what);
                round.actJustBefore();

                juce::WaitableEvent inTheGap, gapDone;
                round.processor.whileRestoreWrites = [&] (int index)
                {
                    if (index == flushAt)
                    {
                        inTheGap.signal();
                        gapDone.wait();
                    }
                };

                std::thread host ([&] { round.processor.setStateInformation (restored.getData(), (int) restored.getSize()); });
                ASSERT_TRUE (inTheGap.wait (10000));
                round.processor.flushParameterTree();
                if (groupClosesToo)
                    closeUndoGroup (round.processor);
                gapDone.signal();
                host.join();

                round.expectOneStepEachAfterTheRestoreOf (restored);
            }
}

// The same with the message loop's own timers: the message thread busy while
// the host's hand-over times out and free again while a slow host (150 us in
// each parameter callback) is still writing, at a different point each round.
TEST (Concurrency, ARestoreIsOneStepOfItsOwnWithTheMessageThreadFreedDuringItsWrites)
{
    const auto restored = authoredState (5);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE ("round " + std::to_string (i));
        RestoreRound round (i % 2 == 0 ? JustBefore::aKnob : JustBefore::aKnobAndAutomation);
        round.actJustBefore();
        runMessageLoopFor (i * 3);

        round.processor.whileRestoreWrites = [] (int) { std::this_thread::sleep_for (std::chrono::microseconds (150)); };
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            round.processor.setStateInformation (restored.getData(), (int) restored.getSize());
            done = true;
        });
        juce::Thread::sleep (3 + 4 * i);
        runMessageLoopUntil ([&] { return done.load(); }, 10000);
        host.join();

        round.expectOneStepEachAfterTheRestoreOf (restored);
    }
}

// An instance deleted while its host's restore still waits for the message
// thread: the hand-over finds nothing and does nothing.
TEST (Concurrency, AnInstanceGoneBeforeItsRestoreIsApplied)
{
    const auto state = authoredState (5);
    auto processor = std::make_unique<Qvecho3AudioProcessor>();

    std::atomic<bool> restored { false };
    std::thread host ([&]
    {
        processor->setStateInformation (state.getData(), (int) state.getSize());
        restored = true;
    });
    stayBusyUntil (restored);
    host.join();

    processor.reset();
    runMessageLoopFor (50);
}

// A host freeing an instance on its own thread (an LV2 host does) while a
// timer callback of the instance runs on the message thread: the callback
// goes on reading a whole processor, and the free ends only once the message
// thread has come back to its loop, however long the callback takes.
TEST (Concurrency, FreedOnAHostThreadWhileACallbackRuns)
{
    auto processor = std::make_unique<Qvecho3AudioProcessor>();
    auto* inCallback = processor.get();

    std::atomic<bool> freed { false };
    std::thread host ([&]
    {
        processor.reset();
        freed = true;
    });

    const auto end = juce::Time::getMillisecondCounter() + 200;
    while (juce::Time::getMillisecondCounter() < end)
    {
        inCallback->timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
        juce::Thread::sleep (1);
    }
    EXPECT_FALSE (freed.load()) << "the instance was freed while its callback ran";

    EXPECT_TRUE (runMessageLoopUntil ([&] { return freed.load(); }, 10000));
    host.join();
}

// A host saving on its own thread while the message thread is busy gets what
// the user last did there: the snapshots, the one shown, the preset's name.
TEST (Concurrency, HostSaveWhileTheMessageThreadIsBusy)
{
    Qvecho3AudioProcessor processor;
    makeOwnSound (processor, 7, "Working on it");
    processor.lastPresetFolder = "/somewhere/else.qvpreset";
    runMessageLoopFor (50);
    // The change watch publishes what a save off the message thread writes;
    // on a loaded machine its timer may not have come within those 50 ms.
    processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
    const auto expected = stateBlockOf (processor);

    std::atomic<bool> saved { false };
    juce::MemoryBlock savedWhileBusy;
    std::thread host ([&]
    {
        processor.getStateInformation (savedWhileBusy);
        saved = true;
    });
    stayBusyUntil (saved);
    host.join();

    EXPECT_EQ (savedWhileBusy, expected);
}
} // namespace QvConcurrencyTest
