/*
 * Declares a component that holds its header buttons and shared Values as direct members and owns
 * the section panels through unique pointers. It hears about Value changes itself, while button
 * clicks go to the listener given to the constructor. The geometry is computed on demand as a
 * private struct and is not stored.
 */
#pragma once

#include "gui/QvEcho3_GuiCommon.h"
#include "gui/QvEcho3_OutputPanel.h"
#include "gui/delay/QvEcho2_DelayPanel.h"
#include "gui/lookandfeel/QvEcho3_CLAF_Buttons.h"
#include "gui/lookandfeel/QvEcho3_CLAF_IconButtons.h"
#include "gui/sections/QvEcho3_DuckerPanelMain.h"
#include "gui/sections/QvEcho3_FxPanelMain.h"
#include "gui/sections/QvEcho3_ModPanelMain.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The whole editor surface: header bar and buttons, frame, and every section.
class QvEcho3_GuiMain : public QvEcho3_GuiCommon
{
public:
    QvEcho3_GuiMain (juce::AudioProcessorValueTreeState& parameters, juce::Button::Listener* clickListener,
                     juce::Value lfoPhase1, juce::Value lfoPhase2, juce::Value lfoRandom1, juce::Value lfoRandom2,
                     juce::Value envLevel1, juce::Value envLevel2, juce::Value stepPosition1,
                     juce::Value stepPosition2, juce::Value gridPosition1, juce::Value gridPosition2,
                     juce::Value meterLevelLeft, juce::Value meterLevelRight, juce::Value presetName,
                     juce::Value snapshotIndex, juce::Value paramLoadBusy, bool outLockOn, bool duckLockOn,
                     juce::Array<bool> randomizerGroupStates);
    ~QvEcho3_GuiMain() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;

    // The buttons below refer to these looks. Members are destroyed in reverse order of
    // declaration, so the looks have to stay declared before the buttons to outlive them.
    QvEcho3_CLAF_MenuButton menuButtonLook;
    QvCLAF_UndoRedoButton undoRedoButtonLook;
    QvCLAF_CompareButton compareButtonLook;
    // Frame line width as a fraction of the component's width; paint keeps the line at least 2
    // pixels thick.
    float frameLineRatio = 0.006f;

    std::unique_ptr<QvEcho2_DelayPanel> delaySection;
    std::array<std::unique_ptr<QvEcho3_ModPanelMain>, 2> modPanels;
    std::array<std::unique_ptr<QvEcho3_FxPanelMain>, 2> fxPanels;
    std::unique_ptr<QvEcho3_OutputPanel> outputPanel;
    std::unique_ptr<QvEcho3_DuckerPanelMain> duckerPanel;

    juce::TextButton versionButton, menuButton, presetButton, presetLeftButton, presetRightButton;
    juce::TextButton compareButton, copyButton, undoButton, redoButton;
    juce::Value presetNameValue;
    // The snapshot shown, shared with the compare button: the copy button's
    // direction follows it, whatever changed it (a switch, Undo, a load).
    juce::Value shownSnapshotValue;

    // The header bar in this component's coordinates (for checks of the layout).
    juce::Rectangle<int> getHeaderBar() const;

private:
    // Pixel values for one size of the component. The fields depend on each other, so
    // computeLayout fills them in an order where each is ready before it is used.
    struct Layout
    {
        int g, m, s, cw, hh, dh, yD, bottom, yL, lw, pw, ph, yL2, xF, xO, wO, dk;
    };
    Layout computeLayout() const;
    void showCopyDirection();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvEcho3_GuiMain)
};
