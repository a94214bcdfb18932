#pragma once

#include "shell/QvDisplayKind.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A knob whose value bubble shows on hover only while the knob is enabled: a
// disabled knob (an effect slot set to None) has no value to tell.
class QvEcho3_BubbleSlider : public juce::Slider
{
public:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
};

// The knob of the panels: its value text (bubble and text box) follows the
// display kind of the parameter it is bound to (set by the slider attachment
// from the parameter's table row).
class QvEcho3_PopupSlider : public QvEcho3_BubbleSlider
{
public:
    QvEcho3_PopupSlider() = default;
    ~QvEcho3_PopupSlider() override = default;

    juce::String getTextFromValue (double value) override;

    QvDisplayKind displayType = QvDisplayKind::none;
    bool syncMode = false;
};

// The display names of the tempo-synchronised LFO lengths.
extern const char* const lfoSyncNames[22];

// Number texts of the value popups. `fixed` rounds half away from zero on the
// magnitude and keeps the sign of negative values ("-0.00"); `plain` writes at
// most six significant digits without trailing zeros.
namespace qvtext
{
juce::String fixed (double x, int decimals);
juce::String plain (double x);
juce::String textForDisplayType (QvDisplayKind kind, double value, bool syncMode, const juce::String& suffix);
} // namespace qvtext
