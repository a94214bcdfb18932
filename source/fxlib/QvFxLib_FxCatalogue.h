#pragma once

// The effect types a slot offers, by fxTypeIndex (the value of fxslot1_fxtype
// and fxslot2_fxtype): the menu text, the five knob captions ("---" for a knob
// the type does not use) and the caption of button1 (nullptr when the type
// reads no function switch). 24..28 are menu placeholders that run as "None".
// A type whose first or second knob has a switch of its own (a sign or a
// boost) names it in knobSwitches: 2 for button2, 3 for button3; 0 where the
// knob has none. Saved states hold these numbers, so they never move.
struct QvFxLib_FxTypeInfo
{
    const char* menuText;
    const char* knobCaptions[5];
    const char* button1Caption;
    int knobSwitches[2] = { 0, 0 };
};

inline constexpr int qvFxNumTypes = 29;

inline constexpr QvFxLib_FxTypeInfo qvFxTypeCatalogue[qvFxNumTypes] = {
    { "None",        { "---", "---", "---", "---", "---" },              nullptr },
    { "Delay",       { "Time", "FB", "HiDamp", "Pan", "Lev" },           "Sync" },
    { "EnvDelay",    { "Time", "Env", "FB", "Pan", "Lev" },              "Sync",   { 0, 2 } },
    { "PingPong",    { "Time", "Offset", "FB", "BP", "Lev" },            "Sync" },
    { "RvrsDelay",   { "Time", "FB", "HiDamp", "Offset", "Lev" },        "Sync" },
    { "Reverb",      { "Pre", "Decay", "HiDamp", "Mix", "---" },         nullptr },
    { "Chorus",      { "Rate", "Mod", "FB", "Gain", "D/W" },             "Width" },
    { "Flanger",     { "Rate", "Mod", "FB", "Gain", "D/W" },             "Width" },
    { "Phaser",      { "Rate", "Mod", "FB", "Gain", "D/W" },             "Width" },
    { "Comb",        { "Rate", "Mod", "Delay", "FB", "D/W" },            "Width" },
    { "Tremolo/Pan", { "Rate", "Mod", "Sin/Squ", "Gain", "D/W" },        "Width" },
    { "Random Pan",  { "Rate", "Range", "Smooth", "Gain", "D/W" },       nullptr },
    { "Ring Mod",    { "Rate", "Sin/Squ", "Gain", "D/W", "---" },        "Width" },
    { "Formant",     { "Rate", "Mod", "Vowel", "Gain", "D/W" },          "Width" },
    { "HPLP",        { "Lo Cut", "Hi Cut", "Gain", "Vol", "---" },       nullptr },
    { "Freq Shift",  { "Shift", "Offset", "FB", "Gain", "D/W" },         nullptr },
    { "Pitch Shift", { "Shift", "Offset", "Gain", "D/W", "---" },        "Detune", { 2, 0 } },
    { "Clipper",     { "Thresh", "Bias", "HiDamp", "Gain", "D/W" },      "Fold",   { 0, 2 } },
    { "Lofi",        { "Rate", "Mod", "Lofi", "HiDamp", "D/W" },         "Width" },
    { "OverDrive",   { "Rect", "Drive", "HiDamp", "D/W", "Vol" },        nullptr },
    { "Compressor",  { "Thresh", "Ratio", "Atk", "Rel", "Gain" },        nullptr },
    { "EnvShaper",   { "Attack", "Sustain", "Gain", "D/W", "---" },      nullptr,  { 2, 3 } },
    { "Gate",        { "Thresh", "Atk", "Rel", "Gain", "D/W" },          nullptr },
    { "M-Tap",       { "Time", "Mode", "FB", "HiDamp", "Lev" },          "Sync" },
    { "--------",    { "", "", "", "", "" },                             nullptr },
    { "--------",    { "", "", "", "", "" },                             nullptr },
    { "--------",    { "", "", "", "", "" },                             nullptr },
    { "--------",    { "", "", "", "", "" },                             nullptr },
    { "--------",    { "", "", "", "", "" },                             nullptr },
};
