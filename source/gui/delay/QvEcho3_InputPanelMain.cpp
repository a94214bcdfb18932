/*
 * Sets up the four input knobs and their eight modulation knobs, binds them to the input
 * parameters and places them in a two by two grid. The modulation knobs live in one array, two per
 * main knob, and that order links the parameter list in the constructor with the positions in
 * resized().
 */
#include "gui/delay/QvEcho3_InputPanelMain.h"

using qvlayout::roundOf;

QvEcho3_InputPanelMain::QvEcho3_InputPanelMain (juce::AudioProcessorValueTreeState& state)
{
    const std::pair<QvEcho3_PopupSlider*, const char*> mains[] = {
        { &levelKnob, "Level" }, { &driveKnob, "Gain" }, { &hpKnob, "Lo Cut" }, { &lpKnob, "Hi Cut" }
    };
    for (auto& [k, name] : mains)
        qvPrepareRotary (*this, *k, name, true, knobLook,
                         { guiPalette[36], guiPalette[21], guiPalette[23], guiPalette[22] });
    for (size_t i = 0; i < modKnobs.size(); ++i)
    {
        qvPrepareRotary (*this, modKnobs[i], (i % 2) == 0 ? "1" : "2", false, modKnobLook,
                         { guiPalette[24], juce::Colour (0xffe5e5e5), guiPalette[28], guiPalette[30] }, true);
        modKnobs[i].setDoubleClickReturnValue (true, 0.5);
    }

    attachments.slider (state, "input_drive", driveKnob);
    attachments.slider (state, "input_level", levelKnob);
    attachments.slider (state, "input_hp", hpKnob);
    attachments.slider (state, "input_lp", lpKnob);
    // The order is drive, level, high-pass, low-pass, unlike the table of main knobs above. The
    // last column of places in resized() holds the matching start index, for example 4 for hpKnob,
    // whose knobs 4 and 5 carry input_hp_mod1 and input_hp_mod2.
    const char* const modIds[] = { "input_drive_mod1", "input_drive_mod2", "input_level_mod1", "input_level_mod2",
                                   "input_hp_mod1",    "input_hp_mod2",    "input_lp_mod1",    "input_lp_mod2" };
    for (size_t i = 0; i < modKnobs.size(); ++i)
        attachments.slider (state, modIds[i], modKnobs[i]);
}

QvEcho3_InputPanelMain::~QvEcho3_InputPanelMain()
{
    attachments.clear();
    for (auto* c : getChildren())
        c->setLookAndFeel (nullptr);
}

void QvEcho3_InputPanelMain::resized()
{
    const int W = getWidth(), H = getHeight();
    // With W = 400, s is 140 and half 70, so the knobs start at 30 and 230, centred on the quarter
    // lines at 100 and 300. With m = 61 the small knobs of the left column cover 30 to 91 and 109
    // to 170, flush with the knob above.
    const int s = roundOf (0.35f, W), k = (int) (knobHeightRatio * (float) s), half = s / 2;
    const int xL = roundOf (0.25f, W) - half, xR = roundOf (0.75f, W) - half;
    const int yU = roundOf (0.022f, H), yD = roundOf (0.51f, H);
    const int m = (int) (0.441f * (float) s), g = roundOf (0.019f, H);

    const std::tuple<juce::Slider*, int, int, size_t> places[] = {
        { &driveKnob, xL, yU, 0 }, { &levelKnob, xR, yU, 2 }, { &hpKnob, xL, yD, 4 }, { &lpKnob, xR, yD, 6 }
    };
    for (auto& [knob, x, y, mod] : places)
    {
        knob->setBounds (x, y, s, k);
        modKnobs[mod].setBounds (x, y + k + g, m, m);
        modKnobs[mod + 1].setBounds (x + s - m, y + k + g, m, m);
    }
}
