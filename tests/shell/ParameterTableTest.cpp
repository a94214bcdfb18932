/*
 * Checks how a processor publishes its table of parameters to the host, the stored tree and the
 * undo history, and that rows can be added without disturbing the others. The fixture tests start
 * from a new processor each and compare up to three views of one parameter: the host's normalised
 * 0..1 value, the plain value in the parameter's own range, and the value in the tree. The undo
 * grouping test calls the timer callbacks itself, the watch first and the quiet period after it.
 * The last test needs no processor: it builds two tables and compares them by identifier.
 */
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

namespace QvParameterTableTest
{
namespace
{
// Each test gets its own processor, so parameters stand at their defaults at the start and an edit
// or undo step in one test cannot reach another.
struct ProcessorFixture : ::testing::Test
{
    Qvecho3AudioProcessor processor;

    // The index is the position in the host's list, which the first test shows to be the table's
    // row number. The cast result is dereferenced at once, so the index must be in range and the
    // entry a ranged parameter.
    juce::RangedAudioParameter& parameter (int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    // Reads the tree's own copy, found by identifier, and not the parameter's live value, so a
    // test can tell when the two differ. An identifier without a child gives a void var, which
    // converts to 0.
    juce::var storedValue (int index)
    {
        return processor.valueTreeState->state.getChildWithProperty ("id", processor.paramIdList[index])
                   .getProperty ("value");
    }
};
} // namespace

TEST_F (ProcessorFixture, PublishesTheTableInRowOrder)
{
    const auto& table = *processor.parameterTable;
    // The loop below indexes three lists with one counter, so differing sizes have to end the test
    // here.
    ASSERT_EQ (processor.getParameters().size(), ParameterTable::numParameters);
    ASSERT_EQ (processor.paramIdList.size(), ParameterTable::numParameters);

    // A repeated identifier would leave the set smaller than the table, which the size check after
    // the loop catches.
    std::set<juce::String> ids;
    std::map<juce::String, int> nameCounts;

    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        auto& p = parameter (i);
        EXPECT_EQ (p.getParameterID(), table.identifiers[i]);
        EXPECT_EQ (processor.paramIdList[i], table.identifiers[i]);
        EXPECT_EQ (p.getName (100), table.displayNames[i]);
        EXPECT_EQ (p.getLabel(), table.displayNames[i]);
        EXPECT_EQ (p.getNormalisableRange().start, 0.0f);
        EXPECT_EQ (p.getNormalisableRange().end, table.ranges[i].end) << table.identifiers[i];
        // Ranges start at 0, so dividing by the end normalises a default: the sequencer speed's 7
        // of 19 becomes about 0.368.
        EXPECT_FLOAT_EQ (p.getDefaultValue(), table.defaults[i] / table.ranges[i].end) << table.identifiers[i];
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        // Holds for switches and selectors too, although their ranges move in whole steps.
        EXPECT_FALSE (p.isDiscrete());
        ids.insert (table.identifiers[i]);
        ++nameCounts[table.displayNames[i]];
    }

