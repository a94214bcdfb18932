/*
 * Answers what the panel shows for a type from fixed tables indexed by type, plus the shared
 * catalogue for texts, captions and switch numbers. The panel's own tables have 24 rows, while
 * types run to 28, so their readers go through isEffect, and catalogue readers go through
 * clampType. Adding or moving a type means changing every table together.
 */
#include "gui/sections/QvEcho3_FxPanelTables.h"

#include "fxlib/QvFxLib_FxCatalogue.h"

namespace qvfxpanel
{
namespace
{
// clampType lets through any type below numTypes as a catalogue index, so the two counts must
// agree.
static_assert (numTypes == qvFxNumTypes);

// Opaque ARGB values indexed by type. Entry 0 also serves the placeholders and out-of-range types.
constexpr juce::uint32 colours[24] = {
    0xff323232, 0xff72c076, 0xffbadcad, 0xff808000, 0xffddbb99, 0xffb3ffff, 0xff0073e6, 0xffadcc29,
    0xffff6600, 0xff28cecd, 0xffbc763c, 0xffc0a2c7, 0xffe56afb, 0xff8da0b6, 0xffd8e698, 0xfff2dea8,
    0xfff09199, 0xffffd700, 0xffc0c0c0, 0xff547858, 0xffc43b42, 0xffd2a446, 0xffe7e7eb, 0xffdbebc4,
};

// In the rows of the four-knob types the fifth value is 0, as that knob is hidden. Type 6 is the
// one row that starts with a switch on, its function switch.
const std::array<float, 9> defaultTable[24] = {
    { 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0, 0, 0 },
    { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0 },
    { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0 },
    { 0.5f, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0 },
    { 0.3f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0 },
    { 0.3f, 0.5f, 0, 0, 0.5f, 1, 0, 0, 0 },
    { 0.35f, 0.6f, 0.5f, 0, 0.5f, 0, 0, 0, 0 },
    { 0.35f, 0.5f, 0.5f, 0, 0.5f, 0, 0, 0, 0 },
    { 0.35f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0 },
    { 0.4f, 1, 0, 0, 1, 0, 0, 0, 0 },
    { 0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 0 },
    { 0.3f, 0, 0, 0.5f, 0, 0, 0, 0, 0 },
    { 0.3f, 0, 0, 0, 1, 0, 0, 0, 0 },
    { 0, 1, 0, 1, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 1, 0, 0, 0, 0 },
    { 0, 0, 0, 1, 0, 0, 0, 0, 0 },
    { 1, 0, 0, 0, 1, 0, 0, 0, 0 },
    { 0.3f, 0, 0, 0, 1, 0, 0, 0, 0 },
    { 0, 0, 0, 1, 1, 0, 0, 0, 0 },
    { 1, 0, 0.3f, 0.5f, 0, 0, 0, 0, 0 },
    { 0, 0, 0, 1, 0, 0, 0, 0, 0 },
    { 0.5f, 0.3f, 0.5f, 0, 1, 0, 0, 0, 0 },
    { 0.5f, 0, 0.5f, 0, 0.5f, 0, 0, 0, 0 },
};

// One row per type. Type 16, for example, has places { 2, 1, 0, 0 }: its function switch sits
// under the second knob, knobSwitch1 under the first, and the other two are hidden.
struct Layout
{
    KnobGroup group;
    SwitchPlaces places;
    const char* function;
};

constexpr auto F = KnobGroup::five;
constexpr auto Q = KnobGroup::four;
constexpr auto N = KnobGroup::none;

// Type 15 names its function "Width" though it shows no such switch: the name
// still reaches the function button, hidden.
const Layout layouts[24] = {
    { N, { 0, 0, 0, 0 }, "---" },    { F, { 1, 0, 0, 0 }, "Sync" },   { F, { 1, 2, 0, 0 }, "Sync" },
    { F, { 1, 0, 0, 4 }, "Sync" },   { F, { 1, 0, 0, 0 }, "Sync" },   { Q, { 0, 0, 0, 0 }, "---" },
    { F, { 2, 0, 0, 0 }, "Width" },  { F, { 2, 0, 0, 0 }, "Width" },  { F, { 2, 0, 0, 0 }, "Width" },
    { F, { 2, 0, 0, 0 }, "Width" },  { F, { 2, 0, 0, 0 }, "Width" },  { F, { 0, 0, 0, 0 }, "---" },
    { Q, { 2, 0, 0, 0 }, "Width" },  { F, { 2, 0, 0, 0 }, "Width" },  { Q, { 0, 0, 0, 0 }, "---" },
    { F, { 0, 0, 0, 0 }, "Width" },  { Q, { 2, 1, 0, 0 }, "Detune" }, { F, { 1, 2, 0, 0 }, "Fold" },
    { F, { 1, 0, 0, 0 }, "Width" },  { F, { 0, 0, 0, 0 }, "---" },    { F, { 0, 0, 0, 0 }, "---" },
    { Q, { 0, 1, 2, 0 }, "---" },    { F, { 0, 0, 0, 0 }, "---" },    { F, { 1, 0, 0, 2 }, "Sync" },
};

// Has static lifetime because defaults returns a reference to it.
const std::array<float, 9> zeros {};

// Types past the effects (the menu placeholders) read like "None" in every
// table but the menu text, the captions and the colour.
bool isEffect (int type) { return type >= 1 && type <= 23; }
} // namespace

// Out-of-range types become 0 rather than the nearest valid one: -1 and 29 both give 0, while 28
// stays 28.
int clampType (int type)
{
    return juce::isPositiveAndBelow (type, numTypes) ? type : 0;
}

juce::String menuText (int type)
{
    return qvFxTypeCatalogue[clampType (type)].menuText;
}

juce::String knobCaption (int type, int knob)
{
    // A knob outside 0 to 4 yields an empty caption.
    return juce::isPositiveAndBelow (knob, 5) ? juce::String (qvFxTypeCatalogue[clampType (type)].knobCaptions[knob])
                                              : juce::String();
}

juce::String functionText (int type)
{
    return isEffect (type) ? layouts[type].function : "---";
}

juce::Colour typeColour (int type)
{
    return juce::Colour (isEffect (type) ? colours[type] : colours[0]);
}

// Shrinks each channel's distance to 255 by the same factor, which lightens dark colours most and
// leaves 255 as it is. A channel of 50 is 205 away, which becomes about 157.7, so the result is 97
// after truncation. Alpha is kept.
juce::Colour brightenedColour (int type)
{
    const auto c = typeColour (type);
    const auto up = [] (juce::uint8 x) { return (juce::uint8) (int) (255.0f - (255.0f - (float) x) * 0.7692308f); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

const std::array<float, 9>& defaults (int type)
{
    return isEffect (type) ? defaultTable[type] : zeros;
}

KnobGroup knobGroup (int type)
{
    return isEffect (type) ? layouts[type].group : KnobGroup::none;
}

SwitchPlaces switchPlaces (int type)
{
    return isEffect (type) ? layouts[type].places : SwitchPlaces { 0, 0, 0, 0 };
}

// The catalogue entry is chosen by the knob the switch sits under, not by the switch's own number.
// For type 17 knobSwitch1 sits under the second knob, so it reads knobSwitches[1].
int knobSwitchButton (int type, int which)
{
    const auto places = switchPlaces (type);
    const int underKnob = which == 0 ? places.knobSwitch1 : places.knobSwitch2;
    // The test for 1 or 2 also guards the index, since a hidden switch has place 0 and would read
    // entry -1.
    const int button = underKnob == 1 || underKnob == 2 ? qvFxTypeCatalogue[clampType (type)].knobSwitches[underKnob - 1] : 0;
    // A catalogue value of 0 or a hidden switch falls back to 3 for knobSwitch1 and 4 for
    // knobSwitch2.
    return button > 0 ? button : 3 + which;
}
} // namespace qvfxpanel
