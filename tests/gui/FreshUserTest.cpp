#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "support/FillingDisk.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace QvFreshUserTest
{
// A user who has never run the plug-in: no settings file, no preset folder.
// Each test builds its instance on user folders of its own.
namespace
{
struct FreshUser : ::testing::Test
{
    ScopedEnvironment environment { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "PATH" };
    juce::File scratch = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-fresh-user");
    std::unique_ptr<Qvecho3AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder;
    Qvecho3AudioProcessorEditor* editor = nullptr;
    juce::StringArray messages;
    juce::Array<juce::File> chooserStarts;

    void SetUp() override
    {
        ASSERT_TRUE (scratch.isDirectory());
        open (scratch.getChildFile ("config"), scratch.getChildFile ("data"));
    }

    void TearDown() override
    {
        holder.reset();
        processor.reset();
        scratch.deleteRecursively();
    }

    // A new instance and editor on these user folders.
    void open (const juce::File& config, const juce::File& data)
    {
        holder.reset();
        ScopedEnvironment::set ("XDG_CONFIG_HOME", config.getFullPathName());
        ScopedEnvironment::set ("XDG_DATA_HOME", data.getFullPathName());
        processor = std::make_unique<Qvecho3AudioProcessor>();
        holder.reset (processor->createEditorIfNeeded());
        editor = dynamic_cast<Qvecho3AudioProcessorEditor*> (holder.get());
        editor->showMessage = [this] (const juce::String& m) { messages.add (m); };
        editor->launchChooser = [this] (const juce::String&, const juce::File& start) { chooserStarts.add (start); };
    }

    juce::File defaultPresetFolder() const { return scratch.getChildFile ("data/QV-Works/QV-Echo3/Presets"); }

    // A stand-in for the desktop's folder opener that notes what it was asked
    // to show; nothing is launched.
    juce::File installFolderOpener() const
    {
        const auto bin = scratch.getChildFile ("bin");
        const auto script = bin.getChildFile ("xdg-open");
        bin.createDirectory();
        const auto opened = scratch.getChildFile ("opened").getFullPathName();
        // Written aside and moved, so a waiting test never reads it half-written.
        script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened + ".part\" && /bin/mv \"" + opened + ".part\" \"" + opened + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return bin;
    }

    juce::String folderShownByOpener() const
    {
        const auto note = scratch.getChildFile ("opened");
        for (int waited = 0; waited < 5000 && ! note.existsAsFile(); waited += 10)
            juce::Thread::sleep (10);
        juce::Thread::sleep (20);
        return note.loadFileAsString();
    }
};
} // namespace

// Save (with no current preset) and Save as... open the dialog inside the
// preset folder, made for the occasion, with no name filled in; the typed
// name is saved there and the preset menu lists it.
TEST_F (FreshUser, FirstSaveAsLandsInThePresetFolderAndItsMenu)
{
    for (const int command : { Qvecho3AudioProcessorEditor::mainMenuSave, Qvecho3AudioProcessorEditor::mainMenuSaveAs })
    {
        SCOPED_TRACE (command);
        scratch.getChildFile ("data").deleteRecursively();
        chooserStarts.clear();
        ASSERT_EQ (processor->presetLocation.toString(), defaultPresetFolder().getFullPathName());

        editor->handleMainMenuCommand (command);
        ASSERT_EQ (chooserStarts.size(), 1);
        EXPECT_EQ (chooserStarts[0], defaultPresetFolder());
        EXPECT_TRUE (defaultPresetFolder().isDirectory());
    }

    // What the dialog gives back for the typed name "MyFirst".
    editor->saveAsChosen (chooserStarts[0].getChildFile ("MyFirst"));
    const auto saved = defaultPresetFolder().getChildFile ("MyFirst.qvpreset");
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
    ASSERT_TRUE (saved.existsAsFile());

    const auto menu = editor->buildPresetMenu (processor->presetLocation.toString());
    EXPECT_EQ (editor->presetPaths, juce::StringArray (saved.getFullPathName()));
    juce::PopupMenu::MenuItemIterator item (menu);
    ASSERT_TRUE (item.next());
    EXPECT_EQ (item.getItem().text, "MyFirst");

    // The next Save as... starts where the last one saved, and a folder
    // removed while the dialog was open is made again for the file.
    chooserStarts.clear();
    editor->handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSaveAs);
    ASSERT_EQ (chooserStarts.size(), 1);
    EXPECT_EQ (chooserStarts[0], defaultPresetFolder());
    scratch.getChildFile ("data").deleteRecursively();
    editor->saveAsChosen (chooserStarts[0].getChildFile ("Second"));
    EXPECT_TRUE (defaultPresetFolder().getChildFile ("Second.qvpreset").existsAsFile());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
}