    EXPECT_EQ (ids.size(), (size_t) ParameterTable::numParameters);
    // Display names are unique except for the one shared by two rows, so a name alone cannot
    // identify a parameter, while an identifier can.
    for (const auto& [name, count] : nameCounts)
        EXPECT_EQ (count, name == "Dummy" ? 2 : 1) << name;
    EXPECT_EQ (table.displayNames[table.indexOf ("lofi_timeoffset")], "Dummy");
    EXPECT_EQ (table.displayNames[table.indexOf ("formant_timeoffset")], "Dummy");
}

TEST_F (ProcessorFixture, RowsMatchTheirDefinitions)
{
    // The maximum and the default are plain values, not normalised ones, and a step of 0 means
    // continuous. The names are compared exactly, including the trailing space some of them have.
    struct Row { const char* id; const char* name; float max, step, def; };
    const Row rows[] = {
        { "input_level", "Input Level", 1, 0, 1 },
        { "input_lp", "Input LP", 1, 0, 1 },
        { "delay_enginetype", "Delay Engine Type", 5, 1, 0 },
        { "mtap_tap1", "M-Tap Tap1", 1, 1, 1 },
        { "mtap_tap8", "M-Tap Tap8", 1, 1, 1 },
        { "lofi_timeoffset", "Dummy", 1, 0, 0 },
        { "formant_vowelleft", "Formant VowelL", 4, 1, 4 },
        { "pm_timemul", "PM Time Multiply", 7, 1, 0 },
        { "delaymain_panlocation", "Simple Pan", 1, 1, 1 },
        { "fxslot1_fxtype", "FX1 FX Type", 28, 1, 0 },
        { "fxslot1_knob5", "FX1 Knob5", 1, 0, 0 },
        { "fxslot1_button4", "FX1 Button4", 1, 1, 0 },
        { "mod_onoff1", "Mod1 OnOff ", 1, 1, 1 },
        { "mod_lfo1_rate", "LFO1 Rate ", 1, 0, 0.3f },
        { "mod_lfo2_phase", "LFO2 Phase ", 1, 0, 0 },
        { "mod_stepseq1_spd", "Step SEQ1 Speed", 19, 1, 7 },
        { "mod_stepseq1_step16", "Step SEQ1 Step16", 1, 0, 0 },
        { "mod_gridseq1_step1", "GridSeq1 Step1", 1, 1, 0 },
        { "mod_gridseq2_step1", "GridSeq2 Step1", 1, 0, 0 },
        { "mod_gridseq2_step16", "GridSeq2 Step16", 1, 0, 0 },
        { "ducker_source", "Ducker Source", 1, 1, 1 },
        { "output_wet", "Output Wet", 1, 0, 0.8f },
        { "output_bypass", "Output Bypass", 1, 1, 0 },
        { "pm_timelink", "PM TimeLink", 1, 1, 0 },
    };

    const auto& table = *processor.parameterTable;
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        const int index = table.indexOf (r.id);
        // An identifier that is not found must end the test before its index is used on the lists
        // below.
        ASSERT_GE (index, 0);
        EXPECT_EQ (table.displayNames[index], r.name);
        EXPECT_EQ (table.ranges[index].end, r.max);
        EXPECT_EQ (table.ranges[index].interval, r.step);
        EXPECT_EQ (table.defaults[index], r.def);
    }

    // Every row is continuous or moves in whole steps (a switch or a
    // selector), and every modulation amount is continuous, centred and has
    // its twin for the other source.
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        const auto& id = table.identifiers[i];
        const auto& range = table.ranges[i];
        EXPECT_TRUE (range.interval == 0.0f || (range.interval == 1.0f && range.end >= 1.0f)) << id;

        if (id.endsWith ("mod1") || id.endsWith ("mod2"))
        {
            EXPECT_EQ (range.interval, 0.0f) << id;
            EXPECT_EQ (table.defaults[i], 0.5f) << id;
            // Swaps the last digit to find the twin: input_level_mod1 loses its 1, gains a 2, and
            // input_level_mod2 must be in the table.
            EXPECT_GE (table.indexOf (id.dropLastCharacters (1) + (id.endsWith ("1") ? "2" : "1")), 0) << id;
        }
    }
}

TEST_F (ProcessorFixture, HostFacingProperties)
{
    using Set = juce::AudioChannelSet;
    // Builds a layout with exactly one input bus and one output bus, so the checks below differ
    // only in the channel sets.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.isBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    // An effect needs its input, so a layout with the input bus switched off is refused like a
    // mono one.
    EXPECT_FALSE (processor.isBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));

    // The default echo (0.32 s, feedback 0.5) dies within seconds; TailLengthTest measures it.
    EXPECT_TRUE (std::isfinite (processor.getTailLengthSeconds()));
    // The tail has to outlast a single echo, because feedback repeats it.
    EXPECT_GT (processor.getTailLengthSeconds(), 0.32);

    // The one program has a name (hosts reject a nameless one), and neither
    // selecting nor renaming programs changes anything.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // Comparing the whole state as text catches a change to any stored value, not just to the
    // program number.
    const auto stateBefore = processor.createStateXml().toString();
    processor.setCurrentProgram (3);
    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.createStateXml().toString(), stateBefore);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getName(), "QV-Echo3");
}

