#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace QvEditorSnapshotTest
{
namespace
{
struct EditorSnapshots : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder { processor.createEditorIfNeeded() };
    Qvecho3AudioProcessorEditor& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    QvEcho3_GuiMain& gui = *editor.guiMain;

    // A real click: the button toggles itself, then reports.
    void clickCompare()
    {
        gui.compareButton.triggerClick();
        dispatchQueuedMessages();
    }

    float value (const char* id) { return processor.valueTreeState->getParameter (id)->getValue(); }
    void set (const char* id, float v) { processor.valueTreeState->getParameter (id)->setValueNotifyingHost (v); }
    void clearGuard() { processor.timerCallback (Qvecho3AudioProcessor::loadGuardTimer); }
};
} // namespace

TEST_F (EditorSnapshots, CompareSwitchesAndRelabelsTheCopyButton)
{
    // The guard timer is looked at as the click ends: on a loaded machine the
    // loop that delivers the click may run long enough for its 40 ms to pass.
    bool guardTimerStarted = false;
    gui.compareButton.onClick = [&]
    {
        guardTimerStarted = processor.isTimerRunning (Qvecho3AudioProcessor::loadGuardTimer);
    };

    clearGuard();
    set ("delayshared_feedback", 0.2f);
    clickCompare();
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    EXPECT_EQ (gui.copyButton.getButtonText(), "B > A");
    EXPECT_TRUE (guardTimerStarted);

    // Two clicks 10 ms apart both switch: the guard timer only clears the guard.
    clearGuard();
    clickCompare();
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);
    EXPECT_EQ (gui.copyButton.getButtonText(), "A > B");
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.2f);
}

TEST_F (EditorSnapshots, AGuardedClickIsPutBackAndLosesNothing)
{
    clearGuard();
    set ("delayshared_feedback", 0.2f);
    clickCompare();                               // to B
    clearGuard();
    set ("delayshared_feedback", 0.7f);
    clickCompare();                               // back to A
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.2f);

    // A state restore is running. The last switch's own guard timer must not
    // end it while the click is delivered (a slow machine, e.g. under
    // ThreadSanitizer, lets its 40 ms pass).
    processor.stopTimer (Qvecho3AudioProcessor::loadGuardTimer);
    processor.stateLoadGuard = true;
    clickCompare();
    EXPECT_FALSE (gui.compareButton.getToggleState());
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);
    EXPECT_EQ (gui.copyButton.getButtonText(), "A > B");
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.2f);

    clearGuard();
    clickCompare();                               // to B again: B kept its values
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.7f);
}

// Undo and Redo of a switch from the header move the compare button and the
// copy button's direction with the shown snapshot, and both keep their values.
TEST_F (EditorSnapshots, UndoAndRedoOfASwitchFromTheHeader)
{
    clearGuard();
    set ("delayshared_feedback", 0.3f);
    clickCompare();                               // to B
    clearGuard();
    set ("delayshared_feedback", 0.7f);
    clickCompare();                               // back to A
    clearGuard();

    juce::TextButton undo, redo;
    undo.setComponentID ("undo");
    redo.setComponentID ("redo");

    editor.buttonClicked (&undo);
    dispatchQueuedMessages();
    EXPECT_TRUE (gui.compareButton.getToggleState());
    EXPECT_EQ (gui.copyButton.getButtonText(), "B > A");
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.7f);

    clickCompare();                               // to A: A kept its value
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.3f);
    clearGuard();
    editor.buttonClicked (&undo);
    editor.buttonClicked (&redo);
    dispatchQueuedMessages();
    EXPECT_FALSE (gui.compareButton.getToggleState());
    EXPECT_EQ (gui.copyButton.getButtonText(), "A > B");
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.3f);
    clickCompare();                               // to B: B kept its value
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.7f);
}

