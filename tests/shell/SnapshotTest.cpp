/*
 * Tests how the processor keeps two sets of parameter values, snap_a and snap_b, and moves between
 * them by switching, copying, resetting, undoing and restoring a saved state. Helpers read three
 * views of the values as float vectors (live, default, stored in a snapshot), and the tests
 * compare them exactly, with no tolerance. Seeded random automation stands in for a host, and each
 * seed gives a different set, so a mixed-up snapshot shows. A test takes the live vector before
 * the step it checks, because a switch replaces the live values.
 */
#include "support/MessageLoop.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>
#include <vector>

namespace QvSnapshotTest
{
namespace
{
// Goes in the order of getParameters(), while snapshotValues() goes by paramIdList.
// expectSameValues() pairs the two by index, so both lists must run in the same order.
std::vector<float> liveValues (Qvecho3AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

std::vector<float> defaultValues (Qvecho3AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getDefaultValue());
    return values;
}

// Host automation: the parameter changes at once, the parameter tree only
// when its timer flushes, which these tests never let run in between.
void automateAll (Qvecho3AudioProcessor& processor, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// A property is stored as a double. Widening a float to double and narrowing it again gives the
// same float, so the result can be compared exactly.
std::vector<float> snapshotValues (Qvecho3AudioProcessor& processor, const char* child)
{
    std::vector<float> values;
    const auto snap = processor.snapshotTree.getChildWithName (child);
    for (const auto& id : processor.paramIdList)
        values.push_back ((float) (double) snap.getProperty (id));
    return values;
}

// The size check must come first, as the loop indexes both vectors by the length of one. A failed
// ASSERT leaves only this helper; the calling test runs on.
void expectSameValues (const std::vector<float>& actual, const std::vector<float>& expected, Qvecho3AudioProcessor& processor,
                       const char* what)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << what << ": " << processor.paramIdList[(int) i];
}

juce::MemoryBlock stateOf (Qvecho3AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST (Snapshots, StartAsDefaultsAndANeverStoredBLoadsThem)
{
    Qvecho3AudioProcessor processor;
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);

    for (const char* child : { "snap_a", "snap_b" })
    {
        const auto snap = processor.snapshotTree.getChildWithName (child);
        // The expected numbers are floats widened to double, as the stored ones are. Written as
        // the double 0.8, the expectation would fail, since 0.8f widens to about 0.8000000119.
        EXPECT_EQ ((double) snap.getProperty ("mod_stepseq1_spd"), (double) (7.0f / 19.0f));
        EXPECT_EQ ((double) snap.getProperty ("formant_vowelleft"), 1.0);
        EXPECT_EQ ((double) snap.getProperty ("output_wet"), (double) 0.8f);
        expectSameValues (snapshotValues (processor, child), defaultValues (processor), processor, child);
    }

    // These values have reached the parameters but not yet the parameter tree, so snap_a can only
    // match them below if the switch takes them from the parameters.
    automateAll (processor, 1);
    const auto live = liveValues (processor);

    processor.switchSnapshot (1);
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    expectSameValues (liveValues (processor), defaultValues (processor), processor, "B");
    expectSameValues (snapshotValues (processor, "snap_a"), live, processor, "A keeps the live values");
}

// Every float survives the trip, whatever the locks say: a switch ignores them.
TEST (Snapshots, AToBToARestoresEveryExactValueLocksOnOrOff)
{
    for (const bool locksOn : { false, true })
    {
        Qvecho3AudioProcessor processor;
        processor.outLock = locksOn;
        processor.duckLock = locksOn;

        // Seeds 2 and 3 fill A and B with different values, so a switch that loaded the wrong set,
        // or none, would fail the comparison.
        automateAll (processor, 2);
        const auto a = liveValues (processor);
        processor.switchSnapshot (1);

        automateAll (processor, 3);
        const auto b = liveValues (processor);
        processor.switchSnapshot (0);
        expectSameValues (liveValues (processor), a, processor, locksOn ? "A, locks on" : "A, locks off");

        // The second visit to B loads what was stored when B was left, whereas the first visit
        // loaded the defaults.
        processor.switchSnapshot (1);
        expectSameValues (liveValues (processor), b, processor, locksOn ? "B, locks on" : "B, locks off");
    }
}

// A copy writes the live values into the snapshot that is not shown and leaves both the parameters
// and the index alone.
TEST (Snapshots, CopyThenSwitchLoadsTheLiveValues)
{
    Qvecho3AudioProcessor processor;
    automateAll (processor, 4);
    const auto live = liveValues (processor);

    processor.copySnapshotToOther();
    expectSameValues (liveValues (processor), live, processor, "a copy changes no parameter");
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);