// A start folder that is not there would be taken as a file name: the
// dialog opens in the nearest folder that is, with no name in it.
TEST_F (FreshUser, SaveAsNeverStartsInAMissingFolder)
{
    // A folder the user chose and later removed is not made again.
    const auto chosen = scratch.getChildFile ("chosen/Presets");
    processor->presetLocation = chosen.getFullPathName();
    editor->handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSaveAs);
    ASSERT_EQ (chooserStarts.size(), 1);
    EXPECT_EQ (chooserStarts[0], scratch);
    EXPECT_FALSE (chosen.exists());

    // The default folder cannot be made where the data folder is a file.
    chooserStarts.clear();
    const auto blocked = scratch.getChildFile ("a file");
    blocked.replaceWithText ("x");
    open (scratch.getChildFile ("config2"), blocked);
    editor->handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSaveAs);
    ASSERT_EQ (chooserStarts.size(), 1);
    EXPECT_EQ (chooserStarts[0], scratch);
}

TEST_F (FreshUser, OpenPresetFolderMakesTheDefaultFolderAndShowsIt)
{
    ScopedEnvironment::set ("PATH", installFolderOpener().getFullPathName());
    editor->handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuOpenPresetFolder);
    EXPECT_TRUE (defaultPresetFolder().isDirectory());
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
    EXPECT_EQ (folderShownByOpener(), defaultPresetFolder().getFullPathName());
}

TEST_F (FreshUser, OpenPresetFolderSaysWhatStoppedIt)
{
    enum Where
    {
        defaultFolder,
        removedChosenFolder,
        blockedDefaultFolder
    };
    struct Case
    {
        const char* name;
        bool openerInstalled;
        Where folder;
        const char* messageStart;
    };
    const Case cases[] = {
        { "no program opens folders", false, defaultFolder, "No program to show folders was found" },
        { "a chosen folder was removed", true, removedChosenFolder, "Preset folder not found" },
        { "the default folder cannot be made", true, blockedDefaultFolder, "The preset folder could not be created" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        messages.clear();
        const auto emptyBin = scratch.getChildFile ("empty-bin");
        emptyBin.createDirectory();
        ScopedEnvironment::set ("PATH", c.openerInstalled ? installFolderOpener().getFullPathName() : emptyBin.getFullPathName());
        const auto chosen = scratch.getChildFile ("chosen");
        if (c.folder == blockedDefaultFolder)
        {
            const auto blocked = scratch.getChildFile ("data-file");
            blocked.replaceWithText ("x");
            open (scratch.getChildFile ("config-blocked"), blocked);
        }
        else
            processor->presetLocation = (c.folder == removedChosenFolder ? chosen : defaultPresetFolder()).getFullPathName();

        editor->handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuOpenPresetFolder);
        ASSERT_EQ (messages.size(), 1);
        EXPECT_TRUE (messages[0].startsWith (c.messageStart)) << messages[0];
        EXPECT_FALSE (chosen.exists());
        EXPECT_FALSE (scratch.getChildFile ("opened").exists());
    }
}

