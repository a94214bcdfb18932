#pragma once

#include "gui/QvEcho3_GuiCommon.h"

// Background and title bar of a section whose controls are not built yet, so
// the editor shows the section's place and colours.
inline void paintSectionPlaceholder (juce::Graphics& g, const QvEcho3_GuiCommon& panel, const char* title,
                                     float titleRatio)
{
    const int w = panel.getWidth(), h = panel.getHeight();
    g.fillAll (QvEcho3_GuiCommon::guiPalette[3]);
    const juce::Rectangle<int> titleBar (0, 0, w, juce::roundToInt (titleRatio * (float) h));
    g.setColour (QvEcho3_GuiCommon::guiPalette[4]);
    g.fillRect (titleBar);
    g.setColour (QvEcho3_GuiCommon::guiPalette[5]);
    g.setFont (juce::Font ("Robot Bold", (float) (int) (0.7f * (float) titleBar.getHeight()), juce::Font::bold));
    g.drawFittedText (title, titleBar.reduced (juce::jmax (2, (int) (0.03f * (float) w)), 0),
                      juce::Justification::centredLeft, 1, 0.3f);
}