TEST_F (ProcessorFixture, SetParameterByIndexWritesPlainValuesAndSnapsSteps)
{
    // The tree stores the value the parameter takes, snapped, so that the
    // two never differ (an Undo putting back a value the parameter does not
    // take would leave a difference that the next flush records as an edit).
    struct Case { const char* id; float normalised; double stored; float plain; };
    const Case cases[] = {
        { "fxslot1_fxtype", 1.0f, 28.0, 28.0f },
        { "input_level", 0.25f, 0.25, 0.25f },
        { "output_limit", 0.3f, 0.0, 0.0f },           // a switch snaps down
        { "output_limit", 0.5f, 1.0, 1.0f },           // halfway goes up
        { "mod_gridseq2_step1", 0.3f, 0.3f, 0.3f },    // the second grid's cells are continuous
        { "mod_gridseq1_step1", 0.3f, 0.0, 0.0f },     // the first grid's are switches
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const int index = processor.paramIdList.indexOf (c.id);
        // Takes the host's normalised value and stores the plain one: 1.0 on the effect type
        // selector becomes 28, while 0.3 on a switch becomes 0.
        processor.setParameterByIndex (index, c.normalised);
        EXPECT_DOUBLE_EQ ((double) storedValue (index), c.stored);
        EXPECT_FLOAT_EQ (processor.valueTreeState->getRawParameterValue (c.id)->load(), c.plain);
    }

    // Out-of-table indices change no parameter and leave no undo step.
    const auto stateBefore = processor.valueTreeState->copyState().toXmlString();
    const int actionsBefore = processor.undoManager->getNumActionsInCurrentTransaction();
    // One below the first row, one past the last, and one far outside.
    for (int index : { -1, ParameterTable::numParameters, 100000 })
        processor.setParameterByIndex (index, 1.0f);
    EXPECT_EQ (processor.valueTreeState->copyState().toXmlString(), stateBefore);
    EXPECT_EQ (processor.undoManager->getNumActionsInCurrentTransaction(), actionsBefore);
}

// Hosts show every parameter as its normalised value with two decimals and
// read typed text the same way, whatever the parameter's kind.
TEST_F (ProcessorFixture, HostTextIsTheNormalisedValueWithTwoDecimalsBothWays)
{
    struct Case
    {
        const char* id;
        const char* shownAtDefault;
        // For the sequencer speed, 0.25 of 19 is 4.75, which snaps to step 5, and 5 / 19 is shown
        // as 0.26. The engine type's 1.25 of 5 snaps to 1 and is shown as 0.20.
        const char* shownForAQuarter;   // a stepped parameter shows the step the value would snap to
        const char* typed;
        // Typed text is a normalised number too, and snaps in the same way: 0.5 of 19 is 9.5,
        // which goes up to step 10, or about 0.526.
        float normalisedAfterTyping;
        const char* shownAfterTyping;
    };
    const Case cases[] = {
        { "output_wet", "0.80", "0.25", "0.37", 0.37f, "0.37" },                     // continuous
        { "input_level_mod1", "0.50", "0.25", "1", 1.0f, "1.00" },                   // continuous, typed as a whole number
        { "ducker_source", "1.00", "0.00", "0.2", 0.0f, "0.00" },                    // switch: snaps down
        { "output_limit", "0.00", "0.00", "0.5", 1.0f, "1.00" },                     // switch: halfway goes up
        { "mod_stepseq1_spd", "0.37", "0.26", "0.5", 10.0f / 19.0f, "0.53" },        // stepped 0..19: snaps to step 10
        { "formant_vowelleft", "1.00", "0.25", "0.5", 0.5f, "0.50" },                // stepped 0..4
        { "delay_enginetype", "0.00", "0.20", "7", 1.0f, "1.00" },                   // beyond 1: the maximum
        { "fxslot1_fxtype", "0.00", "0.25", "-3", 0.0f, "0.00" },                    // below 0: the minimum
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor.paramIdList.indexOf (c.id));
        EXPECT_EQ (p.getCurrentValueAsText(), c.shownAtDefault);
        EXPECT_EQ (p.getText (0.25f, 16), c.shownForAQuarter);
        // A shorter limit cuts the text and does not round it again: 0.26 in three characters is
        // 0.2, not 0.3.
        EXPECT_EQ (p.getText (0.25f, 3), juce::String (c.shownForAQuarter).substring (0, 3));

        // Follows the path of typed text: the parameter turns it into a normalised value, then
        // takes that value as an edit. Clamping and snapping are checked on the outcome of both
        // steps together.
        p.setValueNotifyingHost (p.getValueForText (c.typed));
        EXPECT_NEAR (p.getValue(), c.normalisedAfterTyping, 1.0e-6f);
        EXPECT_EQ (p.getCurrentValueAsText(), c.shownAfterTyping);
    }
}

