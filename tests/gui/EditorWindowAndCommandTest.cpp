/*
 * Checks how the plug-in editor picks, keeps and stores its window size, and what its buttons and
 * main menu commands do to the processor. The tests call buttonClicked, handleMainMenuCommand and
 * timerCallback directly, so a click needs no real mouse event and a save needs no wait for its
 * timer. Results are read back from the processor, the menu, the settings file or a replaced
 * showMessage. The settings file outlives a processor and the next one reads its size from it, so
 * tests that store another size end by storing 824 x 516 again.
 */
#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace QvEditorWindowAndCommandTest
{
namespace
{
struct Editor : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    // Declared after the processor, so it is destroyed first: the editor must not outlive the
    // processor it was created from.
    std::unique_ptr<juce::AudioProcessorEditor> holder { processor.createEditorIfNeeded() };
    Qvecho3AudioProcessorEditor& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);

    // Hands the editor a temporary button that carries only an ID and a toggle state, so the ID
    // alone selects the action. The state is set without notification, which leaves the
    // buttonClicked call as the single event.
    void click (const juce::String& componentID, bool toggleState = false)
    {
        juce::TextButton button;
        button.setComponentID (componentID);
        button.setToggleState (toggleState, juce::dontSendNotification);
        editor.buttonClicked (&button);
    }

    // Reads the value in the parameter's own range, not the normalised 0 to 1 value that getValue
    // returns.
    float plain (const char* id) { return processor.valueTreeState->getRawParameterValue (id)->load(); }
};
} // namespace

TEST (EditorSize, StoredSizesPassTheLimits)
{
    using R = juce::Rectangle<int>;
    // The width decides and the height follows as width * 516 / 824: a width of 1200 gives 751.46,
    // so 751, even when the stored height is 10. Widths are held to 412..8240, so 100 opens at 412
    // x 258. A zero or negative number on either side drops the pair for the default, which is why
    // 1000 x 0 opens at 824 x 516.
    const std::tuple<int, int, R> cases[] = {
        { 0, 0, { 0, 0, 824, 516 } },          { 824, 516, { 0, 0, 824, 516 } },
        { 1200, 751, { 0, 0, 1200, 751 } },    { 1030, 646, { 0, 0, 1030, 645 } },
        { 100, 60, { 0, 0, 412, 258 } },       { 99999, 99999, { 0, 0, 8240, 5160 } },
        { 1200, 10, { 0, 0, 1200, 751 } },     { -5, 700, { 0, 0, 824, 516 } },
        { 1648, 1032, { 0, 0, 1648, 1032 } },
        { 1000, 0, { 0, 0, 824, 516 } },
    };
    for (const auto& [w, h, expected] : cases)
        EXPECT_EQ (Qvecho3AudioProcessorEditor::initialSizeFor (w, h), expected) << w << " x " << h;
}

// A VST3 host checks a resizable editor's size through the plug-in wrapper,
// which applies the constrainer's ratio in single precision and takes the
// containing whole-pixel size. Every size the editor opens at or is dragged
// to must come back unchanged, or opening the editor becomes a resize.
TEST (EditorSize, EverySizeSurvivesTheHostsRatioCheck)
{
    Qvecho3AudioProcessorEditor::SizeConstrainer constrainer;
    // Narrowed to float on purpose: the rounding errors of single precision are part of what the
    // loop below has to survive.
    const auto ratio = (float) constrainer.getFixedAspectRatio();
    for (int width = 412; width <= 8240; ++width)
    {
        // The 1 only has to be positive; the height comes from the width.
        const int height = Qvecho3AudioProcessorEditor::initialSizeFor (width, 1).getHeight();
        // Repeats the wrapper's arithmetic: the side that is too long for the ratio shrinks, then
        // both are rounded up. With a ratio of 824 / 516, 1200 x 751 is slightly too wide, so w
        // becomes about 1199.27 and rounds up to 1200 again. A height of 750 would give 1197.67
        // and come back as 1198.
        float w = (float) width, h = (float) height;
        if (w / h > ratio)
            w = h * ratio;
        else
            h = w / ratio;
        ASSERT_EQ ((int) std::ceil (w), width) << width << " x " << height;
        ASSERT_EQ ((int) std::ceil (h), height) << width << " x " << height;

        // Starts 7 pixels too tall, so the constrainer has something to correct. The last two
        // flags say that the bottom and right edges are being dragged. The correction may move the
        // width as well, so the height is compared with the one for the resulting width.
        juce::Rectangle<int> dragged (0, 0, width, height + 7);
        constrainer.checkBounds (dragged, { 0, 0, 824, 516 }, {}, false, false, true, true);
        ASSERT_EQ (dragged.getHeight(), Qvecho3AudioProcessorEditor::heightForWidth (dragged.getWidth()))
            << "corner drag to width " << width;
    }
    EXPECT_EQ (Qvecho3AudioProcessorEditor::initialSizeFor (824, 516), juce::Rectangle<int> (0, 0, 824, 516));
    EXPECT_EQ (Qvecho3AudioProcessorEditor::initialSizeFor (412, 258), juce::Rectangle<int> (0, 0, 412, 258));
}