    // Moves the live values away from the copied ones. Without this the last check would pass even
    // if the switch loaded nothing.
    automateAll (processor, 5);
    processor.switchSnapshot (1);
    expectSameValues (liveValues (processor), live, processor, "B after the copy");
}

TEST (Snapshots, AfterAHostRestoreASwitchLoadsTheSavedValues)
{
    Qvecho3AudioProcessor source;
    automateAll (source, 6);
    const auto a = liveValues (source);
    // The switch stores A, then new automation gives B live values that differ from it. The saved
    // state therefore has to carry both sets: B as the live parameters and A in its snapshot
    // element.
    source.switchSnapshot (1);
    automateAll (source, 7);
    const auto b = liveValues (source);
    const auto saved = stateOf (source);

    Qvecho3AudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    expectSameValues (liveValues (restored), b, restored, "restored");

    // A now exists in the restored processor only as text from the state, so an exact match shows
    // that writing and reading the decimals loses no bit.
    restored.switchSnapshot (0);
    expectSameValues (liveValues (restored), a, restored, "A from the state's text");
    restored.switchSnapshot (1);
    expectSameValues (liveValues (restored), b, restored, "B");
}

// Snapshot texts come from outside like every other value in a state.
TEST (Snapshots, TextsThatAreNoFiniteFloatLoadAsZero)
{
    Qvecho3AudioProcessor processor;
    const char* texts[] = { "nan", "-nan", "inf", "-inf", "1e39", "-1e300", "words", "" };

    auto state = processor.createStateXml();
    auto* snapB = state.getChildByName ("snapshot")->getChildByName ("snap_b");
    // The eight texts are dealt out in turn: parameter 0 gets "nan", parameter 7 the empty text,
    // parameter 8 "nan" again. 1e39 is finite as a double but beyond the largest float, about
    // 3.4e38.
    for (int i = 0; i < processor.paramIdList.size(); ++i)
        snapB->setAttribute (processor.paramIdList[i], texts[(size_t) i % std::size (texts)]);
    // An absent value is one more case. The default of output_wet is 0.8, so the zero expected
    // below shows that a missing value does not fall back to the default.
    snapB->removeAttribute ("output_wet");
    processor.restoreStateFromXml (&state);

    processor.switchSnapshot (1);
    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getValue(), 0.0f) << parameter->getName (64);
}

// A reset puts the defaults into both stored snapshots but touches neither the live parameters nor
// the choice of snapshot.
TEST (Snapshots, ResetWithBActiveKeepsTheIndexAndTheParameters)
{
    Qvecho3AudioProcessor processor;
    automateAll (processor, 8);
    processor.switchSnapshot (1);
    automateAll (processor, 9);
    // B is active, so this fills snap_a with the live values. Both snapshots then have something
    // for the reset to replace.
    processor.copySnapshotToOther();
    const auto live = liveValues (processor);

    processor.resetSnapshots();
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    expectSameValues (liveValues (processor), live, processor, "live");
    expectSameValues (snapshotValues (processor, "snap_a"), defaultValues (processor), processor, "A");
    expectSameValues (snapshotValues (processor, "snap_b"), defaultValues (processor), processor, "B");
}

namespace
{
// Counts parameter changes, and separately those that arrive while paramLoadBusy is set. Equal
// counts mean that the flag covered the whole load.
struct BusyRecorder : juce::AudioProcessorValueTreeState::Listener
{
    Qvecho3AudioProcessor& processor;
    int changes = 0, changesWhileBusy = 0;

    explicit BusyRecorder (Qvecho3AudioProcessor& p) : processor (p) {}

    void parameterChanged (const juce::String&, float) override
    {
        ++changes;
        changesWhileBusy += (bool) processor.paramLoadBusy.getValue() ? 1 : 0;
    }
};
} // namespace

