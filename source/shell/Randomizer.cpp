/*
 * Randomizes the live parameters or resets them to their defaults, group by group, as far as the
 * group switches allow. A pass seeds the shared generator and then visits the groups in a fixed
 * order inside one user step. Most of the work is done by a block writer, which asks the parameter
 * table for the rows of a block under the current selection and writes each row it may touch.
 * Values are normalised throughout, and the draws come from one sequence, so the order of the
 * groups decides which draw a parameter gets.
 */
#include "shell/QvParamBase.h"

namespace
{
// The selectors a block follows; each block's rows name their selection in the table.
constexpr const char* delayEngineSelector = "delay_enginetype";
constexpr const char* postFilterSelector = "postfilter_filtertype";
// Indexed by source together with modSourceBlocks, so both arrays must keep the same order and
// length.
constexpr const char* modTypeSelectors[] = { "mod_typemenu1", "mod_typemenu2" };
constexpr QvRandomBlock modSourceBlocks[] = { QvRandomBlock::modSource1, QvRandomBlock::modSource2 };

// The effect type, written apart from its slot's block when the type switch is on.
constexpr const char* fxTypes[] = { "fxslot1_fxtype", "fxslot2_fxtype" };
constexpr QvRandomBlock fxSlotBlocks[] = { QvRandomBlock::fxSlot1, QvRandomBlock::fxSlot2 };

// Random types stay below the last one: 0.96 x 28 reaches 26.88, which snaps to 27.
constexpr float fxTypeDrawScale = 0.96f;

// Where a random value may fall, so that a random patch stays usable; every
// parameter not listed takes the full range.
struct SubRange
{
    const char* identifier;
    // Normalised bounds, as fractions of the parameter's range and not in its own units.
    double low, high;
};

// Identifiers must match the parameter's exactly: a misspelt row raises no error, and its
// parameter simply takes the full range.
constexpr SubRange subRanges[] = {
    { "input_level", 0.85, 1.0 },        { "input_level_mod1", 0.35, 0.75 },   { "input_level_mod2", 0.35, 0.75 },
    { "input_drive", 0.0, 0.45 },        { "input_drive_mod1", 0.25, 0.7 },    { "input_drive_mod2", 0.25, 0.7 },
    { "input_hp", 0.0, 0.45 },           { "input_hp_mod1", 0.15, 0.75 },      { "input_hp_mod2", 0.15, 0.75 },
    { "input_lp", 0.55, 1.0 },           { "input_lp_mod1", 0.35, 0.75 },      { "input_lp_mod2", 0.35, 0.75 },

    { "simple_delaytime", 0.05, 1.0 },   { "simple_timemod1", 0.1, 0.9 },      { "simple_timemod2", 0.1, 0.9 },

    { "dual_delaytime1", 0.05, 1.0 },    { "dual_delaytime2", 0.05, 1.0 },
    { "dual_time1mod1", 0.1, 0.9 },      { "dual_time1mod2", 0.1, 0.9 },
    { "dual_time2mod1", 0.1, 0.9 },      { "dual_time2mod2", 0.1, 0.9 },

    { "mtap_delaytime", 0.05, 1.0 },     { "mtap_timemod1", 0.1, 0.9 },        { "mtap_timemod2", 0.1, 0.9 },

    { "lofi_delaytime", 0.05, 1.0 },     { "lofi_resample", 0.0, 0.87 },
    { "lofi_timemod1", 0.1, 0.9 },       { "lofi_timemod2", 0.1, 0.9 },
    { "lofi_bitmod1", 0.1, 0.9 },        { "lofi_bitmod2", 0.1, 0.9 },
    { "lofi_rsmod1", 0.1, 0.9 },         { "lofi_rsmod2", 0.1, 0.9 },

    { "formant_delaytime", 0.05, 1.0 },  { "formant_vowelsmooth", 0.0, 0.85 },
    { "formant_timemod1", 0.1, 0.9 },    { "formant_timemod2", 0.1, 0.9 },

    { "pm_fbhicut1", 0.38, 1.0 },        { "pm_fbhicut2", 0.38, 1.0 },
    { "pm_mix1", 0.6, 0.99 },            { "pm_mix2", 0.6, 0.99 },
    { "pm_time1mod1", 0.1, 0.9 },        { "pm_time1mod2", 0.1, 0.9 },
    { "pm_time2mod1", 0.1, 0.9 },        { "pm_time2mod2", 0.1, 0.9 },

    { "delaymain_out", 0.85, 1.0 },      { "delaymain_outmod1", 0.25, 0.75 },  { "delaymain_outmod2", 0.25, 0.75 },
    { "delaymain_gain", 0.0, 0.55 },

    { "delayshared_feedback", 0.45, 0.935 }, { "delayshared_fbhp", 0.0, 0.5 }, { "delayshared_fblp", 0.4, 1.0 },

    { "postfilter_hplp_locut", 0.0, 0.47 },         { "postfilter_hplp_hicut", 0.45, 1.0 },
    { "postfilter_threeband_lowgain", 0.2, 0.77 },  { "postfilter_threeband_midgain", 0.2, 0.77 },
    { "postfilter_threeband_highgain", 0.2, 0.77 }, { "postfilter_svf_reso", 0.0, 0.85 },
};

// Maps a draw from 0 to 1 linearly onto the listed range. For input_level, 0.5 gives 0.85 + 0.5 x
// 0.15 = 0.925.
float drawWithin (const juce::String& identifier, float u)
{
    for (const auto& range : subRanges)
        if (identifier == range.identifier)
            return (float) range.low + u * (float) (range.high - range.low);
    return u;
}

// Goes by the suffix alone, so input_level_mod1 and simple_timemod2 count, while mod_typemenu1
// does not.
bool isModulationAmount (const juce::String& identifier)
{
    return identifier.endsWith ("mod1") || identifier.endsWith ("mod2");
}

} // namespace