TEST (EditorSize, OpensAtTheStoredSizeWithoutSaving)
{
    Qvecho3AudioProcessor processor;
    processor.windowWidth = 1200;
    processor.windowHeight = 751;
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (editor.getHeight(), 751);
    // A running timer here would mean that opening counted as a resize and would soon be saved.
    EXPECT_FALSE (editor.isTimerRunning (Qvecho3AudioProcessorEditor::windowSizeTimer));
}

TEST_F (Editor, ResizingSavesOnceAfterThePause)
{
    for (int step = 1; step <= 20; ++step)
    {
        // Widths run from 834 to 1024, and each step must leave the 500 ms pause pending.
        editor.setSize (824 + 10 * step, juce::roundToInt ((824 + 10 * step) * 646.0 / 1030.0));
        EXPECT_TRUE (editor.isTimerRunning (Qvecho3AudioProcessorEditor::windowSizeTimer));
        EXPECT_EQ (editor.getTimerInterval (Qvecho3AudioProcessorEditor::windowSizeTimer), 500);
    }
    EXPECT_EQ (processor.windowWidth, 824) << "nothing is stored while resizing goes on";

    // Stands in for the pause running out. The twenty steps together make one save, holding the
    // last size only.
    editor.timerCallback (Qvecho3AudioProcessorEditor::windowSizeTimer);
    EXPECT_EQ (editor.getNumWindowSizeSaves(), 1);
    EXPECT_EQ (processor.windowWidth, 1024);
    EXPECT_EQ (processor.windowHeight, editor.getHeight());
    EXPECT_FALSE (editor.isTimerRunning (Qvecho3AudioProcessorEditor::windowSizeTimer));

    // Back and forth to the stored width: nothing to save.
    editor.setSize (900, 565);
    // Only the width returns to the stored one; the height passed is still that of the 900 wide
    // window. The save count must stay at 1 all the same.
    editor.setSize (1024, editor.getHeight());
    editor.timerCallback (Qvecho3AudioProcessorEditor::windowSizeTimer);
    EXPECT_EQ (editor.getNumWindowSizeSaves(), 1);

    // "Reset Window Size" returns to the default, saved after the pause.
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuResetWindowSize);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 824, 516));
    editor.timerCallback (Qvecho3AudioProcessorEditor::windowSizeTimer);
    EXPECT_EQ (processor.windowWidth, 824);
}

TEST_F (Editor, ClosingDuringThePauseKeepsTheOldSize)
{
    editor.setSize (1200, 753);
    // Destroys the editor while its save is pending. The fixture's editor reference is dangling
    // from here on, so only the processor may be used.
    holder.reset();
    runMessageLoopFor (20);
    EXPECT_EQ (processor.windowWidth, 824);
}

