#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ScratchFolder.h"
#include "support/UserSound.h"

#include <gtest/gtest.h>

#include <functional>

namespace QvEditorUndoRedoTest
{
// Redo gives back exactly what an action did, however long the user waited
// after the Undo: the timers that run meanwhile (the quiet timer closing the
// undo group, the parameter tree's flush) must leave the redo list alone.
namespace
{
enum class Action
{
    knob,
    randomize,
    reset,
    presetStep,
    compare,
    initialize
};

const char* nameOf (Action a)
{
    const char* const names[] = { "KnobEdit", "Randomize", "Reset", "PresetStep", "AB", "Initialize" };
    return names[(int) a];
}

struct Pair
{
    Action first, second;
};

std::string pairName (const ::testing::TestParamInfo<Pair>& info)
{
    return std::string (nameOf (info.param.first)) + "Then" + nameOf (info.param.second);
}

struct UndoRedo : ::testing::TestWithParam<Pair>
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder { processor.createEditorIfNeeded() };
    Qvecho3AudioProcessorEditor& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    juce::File root = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvundoredo");
    std::unique_ptr<juce::ParameterAttachment> feedbackKnob;

    UndoRedo()
    {
        processor.fixedRandomSeed = 99;
        processor.presetLocation = root.getFullPathName();
        editor.showMessage = [] (const juce::String&) {};

        // Two presets apart from each other and from the defaults, one saved
        // with B shown.
        for (int n = 0; n < 2; ++n)
        {
            Qvecho3AudioProcessor author;
            author.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.2f + 0.3f * (float) n);
            author.valueTreeState->getParameter ("mod_typemenu1")->setValueNotifyingHost (0.61f);
            if (n == 1)
            {
                author.switchSnapshot (1);
                author.valueTreeState->getParameter ("delayshared_feedback")->setValueNotifyingHost (0.9f);
            }
            author.createStateXml().writeTo (root.getChildFile ("p" + juce::String (n) + ".qvpreset"));
        }

        auto& feedback = *processor.valueTreeState->getParameter ("delayshared_feedback");
        feedbackKnob = std::make_unique<juce::ParameterAttachment> (feedback, [] (float) {}, processor.undoManager.get());
    }

    ~UndoRedo() override
    {
        feedbackKnob.reset();
        holder.reset();
        root.deleteRecursively();
    }

    void click (const char* id)
    {
        juce::TextButton button;
        button.setComponentID (id);
        editor.buttonClicked (&button);
    }

    // Every timer that can run between two clicks, in the order that lost
    // Redo: the group closes, then the tree flushes.
    void letTimersRun()
    {
        processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
        processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
        processor.flushParameterTree();
        processor.timerCallback (Qvecho3AudioProcessor::loadGuardTimer);
        processor.timerCallback (Qvecho3AudioProcessor::fxRefreshTimer);
        editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer);
    }

    void perform (Action action, int round)
    {
        switch (action)
        {
            case Action::knob: feedbackKnob->setValueAsCompleteGesture (0.3f + 0.1f * (float) round); break;
            case Action::randomize: processor.fixedRandomSeed = 99 + round; click ("rnd1"); break;
            case Action::reset: click ("rst1"); break;
            case Action::presetStep: click ("preset_right"); break;
            case Action::compare:
                editor.guiMain->compareButton.triggerClick();
                dispatchQueuedMessages();
                break;
            case Action::initialize: editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuInitialize); break;
        }
        letTimersRun();
    }

    UserSound sound() { return userSoundOf (processor); }

    void expectSame (const UserSound& actual, const UserSound& expected, const char* when)
    {
        int differing = 0;
        for (size_t i = 0; i < expected.values.size(); ++i)
            differing += actual.values[i] != expected.values[i] ? 1 : 0;
        EXPECT_EQ (differing, 0) << when << ": parameters differ";
        EXPECT_EQ (actual.snapshots, expected.snapshots) << when << ": snapshots differ";
        EXPECT_EQ (actual.shown, expected.shown) << when << ": shown index differs";
    }
};
} // namespace

TEST_P (UndoRedo, RedoGivesBackTheActionAfterTheTimersRan)
{
    // A Randomize over a Randomize draws switches that snap to the step they
    // are on; an Undo of what follows brings those draws back.
    perform (Action::randomize, 0);
    perform (GetParam().first, 1);
    const auto beforeAction = sound();

    perform (GetParam().second, 2);
    const auto afterAction = sound();

    click ("undo");
    letTimersRun();
    runMessageLoopFor (600);
    expectSame (sound(), beforeAction, "after Undo");
    ASSERT_TRUE (processor.undoManager->canRedo()) << "the timers after the Undo emptied the redo list";

    click ("redo");
    letTimersRun();
    expectSame (sound(), afterAction, "after Redo");

    // Once more, now that the tree has taken in the Redo.
    click ("undo");
    letTimersRun();
    click ("redo");
    letTimersRun();
    expectSame (sound(), afterAction, "after a second Undo and Redo");
}

INSTANTIATE_TEST_SUITE_P (
    Actions, UndoRedo,
    ::testing::Values (Pair { Action::knob, Action::randomize }, Pair { Action::knob, Action::reset },
                       Pair { Action::knob, Action::presetStep }, Pair { Action::knob, Action::compare },
                       Pair { Action::knob, Action::initialize }, Pair { Action::randomize, Action::randomize },
                       Pair { Action::randomize, Action::reset }, Pair { Action::randomize, Action::presetStep },
                       Pair { Action::randomize, Action::compare }, Pair { Action::randomize, Action::initialize }),
    pairName);
} // namespace QvEditorUndoRedoTest
