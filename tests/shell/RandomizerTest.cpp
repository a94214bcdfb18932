/*
 * Runs the processor's randomizer in its two modes, random draws and reset to defaults, and checks
 * which parameters move and to what values. A typical test puts the parameters in a known state,
 * turns on some group switches, calls randomize and compares the values before and after. Expected
 * sets of indices come from a freshly built ParameterTable, so table rows, getParameters() and
 * paramIdList must share one order. Selectors have to be set before the call, since they decide
 * which block is written. Random calls are repeatable because fixedRandomSeed is set just before
 * each one whose values matter.
 */
#include "support/MessageLoop.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace QvRandomizerTest
{
namespace
{
// onlyGroups clears exactly these names, so a switch absent from the list would keep its earlier
// state and could let extra parameters move in the tests that expect a single block.
const char* const allGroups[] = { "rnd1_in", "rnd1_ducker", "rnd1_delay", "rnd1_filt", "rnd1_mod1", "rnd1_mod2",
                                  "rnd1_fx1", "rnd1_fx2", "rnd1_delayfb", "rnd1_delayout", "rnd1_modknob", "rnd1_fxtype" };

// The values are normalised, 0 to 1, and sit at the index of their parameter, so two snapshots can
// be compared place by place.
std::vector<float> liveValues (Qvecho3AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

float valueOf (Qvecho3AudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState->getParameter (id)->getValue();
}

// Takes a value in the parameter's own units, such as 3 for the fourth entry of a selector, and
// converts it because setValueNotifyingHost expects 0 to 1. The id must exist, as the pointer is
// used unchecked.
void setPlain (Qvecho3AudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.valueTreeState->getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Clears every listed switch before turning on the wanted ones, so the result does not depend on
// earlier calls. An empty list leaves them all off.
void onlyGroups (Qvecho3AudioProcessor& processor, std::initializer_list<const char*> on)
{
    for (const char* group : allGroups)
        processor.randomizerGroups.set (group, false);
    for (const char* group : on)
        processor.randomizerGroups.set (group, true);
}

// Every parameter away from its default, so that a reset shows.
void scramble (Qvecho3AudioProcessor& processor, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* parameter : processor.getParameters())
    {
        // u stays below 0.2, so a default under 0.5 gives a value from 0.8 up and any other
        // default gives one below 0.2. Before any snapping to steps the distance is at least 0.3:
        // a default of 0.5 meets at most 0.2.
        const float u = random.nextFloat() * 0.2f;
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f + u : u);
    }
}

// The framework's generator gives similar first draws for neighbouring
// seeds, so the seeds of a series come from a generator of their own.
std::vector<juce::int64> seeds (int count)
{
    // The constant seed gives the same series on each run, and a short series is the start of a
    // longer one.
    juce::Random source (0x5eed);
    std::vector<juce::int64> result;
    for (int i = 0; i < count; ++i)
        result.push_back (source.nextInt64());
    return result;
}

// Compares exactly, so even the smallest difference counts as a change. Both snapshots must come
// from the same processor layout, because only the length of the first one bounds the loop.
std::set<int> changedIndices (const std::vector<float>& before, const std::vector<float>& after)
{
    std::set<int> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.insert ((int) i);
    return changed;
}

// The rows a randomizer block writes, as the table gives them: those of the
// block (and selection) a member row belongs to, without the rows it keeps,
// and `with` rows from outside it.
std::set<int> blockOf (const char* member, std::initializer_list<const char*> with = {})
{
    ParameterTable table;
    table.build();
    // The member must name a row of the table, because its index is used without a check. Any row
    // of the block serves, as only its block and selection are read.
    const auto& row = table.rows[(size_t) table.indexOf (member)];
    std::set<int> result;
    for (int i : table.randomBlockRows (row.randomBlock, row.selection))
        if (table.rows[(size_t) i].randomRule != QvRandomRule::keep)
            result.insert (i);
    // These are added after the filter, so a row named here is expected even if its own rule is
    // keep. The effect slots use this for their type, which lies outside the knobs' block.
    for (const char* id : with)
        result.insert (table.indexOf (id));
    return result;
}

// What some calls with fixed seeds change: a switch keeps its value on about
// half the draws, so a handful of calls is needed to see every parameter move.
std::set<int> changedByRandomCalls (Qvecho3AudioProcessor& processor, bool reset)
{
    std::set<int> changed;
    // A reset gives the same values each time, so one call shows it all. With 16 random calls a
    // switch that stays put half the time is missed with a chance of 1 in 65536.
    for (const auto seed : seeds (reset ? 1 : 16))
    {
        // Taken anew for each call, so a value that moves in one call and returns in a later one
        // is still counted.
        const auto before = liveValues (processor);
        processor.fixedRandomSeed = seed;
        processor.randomize (reset);
        const auto moved = changedIndices (before, liveValues (processor));
        changed.insert (moved.begin(), moved.end());
    }
    return changed;
}

// Each id must be spelled as in paramIdList: an unknown one has index -1, which is in no set of
// changes, and its check would pass without testing anything.
const juce::StringArray neverWritten { "delay_enginetype", "postfilter_onoff", "postfilter_filtertype", "fxslot1_onoff",
                                       "fxslot1_prepost", "fxslot2_onoff", "fxslot2_prepost", "mod_onoff1", "mod_onoff2",
                                       "mod_typemenu1", "mod_typemenu2", "mod_smooth1", "mod_smooth2", "ducker_onoff",
                                       "ducker_source", "output_dry", "output_drymod1", "output_drymod2", "output_wet",
                                       "output_wetmod1", "output_wetmod2", "output_limit", "output_bypass", "pm_timelink" };
} // namespace

TEST (Randomizer, AllSwitchesOffWritesNothing)
{
    Qvecho3AudioProcessor processor;
    scramble (processor, 1);
    onlyGroups (processor, {});

    for (const bool reset : { false, true })
    {
        // The snapshot follows the scramble, with values far from their defaults, so a reset that
        // ignored the switches would be seen.
        const auto before = liveValues (processor);
        processor.randomize (reset);
        EXPECT_TRUE (changedIndices (before, liveValues (processor)).empty()) << (reset ? "reset" : "random");
    }
}

// Each switch with each selector value writes exactly its block, in both modes.
TEST (Randomizer, EachSelectionChangesOnlyItsBlock)
{
    struct Case
    {
        // A null selector means the block depends on the group switch alone. The selection is in
        // plain units, and an empty block means that the call must leave everything as it is.
        const char* group;
        const char* selector;
        float selection;
        std::set<int> block;
    };

    const Case cases[] = {
        { "rnd1_delay", "delay_enginetype", 0, blockOf ("simple_timerange") },
        { "rnd1_delay", "delay_enginetype", 1, blockOf ("dual_timerange1") },
        { "rnd1_delay", "delay_enginetype", 2, blockOf ("mtap_timerange") },
        { "rnd1_delay", "delay_enginetype", 3, blockOf ("lofi_timerange") },
        { "rnd1_delay", "delay_enginetype", 4, blockOf ("formant_timerange") },
        { "rnd1_delay", "delay_enginetype", 5, blockOf ("pm_delaytime1") },
        { "rnd1_filt", "postfilter_filtertype", 0, blockOf ("postfilter_hplp_locut") },
        { "rnd1_filt", "postfilter_filtertype", 1, blockOf ("postfilter_threeband_lowgain") },
        { "rnd1_filt", "postfilter_filtertype", 2, blockOf ("postfilter_svf_cf") },
        { "rnd1_filt", "postfilter_filtertype", 3, blockOf ("postfilter_tilt_tilt") },
        { "rnd1_mod1", "mod_typemenu1", 0, blockOf ("mod_lfo1_wave") },
        { "rnd1_mod1", "mod_typemenu1", 1, blockOf ("mod_env1_atk") },
        { "rnd1_mod1", "mod_typemenu1", 2, blockOf ("mod_stepseq1_dir") },
        { "rnd1_mod1", "mod_typemenu1", 3, blockOf ("mod_gridseq1_dir") },
        { "rnd1_mod1", "mod_typemenu1", 4, {} },
        { "rnd1_mod1", "mod_typemenu1", 5, {} },
        // The second source and slot act while the first one's switch is off.
        { "rnd1_mod2", "mod_typemenu2", 3, blockOf ("mod_gridseq2_dir") },
        { "rnd1_fx2", nullptr, 0, blockOf ("fxslot2_knob1", { "fxslot2_fxtype" }) },
        { "rnd1_fx1", nullptr, 0, blockOf ("fxslot1_knob1", { "fxslot1_fxtype" }) },
        { "rnd1_in", nullptr, 0, blockOf ("input_level") },
        { "rnd1_delayfb", nullptr, 0, blockOf ("delayshared_feedback") },
        { "rnd1_delayout", nullptr, 0, blockOf ("delaymain_pan") },
        { "rnd1_ducker", nullptr, 0, blockOf ("ducker_sens") },
    };

    Qvecho3AudioProcessor processor;

    for (const auto& c : cases)
    {
        for (const bool reset : { false, true })
        {
            // Repeated for each mode and case: a parameter already at its default would not show
            // up as changed by a reset.
            scramble (processor, 2);
            if (c.selector != nullptr)
                setPlain (processor, c.selector, c.selection);
            // The last two switches are on in each case, so modulation amounts and effect types
            // may be written. That they stay put in the delay or filter cases shows that these
            // switches alone do not reach outside the chosen block.
            onlyGroups (processor, { c.group, "rnd1_modknob", "rnd1_fxtype" });

            const auto changed = changedByRandomCalls (processor, reset);
            // Comparing whole sets catches both a parameter of the block that never moved and one
            // outside it that did.
            EXPECT_EQ (changed, c.block) << c.group << " " << (c.selector != nullptr ? c.selector : "") << " " << c.selection
                                         << (reset ? " reset" : " random");

            for (int i : c.block)
                if (reset)
                {
                    EXPECT_EQ (processor.getParameters()[i]->getValue(), processor.getParameters()[i]->getDefaultValue())
                        << processor.paramIdList[i];
                }
        }
    }
}

TEST (Randomizer, ValuesFallWithinTheirSubRanges)
{
    // Both limits are normalised, as valueOf returns them, not in the parameter's units.
    struct Range
    {
        const char* id;
        float low, high;
    };
    const Range lofiRanges[] = { { "input_level", 0.85f, 1.0f }, { "delayshared_feedback", 0.45f, 0.935f },
                                 { "delaymain_gain", 0.0f, 0.55f }, { "lofi_resample", 0.0f, 0.87f } };
    const Range pmRanges[] = { { "pm_mix1", 0.6f, 0.99f }, { "pm_mix2", 0.6f, 0.99f }, { "pm_fbhicut1", 0.38f, 1.0f } };

    Qvecho3AudioProcessor processor;
    onlyGroups (processor, { "rnd1_in", "rnd1_delay", "rnd1_delayfb", "rnd1_delayout" });

    // Selects the engine, makes 200 seeded calls and keeps the extremes of each parameter. The
    // engine matters because lofi_resample is only written under selection 3 and the pm_ values
    // under 5.
    auto check = [&] (const Range* ranges, size_t numRanges, float engine)
    {
        setPlain (processor, "delay_enginetype", engine);
        // Both starting values lie outside 0 to 1, so the first draw replaces them.
        std::vector<float> lowest (numRanges, 2.0f), highest (numRanges, -1.0f);

        for (const auto seed : seeds (200))
        {
            processor.fixedRandomSeed = seed;
            processor.randomize (false);
            for (size_t r = 0; r < numRanges; ++r)
            {
                const float v = valueOf (processor, ranges[r].id);
                lowest[r] = juce::jmin (lowest[r], v);
                highest[r] = juce::jmax (highest[r], v);
            }
        }

        // Within the range, and spread over most of it.
        for (size_t r = 0; r < numRanges; ++r)
        {
            const float span = ranges[r].high - ranges[r].low;
            EXPECT_GE (lowest[r], ranges[r].low) << ranges[r].id;
            EXPECT_LE (highest[r], ranges[r].high) << ranges[r].id;
            // For input_level the span is 0.15, so the lowest value must be under 0.8575 and the
            // highest above 0.9925. With evenly spread draws, all 200 miss one such edge with a
            // chance of about 0.00004, and the fixed seeds keep the outcome the same on each run.
            EXPECT_LT (lowest[r], ranges[r].low + 0.05f * span) << ranges[r].id;
            EXPECT_GT (highest[r], ranges[r].high - 0.05f * span) << ranges[r].id;
        }
    };

    check (lofiRanges, std::size (lofiRanges), 3.0f);
    check (pmRanges, std::size (pmRanges), 5.0f);
}

TEST (Randomizer, EffectTypesStayBelowTheLastOne)
{
    Qvecho3AudioProcessor processor;
    onlyGroups (processor, { "rnd1_fx1", "rnd1_fx2", "rnd1_fxtype" });

    // Both slots feed one set: 250 calls give 500 draws, about 18 for each of the 28 types. The
    // raw value is the plain type number, not the normalised one.
    std::set<int> seen;
    for (const auto seed : seeds (250))
    {
        processor.fixedRandomSeed = seed;
        processor.randomize (false);
        for (const char* id : { "fxslot1_fxtype", "fxslot2_fxtype" })
            seen.insert ((int) processor.valueTreeState->getRawParameterValue (id)->load());
    }

    EXPECT_EQ (*seen.begin(), 0);
    EXPECT_EQ (*seen.rbegin(), 27);
    // With 0 as the smallest and 27 as the largest, 28 distinct whole numbers mean that no type
    // between them was left out.
    EXPECT_EQ (seen.size(), 28u);
}

// One draw per parameter in index order: with only the delay switch on and
// M-TAP selected, the block's draws are the first of the call.
TEST (Randomizer, DrawsFollowTheIndexOrder)
{
    Qvecho3AudioProcessor processor;
    setPlain (processor, "delay_enginetype", 2.0f);
    onlyGroups (processor, { "rnd1_delay", "rnd1_modknob" });

    for (const auto seed : seeds (4))
    {
        processor.fixedRandomSeed = seed;
        processor.randomize (false);

        // A second generator with the call's seed replays its draws. The set yields indices in
        // ascending order, so a row that was skipped, drawn twice or taken out of turn would shift
        // all the draws after it.
        juce::Random draws (seed);
        const auto block = blockOf ("mtap_timerange");
        std::map<juce::String, float> u;
        for (int i : block)
            u[processor.paramIdList[i]] = draws.nextFloat();

        // The draw is scaled into the parameter's range: 0.5 gives 0.05 + 0.475 = 0.525 here and
        // 0.1 + 0.4 = 0.5 for the next one. The comparison leaves room for rounding.
        EXPECT_FLOAT_EQ (valueOf (processor, "mtap_delaytime"), 0.05f + u["mtap_delaytime"] * 0.95f);
        EXPECT_FLOAT_EQ (valueOf (processor, "mtap_timemod1"), 0.1f + u["mtap_timemod1"] * 0.8f);
        EXPECT_FLOAT_EQ (valueOf (processor, "mtap_spread"), u["mtap_spread"]);
        for (int tap = 1; tap <= 8; ++tap)
        {
            const auto id = "mtap_tap" + juce::String (tap);
            // A switch has no range to scale into: a draw of exactly 0.5 or more turns it on.
            EXPECT_EQ (valueOf (processor, id), u[id] >= 0.5f ? 1.0f : 0.0f) << id << ", draw " << u[id];
        }
    }

    // The taps default to on, so a reset must bring back all eight, whatever the last draws left.
    processor.randomize (true);
    for (int tap = 1; tap <= 8; ++tap)
        EXPECT_EQ (valueOf (processor, "mtap_tap" + juce::String (tap)), 1.0f);
}

// With the modulation-amount switch off, every amount in the input, engine,
// delay output, feedback and filter blocks stays; dual_time2mod1 alone moves.
TEST (Randomizer, ModulationAmountSwitchOffKeepsTheAmounts)
{
    Qvecho3AudioProcessor processor;

    for (const bool reset : { false, true })
    {
        scramble (processor, 3);
        // The engine and filter chosen here must match the dual_ and postfilter_svf_ blocks
        // checked below; under other selections those rows would not move.
        setPlain (processor, "delay_enginetype", 1.0f);
        setPlain (processor, "postfilter_filtertype", 2.0f);
        for (const char* group : allGroups)
            processor.randomizerGroups.set (group, true);
        processor.randomizerGroups.set ("rnd1_modknob", false);

        const auto changed = changedByRandomCalls (processor, reset);

        for (const auto& block : { blockOf ("input_level"), blockOf ("dual_timerange1"),
                                   blockOf ("delayshared_feedback"), blockOf ("delaymain_pan"),
                                   blockOf ("postfilter_svf_cf") })
        {
            for (int i : block)
            {
                const auto& id = processor.paramIdList[i];
                // Amounts are recognised by the ending of their id. dual_time2mod1 has that ending
                // too and needs the exception, while dual_timerange1 does not and is expected to
                // move.
                const bool amount = id.endsWith ("mod1") || id.endsWith ("mod2");
                const bool expectChange = ! amount || id == "dual_time2mod1";
                EXPECT_EQ (changed.count (i) == 1, expectChange) << id << (reset ? " reset" : " random");
            }
        }
    }
}

TEST (Randomizer, NeverWritesTheSwitchesSelectorsAndOutput)
{
    Qvecho3AudioProcessor processor;
    processor.outLock = false;
    processor.duckLock = true; // the ducker switch writes its three values regardless

    for (const bool reset : { false, true })
    {
        scramble (processor, 4);
        // This selects the engine of the pm_ block, so pm_timelink, pm_hold and pm_holdrev are
        // tested while their engine is the one being randomized.
        setPlain (processor, "delay_enginetype", 5.0f);
        setPlain (processor, "ducker_sens", 0.9f);
        for (const char* group : allGroups)
            processor.randomizerGroups.set (group, true);

        const auto before = liveValues (processor);
        const auto changed = changedByRandomCalls (processor, reset);

        for (const auto& id : neverWritten)
            EXPECT_EQ (changed.count (processor.paramIdList.indexOf (id)), 0u) << id;
        for (const char* id : { "pm_hold", "pm_holdrev" })
            EXPECT_EQ (changed.count (processor.paramIdList.indexOf (id)), 0u) << id;
        // Shows that the calls did write something; the checks for unchanged values would also
        // pass if randomize did nothing.
        EXPECT_EQ (changed.count (processor.paramIdList.indexOf ("ducker_sens")), 1u);
        if (reset)
        {
            EXPECT_EQ (valueOf (processor, "ducker_sens"), 0.5f);
        }
    }
}

TEST (Randomizer, OneUndoRevertsAWholeCall)
{
    Qvecho3AudioProcessor processor;
    scramble (processor, 5);
    // Moves the scrambled values into the tree before a new transaction begins. Otherwise the
    // scramble could fall into the same undo step as the randomizer's changes, and the undo would
    // go back too far.
    processor.flushParameterTree();
    processor.undoManager->beginNewTransaction();
    const auto before = liveValues (processor);

    processor.randomize (false);
    // The group switches are as the constructor leaves them. A large number of changes makes sure
    // the undo has something to revert.
    EXPECT_GT (changedIndices (before, liveValues (processor)).size(), 50u);

    EXPECT_TRUE (processor.undoManager->undo());
    EXPECT_TRUE (changedIndices (before, liveValues (processor)).empty());
}

// Until the tree's timer flushes it holds the value from before the
// automation; a reset to that same value must not be swallowed.
TEST (Randomizer, ResetRightAfterAutomationLoadsTheDefault)
{
    Qvecho3AudioProcessor processor;
    // Gives the tree's timer time to run, so the tree holds the settled starting values before the
    // automation.
    runMessageLoopFor (100);
    onlyGroups (processor, { "rnd1_in" });

    // No message loop runs between this and the reset, so the live value is 0.4 while the tree
    // still holds the default of 0. The reset has to act on the live value.
    processor.valueTreeState->getParameter ("input_drive")->setValueNotifyingHost (0.4f);
    processor.randomize (true);
    EXPECT_EQ (valueOf (processor, "input_drive"), 0.0f);
}
} // namespace QvRandomizerTest
