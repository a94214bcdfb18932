#pragma once

#include "gui/QvEcho3_PopupSlider.h"

// Knob of an effect slot. Its parameter always runs 0..1; the text shows the
// value in the units of the slot's current effect and of the knob's place.
class QvEcho3_FxSlotPopupSlider : public QvEcho3_BubbleSlider
{
public:
    QvEcho3_FxSlotPopupSlider() = default;
    ~QvEcho3_FxSlotPopupSlider() override = default;

    juce::String getTextFromValue (double value) override;

    int fxType = 0;
    int knobIndex = 0;
    bool syncFlag = false;
    // The slot's second switch (Pitch Shift: down instead of up).
    bool secondFlag = false;

    static juce::String logTimeText (double v, double lo, double hi);
    static juce::String syncNoteText (double v);
    static juce::String percentText (double v);
    static juce::String panText (double v);
    static juce::String logFrequencyText (double v, double lo, double hi);
    static juce::String plusGainText (double v, const juce::Slider& slider);
    static juce::String dryWetText (double v);
    static juce::String thresholdText (double v);

    // The text for any type and knob place, with an empty text wherever the
    // type has no such knob. syncFlag and secondFlag are the states of the
    // slot's first and second switch.
    static juce::String textFor (int fxType, int knobIndex, bool syncFlag, double v, const juce::Slider& slider,
                                 bool secondFlag = false);
};