// What a selector picks: its live value over its range, truncated.
int QvParamBase::selectionOf (const char* selector) const
{
    const int index = parameterTable->indexOf (selector);
    // With a range ending at 4, a live value of 0.8 gives 3.2 and so selection 3. The product is
    // the plain value only for a range that starts at 0. A missing parameter reads as 0 and picks
    // selection 0.
    return (int) (liveValue (index) * parameterTable->ranges[index].end);
}

// A group that has no entry counts as off.
bool QvParamBase::isGroupOn (const juce::String& group) const
{
    return randomizerGroups.contains (group) && randomizerGroups[group];
}

// In random mode every parameter of the block takes one draw, also the ones
// that are then left alone, so a block's values do not shift with the switches.
void QvParamBase::randomizeBlock (bool resetToDefaults, QvRandomBlock block, int selection, bool gateModAmounts)
{
    // Only callers that pass gateModAmounts heed the rnd1_modknob switch; for the others
    // modulation amounts are written like any other row.
    const bool keepModAmounts = gateModAmounts && ! isGroupOn ("rnd1_modknob");

    for (const int i : parameterTable->randomBlockRows (block, selection))
    {
        const auto& identifier = paramIdList[i];
        const auto rule = parameterTable->rows[(size_t) i].randomRule;
        // Drawn before the skips below, because a skipped row must still use up its place in the
        // sequence. A reset draws nothing.
        const float u = resetToDefaults ? 0.0f : randomGenerator.nextFloat();

        if (rule == QvRandomRule::keep)
            continue;
        if (keepModAmounts && rule != QvRandomRule::ignoresModSwitch && isModulationAmount (identifier))
            continue;

        if (resetToDefaults)
        {
            // The default is already normalised, so it bypasses the sub-ranges, which bound random
            // draws only.
            if (auto* parameter = valueTreeState->getParameter (identifier))
                setParameterByIndex (i, parameter->getDefaultValue());
        }
        else
        {
            setParameterByIndex (i, drawWithin (identifier, u));
        }
    }
}

void QvParamBase::randomize (bool resetToDefaults)
{
    // With a fixed seed, a pass repeats its values as long as the group switches and selections
    // are the same. A group that is off takes no draws, which moves the later groups to earlier
    // places in the sequence.
    if (fixedRandomSeed.has_value())
        randomGenerator.setSeed (*fixedRandomSeed);
    else
        randomGenerator.setSeedRandomly();

    asOneUserStep ([&]
    {
        if (isGroupOn ("rnd1_in"))
            randomizeBlock (resetToDefaults, QvRandomBlock::input, -1, true);

        // The selection is read before the block is written, so the rows are those of the engine
        // in force at that moment.
        if (isGroupOn ("rnd1_delay"))
            randomizeBlock (resetToDefaults, QvRandomBlock::delayEngine, selectionOf (delayEngineSelector), true);

        if (isGroupOn ("rnd1_delayout"))
            randomizeBlock (resetToDefaults, QvRandomBlock::delayOutput, -1, true);

        if (isGroupOn ("rnd1_delayfb"))
            randomizeBlock (resetToDefaults, QvRandomBlock::delayFeedback, -1, true);

        if (isGroupOn ("rnd1_filt"))
            randomizeBlock (resetToDefaults, QvRandomBlock::postFilter, selectionOf (postFilterSelector), true);

        // Each source and each slot has a switch of its own.
        if (isGroupOn ("rnd1_mod1"))
            randomizeModSource (resetToDefaults, 0);
        if (isGroupOn ("rnd1_mod2"))
            randomizeModSource (resetToDefaults, 1);

        if (isGroupOn ("rnd1_fx1"))
            randomizeFxSlot (resetToDefaults, 0);
        if (isGroupOn ("rnd1_fx2"))
            randomizeFxSlot (resetToDefaults, 1);

        if (isGroupOn ("rnd1_ducker"))
            randomizeBlock (resetToDefaults, QvRandomBlock::ducker, -1, false);
    });
}

// Neither seeds the generator nor opens a user step; randomize does both before it calls this.
void QvParamBase::randomizeModSource (bool resetToDefaults, int source)
{
    // Guards the two-element arrays against an index outside 0 and 1; such a call changes nothing.
    if (! juce::isPositiveAndBelow (source, 2))
        return;

    randomizeBlock (resetToDefaults, modSourceBlocks[source], selectionOf (modTypeSelectors[source]), false);
}

void QvParamBase::randomizeFxSlot (bool resetToDefaults, int slot)
{
    if (! juce::isPositiveAndBelow (slot, 2))
        return;

    const int typeIndex = parameterTable->indexOf (fxTypes[slot]);
    const bool typeToo = isGroupOn ("rnd1_fxtype");
    // Drawn even when the type switch is off, so the slot's other parameters get the same draws
    // either way.
    const float u = resetToDefaults ? 0.0f : randomGenerator.nextFloat();

    if (typeToo)
    {
        if (resetToDefaults)
            setParameterByIndex (typeIndex, valueTreeState->getParameter (paramIdList[typeIndex])->getDefaultValue());
        else
            setParameterByIndex (typeIndex, fxTypeDrawScale * u);
    }

    randomizeBlock (resetToDefaults, fxSlotBlocks[slot], -1, false);
}