TEST_F (ProcessorFixture, SetParameterByIndexIsUndoable)
{
    auto& undo = *processor.undoManager;
    // Drops whatever construction recorded and opens a new transaction, so the edit below is the
    // only thing an Undo can take back.
    undo.clearUndoHistory();
    undo.beginNewTransaction();

    processor.setParameterByIndex (0, 0.25f);
    EXPECT_TRUE (undo.canUndo());
    EXPECT_FLOAT_EQ (processor.valueTreeState->getRawParameterValue ("input_level")->load(), 0.25f);

    // Without a new transaction the first edit's action would be counted here as well. An extra
    // action for the unchanged value would also become the step that the Undo below takes back,
    // leaving 0.25 in place of the default 1.
    undo.beginNewTransaction();
    const int transactions = undo.getNumActionsInCurrentTransaction();
    processor.setParameterByIndex (0, 0.25f); // same value: no new undo action
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), transactions);

    undo.undo();
    EXPECT_FLOAT_EQ (processor.valueTreeState->getRawParameterValue ("input_level")->load(), 1.0f);
}

TEST_F (ProcessorFixture, SnapshotsStartFromNormalisedDefaults)
{
    // Both snapshots are filled from the start, so switching to one that was never stored gives
    // the defaults.
    for (const char* snap : { "snap_a", "snap_b" })
    {
        auto child = processor.snapshotTree.getChildWithName (snap);
        ASSERT_TRUE (child.isValid());
        EXPECT_EQ (child.getNumProperties(), ParameterTable::numParameters);
        // Snapshots hold normalised values, unlike the tree, which holds plain ones: the default
        // speed is 7 / 19 here and 7 there. The division is done in float so that it matches the
        // stored number exactly.
        EXPECT_DOUBLE_EQ ((double) child.getProperty ("mod_stepseq1_spd"), (double) (7.0f / 19.0f));
        EXPECT_DOUBLE_EQ ((double) child.getProperty ("output_wet"), (double) 0.8f);
    }
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);
}

TEST_F (ProcessorFixture, ChangesCloserThanTheQuietPeriodShareOneUndoGroup)
{
    // The timers are driven by hand: the message loop does not run here.
    const int before = processor.getNumClosedUndoGroups();
    // The watch notices that something changed and starts the quiet period; the second timer ends
    // that period and closes the group. Both must run once here, or the changes made by
    // construction would be counted with the test's own.
    processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
    processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer); // construction's burst
    const int settled = processor.getNumClosedUndoGroups();
    EXPECT_EQ (settled, before + 1);

    // Sets the parameter from another thread, as a host's automation may. The join makes sure the
    // change is complete before the watch looks for it.
    std::thread automation ([this] { parameter (0).setValueNotifyingHost (0.3f); });
    automation.join();
    processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
    EXPECT_TRUE (processor.isTimerRunning (Qvecho3AudioProcessor::undoTransactionTimer));

    // Another change before the quiet period ends postpones the group's end.
    parameter (0).setValueNotifyingHost (0.4f);
    // The quiet period ran out, but a change arrived during it. The callback therefore closes no
    // group and leaves the timer running for another period.
    processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
    EXPECT_EQ (processor.getNumClosedUndoGroups(), settled);
    EXPECT_TRUE (processor.isTimerRunning (Qvecho3AudioProcessor::undoTransactionTimer));

    // Nothing changed since the last callback, so this one closes the group and stops the timer.
    // The two edits, 0.3 and 0.4, have added one group between them.
    processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
    EXPECT_EQ (processor.getNumClosedUndoGroups(), settled + 1);
    EXPECT_FALSE (processor.isTimerRunning (Qvecho3AudioProcessor::undoTransactionTimer));

    // Quiet: the watch starts nothing new.
    processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
    EXPECT_FALSE (processor.isTimerRunning (Qvecho3AudioProcessor::undoTransactionTimer));
}

