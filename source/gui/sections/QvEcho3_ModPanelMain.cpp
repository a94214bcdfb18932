#include "gui/sections/QvEcho3_ModPanelMain.h"

#include "gui/sections/QvEcho3_SectionPlaceholder.h"

QvEcho3_ModPanelMain::QvEcho3_ModPanelMain (juce::AudioProcessorValueTreeState& p, juce::Value lfoPhase,
                                            juce::Value lfoRandom, juce::Value envLevel, juce::Value stepPosition,
                                            juce::Value gridPosition, int index)
    : parameters (p), sourceIndex (index)
{
    lfoPhaseValue.referTo (lfoPhase);
    lfoRandomValue.referTo (lfoRandom);
    envLevelValue.referTo (envLevel);
    stepPositionValue.referTo (stepPosition);
    gridPositionValue.referTo (gridPosition);
    setOpaque (true);
}

QvEcho3_ModPanelMain::~QvEcho3_ModPanelMain() = default;

void QvEcho3_ModPanelMain::paint (juce::Graphics& g)
{
    paintSectionPlaceholder (g, *this, sourceIndex == 0 ? "MOD 1" : "MOD 2", titleBarRatio);
}
