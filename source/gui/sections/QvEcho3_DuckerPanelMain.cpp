#include "gui/sections/QvEcho3_DuckerPanelMain.h"

#include "gui/sections/QvEcho3_SectionPlaceholder.h"

QvEcho3_DuckerPanelMain::QvEcho3_DuckerPanelMain() = default;

QvEcho3_DuckerPanelMain::~QvEcho3_DuckerPanelMain() = default;

void QvEcho3_DuckerPanelMain::paint (juce::Graphics& g)
{
    paintSectionPlaceholder (g, *this, "DUCKER", titleBarRatio * 1.14f);
}