// Nothing finds a parameter by its row number: with rows inserted inside
// their sections, every other parameter keeps its randomizer block, its place
// in the block's draw order and its section (which the load locks follow).
TEST (ParameterRows, RowsInsertedMidSectionLeaveEveryBlockAndSectionAsItWas)
{
    // The reference table, built from the standard rows, against which the table with added rows
    // is compared.
    ParameterTable standard;
    standard.build();

    auto rows = ParameterTable::standardRows();
    // Copies the neighbour's whole row and changes only the identifier, so the new row brings
    // along the neighbour's section and randomizer block. The row is copied out before the
    // insertion, which may move the vector's storage and leave the iterator invalid.
    const auto insertAfter = [&rows] (const char* neighbour, const char* id)
    {
        auto at = std::find_if (rows.begin(), rows.end(), [neighbour] (const ParameterRow& r) { return r.identifier == neighbour; });
        ASSERT_NE (at, rows.end());
        auto row = *at;
        row.identifier = id;
        rows.insert (at + 1, row);
    };
    // This first insertion already shifts every row after it by one, so any code that relied on a
    // fixed row number would pick the wrong parameter.
    insertAfter ("input_drive", "input_added");
    insertAfter ("simple_timemod1", "simple_added");
    insertAfter ("postfilter_hplp_locut", "postfilter_hplp_added");
    insertAfter ("mod_lfo1_rate", "mod_lfo1_added");
    insertAfter ("ducker_onoff", "ducker_added");
    insertAfter ("ducker_sens", "ducker_sens_added");
    insertAfter ("output_dry", "output_added");
    const juce::StringArray added { "input_added", "simple_added", "postfilter_hplp_added", "mod_lfo1_added",
                                    "ducker_added", "ducker_sens_added", "output_added" };

    ParameterTable grown;
    grown.build (rows);
    ASSERT_EQ (grown.identifiers.size(), ParameterTable::numParameters + added.size());

    // Turns row indices into identifiers, because the same parameter has different indices in the
    // two tables. The order is kept, so comparing the results also compares the draw order.
    // Without the added rows, the grown table's list has to equal the standard one.
    const auto identifiersOf = [] (const ParameterTable& table, const std::vector<int>& indices, bool withAdded,
                                   const juce::StringArray& addedRows)
    {
        juce::StringArray ids;
        for (int i : indices)
            if (withAdded || ! addedRows.contains (table.identifiers[i]))
                ids.add (table.identifiers[i]);
        return ids;
    };

    // Collects an added row each time a block returns it. The comparison after the loop is exact,
    // so a row returned for two combinations of block and selection would fail as surely as one
    // that was never returned.
    juce::StringArray seenAdded;
    // Walks the blocks by their numeric values and tries every selection from -1 to 6 on each,
    // whether or not the block depends on a selection. Both tables must agree even where they
    // return no rows.
    for (int b = (int) QvRandomBlock::none; b <= (int) QvRandomBlock::ducker; ++b)
        for (int selection = -1; selection <= 6; ++selection)
        {
            const auto block = (QvRandomBlock) b;
            const auto before = identifiersOf (standard, standard.randomBlockRows (block, selection), true, added);
            const auto after = grown.randomBlockRows (block, selection);
            EXPECT_EQ (identifiersOf (grown, after, false, added), before) << "block " << b << " selection " << selection;
            for (const auto& id : identifiersOf (grown, after, true, added))
                if (added.contains (id))
                    seenAdded.add (id);
        }

    // Each added row joined the block of the row it was inserted after, if that had one.
    EXPECT_EQ (seenAdded, juce::StringArray ({ "input_added", "simple_added", "postfilter_hplp_added", "mod_lfo1_added",
                                               "ducker_sens_added" }));

    // The rows are matched by identifier: the standard table is read at i, the grown one wherever
    // that identifier now stands. Sections are compared for every standard row, including those
    // that belong to no randomizer block.
    for (int i = 0; i < standard.identifiers.size(); ++i)
    {
        const auto& id = standard.identifiers[i];
        EXPECT_TRUE (grown.rows[(size_t) grown.indexOf (id)].section == standard.rows[(size_t) i].section) << id;
    }
}
} // namespace QvParameterTableTest
