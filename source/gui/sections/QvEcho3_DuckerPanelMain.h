#pragma once

#include "gui/QvEcho3_GuiCommon.h"

// The ducker section; its controls are created by the main GUI component.
class QvEcho3_DuckerPanelMain : public QvEcho3_GuiCommon
{
public:
    QvEcho3_DuckerPanelMain();
    ~QvEcho3_DuckerPanelMain() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_DuckerPanelMain)
};
