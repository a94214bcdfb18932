#include "gui/sections/QvEcho3_FxPanelMain.h"

#include "gui/sections/QvEcho3_SectionPlaceholder.h"

QvEcho3_FxPanelMain::QvEcho3_FxPanelMain (juce::AudioProcessorValueTreeState& p, int index, juce::Value loadBusy)
    : parameters (p), slotIndex (index)
{
    paramLoadBusy.referTo (loadBusy);
    setOpaque (true);
}

QvEcho3_FxPanelMain::~QvEcho3_FxPanelMain() = default;

void QvEcho3_FxPanelMain::paint (juce::Graphics& g)
{
    paintSectionPlaceholder (g, *this, slotIndex == 0 ? "FX 1" : "FX 2", titleBarRatio);
}