TEST_F (EditorSnapshots, CopyAndInitialize)
{
    clearGuard();
    set ("output_wet", 0.3f);
    juce::TextButton copy;
    copy.setComponentID ("snapshot_copypaste");
    editor.buttonClicked (&copy);
    clickCompare();                               // B now holds A's live values
    EXPECT_FLOAT_EQ (value ("output_wet"), 0.3f);

    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuInitialize);
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);
    clearGuard();
    clickCompare();                               // B was reset to the defaults
    auto* wet = processor.valueTreeState->getParameter ("output_wet");
    EXPECT_FLOAT_EQ (wet->getValue(), wet->getDefaultValue());
}

TEST_F (EditorSnapshots, RandomizerHonoursGroupsAndGuardsTheEffectPanels)
{
    juce::TextButton fx1, rnd;
    fx1.setComponentID ("rnd1_fx1");
    fx1.setToggleState (false, juce::dontSendNotification);
    editor.buttonClicked (&fx1);
    rnd.setComponentID ("rnd1");

    juce::Array<float> slot1Before;
    for (int i = 0; i < processor.paramIdList.size(); ++i)
        if (processor.paramIdList[i].startsWith ("fxslot1_"))
            slot1Before.add (processor.valueTreeState->getParameter (processor.paramIdList[i])->getValue());

    editor.buttonClicked (&rnd);
    EXPECT_TRUE ((bool) processor.paramLoadBusy.getValue()) << "effect panels must not load type defaults now";

    int k = 0;
    for (int i = 0; i < processor.paramIdList.size(); ++i)
    {
        if (processor.paramIdList[i].startsWith ("fxslot1_"))
        {
            EXPECT_EQ (processor.valueTreeState->getParameter (processor.paramIdList[i])->getValue(), slot1Before[k++])
                << processor.paramIdList[i];
        }
    }

    runMessageLoopFor (150);
    EXPECT_FALSE ((bool) processor.paramLoadBusy.getValue());
}

TEST (SnapshotsOnOpening, CompareAndCopyShowTheActiveSnapshot)
{
    Qvecho3AudioProcessor processor;
    processor.snapshotIndex = 1;
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;
    EXPECT_TRUE (gui.compareButton.getToggleState());
    EXPECT_EQ (gui.copyButton.getButtonText(), "B > A");
}

// Whatever brings snapshot B into view, the compare button and the copy
// button's direction follow it: a copy then takes B to A, as its label says.
TEST_F (EditorSnapshots, EveryWayBIsShownTurnsTheCopyButtonToBToA)
{
    // A state that shows B, as a preset file and as a host's block.
    clearGuard();
    clickCompare();
    clearGuard();
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    const auto presetFile = juce::File::createTempFile ("qvpreset");
    ASSERT_TRUE (processor.createStateXml().writeTo (presetFile));
    clickCompare();                               // back to A
    clearGuard();

    juce::TextButton undo;
    undo.setComponentID ("undo");

    struct Case { const char* what; std::function<void()> showB; };
    const Case cases[] = {
        { "preset load", [&]
          {
              editor.presetPaths = { presetFile.getFullPathName() };
              editor.presetLoadArmed = true;
              editor.handleMainMenuCommand (1);
          } },
        { "host restore", [&] { processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); } },
        { "Initialize with B shown, then Undo", [&]
          {
              clickCompare();                     // to B
              clearGuard();
              editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuInitialize);
              dispatchQueuedMessages();
              EXPECT_EQ (gui.copyButton.getButtonText(), "A > B") << "Initialize shows A";
              editor.buttonClicked (&undo);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ ((int) processor.snapshotIndex.getValue(), 0);
        ASSERT_EQ (gui.copyButton.getButtonText(), "A > B");

        c.showB();
        dispatchQueuedMessages();
        EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
        EXPECT_TRUE (gui.compareButton.getToggleState());
        EXPECT_EQ (gui.copyButton.getButtonText(), "B > A");

        // Back to A for the next case.
        clearGuard();
        clickCompare();
        clearGuard();
    }
    presetFile.deleteFile();
}
} // namespace QvEditorSnapshotTest