TEST_F (Editor, MainMenuItemsInOrder)
{
    // An ID of 0 marks a separator in this table. The other IDs are spelled out as numbers, so a
    // renumbered command fails here.
    const std::pair<int, const char*> expected[] = {
        { 100000001, "Save" }, { 100000002, "Save as..." }, { 0, "" }, { 100000003, "Initialize All Param Values" },
        { 0, "" }, { 100000006, "Set Preset Folder Location" }, { 100000007, "Open Preset Folder" }, { 0, "" },
        { 100000014, "Reset Window Size" }, { 0, "" }, { 100000008, "Visit QV-Works" },
        { 100000009, "Go to Manual Page" }, { 100000010, "Bug Report" }, { 0, "" }, { 100000013, "About" },
    };
    auto menu = editor.buildMainMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    size_t i = 0;
    while (it.next())
    {
        // Stops before an extra menu item would index past the table; the count after the loop
        // catches missing items.
        ASSERT_LT (i, std::size (expected));
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, expected[i].first);
        EXPECT_EQ (item.isSeparator, expected[i].first == 0);
        EXPECT_EQ (item.text, juce::String (expected[i].second));
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        ++i;
    }
    EXPECT_EQ (i, std::size (expected));
}

TEST_F (Editor, UndoRedoAndIdentifiersMatchExactly)
{
    // Empty history: nothing happens.
    processor.undoManager->clearUndoHistory();
    const float wet = plain ("output_wet");
    click ("undo");
    click ("redo");
    EXPECT_EQ (plain ("output_wet"), wet);

    // Transactions opened before and after the change make it a step of its own, so one Undo takes
    // back exactly this edit.
    processor.undoManager->beginNewTransaction();
    processor.setParameterByIndex (processor.paramIdList.indexOf ("output_wet"), 0.25f);
    processor.undoManager->beginNewTransaction();
    EXPECT_FLOAT_EQ (plain ("output_wet"), 0.25f);

    // IDs match by case and by every character: an accepted "Undo" or "undo " would take the 0.25
    // back.
    for (const auto* other : { "Undo", "UNDO", "undo ", "", "unknown" })
    {
        click (other);
        EXPECT_FLOAT_EQ (plain ("output_wet"), 0.25f) << other;
    }
    click ("undo");
    EXPECT_FLOAT_EQ (plain ("output_wet"), wet);
    click ("redo");
    EXPECT_FLOAT_EQ (plain ("output_wet"), 0.25f);
}

TEST_F (Editor, LocksAndGroupSwitchesStoreTheToggleState)
{
    click ("outLock", true);
    // Going through text and then a number reads the lock alike whether it is held as a bool or as
    // an int.
    EXPECT_EQ (processor.outLock.toString().getIntValue(), 1);
    click ("duckLock", true);
    EXPECT_EQ (processor.duckLock.toString().getIntValue(), 1);
    click ("outLock", false);
    EXPECT_EQ (processor.outLock.toString().getIntValue(), 0);
    click ("OutLock", true);
    EXPECT_EQ (processor.outLock.toString().getIntValue(), 0);

    click ("rnd1_fx1", false);
    EXPECT_FALSE (processor.randomizerGroups["rnd1_fx1"]);
    click ("rnd1_fx1", true);
    EXPECT_TRUE (processor.randomizerGroups["rnd1_fx1"]);
}

TEST (EditorOpening, ShowsLockAndGroupStatesWithoutClicks)
{
    Qvecho3AudioProcessor processor;
    processor.outLock = true;
    processor.randomizerGroups.set ("rnd1_delayout", false);
    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& gui = *dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder).guiMain;

    EXPECT_TRUE (gui.outputPanel->outLockButton.getToggleState());
    // Toggle 9 belongs to rnd1_delayout, the one group switched off above; the others keep their
    // default of on.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (gui.outputPanel->randomizerPanel->groupToggles[i].getToggleState(), i != 9) << i;
    EXPECT_EQ (gui.versionButton.getButtonText(), "ver 1.1.5");
    bool clicksHere = true, clicksOnChildren = true;
    gui.versionButton.getInterceptsMouseClicks (clicksHere, clicksOnChildren);
    EXPECT_FALSE (clicksHere);
    EXPECT_FALSE (clicksOnChildren);

    // A preset name shows at once; an empty one leaves the old text.
    processor.presetName = "Tape Room";
    runMessageLoopFor (20);
    EXPECT_EQ (gui.presetButton.getButtonText(), "Tape Room");
    processor.presetName = "";
    runMessageLoopFor (20);
    EXPECT_EQ (gui.presetButton.getButtonText(), "Tape Room");
}

