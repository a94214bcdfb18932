/*
 * Exercises the ducker panel through a real processor and its editor: the placing of its controls,
 * the two-way link between controls and parameters, and the lock button that mirrors a value held
 * by the processor. The fixture builds a new processor and editor for each test. A test changes
 * one side, parameter or control, and reads the other. Parameter changes are read back at once,
 * while lock changes and button clicks are read after the message loop has run.
 */
#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace QvDuckerPanelTest
{
namespace
{
using R = juce::Rectangle<int>;

struct DuckerPanelFixture : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    // The order of these members matters: the editor is made from the processor and must be
    // destroyed before it, and the panel reference below is taken from the editor.
    std::unique_ptr<juce::AudioProcessorEditor> editorHolder { processor.createEditorIfNeeded() };
    QvEcho3_DuckerPanelMain& panel = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*editorHolder).guiMain->duckerPanel;

    void setParam (const char* id, float plain)
    {
        auto* p = processor.valueTreeState->getParameter (id);
        // The host interface works in 0 to 1, so the plain value has to be converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};
} // namespace

TEST_F (DuckerPanelFixture, LayoutOfAWidePanel)
{
    panel.setSize (600, 200);
    // The three knobs share the width evenly: 60 + 120 + 60 + 120 + 60 + 120 + 60 = 600.
    const std::pair<juce::Component*, R> expected[] = {
        { &panel.onOffButton, { 13, 7, 28, 28 } },      { &panel.lockButton, { 174, 11, 37, 20 } },
        { &panel.sourceButton, { 468, 7, 120, 28 } },   { &panel.sourceLabel, { 300, 7, 156, 28 } },
        { &panel.sensKnob, { 60, 67, 120, 156 } },      { &panel.attackKnob, { 240, 67, 120, 156 } },
        { &panel.releaseKnob, { 420, 67, 120, 156 } },
    };
    for (const auto& [child, bounds] : expected)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << child->getComponentID();
    EXPECT_EQ (panel.titleArea, R (47, 7, 120, 28));
    // Both flags start true, so the check passes only if the call clears them.
    bool clicks = true, childClicks = true;
    panel.sourceLabel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
}

TEST_F (DuckerPanelFixture, ControlsFollowTheirParametersBothWays)
{
    EXPECT_TRUE (panel.sourceButton.getToggleState()); // the output is the default key signal
    EXPECT_FALSE (panel.onOffButton.getToggleState());

    setParam ("ducker_onoff", 1.0f);
    setParam ("ducker_sens", 0.25f);
    EXPECT_TRUE (panel.onOffButton.getToggleState());
    EXPECT_DOUBLE_EQ (panel.sensKnob.getValue(), 0.25);

    // The synchronous notification runs the listeners before setValue returns, so the parameter
    // can be read on the next line without pumping messages.
    panel.releaseKnob.setValue (0.8, juce::sendNotificationSync);
    EXPECT_NEAR (processor.valueTreeState->getRawParameterValue ("ducker_release")->load(), 0.8f, 1e-6f);
    EXPECT_DOUBLE_EQ (panel.attackKnob.getDoubleClickReturnValue(), 0.5);

    const std::pair<QvEcho3_PopupSlider*, QvDisplayKind> kinds[] = { { &panel.sensKnob, QvDisplayKind::duckerSensPercent },
                                                                      { &panel.attackKnob, QvDisplayKind::duckerAttack },
                                                                      { &panel.releaseKnob, QvDisplayKind::duckerRelease } };
    for (const auto& [knob, kind] : kinds)
        EXPECT_EQ (knob->displayType, kind) << knob->getName();
}

TEST_F (DuckerPanelFixture, LockButtonFollowsTheLockWhileOpenAndClicksReachTheModel)
{
    EXPECT_FALSE (panel.lockButton.getToggleState());
    processor.duckLock = 1; // a state restored while the editor is open
    runMessageLoopFor (30);
    EXPECT_TRUE (panel.lockButton.getToggleState());
    processor.duckLock = 0;
    runMessageLoopFor (30);
    EXPECT_FALSE (panel.lockButton.getToggleState());

    // triggerClick posts the click as a message, so nothing has changed until the loop runs.
    panel.lockButton.triggerClick();
    runMessageLoopFor (30);
    EXPECT_EQ (processor.duckLock.toString().getIntValue(), 1);
    EXPECT_TRUE (panel.lockButton.getToggleState());
}
} // namespace QvDuckerPanelTest