TEST (Snapshots, TheChangesOfASwitchSeeTheLoadFlag)
{
    Qvecho3AudioProcessor processor;
    automateAll (processor, 10);

    // Declared after the processor, the recorder is destroyed first, so it has to be removed as a
    // listener before the test ends.
    BusyRecorder recorder (processor);
    for (const auto& id : processor.paramIdList)
        processor.valueTreeState->addParameterListener (id, &recorder);

    processor.switchSnapshot (1);

    for (const auto& id : processor.paramIdList)
        processor.valueTreeState->removeParameterListener (id, &recorder);

    // Rules out an empty pass: with no changes at all, the equality below would hold as 0 == 0.
    EXPECT_GT (recorder.changes, 200);
    EXPECT_EQ (recorder.changesWhileBusy, recorder.changes);
    EXPECT_FALSE ((bool) processor.paramLoadBusy.getValue());
}

// Until the tree's timer flushes, it still holds the value from before the
// automation; a load of that same value must not be swallowed.
TEST (Snapshots, ASwitchRightAfterAutomationLoadsTheSnapshotValue)
{
    Qvecho3AudioProcessor processor;
    // Lets the tree's timer flush the start values, so that the tree holds 0 for input_drive when
    // the automation below moves only the parameter.
    runMessageLoopFor (100);

    auto* drive = processor.valueTreeState->getParameter ("input_drive");
    drive->setValueNotifyingHost (0.7f);

    processor.switchSnapshot (1);
    EXPECT_EQ (drive->getValue(), 0.0f);
    // The value that A keeps is the automated 0.7, not the older one still in the tree.
    EXPECT_EQ ((double) processor.snapshotTree.getChildWithName ("snap_a").getProperty ("input_drive"), (double) 0.7f);

    drive->setValueNotifyingHost (0.3f);
    processor.switchSnapshot (0);
    EXPECT_EQ (drive->getValue(), 0.7f);
}

// A switch is one undo step: Undo and Redo move between the snapshots with
// their values, and no order of switches, edits, Undo and Redo ever loses
// what a snapshot held.
TEST (Snapshots, UndoAndRedoOfSwitchesNeverLoseASnapshot)
{
    Qvecho3AudioProcessor processor;
    auto* drive = processor.valueTreeState->getParameter ("input_drive");
    auto& undo = *processor.undoManager;
    auto shown = [&] { return (int) processor.snapshotIndex.getValue(); };

    // Leaves A holding 0.3 and B holding 0.7. These two numbers identify the snapshots in the rest
    // of the test.
    drive->setValueNotifyingHost (0.3f);
    processor.switchSnapshot (1);
    drive->setValueNotifyingHost (0.7f);
    processor.switchSnapshot (0);
    ASSERT_EQ (drive->getValue(), 0.3f);

    // Undo of the switch to A: B is shown again, with B's value.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (shown(), 1);
    EXPECT_EQ (drive->getValue(), 0.7f);
    // Switching by hand after an Undo must find both stored values intact, as the Undo itself has
    // to store the snapshot it leaves.
    processor.switchSnapshot (0);
    EXPECT_EQ (drive->getValue(), 0.3f) << "A kept its value";
    processor.switchSnapshot (1);
    EXPECT_EQ (drive->getValue(), 0.7f) << "B kept its value";

    // Redo after Undo, and a long random walk of the same.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (shown(), 0);
    EXPECT_EQ (drive->getValue(), 0.3f);
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (shown(), 1);
    EXPECT_EQ (drive->getValue(), 0.7f);

    // From here on the history holds switches only.
    undo.clearUndoHistory();
    // A fixed seed makes the walk of 200 steps repeatable. Undo and Redo may find nothing to do,
    // so their results are ignored; the checks below must hold either way.
    juce::Random random (3);
    for (int step = 0; step < 200; ++step)
    {
        switch (random.nextInt (3))
        {
            case 0:  processor.switchSnapshot (1 - shown()); break;
            case 1:  undo.undo(); break;
            default: undo.redo(); break;
        }

        // The live value is the shown snapshot's; the other one is stored.
        const auto other = processor.snapshotTree.getChildWithName (shown() == 0 ? "snap_b" : "snap_a");
        // One of the pair must be 0.3 and the other 0.7. If a step overwrote A with B's value,
        // both would be 0.7 and the minimum would fail. The last check also ties each number to
        // its snapshot, so a swapped pair fails too.
        const float live = drive->getValue();
        const float stored = (float) (double) other.getProperty ("input_drive");
        ASSERT_EQ (std::min (live, stored), 0.3f) << "step " << step;
        ASSERT_EQ (std::max (live, stored), 0.7f) << "step " << step;
        ASSERT_EQ (live, shown() == 0 ? 0.3f : 0.7f) << "step " << step;
    }
}
} // namespace QvSnapshotTest
