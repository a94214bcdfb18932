#pragma once

#include <string_view>

// What an effect keeps of what it heard, which the slot must know: an
// effect that writes its input into a line of its own starts with that line
// empty, so the slot fades its input in rather than letting the first read
// step in at full level; a delay-type effect's line also follows the host
// tempo, so the slot hands it the play head.
enum class QvFxLineKind { none, line, delayLine };

// The effect types a slot offers, by fxTypeIndex (the value of fxslot1_fxtype
// and fxslot2_fxtype): the menu text, what it keeps (QvFxLineKind), the five
// knob captions ("---" for a knob the type does not use) and the caption of
// button1 (nullptr when the type reads no function switch). 24..28 are menu
// placeholders that run as "None". A type whose first or second knob has a
// switch of its own (a sign or a boost) names it in knobSwitches: 2 for
// button2, 3 for button3; 0 where the knob has none. Saved states hold these
// numbers, so they never move.
struct QvFxLib_FxTypeInfo
{
    const char* menuText;
    QvFxLineKind lineKind;
    const char* knobCaptions[5];
    const char* button1Caption;
    int knobSwitches[2] = { 0, 0 };
};

inline constexpr int qvFxNumTypes = 29;

inline constexpr QvFxLib_FxTypeInfo qvFxTypeCatalogue[qvFxNumTypes] = {
    { "None",        QvFxLineKind::none,       { "---", "---", "---", "---", "---" },              nullptr },
    { "Delay",       QvFxLineKind::delayLine,  { "Time", "FB", "HiDamp", "Pan", "Lev" },           "Sync" },
    { "EnvDelay",    QvFxLineKind::delayLine,  { "Time", "Env", "FB", "Pan", "Lev" },              "Sync",   { 0, 2 } },
    { "PingPong",    QvFxLineKind::delayLine,  { "Time", "Offset", "FB", "BP", "Lev" },            "Sync" },
    { "RvrsDelay",   QvFxLineKind::delayLine,  { "Time", "FB", "HiDamp", "Offset", "Lev" },        "Sync" },
    { "Reverb",      QvFxLineKind::line,       { "Pre", "Decay", "HiDamp", "Mix", "---" },         nullptr },
    { "Chorus",      QvFxLineKind::line,       { "Rate", "Mod", "FB", "Gain", "D/W" },             "Width" },
    { "Flanger",     QvFxLineKind::line,       { "Rate", "Mod", "FB", "Gain", "D/W" },             "Width" },
    { "Phaser",      QvFxLineKind::none,       { "Rate", "Mod", "FB", "Gain", "D/W" },             "Width" },
    { "Comb",        QvFxLineKind::line,       { "Rate", "Mod", "Delay", "FB", "D/W" },            "Width" },
    { "Tremolo/Pan", QvFxLineKind::none,       { "Rate", "Mod", "Sin/Squ", "Gain", "D/W" },        "Width" },
    { "Random Pan",  QvFxLineKind::none,       { "Rate", "Range", "Smooth", "Gain", "D/W" },       nullptr },
    { "Ring Mod",    QvFxLineKind::none,       { "Rate", "Sin/Squ", "Gain", "D/W", "---" },        "Width" },
    { "Formant",     QvFxLineKind::none,       { "Rate", "Mod", "Vowel", "Gain", "D/W" },          "Width" },
    { "HPLP",        QvFxLineKind::none,       { "Lo Cut", "Hi Cut", "Gain", "Vol", "---" },       nullptr },
    { "Freq Shift",  QvFxLineKind::none,       { "Shift", "Offset", "FB", "Gain", "D/W" },         nullptr },
    { "Pitch Shift", QvFxLineKind::line,       { "Shift", "Offset", "Gain", "D/W", "---" },        "Detune", { 2, 0 } },
    { "Clipper",     QvFxLineKind::none,       { "Thresh", "Bias", "HiDamp", "Gain", "D/W" },      "Fold",   { 0, 2 } },
    { "Lofi",        QvFxLineKind::none,       { "Rate", "Mod", "Lofi", "HiDamp", "D/W" },         "Width" },
    { "OverDrive",   QvFxLineKind::none,       { "Rect", "Drive", "HiDamp", "D/W", "Vol" },        nullptr },
    { "Compressor",  QvFxLineKind::none,       { "Thresh", "Ratio", "Atk", "Rel", "Gain" },        nullptr },
    { "EnvShaper",   QvFxLineKind::none,       { "Attack", "Sustain", "Gain", "D/W", "---" },      nullptr,  { 2, 3 } },
    { "Gate",        QvFxLineKind::none,       { "Thresh", "Atk", "Rel", "Gain", "D/W" },          nullptr },
    { "M-Tap",       QvFxLineKind::delayLine,  { "Time", "Mode", "FB", "HiDamp", "Lev" },          "Sync" },
    { "--------",    QvFxLineKind::none,       { "", "", "", "", "" },                             nullptr },
    { "--------",    QvFxLineKind::none,       { "", "", "", "", "" },                             nullptr },
    { "--------",    QvFxLineKind::none,       { "", "", "", "", "" },                             nullptr },
    { "--------",    QvFxLineKind::none,       { "", "", "", "", "" },                             nullptr },
    { "--------",    QvFxLineKind::none,       { "", "", "", "", "" },                             nullptr },
};

inline constexpr QvFxLineKind qvFxLineKindOf (int type) noexcept
{
    return type >= 0 && type < qvFxNumTypes ? qvFxTypeCatalogue[type].lineKind : QvFxLineKind::none;
}

inline constexpr bool qvFxWritesALine (int type) noexcept { return qvFxLineKindOf (type) != QvFxLineKind::none; }
inline constexpr bool qvFxIsDelayType (int type) noexcept { return qvFxLineKindOf (type) == QvFxLineKind::delayLine; }

// The index of the type the menu lists as menuText, for code that treats a
// type by what it is; a name the catalogue lacks does not compile where a
// constant is needed.
constexpr int qvFxTypeNamed (std::string_view menuText)
{
    for (int type = 0; type < qvFxNumTypes; ++type)
        if (std::string_view (qvFxTypeCatalogue[type].menuText) == menuText)
            return type;
    throw "no effect type of that name";
}
