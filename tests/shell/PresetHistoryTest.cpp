#include "shell/PluginProcessor.h"
#include "shell/PresetFile.h"
#include "support/ScratchFolder.h"
#include "support/UserSound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace QvPresetHistoryTest
{
// The preset name and the file Save writes follow the history: a state saved
// under a name shows that name whichever way Undo and Redo come back to it,
// and Save writes that file, never the preset the state was loaded from. No
// editor here: the rules are the shell's.
namespace
{
struct ScratchPresets
{
    juce::File root = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvpresethistory");
    ~ScratchPresets() { root.deleteRecursively(); }
};

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// A preset file's bytes for the state as it is now.
juce::MemoryBlock presetBytesOf (Qvecho3AudioProcessor& processor)
{
    juce::MemoryOutputStream text;
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    processor.createStateXml().writeTo (text, format);
    return text.getMemoryBlock();
}

enum class Op
{
    loadP0,       // from the menu or with an arrow: the same load
    knob,         // a control moved, the group closed
    saveAs,       // "Save as..." "P0 bright"
    initialize,
    hostRestore,  // the host restores a project's state named "Host"
    undo,
    redo
};

struct Sequence
{
    const char* what;
    std::vector<Op> ops;
    const char* shownName;  // after the sequence
    const char* saveFile;   // the file Save writes then, "" for none
};

void PrintTo (const Sequence& sequence, std::ostream* os)
{
    *os << sequence.what;
}

std::string nameOf (const juce::Value& name)
{
    return name.toString().toStdString();
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

struct PresetHistory : ::testing::TestWithParam<Sequence>
{
    ScratchPresets scratch;
    juce::File p0 = scratch.root.getChildFile ("P0.qvpreset");
    juce::File bright = scratch.root.getChildFile ("P0 bright.qvpreset");
    Qvecho3AudioProcessor processor;
    float knobValue = 0.3f;

    PresetHistory()
    {
        Qvecho3AudioProcessor author;
        author.valueTreeState->getParameter ("input_drive")->setValueNotifyingHost (0.2f);
        author.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.6f);
        EXPECT_TRUE (QvPresetFile::saveAs (author, p0));
    }

    void closeGroup()
    {
        processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
        processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
    }

    void moveKnob()
    {
        knobValue += 0.1f;
        processor.valueTreeState->getParameter ("input_drive")->setValueNotifyingHost (knobValue);
        closeGroup();
    }

    void run (Op op)
    {
        switch (op)
        {
            case Op::loadP0: ASSERT_TRUE (QvPresetFile::load (processor, p0)); break;
            case Op::knob: moveKnob(); break;
            case Op::saveAs: ASSERT_TRUE (QvPresetFile::saveAs (processor, QvPresetFile::fileForSaveAs (bright.withFileExtension ("")))); break;
            case Op::initialize: processor.initializeAll(); break;
            case Op::hostRestore:
            {
                Qvecho3AudioProcessor project;
                project.presetName = "Host";
                project.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.1f);
                juce::MemoryBlock block;
                project.getStateInformation (block);
                processor.setStateInformation (block.getData(), (int) block.getSize());
                break;
            }
            case Op::undo: processor.undo(); break;
            case Op::redo: processor.redo(); break;
        }
        closeGroup();
    }

    // The parameters a state element holds.
    static std::string parametersOf (const juce::XmlElement& state, const juce::StringArray& ids)
    {
        juce::StringPairArray values;
        for (const auto& id : ids)
            values.set (id, state.getStringAttribute (id));
        return values.getDescription().toStdString();
    }
};
} // namespace