// A preset folder the settings file cannot keep would be gone after a
// restart: the user hears of it at once.
TEST_F (FreshUser, APresetFolderTheSettingsCannotKeepIsReported)
{
    struct Case
    {
        const char* name;
        std::function<juce::File()> configFolder;
        bool stored;
    };
    const Case cases[] = {
        { "writable", [this] { return scratch.getChildFile ("config-ok"); }, true },
        { "config folder is a file", [this]
          {
              const auto f = scratch.getChildFile ("config-file");
              f.replaceWithText ("x");
              return f;
          }, false },
        { "settings path is a folder", [this]
          {
              const auto f = scratch.getChildFile ("config-folder");
              f.getChildFile ("QV-Works/QV-Echo3.settings").createDirectory();
              return f;
          }, false },
        // Marked read-only by its mode alone: the folder would let a rename
        // replace it (and root may write anything).
        { "settings file is read-only", [this]
          {
              const auto f = scratch.getChildFile ("config-read-only");
              const auto file = f.getChildFile ("QV-Works/QV-Echo3.settings");
              file.getParentDirectory().createDirectory();
              file.replaceWithText ("<QVECHO3 presetLocation=\"/mine\" window_width=\"824\" window_height=\"516\"/>");
              ::chmod (file.getFullPathName().toRawUTF8(), 0444);
              return f;
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open (c.configFolder(), scratch.getChildFile ("data"));
        messages.clear();
        const auto chosen = scratch.getChildFile ("My Presets");
        const auto bytesBefore = processor->settingsFile.loadFileAsString();
        editor->presetFolderChosen (chosen);

        EXPECT_EQ (processor->presetLocation.toString(), chosen.getFullPathName()) << "kept for this session";
        if (c.stored)
        {
            EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
            const auto xml = juce::XmlDocument::parse (processor->settingsFile);
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("presetLocation"), chosen.getFullPathName());
        }
        else
        {
            ASSERT_EQ (messages.size(), 1);
            EXPECT_TRUE (messages[0].contains ("could not be stored")) << messages[0];
            EXPECT_TRUE (messages[0].contains (processor->settingsFile.getFullPathName())) << messages[0];
            EXPECT_EQ (processor->settingsFile.loadFileAsString(), bytesBefore);
            struct stat info {};
            if (::stat (processor->settingsFile.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            {
                EXPECT_EQ (info.st_mode & 0777, 0444u) << "the file itself is kept, not replaced";
            }
        }
    }
}

// A drag saves the size at each pause. When the settings file cannot take
// it (a full disk cuts the write short), the user is told once for the run
// of failing saves, the old file stays whole, and a save that works again
// lets the next failure be told.
TEST_F (FreshUser, AWindowSizeTheSettingsCannotKeepIsReportedOnce)
{
    const auto file = processor->settingsFile;
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));
    messages.clear();

    const auto resizeAndPause = [this] (int width)
    {
        editor->setSize (width, Qvecho3AudioProcessorEditor::heightForWidth (width));
        editor->timerCallback (Qvecho3AudioProcessorEditor::windowSizeTimer);
    };
    const auto failingRun = [&] (int firstWidth)
    {
        const FileSizeLimit full (0);
        ASSERT_TRUE (full.isApplied());
        for (int step = 0; step < 3; ++step)
            resizeAndPause (firstWidth + 40 * step);
    };

    failingRun (900);
    EXPECT_EQ (editor->getNumWindowSizeSaves(), 3);
    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("; ");
    EXPECT_TRUE (messages[0].contains ("window size could not be stored")) << messages[0];
    EXPECT_TRUE (messages[0].contains (file.getFullPathName())) << messages[0];
    juce::MemoryBlock now;
    ASSERT_TRUE (file.loadFileAsData (now));
    EXPECT_TRUE (now == old) << "the old file is whole";
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";

    resizeAndPause (1100);
    EXPECT_EQ (messages.size(), 1) << "a save that works says nothing";
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1100);

    failingRun (1200);
    EXPECT_EQ (messages.size(), 2) << "the next failing run is told again";
}
} // namespace QvFreshUserTest
