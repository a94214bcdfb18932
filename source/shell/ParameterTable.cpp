#include "shell/ParameterTable.h"

namespace
{
struct Row
{
    const char* id;
    const char* name;
    float max;
    float step;
    float def;
};

// Numbered families ("prefix" + n) are expanded by build().
struct Family
{
    const char* idPrefix;
    const char* namePrefix;
    int count;
    float max, step, def;
};

struct Entry
{
    bool isFamily;
    Row row;
    Family family;
};

constexpr Entry r (const char* id, const char* name, float max, float step, float def)
{
    return { false, { id, name, max, step, def }, { nullptr, nullptr, 0, 0, 0, 0 } };
}

constexpr Entry f (const char* idPrefix, const char* namePrefix, int count, float max, float step, float def)
{
    return { true, { nullptr, nullptr, 0, 0, 0 }, { idPrefix, namePrefix, count, max, step, def } };
}

const Entry entries[] = {
    r ("input_level", "Input Level", 1, 0, 1),
    r ("input_level_mod1", "Input Level Mod1", 1, 0, 0.5f),
    r ("input_level_mod2", "Input Level Mod2", 1, 0, 0.5f),
    r ("input_drive", "Input Drive", 1, 0, 0),
    r ("input_drive_mod1", "Input Drive Mod1", 1, 0, 0.5f),
    r ("input_drive_mod2", "Input Drive Mod2", 1, 0, 0.5f),
    r ("input_hp", "Input HP", 1, 0, 0),
    r ("input_hp_mod1", "Input HP Mod1", 1, 0, 0.5f),
    r ("input_hp_mod2", "Input HP Mod2", 1, 0, 0.5f),
    r ("input_lp", "Input LP", 1, 0, 1),
    r ("input_lp_mod1", "Input LP Mod1", 1, 0, 0.5f),
    r ("input_lp_mod2", "Input LP Mod2", 1, 0, 0.5f),
    r ("delay_enginetype", "Delay Engine Type", 5, 1, 0),
    r ("simple_timerange", "Simple Time Range", 2, 1, 1),
    r ("simple_delaytime", "Simple Time", 1, 0, 0.5f),
    r ("simple_timemod1", "Simple Time Mod1", 1, 0, 0.5f),
    r ("simple_timemod2", "Simple Time Mod2", 1, 0, 0.5f),
    r ("simple_timesync", "Simple Time Sync", 1, 1, 0),
    r ("simple_timepingpong", "Simple PingPong", 1, 1, 0),
    r ("simple_timeoffset", "Simple Time Offset", 1, 0, 0),
    r ("dual_timerange1", "Dual Time1 Range", 2, 1, 1),
    r ("dual_delaytime1", "Dual Time1", 1, 0, 0.5f),
    r ("dual_time1mod1", "Dual Time1 Mod1", 1, 0, 0.5f),
    r ("dual_time1mod2", "Dual Time1 Mod2", 1, 0, 0.5f),
    r ("dual_time1sync", "Dual Time1 Sync", 1, 1, 0),
    r ("dual_timepingpong", "Dual PingPong", 1, 1, 0),
    r ("dual_timepingpong2", "Dual PingPong2", 1, 1, 0),
    r ("dual_timerange2", "Dual Time2 Range", 2, 1, 1),
    r ("dual_delaytime2", "Dual Time2", 1, 0, 0.5f),
    r ("dual_time2mod1", "Dual Time2 Mod1", 1, 0, 0.5f),
    r ("dual_time2mod2", "Dual Time2 Mod2", 1, 0, 0.5f),
    r ("dual_time2sync", "Dual Time2 Sync", 1, 1, 0),
    r ("mtap_timerange", "M-Tap Time Range", 2, 1, 1),
    r ("mtap_delaytime", "M-Tap Time", 1, 0, 0.5f),
    r ("mtap_timemod1", "M-Tap Time Mod1", 1, 0, 0.5f),
    r ("mtap_timemod2", "M-Tap Time Mod2", 1, 0, 0.5f),
    r ("mtap_timesync", "M-Tap Time Sync", 1, 1, 0),
    r ("mtap_spread", "M-Tap Spread", 1, 0, 0),
    f ("mtap_tap", "M-Tap Tap", 8, 1, 1, 1),
    r ("lofi_timerange", "Lofi Time Range", 2, 1, 1),
    r ("lofi_delaytime", "Lofi Time", 1, 0, 0.5f),
    r ("lofi_timemod1", "Lofi Time Mod1", 1, 0, 0.5f),
    r ("lofi_timemod2", "Lofi Time Mod2", 1, 0, 0.5f),
    r ("lofi_timesync", "Lofi Time Sync", 1, 1, 0),
    r ("lofi_timepingpong", "Lofi PingPong", 1, 1, 0),
    r ("lofi_timeoffset", "Dummy", 1, 0, 0),
    r ("lofi_lofiprepost", "Lofi PrePost", 1, 1, 0),
    r ("lofi_bit", "Lofi Bit Reduce", 1, 0, 0),
    r ("lofi_bitmod1", "Lofi Bit Mod1", 1, 0, 0.5f),
    r ("lofi_bitmod2", "Lofi Bit Mod2", 1, 0, 0.5f),
    r ("lofi_resample", "Lofi Down Samp", 1, 0, 0),
    r ("lofi_rsmod1", "Lofi RS Mod1", 1, 0, 0.5f),
    r ("lofi_rsmod2", "Lofi RS Mod2", 1, 0, 0.5f),
    r ("formant_timerange", "Formant Time Range", 2, 1, 1),
    r ("formant_delaytime", "Formant Time", 1, 0, 0.5f),
    r ("formant_timemod1", "Formant Time Mod1", 1, 0, 0.5f),
    r ("formant_timemod2", "Formant Time Mod2", 1, 0, 0.5f),
    r ("formant_timesync", "Formant Time Sync", 1, 1, 0),
    r ("formant_timepingpong", "Formant PingPong", 1, 1, 0),
    r ("formant_timeoffset", "Dummy", 1, 0, 0),
    r ("formant_vowelprepost", "Formant PrePost", 1, 1, 0),
    r ("formant_vowelleft", "Formant VowelL", 4, 1, 4),
    r ("formant_vowelleftmod1", "Frmnt VowelL Mod1", 1, 0, 0.5f),
    r ("formant_vowelleftmod2", "Frmnt VowelL Mod2", 1, 0, 0.5f),
    r ("formant_vowelright", "Formant VowelR", 4, 1, 4),
    r ("formant_vowelrightmod1", "Frmnt VowelR Mod1", 1, 0, 0.5f),
    r ("formant_vowelrightmod2", "Frmnt VowelR Mod2", 1, 0, 0.5f),
    r ("formant_vowelsmooth", "Frmnt Vowel Smooth", 1, 0, 0),
    r ("pm_delaytime1", "PM Delay Time1", 1, 0, 0.5f),
    r ("pm_time1mod1", "PM Time1 Mod1", 1, 0, 0.5f),
    r ("pm_time1mod2", "PM Time1 Mod2", 1, 0, 0.5f),
    r ("pm_delaytime2", "PM Delay Time2", 1, 0, 0.5f),
    r ("pm_time2mod1", "PM Time2 Mod1", 1, 0, 0.5f),
    r ("pm_time2mod2", "PM Time2 Mod2", 1, 0, 0.5f),
    r ("pm_timeadjust", "PM Time Adjust", 1, 0, 1),
    r ("pm_timemul", "PM Time Multiply", 7, 1, 0),
    r ("pm_hold", "PM Hold", 1, 1, 0),
    r ("pm_holdrev", "PM Hold Rev", 1, 1, 0),
    r ("pm_holdlevel", "PM Hold Lev", 1, 0, 1),
    r ("pm_fb1", "PM FB1", 1, 0, 0.5f),
    r ("pm_fb1mod1", "PM FB1 Mod1", 1, 0, 0.5f),
    r ("pm_fb1mod2", "PM FB1 Mod2", 1, 0, 0.5f),
    r ("pm_fbhicut1", "PM FB HiCut1", 1, 0, 1),
    r ("pm_fb2", "PM FB2", 1, 0, 0.5f),
    r ("pm_fb2mod1", "PM FB2 Mod1", 1, 0, 0.5f),
    r ("pm_fb2mod2", "PM FB2 Mod2", 1, 0, 0.5f),
    r ("pm_fbhicut2", "PM FB HiCut2", 1, 0, 1),
    r ("pm_phaseinv1", "PM Phase Inv1", 1, 1, 0),
    r ("pm_phaseinv2", "PM Phase Inv2", 1, 1, 0),
    r ("pm_mix1", "PM Mix1", 1, 0, 1),
    r ("pm_pan1", "PM Pan1", 1, 0, 0.5f),
    r ("pm_mix2", "PM Mix2", 1, 0, 1),
    r ("pm_pan2", "PM Pan2", 1, 0, 0.5f),
    r ("delayshared_feedback", "Delay FB", 1, 0, 0.5f),
    r ("delayshared_fbmod1", "Delay FB Mod1", 1, 0, 0.5f),
    r ("delayshared_fbmod2", "Delay FB Mod2", 1, 0, 0.5f),
    r ("delayshared_xfeedback", "Delay XFB", 1, 1, 0),
    r ("delayshared_fbhp", "Delay FB HP", 1, 0, 0),
    r ("delayshared_fblp", "Delay FB LP", 1, 0, 1),
    r ("delaymain_pan", "Delay Pan", 1, 0, 0.5f),
    r ("delaymain_panlocation", "Simple Pan", 1, 1, 1),
    r ("delaymain_panmod1", "Delay Pan Mod1", 1, 0, 0.5f),
    r ("delaymain_panmod2", "Delay Pan Mod2", 1, 0, 0.5f),
    r ("delaymain_out", "Delay Out Lev", 1, 0, 1),
    r ("delaymain_outmod1", "Delay Out Mod1", 1, 0, 0.5f),
    r ("delaymain_outmod2", "Delay Out Mod2", 1, 0, 0.5f),
    r ("delaymain_gain", "Delay Gain", 1, 0, 0),
    r ("postfilter_onoff", "Post Filter On/Off", 1, 1, 0),
    r ("postfilter_filtertype", "Post Filter Type", 3, 1, 0),
    r ("postfilter_hplp_locut", "Post Filter LoCut", 1, 0, 0),
    r ("postfilter_hplp_hicut", "Post Filter HiCut", 1, 0, 1),
    r ("postfilter_threeband_lowgain", "3Band Low Gain", 1, 0, 0.5f),
    r ("postfilter_threeband_lowfreq", "3Band Low Freq", 1, 0, 0.5f),
    r ("postfilter_threeband_midgain", "3Band Mid Gain", 1, 0, 0.5f),
    r ("postfilter_threeband_midfreq", "3Band Mid Freq", 1, 0, 0.5f),
    r ("postfilter_threeband_highgain", "3Band High Gain", 1, 0, 0.5f),
    r ("postfilter_threeband_highfreq", "3Band High Freq", 1, 0, 0.5f),
    r ("postfilter_svf_cf", "SVF Cutoff", 1, 0, 0.5f),
    r ("postfilter_svf_cfmod1", "SVF CF Mod1", 1, 0, 0.5f),
    r ("postfilter_svf_cfmod2", "SVF CF Mod2", 1, 0, 0.5f),
    r ("postfilter_svf_reso", "SVF Reso", 1, 0, 0),
    r ("postfilter_svf_morph", "SVF Morph", 1, 0, 0),
    r ("postfilter_tilt_tilt", "Tilt Tilt", 1, 0, 0.5f),
    r ("postfilter_tilt_crossfreq", "Tilt Cross Freq", 1, 0, 0.5f),
    r ("fxslot1_onoff", "FX1 OnOff", 1, 1, 1),
    r ("fxslot1_prepost", "FX1 PrePost", 1, 1, 1),
    r ("fxslot1_fxtype", "FX1 FX Type", 28, 1, 0),
    f ("fxslot1_knob", "FX1 Knob", 5, 1, 0, 0),
    f ("fxslot1_button", "FX1 Button", 4, 1, 1, 0),
    r ("fxslot2_onoff", "FX2 OnOff", 1, 1, 1),
    r ("fxslot2_prepost", "FX2 PrePost", 1, 1, 1),
    r ("fxslot2_fxtype", "FX2 FX Type", 28, 1, 0),
    f ("fxslot2_knob", "FX2 Knob", 5, 1, 0, 0),
    f ("fxslot2_button", "FX2 Button", 4, 1, 1, 0),
    r ("mod_onoff1", "Mod1 OnOff ", 1, 1, 1),
    r ("mod_onoff2", "Mod2 OnOff ", 1, 1, 1),
    r ("mod_typemenu1", "Mod1 Type ", 5, 1, 0),
    r ("mod_typemenu2", "Mod2 Type ", 5, 1, 0),
    r ("mod_smooth1", "Mod1 Smooth", 1, 0, 0),
    r ("mod_smooth2", "Mod2 Smooth", 1, 0, 0),
    r ("mod_lfo1_wave", "LFO1 Wave ", 5, 1, 0),
    r ("mod_lfo1_rate", "LFO1 Rate ", 1, 0, 0.3f),
    r ("mod_lfo1_ratesync", "LFO1 Rate Sync ", 1, 1, 0),
    r ("mod_lfo1_phase", "LFO1 Phase ", 1, 0, 0),
    r ("mod_lfo2_wave", "LFO2 Wave ", 5, 1, 0),
    r ("mod_lfo2_rate", "LFO2 Rate ", 1, 0, 0.3f),
    r ("mod_lfo2_ratesync", "LFO2 Rate Sync ", 1, 1, 0),
    r ("mod_lfo2_phase", "LFO2 Phase ", 1, 0, 0),
    r ("mod_env1_atk", "Env1 Attack", 1, 0, 0.5f),
    r ("mod_env1_rel", "Env1 Release", 1, 0, 0.5f),
    r ("mod_env1_gain", "Env1 Gain", 1, 0, 0.5f),
    r ("mod_env2_atk", "Env2 Attack", 1, 0, 0.5f),
    r ("mod_env2_rel", "Env2 Release", 1, 0, 0.5f),
    r ("mod_env2_gain", "Env2 Gain", 1, 0, 0.5f),
    r ("mod_stepseq1_dir", "Step SEQ1 Dir", 5, 1, 0),
    r ("mod_stepseq1_spd", "Step SEQ1 Speed", 19, 1, 7),
    r ("mod_stepseq1_size", "Step SEQ1 Size", 14, 1, 14),
    f ("mod_stepseq1_step", "Step SEQ1 Step", 16, 1, 0, 0),
    r ("mod_stepseq2_dir", "Step SEQ2 Dir", 5, 1, 0),
    r ("mod_stepseq2_spd", "Step SEQ2 Speed", 19, 1, 7),
    r ("mod_stepseq2_size", "Step SEQ2 Size", 14, 1, 14),
    f ("mod_stepseq2_step", "Step SEQ2 Step", 16, 1, 0, 0),
    r ("mod_gridseq1_dir", "GridSeq1 Dir", 5, 1, 0),
    r ("mod_gridseq1_spd", "GridSeq1 Spd", 19, 1, 7),
    r ("mod_gridseq1_size", "GridSeq1 Size", 14, 1, 14),
    r ("mod_gridseq1_onval", "GridSeq1 OnVal", 1, 0, 1),
    r ("mod_gridseq1_offval", "GridSeq1 OffVal", 1, 0, 0),
    f ("mod_gridseq1_step", "GridSeq1 Step", 16, 1, 1, 0),
    r ("mod_gridseq2_dir", "GridSeq2 Dir", 5, 1, 0),
    r ("mod_gridseq2_spd", "GridSeq2 Spd", 19, 1, 7),
    r ("mod_gridseq2_size", "GridSeq2 Size", 14, 1, 14),
    r ("mod_gridseq2_onval", "GridSeq2 OnVal", 1, 0, 1),
    r ("mod_gridseq2_offval", "GridSeq2 OffVal", 1, 0, 0),
    // The second grid's cells are continuous, unlike the first grid's.
    f ("mod_gridseq2_step", "GridSeq2 Step", 16, 1, 0, 0),
    r ("ducker_onoff", "Ducker On/Off", 1, 1, 0),
    r ("ducker_source", "Ducker Source", 1, 1, 1),
    r ("ducker_sens", "Ducker Sens", 1, 0, 0.5f),
    r ("ducker_attack", "Ducker Attack", 1, 0, 0.5f),
    r ("ducker_release", "Ducker Release", 1, 0, 0.5f),
    r ("output_dry", "Output Dry", 1, 0, 1),
    r ("output_drymod1", "Output Dry Mod1", 1, 0, 0.5f),
    r ("output_drymod2", "Output Dry Mod2", 1, 0, 0.5f),
    r ("output_wet", "Output Wet", 1, 0, 0.8f),
    r ("output_wetmod1", "Output Wet Mod1", 1, 0, 0.5f),
    r ("output_wetmod2", "Output Wet Mod2", 1, 0, 0.5f),
    r ("output_limit", "Output Limit", 1, 1, 0),
    r ("output_bypass", "Output Bypass", 1, 1, 0),
    r ("pm_timelink", "PM TimeLink", 1, 1, 0),
};

void addRow (ParameterTable& table, int index, const juce::String& id, const juce::String& name,
             float max, float step, float def)
{
    table.identifiers.set (index, id);
    table.displayNames.set (index, name);
    table.ranges.set (index, juce::NormalisableRange<float> (0.0f, max, step));
    table.defaults.set (index, def);
}
} // namespace

void ParameterTable::build()
{
    identifiers.clearQuick();
    displayNames.clearQuick();
    ranges.clearQuick();
    defaults.clearQuick();

    identifiers.insertMultiple (0, {}, numParameters);
    displayNames.insertMultiple (0, {}, numParameters);
    ranges.insertMultiple (0, juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f), numParameters);
    defaults.insertMultiple (0, 0.0f, numParameters);

    int index = 0;
    for (const auto& e : entries)
    {
        if (! e.isFamily)
        {
            addRow (*this, index++, e.row.id, e.row.name, e.row.max, e.row.step, e.row.def);
            continue;
        }

        for (int n = 1; n <= e.family.count; ++n)
            addRow (*this, index++, juce::String (e.family.idPrefix) + juce::String (n),
                    juce::String (e.family.namePrefix) + juce::String (n),
                    e.family.max, e.family.step, e.family.def);
    }

    jassert (index == numParameters);
}