TEST_F (Editor, AboutAndMissingFolderMessages)
{
    juce::StringArray shown;
    // Collects the messages instead of showing them, so the count also proves when a command stays
    // silent.
    editor.showMessage = [&] (const juce::String& text) { shown.add (text); };

    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuAbout);
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0].startsWith ("QV-Echo3 by QV-Works"));
    EXPECT_TRUE (shown[0].contains ("\n \n"));

    // An empty location gives no message, unlike a folder that is set but does not exist.
    processor.presetLocation = "";
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuOpenPresetFolder);
    EXPECT_EQ (shown.size(), 1);

    // Only reserves an unused name; nothing is created at that path.
    const juce::TemporaryFile gone;
    processor.presetLocation = gone.getFile().getFullPathName();
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuOpenPresetFolder);
    ASSERT_EQ (shown.size(), 2);
    EXPECT_EQ (shown[1], "Preset folder not found");

    // A folder whose name would run a command in a shell reaches the file
    // manager as one argument; a stand-in xdg-open records what it got.
    const auto root = juce::File::createTempFile ("presets");
    const auto odd = root.getChildFile ("$(touch pwned) `touch pwned2`");
    const auto bin = root.getChildFile ("bin");
    ASSERT_TRUE (odd.createDirectory());
    ASSERT_TRUE (bin.createDirectory());
    // The record appears whole (written aside, then moved), so the wait below
    // never reads it half-written.
    const auto record = root.getChildFile ("args.txt");
    const auto opener = bin.getChildFile ("xdg-open");
    // Writes the argument count and then each argument, all followed by a bar, so one intact path
    // reads "1|path|". The line ending is given explicitly because a carriage return after /bin/sh
    // would break the script's first line.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.getFullPathName() + ".part' && mv '"
                                         + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    const auto oldCwd = juce::File::getCurrentWorkingDirectory();
    // If a shell did run the name, touch would create its files relative to this folder, where the
    // checks below look for them.
    root.setAsCurrentWorkingDirectory();

    processor.presetLocation = odd.getFullPathName();
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuOpenPresetFolder);
    // The opener runs as a separate process, so its record is awaited for up to 200 * 10 ms, about
    // two seconds.
    for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    // PATH and the working directory belong to the whole process. Both are put back before the
    // checks, and no ASSERT in between can return early and leave them changed.
    oldCwd.setAsCurrentWorkingDirectory();

    EXPECT_EQ (record.loadFileAsString(), "1|" + odd.getFullPathName() + "|");
    EXPECT_FALSE (root.getChildFile ("pwned").exists());
    EXPECT_FALSE (root.getChildFile ("pwned2").exists());
    root.deleteRecursively();
}

TEST (EditorSettings, SizeAndPresetFolderReachTheSettingsFile)
{
    Qvecho3AudioProcessor processor;
    const auto file = processor.settingsFile;
    ASSERT_TRUE (file.existsAsFile());
    // The text is compared whole, so any write that alters the file while the editor opens shows
    // up.
    const auto before = file.loadFileAsString();

    std::unique_ptr<juce::AudioProcessorEditor> holder (processor.createEditorIfNeeded());
    auto& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    EXPECT_EQ (file.loadFileAsString(), before) << "opening the editor writes nothing";

    editor.setSize (1030, 645);
    editor.timerCallback (Qvecho3AudioProcessorEditor::windowSizeTimer);
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1030);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 645);

    const auto folder = juce::File::createTempFile ("chosen");
    folder.createDirectory();
    editor.presetFolderChosen (folder);
    xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), folder.getFullPathName());
    folder.deleteRecursively();

    // The next instance opens its editor at the stored size.
    holder.reset();
    // A fresh processor has only the settings file to learn the size from, so this proves the
    // whole round trip.
    Qvecho3AudioProcessor next;
    std::unique_ptr<juce::AudioProcessorEditor> reopened (next.createEditorIfNeeded());
    EXPECT_EQ (reopened->getWidth(), 1030);
    EXPECT_EQ (reopened->getHeight(), 645);

    // Leave the defaults for the tests that follow.
    next.windowWidth = 0;
    // Other tests here expect a new processor to start at a width of 824.
    next.setWindowSize (824, 516);
}
} // namespace QvEditorWindowAndCommandTest
