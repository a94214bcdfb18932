#include "gui/delay/QvEcho2_DelayPanel.h"

#include "gui/sections/QvEcho3_SectionPlaceholder.h"

QvEcho2_DelayPanel::QvEcho2_DelayPanel (juce::AudioProcessorValueTreeState& p) : parameters (p)
{
    setOpaque (true);
}

QvEcho2_DelayPanel::~QvEcho2_DelayPanel() = default;

void QvEcho2_DelayPanel::paint (juce::Graphics& g)
{
    paintSectionPlaceholder (g, *this, "DELAY", 0.1f);
}