TEST_P (PresetHistory, UndoAndRedoShowTheNameAStateWasSavedUnderAndSaveWritesItsFile)
{
    const auto& sequence = GetParam();
    const auto p0Bytes = bytesOf (p0);

    for (const auto op : sequence.ops)
        run (op);

    EXPECT_EQ (nameOf (processor.presetName), sequence.shownName);
    const auto expectedFile = juce::String (sequence.saveFile).isEmpty() ? juce::File()
                                                                        : scratch.root.getChildFile (sequence.saveFile);
    EXPECT_EQ (pathOf (QvPresetFile::fileSaveWrites (processor)), pathOf (expectedFile));

    // Shown as saved: the sound is the one in the file of that name.
    if (expectedFile == bright)
    {
        const auto saved = QvPresetFile::read (bright);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (parametersOf (*saved, processor.paramIdList), parametersOf (processor.createStateXml(), processor.paramIdList));
    }

    // A knob, then Save: the file shown takes the state, P0 keeps its bytes.
    moveKnob();
    if (expectedFile != juce::File())
    {
        ASSERT_TRUE (QvPresetFile::save (processor, QvPresetFile::fileSaveWrites (processor)));
        EXPECT_EQ (nameOf (processor.presetName), sequence.shownName);
        EXPECT_TRUE (bytesOf (expectedFile) == presetBytesOf (processor)) << "the file holds the state under its name";
    }
    if (expectedFile != p0)
    {
        EXPECT_TRUE (bytesOf (p0) == p0Bytes) << "P0 was written over";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Sequences, PresetHistory,
    ::testing::Values (
        Sequence { "LoadKnobSaveAsUndoTwiceRedoTwice",
                   { Op::loadP0, Op::knob, Op::saveAs, Op::undo, Op::undo, Op::redo, Op::redo }, "P0 bright", "P0 bright.qvpreset" },
        Sequence { "LoadSaveAsUndoRedo", { Op::loadP0, Op::saveAs, Op::undo, Op::redo }, "P0 bright", "P0 bright.qvpreset" },
        Sequence { "InitializeSaveAsUndoRedo", { Op::initialize, Op::saveAs, Op::undo, Op::redo }, "P0 bright", "P0 bright.qvpreset" },
        // Back past the save: the loaded state is P0's, before the load the name before.
        Sequence { "LoadKnobSaveAsUndo", { Op::loadP0, Op::knob, Op::saveAs, Op::undo }, "P0", "P0.qvpreset" },
        Sequence { "LoadKnobSaveAsUndoTwice", { Op::loadP0, Op::knob, Op::saveAs, Op::undo, Op::undo }, "Preset", "" },
        Sequence { "InitializeSaveAsUndo", { Op::initialize, Op::saveAs, Op::undo }, "Preset", "" },
        // Edits after the save keep its name; an Undo of them lands on the state saved.
        Sequence { "LoadSaveAsKnobUndo", { Op::loadP0, Op::saveAs, Op::knob, Op::undo }, "P0 bright", "P0 bright.qvpreset" },
        // A save made after an Undo names the state the Undo landed on.
        Sequence { "LoadKnobUndoSaveAsUndoRedo", { Op::loadP0, Op::knob, Op::undo, Op::saveAs, Op::undo, Op::redo },
                   "P0 bright", "P0 bright.qvpreset" },
        // With nothing but the save behind, Undo has nothing to take back.
        Sequence { "SaveAsUndo", { Op::saveAs, Op::undo }, "P0 bright", "P0 bright.qvpreset" },
        // A host's restore is a step like a load.
        Sequence { "LoadSaveAsHostRestoreUndo", { Op::loadP0, Op::saveAs, Op::hostRestore, Op::undo }, "P0 bright", "P0 bright.qvpreset" },
        Sequence { "LoadSaveAsHostRestoreUndoRedo", { Op::loadP0, Op::saveAs, Op::hostRestore, Op::undo, Op::redo }, "Host", "" }),
    [] (const ::testing::TestParamInfo<Sequence>& row) { return std::string (row.param.what); });

// Save and "Save as..." as the shell decides them, with no editor open.
TEST (PresetSave, SaveWritesOverOnlyAnExistingPresetFileAndSaveAsAddsTheExtension)
{
    ScratchPresets scratch;
    const auto& root = scratch.root;
    const auto write = [&root] (const char* name)
    {
        const auto f = root.getChildFile (name);
        f.replaceWithText ("mine");
        return f;
    };
    const auto notes = write ("notes.txt");
    const auto preset = write ("Upper.QVPRESET");
    const auto link = root.getChildFile ("link.qvpreset");
    ASSERT_EQ (::symlink (preset.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    Qvecho3AudioProcessor processor;
    const std::pair<juce::String, juce::File> cases[] = {
        { {}, {} },
        { "relative.qvpreset", {} },
        { root.getFullPathName(), {} },
        { root.getChildFile ("missing.qvpreset").getFullPathName(), {} },
        { notes.getFullPathName(), {} },
        { link.getFullPathName(), {} },
        { preset.getFullPathName(), preset },
    };
    for (const auto& [current, writes] : cases)
    {
        processor.lastPresetFolder = current;
        EXPECT_EQ (pathOf (QvPresetFile::fileSaveWrites (processor)), pathOf (writes)) << current;
    }

    EXPECT_EQ (pathOf (QvPresetFile::fileForSaveAs (root.getChildFile ("x"))), pathOf (root.getChildFile ("x.qvpreset")));
    EXPECT_EQ (pathOf (QvPresetFile::fileForSaveAs (root.getChildFile ("x.txt"))), pathOf (root.getChildFile ("x.txt.qvpreset")));
    EXPECT_EQ (pathOf (QvPresetFile::fileForSaveAs (preset)), pathOf (preset));
}

TEST (PresetSave, AFailedSaveChangesNothingAndOnlySaveAsMovesTheStartFolder)
{
    ScratchPresets scratch;
    Qvecho3AudioProcessor processor;
    const auto sub = scratch.root.getChildFile ("Sub");
    ASSERT_TRUE (QvPresetFile::save (processor, sub.getChildFile ("a.qvpreset")));
    EXPECT_TRUE (processor.lastSaveFolder.isEmpty()) << "only \"Save as...\" says where the next one starts";
    ASSERT_TRUE (QvPresetFile::saveAs (processor, sub.getChildFile ("b.qvpreset")));
    EXPECT_EQ (processor.lastSaveFolder, sub.getFullPathName());

    scratch.root.getChildFile ("blocker").replaceWithText ("not a folder");
    const juce::File failures[] = {
        scratch.root.getChildFile (juce::String::repeatedString ("n", 247) + ".qvpreset"),  // 256 bytes
        scratch.root.getChildFile ("blocker/folder/p.qvpreset"),
    };
    for (const auto& file : failures)
    {
        const int steps = processor.undoManager->getUndoDescriptions().size();
        EXPECT_FALSE (QvPresetFile::saveAs (processor, file));
        EXPECT_EQ (processor.presetName.toString(), "b");
        EXPECT_EQ (processor.lastPresetFolder, sub.getChildFile ("b.qvpreset").getFullPathName());
        EXPECT_EQ (processor.lastSaveFolder, sub.getFullPathName());
        EXPECT_EQ (processor.undoManager->getUndoDescriptions().size(), steps);
        EXPECT_FALSE (file.exists());
    }
}

// The A/B guard and Randomize's busy flag hold whoever asks, editor open or not.
TEST (UserCommands, AnABSwitchIsRefusedWhileAStateLoadIsGuarded)
{
    Qvecho3AudioProcessor processor;
    processor.valueTreeState->getParameter ("output_wet")->setValueNotifyingHost (0.3f);
    const auto state = processor.createStateXml();
    processor.restoreStateFromXml (&state);
    ASSERT_TRUE (processor.stateLoadGuard);

    const auto before = userSoundOf (processor);
    EXPECT_FALSE (processor.switchSnapshotAsUser (1));
    EXPECT_TRUE (userSoundOf (processor) == before);

    processor.timerCallback (Qvecho3AudioProcessor::loadGuardTimer);
    ASSERT_FALSE (processor.stateLoadGuard);
    EXPECT_TRUE (processor.switchSnapshotAsUser (1));
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    auto* wet = processor.valueTreeState->getParameter ("output_wet");
    EXPECT_FLOAT_EQ (wet->getValue(), wet->getDefaultValue()) << "B was never stored: it holds the defaults";
    EXPECT_TRUE (processor.isTimerRunning (Qvecho3AudioProcessor::loadGuardTimer));

    ASSERT_TRUE (processor.undo());
    EXPECT_TRUE (userSoundOf (processor) == before);
}

TEST (UserCommands, RandomizeKeepsTheEffectPanelsFromLoadingDefaultsUntilTheRefresh)
{
    Qvecho3AudioProcessor processor;
    processor.fixedRandomSeed = 5;
    for (const bool reset : { false, true })
    {
        processor.randomizeAsUser (reset);
        EXPECT_TRUE ((bool) processor.paramLoadBusy.getValue());
        EXPECT_TRUE (processor.isTimerRunning (Qvecho3AudioProcessor::fxRefreshTimer));
        processor.timerCallback (Qvecho3AudioProcessor::fxRefreshTimer);
        EXPECT_FALSE ((bool) processor.paramLoadBusy.getValue());
    }
}

// A host that restored its project while the message thread was busy leaves
// the snapshots, the shown one and the name to that thread. A Save before it
// got to them writes the project whole, not its parameters with the
// snapshots from before.
TEST (PresetSave, ASaveWhileAHostRestoreWaitsWritesTheRestoredStateWhole)
{
    ScratchPresets scratch;
    Qvecho3AudioProcessor project;
    project.fixedRandomSeed = 11;
    project.randomize (false);
    project.switchSnapshot (1);
    project.randomize (false);
    project.presetName = "Project";
    juce::MemoryBlock block;
    project.getStateInformation (block);

    Qvecho3AudioProcessor processor;
    processor.messageThreadHandoverMs = 1;
    std::thread ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); }).join();

    const auto file = scratch.root.getChildFile ("Saved.qvpreset");
    ASSERT_TRUE (QvPresetFile::saveAs (processor, file));

    auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    auto expected = project.createStateXml();
    expected.setAttribute ("presetName", "Saved");
    EXPECT_TRUE (saved->isEquivalentTo (&expected, false))
        << saved->toString().toStdString() << "\nexpected\n" << expected.toString().toStdString();
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
}
} // namespace QvPresetHistoryTest
