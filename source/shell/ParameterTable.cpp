/*
 * Turns one compile-time list of parameter descriptions into the rows, ranges and defaults that a
 * table object serves. The list is expanded into single rows by standardRows(), numbered families
 * included, and build() takes such rows and fills parallel arrays from them, so build() has to run
 * before any lookup by index. An index means the same parameter in all those arrays and in the
 * lists randomBlockRows() gives. Stored values are looked up by identifier instead, so moving a
 * row within the list changes its index but not what an existing file loads. A value missing from
 * a file is replaced by the one its row carries for that case.
 */
#include "shell/ParameterTable.h"
#include "shell/GuardedXml.h"

namespace
{
using S = QvSection;
using D = QvDisplayKind;
using B = QvRandomBlock;

// Where a row stands for the randomizer: a block, a selection within that block, and a rule for
// rows that need other treatment. The three travel together through Entry and are split into
// separate ParameterRow fields by rowOf(). The small constants and functions below build it, so
// that a table line reads as words rather than as three bare values.
struct Random
{
    // A block may gather rows from any place in the table; randomBlockRows() finds them by this
    // value, not by their position.
    B block;
    // Which of a block's alternatives the row belongs to, or -1 in a block that has none. The
    // delay engine rows use 0 to 5, matching the values 0 to 5 of delay_enginetype, and the post
    // filter rows use 0 to 3, matching postfilter_filtertype. The number has to follow the order
    // of that menu, since randomBlockRows() compares it for equality.
    int selection;
    QvRandomRule rule;
};

// For rows that belong to no block, such as the type menus, the section switches and the output
// levels. Their selection of -1 is never compared, because randomBlockRows() answers an empty list
// for B::none before it looks at any row.
constexpr Random none { B::none, -1, QvRandomRule::write };
// The usual case. Leaving the selection out gives -1, which is right only for a block whose rows
// all leave it out: a delay engine row without its number would be found under none of the engines
// 0 to 5.
constexpr Random rnd (B block, int selection = -1) { return { block, selection, QvRandomRule::write }; }
// The row still counts as part of its block and is still listed by randomBlockRows(); only its
// rule differs. Code that goes through such a list has to read randomRule to tell these rows from
// the others. The selection has no default here, so it must be written out.
constexpr Random kept (B block, int selection) { return { block, selection, QvRandomRule::keep }; }
// Like kept(), this changes the rule alone and leaves the row in its block's list.
constexpr Random evenWithModSwitchOff (B block, int selection) { return { block, selection, QvRandomRule::ignoresModSwitch }; }

// What a stored file that lacks a row loads for it (in the units of the
// row's default): the last argument of every row added since files were first
// stored, r (..., whenAbsent (0.5f)).
struct WhenAbsent
{
    // Counted from 0 to the row's max, not from 0 to 1. For a row with a max of 19, the eighth
    // position is written as 7; normalisedWhenAbsent() makes 7 / 19, about 0.368, of it. Writing
    // 0.368 here would load about 0.019 instead.
    float value;
};

// The value gets a type of its own because a bare float does not convert to it: a stray tenth
// number in a table line fails to compile instead of being taken for a load value.
constexpr WhenAbsent whenAbsent (float value) { return { value }; }

// One row, or a numbered family ("prefix" + 1 .. count) of equal rows.
struct Entry
{
    // Plain character pointers keep the whole table a compile-time constant, which the row count
    // check below depends on; juce::String objects are made only when the rows are expanded. The
    // id is also the attribute or property name under which a value is stored, so changing one
    // makes existing files count as lacking that row. For a family it is only the part before the
    // number.
    const char* id;
    // Not a key: two rows share the name "Dummy". Look a row up by its id.
    const char* name;
    int count;   // 0 for a single row
    // The range starts at 0 and ends at max, and def lies on that same scale. A step of 0 makes
    // the row continuous, a step of 1 gives whole positions: 19, 1, 7 means the positions 0 to 19
    // with 7 as the default.
    float max, step, def;
    S section;
    D display;
    Random random;
    // On the scale of def, but independent of it: a row may default to 1 and still load 0 from a
    // file that lacks it.
    float whenAbsent;
    // Tells a stated value from the implied 0, which whenAbsent alone cannot do once a row states
    // 0 itself. Only the compile-time count reads it; it is not passed on to ParameterRow.
    bool statesWhenAbsent;
};

// The rows stored from the first files on. A file lacking one of them (cut
// short or written by hand) has always loaded it as 0, whatever its default,
// and still does; these forms say so once for all of them.
constexpr Entry r (const char* id, const char* name, float max, float step, float def, S section, D display, Random random)
{
    // The braces fill Entry by position, so their order must follow its fields. Max, step and def
    // are all floats, and two of them swapped would still compile. The count of 0 marks a single
    // row whose id is used as it stands; a count of 1 would make a family of one, with "1" added
    // to its id and name.
    return { id, name, 0, max, step, def, section, display, random, 0.0f, false };
}

// The count comes before the range, so 8, 1, 1, 1 in the mtap_tap line reads as eight rows with
// max 1, step 1 and default 1. The members differ in nothing but their number: they share range,
// default, section, display and randomizer place. If one member has to differ, the family must be
// written out as single rows with the same numbered ids, in the same order.
constexpr Entry f (const char* idPrefix, const char* namePrefix, int count, float max, float step, float def, S section,
                   D display, Random random)
{
    return { idPrefix, namePrefix, count, max, step, def, section, display, random, 0.0f, false };
}

// A row added later: every session, preset and snapshot stored before it
// lacks it and loads `absent`.
constexpr Entry r (const char* id, const char* name, float max, float step, float def, S section, D display, Random random,
                   WhenAbsent absent)
{
    // The flag is set even if the stated value is 0, so whenAbsent (0.0f) also keeps the row out
    // of the count of first rows. This form is told from the shorter one by its extra argument
    // alone.
    return { id, name, 0, max, step, def, section, display, random, absent.value, true };
}

// The one stated value holds for each member of the family, and countRows (true) leaves out all of
// its rows, not just one.
constexpr Entry f (const char* idPrefix, const char* namePrefix, int count, float max, float step, float def, S section,
                   D display, Random random, WhenAbsent absent)
{
    return { idPrefix, namePrefix, count, max, step, def, section, display, random, absent.value, true };
}

// A row's randomizer block and selection follow what its parameter acts in:
// a row inserted anywhere in its section joins its block by saying so here.
constexpr Entry entries[] = {
    r ("input_level", "Input Level", 1, 0, 1, S::input, D::inputLevelDecibels, rnd (B::input)),
    r ("input_level_mod1", "Input Level Mod1", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_level_mod2", "Input Level Mod2", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_drive", "Input Drive", 1, 0, 0, S::input, D::inputDriveDecibels, rnd (B::input)),
    r ("input_drive_mod1", "Input Drive Mod1", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_drive_mod2", "Input Drive Mod2", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_hp", "Input HP", 1, 0, 0, S::input, D::zeroToHundred, rnd (B::input)),
    r ("input_hp_mod1", "Input HP Mod1", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_hp_mod2", "Input HP Mod2", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_lp", "Input LP", 1, 0, 1, S::input, D::zeroToHundred, rnd (B::input)),
    r ("input_lp_mod1", "Input LP Mod1", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("input_lp_mod2", "Input LP Mod2", 1, 0, 0.5f, S::input, D::none, rnd (B::input)),
    r ("delay_enginetype", "Delay Engine Type", 5, 1, 0, S::delay, D::none, none),
    r ("simple_timerange", "Simple Time Range", 2, 1, 1, S::delay, D::none, rnd (B::delayEngine, 0)),
    r ("simple_delaytime", "Simple Time", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 0)),
    r ("simple_timemod1", "Simple Time Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 0)),
    r ("simple_timemod2", "Simple Time Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 0)),
    r ("simple_timesync", "Simple Time Sync", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 0)),
    r ("simple_timepingpong", "Simple PingPong", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 0)),
    r ("simple_timeoffset", "Simple Time Offset", 1, 0, 0, S::delay, D::timeOffsetPercent, rnd (B::delayEngine, 0)),
    r ("dual_timerange1", "Dual Time1 Range", 2, 1, 1, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_delaytime1", "Dual Time1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_time1mod1", "Dual Time1 Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_time1mod2", "Dual Time1 Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_time1sync", "Dual Time1 Sync", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_timepingpong", "Dual PingPong", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_timepingpong2", "Dual PingPong2", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_timerange2", "Dual Time2 Range", 2, 1, 1, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_delaytime2", "Dual Time2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_time2mod1", "Dual Time2 Mod1", 1, 0, 0.5f, S::delay, D::none, evenWithModSwitchOff (B::delayEngine, 1)),
    r ("dual_time2mod2", "Dual Time2 Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("dual_time2sync", "Dual Time2 Sync", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 1)),
    r ("mtap_timerange", "M-Tap Time Range", 2, 1, 1, S::delay, D::none, rnd (B::delayEngine, 2)),
    r ("mtap_delaytime", "M-Tap Time", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 2)),
    r ("mtap_timemod1", "M-Tap Time Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 2)),
    r ("mtap_timemod2", "M-Tap Time Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 2)),
    r ("mtap_timesync", "M-Tap Time Sync", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 2)),
    r ("mtap_spread", "M-Tap Spread", 1, 0, 0, S::delay, D::percent, rnd (B::delayEngine, 2)),
    f ("mtap_tap", "M-Tap Tap", 8, 1, 1, 1, S::delay, D::none, rnd (B::delayEngine, 2)),
    r ("lofi_timerange", "Lofi Time Range", 2, 1, 1, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_delaytime", "Lofi Time", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_timemod1", "Lofi Time Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_timemod2", "Lofi Time Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_timesync", "Lofi Time Sync", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_timepingpong", "Lofi PingPong", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_timeoffset", "Dummy", 1, 0, 0, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_lofiprepost", "Lofi PrePost", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_bit", "Lofi Bit Reduce", 1, 0, 0, S::delay, D::bitDepth, rnd (B::delayEngine, 3)),
    r ("lofi_bitmod1", "Lofi Bit Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_bitmod2", "Lofi Bit Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_resample", "Lofi Down Samp", 1, 0, 0, S::delay, D::zeroToHundred, rnd (B::delayEngine, 3)),
    r ("lofi_rsmod1", "Lofi RS Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("lofi_rsmod2", "Lofi RS Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 3)),
    r ("formant_timerange", "Formant Time Range", 2, 1, 1, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_delaytime", "Formant Time", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_timemod1", "Formant Time Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_timemod2", "Formant Time Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_timesync", "Formant Time Sync", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_timepingpong", "Formant PingPong", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_timeoffset", "Dummy", 1, 0, 0, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelprepost", "Formant PrePost", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelleft", "Formant VowelL", 4, 1, 4, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelleftmod1", "Frmnt VowelL Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelleftmod2", "Frmnt VowelL Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelright", "Formant VowelR", 4, 1, 4, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelrightmod1", "Frmnt VowelR Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelrightmod2", "Frmnt VowelR Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("formant_vowelsmooth", "Frmnt Vowel Smooth", 1, 0, 0, S::delay, D::none, rnd (B::delayEngine, 4)),
    r ("pm_delaytime1", "PM Delay Time1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_time1mod1", "PM Time1 Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_time1mod2", "PM Time1 Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_delaytime2", "PM Delay Time2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_time2mod1", "PM Time2 Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_time2mod2", "PM Time2 Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_timeadjust", "PM Time Adjust", 1, 0, 1, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_timemul", "PM Time Multiply", 7, 1, 0, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_hold", "PM Hold", 1, 1, 0, S::delay, D::none, kept (B::delayEngine, 5)),
    r ("pm_holdrev", "PM Hold Rev", 1, 1, 0, S::delay, D::none, kept (B::delayEngine, 5)),
    r ("pm_holdlevel", "PM Hold Lev", 1, 0, 1, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_fb1", "PM FB1", 1, 0, 0.5f, S::delay, D::pmFeedbackPercent, rnd (B::delayEngine, 5)),
    r ("pm_fb1mod1", "PM FB1 Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_fb1mod2", "PM FB1 Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_fbhicut1", "PM FB HiCut1", 1, 0, 1, S::delay, D::zeroToHundred, rnd (B::delayEngine, 5)),
    r ("pm_fb2", "PM FB2", 1, 0, 0.5f, S::delay, D::pmFeedbackPercent, rnd (B::delayEngine, 5)),
    r ("pm_fb2mod1", "PM FB2 Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_fb2mod2", "PM FB2 Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_fbhicut2", "PM FB HiCut2", 1, 0, 1, S::delay, D::zeroToHundred, rnd (B::delayEngine, 5)),
    r ("pm_phaseinv1", "PM Phase Inv1", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_phaseinv2", "PM Phase Inv2", 1, 1, 0, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_mix1", "PM Mix1", 1, 0, 1, S::delay, D::zeroToHundred, rnd (B::delayEngine, 5)),
    r ("pm_pan1", "PM Pan1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("pm_mix2", "PM Mix2", 1, 0, 1, S::delay, D::zeroToHundred, rnd (B::delayEngine, 5)),
    r ("pm_pan2", "PM Pan2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayEngine, 5)),
    r ("delayshared_feedback", "Delay FB", 1, 0, 0.5f, S::delay, D::feedbackPercent, rnd (B::delayFeedback)),
    r ("delayshared_fbmod1", "Delay FB Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayFeedback)),
    r ("delayshared_fbmod2", "Delay FB Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayFeedback)),
    r ("delayshared_xfeedback", "Delay XFB", 1, 1, 0, S::delay, D::none, rnd (B::delayFeedback)),
    r ("delayshared_fbhp", "Delay FB HP", 1, 0, 0, S::delay, D::zeroToHundred, rnd (B::delayFeedback)),
    r ("delayshared_fblp", "Delay FB LP", 1, 0, 1, S::delay, D::zeroToHundred, rnd (B::delayFeedback)),
    r ("delaymain_pan", "Delay Pan", 1, 0, 0.5f, S::delay, D::pan, rnd (B::delayOutput)),
    r ("delaymain_panlocation", "Simple Pan", 1, 1, 1, S::delay, D::none, rnd (B::delayOutput)),
    r ("delaymain_panmod1", "Delay Pan Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayOutput)),
    r ("delaymain_panmod2", "Delay Pan Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayOutput)),
    r ("delaymain_out", "Delay Out Lev", 1, 0, 1, S::delay, D::levelDecibels, rnd (B::delayOutput)),
    r ("delaymain_outmod1", "Delay Out Mod1", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayOutput)),
    r ("delaymain_outmod2", "Delay Out Mod2", 1, 0, 0.5f, S::delay, D::none, rnd (B::delayOutput)),
    r ("delaymain_gain", "Delay Gain", 1, 0, 0, S::delay, D::delayGainDecibels, rnd (B::delayOutput)),
    r ("postfilter_onoff", "Post Filter On/Off", 1, 1, 0, S::postFilter, D::none, none),
    r ("postfilter_filtertype", "Post Filter Type", 3, 1, 0, S::postFilter, D::none, none),
    r ("postfilter_hplp_locut", "Post Filter LoCut", 1, 0, 0, S::postFilter, D::zeroToHundred, rnd (B::postFilter, 0)),
    r ("postfilter_hplp_hicut", "Post Filter HiCut", 1, 0, 1, S::postFilter, D::zeroToHundred, rnd (B::postFilter, 0)),
    r ("postfilter_threeband_lowgain", "3Band Low Gain", 1, 0, 0.5f, S::postFilter, D::eqGainDecibels, rnd (B::postFilter, 1)),
    r ("postfilter_threeband_lowfreq", "3Band Low Freq", 1, 0, 0.5f, S::postFilter, D::eqLowFrequency, rnd (B::postFilter, 1)),
    r ("postfilter_threeband_midgain", "3Band Mid Gain", 1, 0, 0.5f, S::postFilter, D::eqGainDecibels, rnd (B::postFilter, 1)),
    r ("postfilter_threeband_midfreq", "3Band Mid Freq", 1, 0, 0.5f, S::postFilter, D::eqMidFrequency, rnd (B::postFilter, 1)),
    r ("postfilter_threeband_highgain", "3Band High Gain", 1, 0, 0.5f, S::postFilter, D::eqGainDecibels, rnd (B::postFilter, 1)),
    r ("postfilter_threeband_highfreq", "3Band High Freq", 1, 0, 0.5f, S::postFilter, D::eqHighFrequency, rnd (B::postFilter, 1)),
    r ("postfilter_svf_cf", "SVF Cutoff", 1, 0, 0.5f, S::postFilter, D::svfCutoff, rnd (B::postFilter, 2)),
    r ("postfilter_svf_cfmod1", "SVF CF Mod1", 1, 0, 0.5f, S::postFilter, D::none, rnd (B::postFilter, 2)),
    r ("postfilter_svf_cfmod2", "SVF CF Mod2", 1, 0, 0.5f, S::postFilter, D::none, rnd (B::postFilter, 2)),
    r ("postfilter_svf_reso", "SVF Reso", 1, 0, 0, S::postFilter, D::zeroToHundred, rnd (B::postFilter, 2)),
    r ("postfilter_svf_morph", "SVF Morph", 1, 0, 0, S::postFilter, D::none, rnd (B::postFilter, 2)),
    r ("postfilter_tilt_tilt", "Tilt Tilt", 1, 0, 0.5f, S::postFilter, D::tilt, rnd (B::postFilter, 3)),
    r ("postfilter_tilt_crossfreq", "Tilt Cross Freq", 1, 0, 0.5f, S::postFilter, D::tiltCrossover, rnd (B::postFilter, 3)),
    r ("fxslot1_onoff", "FX1 OnOff", 1, 1, 1, S::fxSlot1, D::none, none),
    r ("fxslot1_prepost", "FX1 PrePost", 1, 1, 1, S::fxSlot1, D::none, none),
    r ("fxslot1_fxtype", "FX1 FX Type", 28, 1, 0, S::fxSlot1, D::none, none),
    f ("fxslot1_knob", "FX1 Knob", 5, 1, 0, 0, S::fxSlot1, D::none, rnd (B::fxSlot1)),
    f ("fxslot1_button", "FX1 Button", 4, 1, 1, 0, S::fxSlot1, D::none, rnd (B::fxSlot1)),
    r ("fxslot2_onoff", "FX2 OnOff", 1, 1, 1, S::fxSlot2, D::none, none),
    r ("fxslot2_prepost", "FX2 PrePost", 1, 1, 1, S::fxSlot2, D::none, none),
    r ("fxslot2_fxtype", "FX2 FX Type", 28, 1, 0, S::fxSlot2, D::none, none),
    f ("fxslot2_knob", "FX2 Knob", 5, 1, 0, 0, S::fxSlot2, D::none, rnd (B::fxSlot2)),
    f ("fxslot2_button", "FX2 Button", 4, 1, 1, 0, S::fxSlot2, D::none, rnd (B::fxSlot2)),
    r ("mod_onoff1", "Mod1 OnOff ", 1, 1, 1, S::modulation, D::none, none),
    r ("mod_onoff2", "Mod2 OnOff ", 1, 1, 1, S::modulation, D::none, none),
    r ("mod_typemenu1", "Mod1 Type ", 5, 1, 0, S::modulation, D::none, none),
    r ("mod_typemenu2", "Mod2 Type ", 5, 1, 0, S::modulation, D::none, none),
    r ("mod_smooth1", "Mod1 Smooth", 1, 0, 0, S::modulation, D::none, none),
    r ("mod_smooth2", "Mod2 Smooth", 1, 0, 0, S::modulation, D::none, none),
    r ("mod_lfo1_wave", "LFO1 Wave ", 5, 1, 0, S::modulation, D::none, rnd (B::modSource1, 0)),
    r ("mod_lfo1_rate", "LFO1 Rate ", 1, 0, 0.3f, S::modulation, D::lfoRate, rnd (B::modSource1, 0)),
    r ("mod_lfo1_ratesync", "LFO1 Rate Sync ", 1, 1, 0, S::modulation, D::none, rnd (B::modSource1, 0)),
    r ("mod_lfo1_phase", "LFO1 Phase ", 1, 0, 0, S::modulation, D::percent, rnd (B::modSource1, 0)),
    r ("mod_lfo2_wave", "LFO2 Wave ", 5, 1, 0, S::modulation, D::none, rnd (B::modSource2, 0)),
    r ("mod_lfo2_rate", "LFO2 Rate ", 1, 0, 0.3f, S::modulation, D::lfoRate, rnd (B::modSource2, 0)),
    r ("mod_lfo2_ratesync", "LFO2 Rate Sync ", 1, 1, 0, S::modulation, D::none, rnd (B::modSource2, 0)),
    r ("mod_lfo2_phase", "LFO2 Phase ", 1, 0, 0, S::modulation, D::percent, rnd (B::modSource2, 0)),
    r ("mod_env1_atk", "Env1 Attack", 1, 0, 0.5f, S::modulation, D::envAttack, rnd (B::modSource1, 1)),
    r ("mod_env1_rel", "Env1 Release", 1, 0, 0.5f, S::modulation, D::envRelease, rnd (B::modSource1, 1)),
    r ("mod_env1_gain", "Env1 Gain", 1, 0, 0.5f, S::modulation, D::envGainDecibels, rnd (B::modSource1, 1)),
    r ("mod_env2_atk", "Env2 Attack", 1, 0, 0.5f, S::modulation, D::envAttack, rnd (B::modSource2, 1)),
    r ("mod_env2_rel", "Env2 Release", 1, 0, 0.5f, S::modulation, D::envRelease, rnd (B::modSource2, 1)),
    r ("mod_env2_gain", "Env2 Gain", 1, 0, 0.5f, S::modulation, D::envGainDecibels, rnd (B::modSource2, 1)),
    r ("mod_stepseq1_dir", "Step SEQ1 Dir", 5, 1, 0, S::modulation, D::none, rnd (B::modSource1, 2)),
    r ("mod_stepseq1_spd", "Step SEQ1 Speed", 19, 1, 7, S::modulation, D::none, rnd (B::modSource1, 2)),
    r ("mod_stepseq1_size", "Step SEQ1 Size", 14, 1, 14, S::modulation, D::none, rnd (B::modSource1, 2)),
    f ("mod_stepseq1_step", "Step SEQ1 Step", 16, 1, 0, 0, S::modulation, D::none, rnd (B::modSource1, 2)),
    r ("mod_stepseq2_dir", "Step SEQ2 Dir", 5, 1, 0, S::modulation, D::none, rnd (B::modSource2, 2)),
    r ("mod_stepseq2_spd", "Step SEQ2 Speed", 19, 1, 7, S::modulation, D::none, rnd (B::modSource2, 2)),
    r ("mod_stepseq2_size", "Step SEQ2 Size", 14, 1, 14, S::modulation, D::none, rnd (B::modSource2, 2)),
    f ("mod_stepseq2_step", "Step SEQ2 Step", 16, 1, 0, 0, S::modulation, D::none, rnd (B::modSource2, 2)),
    r ("mod_gridseq1_dir", "GridSeq1 Dir", 5, 1, 0, S::modulation, D::none, rnd (B::modSource1, 3)),
    r ("mod_gridseq1_spd", "GridSeq1 Spd", 19, 1, 7, S::modulation, D::none, rnd (B::modSource1, 3)),
    r ("mod_gridseq1_size", "GridSeq1 Size", 14, 1, 14, S::modulation, D::none, rnd (B::modSource1, 3)),
    r ("mod_gridseq1_onval", "GridSeq1 OnVal", 1, 0, 1, S::modulation, D::none, rnd (B::modSource1, 3)),
    r ("mod_gridseq1_offval", "GridSeq1 OffVal", 1, 0, 0, S::modulation, D::none, rnd (B::modSource1, 3)),
    f ("mod_gridseq1_step", "GridSeq1 Step", 16, 1, 1, 0, S::modulation, D::none, rnd (B::modSource1, 3)),
    r ("mod_gridseq2_dir", "GridSeq2 Dir", 5, 1, 0, S::modulation, D::none, rnd (B::modSource2, 3)),
    r ("mod_gridseq2_spd", "GridSeq2 Spd", 19, 1, 7, S::modulation, D::none, rnd (B::modSource2, 3)),
    r ("mod_gridseq2_size", "GridSeq2 Size", 14, 1, 14, S::modulation, D::none, rnd (B::modSource2, 3)),
    r ("mod_gridseq2_onval", "GridSeq2 OnVal", 1, 0, 1, S::modulation, D::none, rnd (B::modSource2, 3)),
    r ("mod_gridseq2_offval", "GridSeq2 OffVal", 1, 0, 0, S::modulation, D::none, rnd (B::modSource2, 3)),
    // The second grid's cells are continuous, unlike the first grid's.
    f ("mod_gridseq2_step", "GridSeq2 Step", 16, 1, 0, 0, S::modulation, D::none, rnd (B::modSource2, 3)),
    r ("ducker_onoff", "Ducker On/Off", 1, 1, 0, S::ducker, D::none, none),
    r ("ducker_source", "Ducker Source", 1, 1, 1, S::ducker, D::none, none),
    r ("ducker_sens", "Ducker Sens", 1, 0, 0.5f, S::ducker, D::duckerSensPercent, rnd (B::ducker)),
    r ("ducker_attack", "Ducker Attack", 1, 0, 0.5f, S::ducker, D::duckerAttack, rnd (B::ducker)),
    r ("ducker_release", "Ducker Release", 1, 0, 0.5f, S::ducker, D::duckerRelease, rnd (B::ducker)),
    r ("output_dry", "Output Dry", 1, 0, 1, S::output, D::levelPercent, none),
    r ("output_drymod1", "Output Dry Mod1", 1, 0, 0.5f, S::output, D::none, none),
    r ("output_drymod2", "Output Dry Mod2", 1, 0, 0.5f, S::output, D::none, none),
    r ("output_wet", "Output Wet", 1, 0, 0.8f, S::output, D::levelPercent, none),
    r ("output_wetmod1", "Output Wet Mod1", 1, 0, 0.5f, S::output, D::none, none),
    r ("output_wetmod2", "Output Wet Mod2", 1, 0, 0.5f, S::output, D::none, none),
    r ("output_limit", "Output Limit", 1, 1, 0, S::output, D::none, none),
    r ("output_bypass", "Output Bypass", 1, 1, 0, S::output, D::none, none),
    r ("pm_timelink", "PM TimeLink", 1, 1, 0, S::delay, D::none, none),
};

// Counts rows after expansion, at compile time, by the same rule standardRows() expands them: a
// single row counts as 1 and a family as its count, so fxslot1_knob adds 5. With the argument set,
// entries that state a value for files lacking them are passed over; without it each entry counts.
// If the meaning of count changes, this function and standardRows() have to change together.
constexpr int countRows (bool onlyThoseLoadingZeroWhenAbsent = false)
{
    int rows = 0;
    for (const auto& e : entries)
        if (! (onlyThoseLoadingZeroWhenAbsent && e.statesWhenAbsent))
            rows += e.count == 0 ? 1 : e.count;
    return rows;
}

// The rows of the first stored files are these many, and stay so: a row
// added with the first forms above would load 0 from every older session,
// however far from 0 its default lies, without a test noticing.
constexpr int rowsOfTheFirstFiles = 269;
// Adding one single row with a short form makes the count 270 and stops the build; a short-form
// family of eight makes it 277. The same row written with whenAbsent (...) leaves this count at
// 269 while numParameters still grows by one. Taking out or shortening a first-form entry fails
// here as well.
static_assert (countRows (true) == rowsOfTheFirstFiles,
               "a row added to the table says what stored files that lack it load: r (..., whenAbsent (value))");

// Id and name are passed in rather than read from the entry, since for a family they carry a
// number the entry lacks. The rest is copied as it is, so the members of a family come out equal.
ParameterRow rowOf (const Entry& e, const juce::String& id, const juce::String& name)
{
    ParameterRow row;
    row.identifier = id;
    row.displayName = name;
    // Max, def and whenAbsent stay on the row's own scale here. Scaling to 0..1 is left to the
    // readers of the row, such as normalisedWhenAbsent(); dividing here as well would scale a
    // value twice.
    row.max = e.max;
    row.step = e.step;
    row.def = e.def;
    row.section = e.section;
    row.display = e.display;
    // The Random group is taken apart here because its type is local to this file, while
    // ParameterRow is used outside it.
    row.randomBlock = e.random.block;
    row.selection = e.random.selection;
    row.randomRule = e.random.rule;
    row.whenAbsent = e.whenAbsent;
    return row;
}
} // namespace

// The initialiser is a constant expression, so the number is in place before any constructor of a
// static object runs, and such a constructor may call standardRows() without finding it 0. It
// describes the standard table; build() takes whatever rows it is given and does not compare their
// number with this one.
const int ParameterTable::numParameters = countRows();

// Expands the table in the order it is written, each family in place, and returns a fresh vector
// on each call. A row's position in it becomes its index once the vector is given to build(), so a
// row inserted in the middle moves up the indices of those after it.
std::vector<ParameterRow> ParameterTable::standardRows()
{
    std::vector<ParameterRow> rows;
    // Exactly enough room, as numParameters counts families the way the loop below expands them.
    rows.reserve ((size_t) numParameters);

    for (const auto& e : entries)
    {
        if (e.count == 0)
        {
            rows.push_back (rowOf (e, e.id, e.name));
            continue;
        }

        // Numbering starts at 1 and has no leading zeros: mtap_tap with a count of 8 gives
        // mtap_tap1 to mtap_tap8, and a family of 16 goes from ...step9 to ...step10. These built
        // ids are the ones found in stored files, so the form of the number must stay as it is.
        for (int n = 1; n <= e.count; ++n)
            rows.push_back (rowOf (e, juce::String (e.id) + juce::String (n), juce::String (e.name) + juce::String (n)));
    }
    return rows;
}

// Finds a row by its full, case-sensitive identifier, for a family with the number: "mtap_tap3" is
// found, "mtap_tap" is not and gives null, so the result has to be checked. It searches the
// standard table, whatever rows an object was built with.
const ParameterRow* ParameterTable::standardRowOf (const juce::String& identifier)
{
    // Built at the first call and kept until the program ends, so the pointers handed out stay
    // valid and callers must not free them. The language lets one thread build it while others
    // that arrive meanwhile wait. The local name hides the member rows, which this search does not
    // touch.
    static const std::vector<ParameterRow> rows = standardRows();
    for (const auto& row : rows)
        if (row.identifier == identifier)
            return &row;
    return nullptr;
}

// Replaces the whole content of the table, so it may be called again with other rows; a pointer or
// reference into the earlier rows is no longer good afterwards. The rows are taken by value, which
// lets a caller move a vector in without a copy.
void ParameterTable::build (std::vector<ParameterRow> tableRows)
{
    rows = std::move (tableRows);
    // Emptied first, since the loop below only appends: a second build() would otherwise leave the
    // old entries in front and put each index out of step with rows. clearQuick() keeps the
    // storage for the refill.
    identifiers.clearQuick();
    displayNames.clearQuick();
    ranges.clearQuick();
    defaults.clearQuick();

    // Goes through the member, because tableRows has been moved from by now. Each pass adds
    // exactly one element to each array, which is what keeps an index valid across all of them; a
    // new array needs its clear above and its add here.
    for (const auto& row : rows)
    {
        identifiers.add (row.identifier);
        displayNames.add (row.displayName);
        // Each range starts at 0 and has no skew, and normalisedWhenAbsent() relies on both when
        // it only divides by the end. Max must be above 0, or the range is empty and that division
        // has no usable result.
        ranges.add (juce::NormalisableRange<float> (0.0f, row.max, row.step));
        defaults.add (row.def);
    }
}

// The value a file lacking this row loads, on the 0..1 scale that stored values use. With a range
// from 0 to 14, a whenAbsent of 14 gives 1 and one of 7 gives 0.5; the implied 0 gives 0 for any
// range. The index must be one of a built table, as the access to rows is not checked.
float ParameterTable::normalisedWhenAbsent (int index) const
{
    return rows[(size_t) index].whenAbsent / ranges[index].end;
}

// Gives the normalised value a file holds for the parameter, or the row's own substitute if the
// attribute is missing. The two cases stay apart: an attribute that is present but reads "nan"
// gives 0 through readNumber(), even where the row states another value for its absence. The row's
// default plays no part in either case.
float ParameterTable::storedValue (int index, const juce::XmlElement& stored) const
{
    const auto& id = identifiers[index];
    return stored.hasAttribute (id) ? QvGuardedXml::readNumber (stored.getStringAttribute (id)) : normalisedWhenAbsent (index);
}

// The same rule for a snapshot held as a tree, so a value missing there loads as it does from XML.
float ParameterTable::storedValue (int index, const juce::ValueTree& stored) const
{
    // One lookup answers both whether the property is there and what it holds; getProperty() would
    // give an empty value for a missing one, which could not be told from a stored one. An invalid
    // tree has no properties, so each row then falls back to its value for absence. The pointer
    // refers into the tree and is used at once.
    const auto* value = stored.getPropertyPointer (identifiers[index]);
    // The property may be a number or a text, and this overload of readNumber() takes both.
    return value != nullptr ? QvGuardedXml::readNumber (*value) : normalisedWhenAbsent (index);
}

// Lists the indices of one block's rows in ascending order. Both values must match exactly, and -1
// is no wildcard: delayFeedback with -1 gives its six rows, while postFilter with -1 gives none,
// since its rows carry 0 to 3. A selection without rows, such as 4 for modSource1, gives an empty
// list too. Rows marked keep are included.
std::vector<int> ParameterTable::randomBlockRows (QvRandomBlock block, int selection) const
{
    std::vector<int> result;
    // Rows outside the randomizer carry this block and a selection of -1, so without the early
    // return a request for it would list the type menus, switches and output levels as if they
    // formed a block.
    if (block == QvRandomBlock::none)
        return result;

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].randomBlock == block && rows[i].selection == selection)
            result.push_back ((int) i);
    return result;
}
