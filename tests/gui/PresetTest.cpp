/*
 * Drives the preset menu, loading, stepping and saving through a real processor and editor, on
 * real files in a temporary folder. The Presets fixture swaps the editor's message, chooser and
 * overwrite dialogs for recorders, so a test reads what the user would have been told or asked. A
 * typical test writes files, calls buildPresetMenu to fill presetPaths, loads by menu id, and then
 * checks parameters, presetName and lastPresetFolder. Loads are gated: one disarms the editor
 * until its preset load timer fires, so tests call timerCallback by hand between loads. The later
 * tests cover full disks, read-only files and how undo carries the current file along.
 */
#include "gui/PluginEditor.h"
#include "shell/PluginProcessor.h"
#include "shell/PresetFile.h"
#include "support/FillingDisk.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace QvPresetTest
{
namespace
{
// The order of the members matters: the processor makes the editor in holder, and the reference
// editor is taken from holder, so they must be declared in this order.
struct Presets : ::testing::Test
{
    Qvecho3AudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder { processor.createEditorIfNeeded() };
    // A cast to a reference throws if the editor is of another type, so a test cannot go on with a
    // wrong one.
    Qvecho3AudioProcessorEditor& editor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*holder);
    juce::File root = juce::File::createTempFile ("qvpresets");
    juce::StringArray messages, choosers, questions;
    // The answer "Replace" to the last overwrite question, kept instead of run. A test calls it to
    // play the user's consent, or leaves it to play no answer.
    std::function<void()> pendingReplace;

    Presets()
    {
        // createTempFile picks an unused name but makes nothing, so the folder has to be created
        // here.
        root.createDirectory();
        processor.presetLocation = root.getFullPathName();
        editor.showMessage = [this] (const juce::String& m) { messages.add (m); };
        editor.launchChooser = [this] (const juce::String& title, const juce::File&) { choosers.add (title); };
        editor.confirmOverwrite = [this] (const juce::String& q, std::function<void()> onReplace)
        {
            questions.add (q);
            pendingReplace = std::move (onReplace);
        };
    }

    ~Presets() override
    {
        // The editor goes before the folder, as a background scan of it may still be running and
        // ends with the editor.
        holder.reset();
        root.deleteRecursively();
    }

    // Both helpers work on the normalised range 0 to 1, not on decibels or percent. The id must
    // exist, as the pointer is used unchecked.
    float value (const char* id) { return processor.valueTreeState->getParameter (id)->getValue(); }
    void set (const char* id, float normalised) { processor.valueTreeState->getParameter (id)->setValueNotifyingHost (normalised); }

    // Creates missing parent folders and writes UTF-8 without a byte-order mark and with plain
    // line feeds. Content whose exact bytes matter goes through replaceWithData instead. The
    // default text is the smallest preset used here: a root element with a name and no parameters.
    juce::File write (const juce::String& relativePath, const juce::String& text = "<QVECHO3 presetName=\"p\"/>")
    {
        auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text, false, false, "\n");
        return f;
    }

    // Loads menu id k as a click in the menu would, and re-arms at once.
    void load (int id)
    {
        editor.handleMainMenuCommand (id);
        // Stands in for the 250 ms timer; without it the next load in the test would be dropped.
        editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer);
    }

    // Menu ids are the position in presetPaths plus one, so the path list must be built first. A
    // file not in the list gives -1 + 1 = 0, which is no entry's id.
    int idOf (const juce::File& f) { return editor.presetPaths.indexOf (f.getFullPathName()) + 1; }
};

// Flattens a menu into text that can be compared in one go: an entry becomes name=id and a submenu
// becomes name[...]. For example, a folder Bass with two presets reads Bass[a=1,b=2]. It goes one
// level deep, so a submenu inside a submenu would show as a plain entry.
juce::StringArray menuShape (const juce::PopupMenu& menu)
{
    juce::StringArray shape;
    juce::PopupMenu::MenuItemIterator it (menu);
    while (it.next())
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
        {
            juce::StringArray inner;
            juce::PopupMenu::MenuItemIterator sub (*item.subMenu);
            while (sub.next())
                inner.add (sub.getItem().text + "=" + juce::String (sub.getItem().itemID));
            shape.add (item.text + "[" + inner.joinIntoString (",") + "]");
        }
        else
            shape.add (item.text + "=" + juce::String (item.itemID));
    }
    return shape;
}
} // namespace

TEST_F (Presets, RoundTripRestoresParametersNameAndRespectsLocks)
{
    // The two snapshots get different feedback values, so that the test can tell whether the file
    // carried both or just the active one.
    set ("delayshared_feedback", 0.55f);
    processor.switchSnapshot (1);                 // A keeps 0.55, B is active
    set ("output_wet", 0.3f);
    set ("delayshared_feedback", 0.7f);
    set ("output_dry", 0.2f);

    editor.saveAsChosen (root.getChildFile ("Warm Tape"));
    const auto file = root.getChildFile ("Warm Tape.qvpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.presetName.toString(), "Warm Tape");
    // Despite its name, lastPresetFolder holds the full path of the current preset file;
    // lastSaveFolder holds the folder.
    EXPECT_EQ (processor.lastPresetFolder, file.getFullPathName());
    EXPECT_EQ (processor.lastSaveFolder, root.getFullPathName());
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Both snapshots, the name and the parameters are moved away from what was saved, so a value
    // that matches later can have come only from the file.
    processor.switchSnapshot (0);
    processor.resetSnapshots();
    set ("output_wet", 0.9f);
    set ("delayshared_feedback", 0.1f);
    set ("output_dry", 0.6f);
    processor.presetName = "changed";
    // With the output lock on, the load must leave output_wet at 0.9 and output_dry at 0.6
    // although the file holds 0.3 and 0.2. The feedback is outside the output section and goes
    // back to 0.7.
    processor.outLock = true;

    editor.buildPresetMenu (root.getFullPathName());
    load (idOf (file));
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.7f);
    EXPECT_FLOAT_EQ (value ("output_wet"), 0.9f) << "the output lock keeps the output section";
    EXPECT_FLOAT_EQ (value ("output_dry"), 0.6f);
    EXPECT_EQ (processor.presetName.toString(), "Warm Tape");
    // Snapshot B was active when the preset was saved, so loading makes it active again; that is
    // also why the feedback reads 0.7 and not 0.55.
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 1);
    EXPECT_TRUE ((bool) processor.paramLoadBusy.getValue()) << "busy until the restore's refresh timer";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! (bool) processor.paramLoadBusy.getValue(); }))
        << "the refresh timer ends the busy state";
    runMessageLoopFor (250);
    processor.switchSnapshot (0);
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.55f) << "snapshot A came with the preset";

    // The name comes from the file's contents, not from its name.
    ASSERT_TRUE (file.moveFileTo (root.getChildFile ("Renamed.qvpreset")));
    editor.buildPresetMenu (root.getFullPathName());
    load (idOf (root.getChildFile ("Renamed.qvpreset")));
    // The file is now called Renamed, yet the name shown is the presetName attribute stored inside
    // it.
    EXPECT_EQ (processor.presetName.toString(), "Warm Tape");
}

TEST_F (Presets, HostilePresetFilesChangeNothingAndLeaveNothingBusy)
{
    // A value that none of the files holds. Several of them carry 0.9 ahead of the part that makes
    // them unusable, so a load that applied attributes before judging the whole file would show
    // here.
    set ("delayshared_feedback", 0.42f);
    const auto before = value ("delayshared_feedback");

    // One text has 100000 elements opened and none closed, which would take a recursive parser
    // very deep. The other is well-formed but holds more than 2 MiB in one attribute.
    std::string deep, big = "<QVECHO3 presetName=\"big\" x=\"";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    big.append ((size_t) 2 << 20, '0');
    big += "\"/>";

    write ("oversized.qvpreset", juce::String (big));
    // Entity b stands for six times a, so the name would grow to 60 characters if entities were
    // expanded.
    write ("entities.qvpreset", "<?xml version=\"1.0\"?><!DOCTYPE QVECHO3 [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                "<QVECHO3 presetName=\"&b;\" delayshared_feedback=\"0.9\"/>");
    write ("external.qvpreset", "<!DOCTYPE QVECHO3 [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><QVECHO3 presetName=\"&x;\"/>");
    write ("deep.qvpreset", juce::String (deep));
    write ("truncated.qvpreset", "<?xml version=\"1.0\"?>\n<QVECHO3 presetName=\"cut\" delayshared_feedback=\"0.9\" output_wet=\"0.");
    write ("foreign.qvpreset", "<SOMETHING delayshared_feedback=\"0.9\"/>");
    write ("empty.qvpreset", "");
    {
        // 5000 bytes that begin with 0xff 0xfe, the UTF-16 little-endian mark, so the content
        // looks like encoded text before it turns out not to be.
        const unsigned char junk[] = { 0xff, 0xfe, 0x01, '<', 0xc3 };
        juce::MemoryBlock bytes;
        for (int i = 0; i < 1000; ++i)
            bytes.append (junk, sizeof (junk));
        ASSERT_TRUE (root.getChildFile ("binary.qvpreset").replaceWithData (bytes.getData(), bytes.getSize()));
    }
    // Reading through this link would never reach an end, and opening the pipe below for reading
    // would block as long as nobody writes to it. The time limit in the loop is there for these
    // two.
    ASSERT_EQ (::symlink ("/dev/zero", root.getChildFile ("endless.qvpreset").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (root.getChildFile ("fifo.qvpreset").getFullPathName().toRawUTF8(), 0600), 0);

    editor.buildPresetMenu (root.getFullPathName());
    // Ten entries were made. Asking for at least nine in the list keeps the loop below from
    // passing because the scan found little or nothing.
    ASSERT_GE (editor.presetPaths.size(), 9);

    for (int id = 1; id <= editor.presetPaths.size(); ++id)
    {
        SCOPED_TRACE (editor.presetPaths[id - 1]);
        const auto start = juce::Time::getMillisecondCounter();
        load (id);
        // The counter is unsigned, so the difference stays right even if it wraps between the two
        // readings.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
        EXPECT_FLOAT_EQ (value ("delayshared_feedback"), before);
        EXPECT_TRUE (processor.lastPresetFolder.isEmpty()) << "a refused file never becomes the current one";
        EXPECT_FALSE ((bool) processor.paramLoadBusy.getValue());
        // One of the two must hold, or no later load could go through: either the timer is still
        // to come or loads are armed already.
        EXPECT_TRUE (editor.isTimerRunning (Qvecho3AudioProcessorEditor::presetLoadTimer) || editor.presetLoadArmed);
    }
}

// A preset the plug-in saved, with comments added by hand, still loads.
// Anything refused is reported, and the current file stays the one before,
// so that the next Save cannot overwrite the refused file.
TEST_F (Presets, ARefusedPresetIsReportedAndNeverBecomesTheFileSaveWrites)
{
    set ("delayshared_feedback", 0.6f);
    editor.saveAsChosen (root.getChildFile ("Saved"));
    const auto saved = root.getChildFile ("Saved.qvpreset");
    const auto text = saved.loadFileAsString();
    ASSERT_TRUE (text.contains ("<QVECHO3"));

    // The comment has to go after the XML declaration, which must come first in a file, so the
    // text is split at the root element.
    const auto start = text.indexOf ("<QVECHO3");
    const auto commented = write ("Commented.qvpreset", text.substring (0, start) + "<!-- warm, for dub -->\n"
                                                           + text.substring (start).replace ("<snapshot", "<!-- A/B --><snapshot")
                                                           + "\n<!-- the end -->\n");
    set ("delayshared_feedback", 0.1f);
    editor.buildPresetMenu (root.getFullPathName());
    load (idOf (commented));
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.6f);
    EXPECT_EQ (processor.lastPresetFolder, commented.getFullPathName());
    // Lets the refresh timer of the load run before the next parameters are set.
    runMessageLoopFor (150);

    // A document type is refused whether or not it declares entities, and in lower case too. The
    // halved text starts out as a real preset, so it is the cut alone that rules it out.
    const juce::String refused[] = {
        "<!DOCTYPE QVECHO3 [<!ENTITY n \"x\">]><QVECHO3 presetName=\"&n;\"/>",
        "<!doctype QVECHO3><QVECHO3 presetName=\"d\"/>",
        text.substring (0, text.length() / 2),                           // truncated
        "<QVECHO3>" + juce::String::repeatedString ("<a>", 300) + "</QVECHO3>",   // nested too deep
        "<SOMETHING presetName=\"s\"/>",
        "",
    };

    for (const auto& bytes : refused)
    {
        SCOPED_TRACE (bytes.substring (0, 40));
        const auto bad = write ("Bad.qvpreset", bytes);
        // Read back from the disk, so the comparison after Save is with what the file really held.
        const auto written = bad.loadFileAsString();
        messages.clear();
        // Differs from the 0.6 in the files derived from the saved preset. It must outlast the
        // refused load and is then what Save writes into the commented file.
        set ("delayshared_feedback", 0.3f);
        editor.buildPresetMenu (root.getFullPathName());
        load (idOf (bad));
        EXPECT_EQ (messages.size(), 1);
        EXPECT_TRUE (messages[0].contains (bad.getFullPathName())) << messages[0];
        EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.3f);
        EXPECT_EQ (processor.lastPresetFolder, commented.getFullPathName()) << "the current file is the one before";

        // Save writes the current file, not the refused one.
        choosers.clear();
        editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
        EXPECT_TRUE (choosers.isEmpty());
        EXPECT_EQ (bad.loadFileAsString(), written);
        // Only the start of the number is compared, as 0.3f is not exactly 0.3 and may be written
        // with more digits.
        EXPECT_TRUE (commented.loadFileAsString().contains ("delayshared_feedback=\"0.3"));
    }

    // With no current file before, Save asks for a name.
    processor.lastPresetFolder = {};
    // With the current path emptied, a refused load must leave it empty. Save then has no target
    // and opens the chooser, so the refused file keeps its bytes here as well.
    const auto bad = write ("Bad.qvpreset", "<QVECHO3 presetName=\"cut\" x=\"");
    editor.buildPresetMenu (root.getFullPathName());
    load (idOf (bad));
    EXPECT_TRUE (processor.lastPresetFolder.isEmpty());
    choosers.clear();
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
    EXPECT_EQ (choosers, juce::StringArray ("save preset as..."));
    EXPECT_EQ (bad.loadFileAsString(), "<QVECHO3 presetName=\"cut\" x=\"");
}

// Well-formed texts that editors and other tools write: a byte-order mark,
// white space inside the end tag, a processing instruction after the element,
// UTF-16.
TEST_F (Presets, WellFormedVariantsOfASavedPresetLoad)
{
    set ("delayshared_feedback", 0.6f);
    editor.saveAsChosen (root.getChildFile ("Saved"));
    // The trailing line break is removed so that the text ends in the closing tag. Dropping one
    // more character leaves the tag without its ">", and the variants can then put white space in
    // front of it.
    const auto text = root.getChildFile ("Saved.qvpreset").loadFileAsString().trimEnd();
    ASSERT_TRUE (text.endsWith ("</QVECHO3>"));
    const auto body = text.dropLastCharacters (1);

    // Saved again as UTF-16 with its byte-order mark, in either byte order,
    // with a name beyond the first plane (a surrogate pair).
    const auto wideName = juce::String::fromUTF8 ("Saved \xf0\x9f\x8e\x9b");
    // The name is changed in the text alone, not through the editor. The check below makes sure
    // the attribute was found and replaced; otherwise the UTF-16 cases would test the old name.
    const auto renamed = text.replace ("presetName=\"Saved\"", "presetName=\"" + wideName + "\"");
    ASSERT_NE (renamed, text);
    // Writes the byte-order mark by hand and then one 16-bit unit at a time, in the order the mark
    // promises. The XML declaration in the text still says UTF-8, so the mark has to win over it
    // when the file is read.
    const auto asUtf16 = [&renamed] (bool bigEndian)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) (bigEndian ? 0xfe : 0xff));
        out.writeByte ((char) (bigEndian ? 0xff : 0xfe));
        const auto wide = renamed.toUTF16();
        // Stops at the terminating zero unit, which is not written. A surrogate pair passes as two
        // ordinary units.
        for (const auto* unit = wide.getAddress(); *unit != 0; ++unit)
            bigEndian ? out.writeShortBigEndian ((short) *unit) : out.writeShort ((short) *unit);
        // The size is given because UTF-16 text is full of zero bytes, at which a plain C string
        // would end.
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };

    const std::string byteOrderMark = "\xEF\xBB\xBF";
    const std::pair<std::string, juce::String> variants[] = {
        { byteOrderMark + text.toStdString(), "Saved" },
        { (body + " >").toStdString(), "Saved" },
        { (body + "\r\n\t>\r\n").toStdString(), "Saved" },
        { byteOrderMark + (body + " >\n<?editor saved?>\n<!-- end -->").toStdString(), "Saved" },
        { asUtf16 (false), wideName },
        { asUtf16 (true), wideName },
    };

    for (const auto& [bytes, name] : variants)
    {
        // The label is the last 30 bytes, where the first four variants differ. A variant must be
        // at least that long, which a saved preset is by far.
        SCOPED_TRACE (juce::String::fromUTF8 (bytes.data() + bytes.size() - 30, 30));
        const auto file = root.getChildFile ("Variant.qvpreset");
        // Written as raw bytes, since the line breaks and the marks are the very thing under test.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        set ("delayshared_feedback", 0.1f);
        messages.clear();
        editor.buildPresetMenu (root.getFullPathName());
        load (idOf (file));
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
        EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.6f);
        EXPECT_EQ (processor.presetName.toString(), name);
    }

    // A text cut inside the end tag stays refused, white space or not.
    for (const auto& cut : { body, body + " " })
    {
        // Both texts lack the final ">", so accepting white space inside the end tag must not turn
        // into accepting a tag that is never closed.
        const auto file = write ("Cut.qvpreset", cut);
        messages.clear();
        editor.buildPresetMenu (root.getFullPathName());
        load (idOf (file));
        EXPECT_EQ (messages.size(), 1);
    }
}

TEST_F (Presets, LoadsAreRearmedAfter250MsOnEveryPath)
{
    // The scan gives the loadable file id 1 and the unreadable one id 2, so the three ids below
    // take the three paths: a load that succeeds, one that is refused and one with no file.
    const auto good = write ("a.qvpreset", "<QVECHO3 presetName=\"A\"/>");
    write ("b.qvpreset", "not xml");
    editor.buildPresetMenu (root.getFullPathName());

    for (int id : { 1, 2, 3 })
    {
        SCOPED_TRACE (id);
        // id 3 has no file behind it: the path list is shorter.
        editor.presetLoadArmed = true;
        editor.handleMainMenuCommand (id);
        // The gate closes on entry to the load, and the timer starts whatever the outcome. If a
        // failing path skipped the timer, no preset could be loaded afterwards.
        EXPECT_FALSE (editor.presetLoadArmed);
        EXPECT_TRUE (editor.isTimerRunning (Qvecho3AudioProcessorEditor::presetLoadTimer));
        EXPECT_EQ (editor.getTimerInterval (Qvecho3AudioProcessorEditor::presetLoadTimer), 250);
    }

    // A load while not armed is dropped; the timer arms it again.
    processor.presetName = "kept";
    // The loop has left the editor disarmed, and the message loop does not run here, so the timer
    // cannot have fired in between.
    editor.handleMainMenuCommand (idOf (good));
    EXPECT_EQ (processor.presetName.toString(), "kept");
    editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer);
    EXPECT_TRUE (editor.presetLoadArmed);
    // The callback also stops its own timer, which makes it a one-shot.
    EXPECT_FALSE (editor.isTimerRunning (Qvecho3AudioProcessorEditor::presetLoadTimer));
}

TEST_F (Presets, MissingFileEmptiesTheCurrentPath)
{
    const auto file = write ("gone.qvpreset");
    editor.buildPresetMenu (root.getFullPathName());
    // The path stays in the list built before, so the load meets a file that is gone. Unlike a
    // refused file, which leaves the current path as it was, a missing one empties it, even though
    // the path held another file.
    file.deleteFile();
    processor.lastPresetFolder = "/somewhere/else.qvpreset";
    load (1);
    EXPECT_TRUE (processor.lastPresetFolder.isEmpty());
    EXPECT_FALSE ((bool) processor.paramLoadBusy.getValue());
}

TEST_F (Presets, FolderScanOrderIdsAndHiddenEntries)
{
    write ("Bass/a.qvpreset");
    write ("Bass/b.qvpreset");
    write ("Lead/c.qvpreset");
    write ("x.qvpreset");
    // Folders come first and the files of the root last, with ids running on through the whole
    // menu. presetPaths follows the same order, so id 4 is at index 3.
    EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "),
               "Bass[a=1,b=2] Lead[c=3] x=4");
    EXPECT_EQ (editor.presetPaths[0], root.getChildFile ("Bass/a.qvpreset").getFullPathName());
    EXPECT_EQ (editor.presetPaths[3], root.getChildFile ("x.qvpreset").getFullPathName());

    write ("Bass/Deep/d.qvpreset");
    write (".hidden/h.qvpreset");
    write (".top.qvpreset");
    write ("Lead/.shown.qvpreset");
    write ("Lead/Y.QVPRESET");
    write ("Lead/notes.txt");
    root.getChildFile ("Empty").createDirectory();
    // Folders below the first level are listed beside their parent, not inside it. Hidden folders
    // and a hidden file in the root are left out, but .shown inside Lead is listed. The extension
    // matches in any case, and c before Y shows that names sort without regard to case.
    EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "),
               "Bass[a=1,b=2] Deep[d=3] Lead[.shown=4,c=5,Y=6] x=7") << "a folder without presets is not listed";
}

// A folder tree is walked once: later clicks take the kept scan as long as
// no folder in it has changed, and see every change at once.
TEST_F (Presets, TheScanIsKeptUntilAFolderChanges)
{
    // No walk counts as slow here, however loaded the machine: the slow path
    // (the kept scan shown while a new one runs) has a test of its own.
    editor.slowScanMs = std::numeric_limits<int>::max();
    write ("Bass/a.qvpreset");
    write ("x.qvpreset");
    // Fifty folders without presets. They are not in the menu but belong to the tree, so a preset
    // that appears in one of them must still be noticed.
    for (int k = 0; k < 50; ++k)
        root.getChildFile ("Empty/Deep" + juce::String (k)).createDirectory();

    // Folders changed within the last two seconds are walked again, as a
    // coarse time stamp could hide a second change; these are set back.
    auto age = [this]
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findDirectories))
            entry.getFile().setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
        // The iterator yields what is below the root but not the root itself, so it is set back
        // separately.
        root.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
    };
    age();

    const auto shape = menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" ");
    EXPECT_EQ (shape, "Bass[a=1] x=2");
    // Read after the first build, so the comparison covers just the three clicks that follow.
    const int scans = editor.numFolderScans;
    for (int click = 0; click < 3; ++click)
        EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "), shape);
    EXPECT_EQ (editor.numFolderScans, scans) << "an unchanged tree is not walked again";

    struct Change { const char* what; std::function<void()> make; const char* shape; };
    // The order of the entries is fixed: a change starts from the tree the one before it left, and
    // its shape depends on that. Removing Bass/a, for instance, drops the Bass folder from the
    // menu and moves n from id 2 to id 1 and x from 3 to 2.
    const Change changes[] = {
        { "a preset added deep down", [this] { write ("Empty/Deep7/n.qvpreset"); }, "Bass[a=1] Deep7[n=2] x=3" },
        { "a preset removed", [this] { root.getChildFile ("Bass/a.qvpreset").deleteFile(); }, "Deep7[n=1] x=2" },
        { "a folder renamed", [this] { root.getChildFile ("Empty").moveFileTo (root.getChildFile ("Moved")); }, "Deep7[n=1] x=2" },
        { "a preset renamed", [this] { root.getChildFile ("x.qvpreset").moveFileTo (root.getChildFile ("y.qvpreset")); }, "Deep7[n=1] y=2" },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        c.make();
        EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "), c.shape);
        age();
    }
    // Renaming Empty to Moved leaves the menu text the same, so only the path can show that the
    // new folder was picked up.
    EXPECT_EQ (editor.presetPaths[0], root.getChildFile ("Moved/Deep7/n.qvpreset").getFullPathName());
}

// A tree whose walk took long is not walked again on the message thread: a
// click after a change shows the kept scan while a new one runs beside it,
// and the click after that shows the new one.
TEST_F (Presets, AChangedSlowTreeIsWalkedAgainInTheBackground)
{
    write ("Bass/a.qvpreset");
    editor.slowScanMs = 0; // every walk counts as slow
    EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "), "Bass[a=1]");
    EXPECT_EQ (editor.numFolderScans, 1) << "nothing kept yet: walked at once";

    write ("Lead/b.qvpreset");
    // This click must still show the old menu. The count is already checked before the wait, so it
    // has to go up without depending on the new walk having ended.
    EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "), "Bass[a=1]");
    EXPECT_EQ (editor.numFolderScans, 2);
    // Without this wait the next click could come before the new scan is ready and show the old
    // menu again.
    editor.waitForBackgroundScan();
    EXPECT_EQ (menuShape (editor.buildPresetMenu (root.getFullPathName())).joinIntoString (" "), "Bass[a=1] Lead[b=2]");

    // Another folder is walked at once; a scan still running ends with the editor.
    const auto other = root.getChildFile ("Lead");
    // The kept scan belongs to one folder. For another there is nothing to show meanwhile, so it
    // is walked at once although walks count as slow, and its ids start at 1 again.
    EXPECT_EQ (menuShape (editor.buildPresetMenu (other.getFullPathName())).joinIntoString (" "), "b=1");
    write ("Lead/c.qvpreset");
    // Nothing waits for the scan this click may start, which leaves it to the fixture's destructor
    // to end it with the editor before the folder is deleted.
    editor.buildPresetMenu (other.getFullPathName());
}

TEST_F (Presets, FolderScanEndsOnLinkCyclesAndUnreadableFolders)
{
    write ("Bass/a.qvpreset");
    // Two ways back to the root, an absolute link and the relative ".." from inside Bass. A walk
    // that followed them would go round in circles or list the same presets again.
    ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), root.getChildFile ("Bass/loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", root.getChildFile ("Bass/up").getFullPathName().toRawUTF8()), 0);
    // The folder loses its permissions for the scan and gets them back straight after, since the
    // fixture could not empty it for deletion otherwise.
    write ("Locked/l.qvpreset");
    ::chmod (root.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0);

    const auto start = juce::Time::getMillisecondCounter();
    const auto shape = menuShape (editor.buildPresetMenu (root.getFullPathName()));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
    ::chmod (root.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0700);

    // The id 1 shows that the links added no presets ahead of this one, and the missing loop and
    // up entries that they are not listed as folders.
    EXPECT_TRUE (shape.contains ("Bass[a=1]"));
    EXPECT_FALSE (shape.joinIntoString (" ").contains ("loop"));
    EXPECT_FALSE (shape.joinIntoString (" ").contains ("up["));
    // An unreadable folder lists nothing (a privileged user reads it anyway).
    EXPECT_TRUE (shape.contains ("Locked[]") || shape.contains ("Locked[l=2]"));
}

TEST_F (Presets, SteppingWrapsAndStartsAtEitherEnd)
{
    for (auto name : { "a", "b", "c", "d" })
        write (juce::String ("Set/") + name + ".qvpreset", juce::String ("<QVECHO3 presetName=\"") + name + "\"/>");

    // buttonClicked tells the buttons apart by component ID, so loose buttons that carry the right
    // ID can stand in for those in the editor.
    juce::TextButton right, left;
    right.setComponentID ("preset_right");
    left.setComponentID ("preset_left");

    // Before any preset is chosen, > gives the first and < the last.
    for (auto [button, expected] : { std::pair<juce::Button*, const char*> { &right, "a" }, { &left, "d" } })
    {
        // A new processor for each direction, because the first click depends on no current file
        // being set. The view is declared after it and so is destroyed before it.
        Qvecho3AudioProcessor fresh;
        fresh.presetLocation = root.getFullPathName();
        std::unique_ptr<juce::AudioProcessorEditor> view (fresh.createEditorIfNeeded());
        auto& freshEditor = dynamic_cast<Qvecho3AudioProcessorEditor&> (*view);
        ASSERT_TRUE (fresh.lastPresetFolder.isEmpty());
        // No menu has been built in this editor, so the step must look for the presets by itself.
        freshEditor.buttonClicked (button);
        EXPECT_EQ (fresh.presetName.toString(), expected);
        EXPECT_EQ (fresh.lastPresetFolder, root.getChildFile (juce::String ("Set/") + expected + ".qvpreset").getFullPathName());
    }

    // From d, the last of four, a step forward wraps to a; from a, a step back wraps to d.
    processor.lastPresetFolder = root.getChildFile ("Set/d.qvpreset").getFullPathName();
    editor.buttonClicked (&right);
    EXPECT_EQ (processor.presetName.toString(), "a");
    editor.buttonClicked (&right);
    EXPECT_EQ (processor.presetName.toString(), "a") << "a second click within 250 ms is dropped";
    editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer);
    editor.buttonClicked (&left);
    EXPECT_EQ (processor.presetName.toString(), "d");

    // A current file outside the list and nothing found before: first or last.
    editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer);
    // With -1 and a path that is not in the list there is no position to step from, so the
    // direction picks the end. The result is a menu id, 1 to 4, not an index. The index is set to
    // -1 again below so that the second call starts out the same.
    editor.currentPresetIndex = -1;
    processor.lastPresetFolder = "/elsewhere/z.qvpreset";
    EXPECT_EQ (editor.updatePresetIndex (true, processor.lastPresetFolder, root.getFullPathName()), 1);
    editor.currentPresetIndex = -1;
    EXPECT_EQ (editor.updatePresetIndex (false, processor.lastPresetFolder, root.getFullPathName()), 4);
}

TEST_F (Presets, SaveWritesOnlyOverAnExistingPresetFile)
{
    const auto userFile = write ("notes.txt", "mine");
    const auto linkTarget = write ("target.txt", "also mine");
    // The link has the right extension but leads to a text file, so checking the name alone would
    // let Save write through it.
    const auto link = root.getChildFile ("link.qvpreset");
    ASSERT_EQ (::symlink (linkTarget.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // Save must not write to any of these: no path, a wrong extension, a symbolic link, a folder,
    // a relative path and a file that is not there. Each must lead to the chooser instead.
    for (const auto& path : { juce::String(), userFile.getFullPathName(), link.getFullPathName(),
                              root.getFullPathName(), juce::String ("relative.qvpreset"),
                              root.getChildFile ("missing.qvpreset").getFullPathName() })
    {
        SCOPED_TRACE (path);
        choosers.clear();
        processor.lastPresetFolder = path;
        editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
        EXPECT_EQ (choosers, juce::StringArray ("save preset as..."));
    }
    EXPECT_EQ (userFile.loadFileAsString(), "mine");
    EXPECT_EQ (linkTarget.loadFileAsString(), "also mine");

    // The extension counts in upper case too. The old content is no preset, so Save goes by what
    // kind of file is at the path and not by what is in it.
    const auto preset = write ("Upper.QVPRESET", "old");
    processor.lastPresetFolder = preset.getFullPathName();
    choosers.clear();
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
    EXPECT_TRUE (choosers.isEmpty());
    EXPECT_TRUE (preset.loadFileAsString().contains ("<QVECHO3"));
    // Saving names the preset after the file, without the extension.
    EXPECT_EQ (processor.presetName.toString(), "Upper");
}

TEST_F (Presets, SaveAsAsksAboutTheFinalNameAndKeepsStateOnFailure)
{
    // "x.txt" becomes "x.txt.qvpreset"; the question names that file.
    editor.saveAsChosen (root.getChildFile ("x.txt"));
    // saveAsChosen adds the extension first and looks for an existing file afterwards. Checking
    // the typed name instead would find no x.txt and replace the preset without asking.
    const auto final = root.getChildFile ("x.txt.qvpreset");
    EXPECT_TRUE (final.existsAsFile());
    EXPECT_TRUE (questions.isEmpty());

    final.replaceWithText ("keep");
    // Passes the name without the extension once more, as a user would type it.
    editor.saveAsChosen (root.getChildFile ("x.txt"));
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].contains ("x.txt.qvpreset"));
    EXPECT_EQ (final.loadFileAsString(), "keep") << "nothing is written before the answer";
    // Plays the user's "Replace"; the write happens inside this call.
    pendingReplace();
    EXPECT_TRUE (final.loadFileAsString().contains ("<QVECHO3"));

    // A name ending in the extension in any case stays as typed.
    editor.saveAsChosen (root.getChildFile ("Loud.QvPreset"));
    EXPECT_TRUE (root.getChildFile ("Loud.QvPreset").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("Loud.QvPreset.qvpreset").exists());

    // The next "Save as..." starts where the last one saved.
    const auto sub = root.getChildFile ("Sub");
    sub.createDirectory();
    editor.saveAsChosen (sub.getChildFile ("s"));
    EXPECT_EQ (processor.lastSaveFolder, sub.getFullPathName());

    // A failed write reports and changes neither name nor paths. (Missing
    // folders are made; a file where a folder should be cannot be.)
    const auto nameBefore = processor.presetName.toString();
    const auto pathBefore = processor.lastPresetFolder;
    // A plain file stands where the path below needs a folder, so the folder cannot be made and
    // the save fails before there is anything to write.
    write ("blocker", "not a folder");
    editor.saveAsChosen (root.getChildFile ("blocker/folder/p"));
    // The list has not been cleared since the start, so this also shows that the earlier saves
    // reported nothing.
    EXPECT_EQ (messages.size(), 1);
    EXPECT_EQ (processor.presetName.toString(), nameBefore);
    EXPECT_EQ (processor.lastPresetFolder, pathBefore);
    EXPECT_EQ (processor.lastSaveFolder, sub.getFullPathName());
}

// Names up to the file system's limit of 255 bytes save, in one or more bytes
// a character, and leave nothing else in the folder.
TEST_F (Presets, NamesNearTheLengthLimitSave)
{
    // The extension takes 9 bytes: 241 + 9 = 250, and 123 * 2 + 9 = 255. A temporary file named
    // after the preset with a longer ending would go over the limit although the preset's own name
    // fits.
    const juce::String names[] = {
        juce::String::repeatedString ("n", 241),                                  // 250 bytes with the extension
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 123),   // 255 bytes with the extension, two a character
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        messages.clear();
        editor.saveAsChosen (root.getChildFile (name));
        const auto file = root.getChildFile (name + ".qvpreset");
        EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (processor.presetName.toString(), name);
        EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary file is left";
        // Removed so that the count of one file holds for the next name as well.
        file.deleteFile();
    }
}

// A Save or "Save as..." over a preset on a disk that fills up while the new
// preset is written: the old preset stays whole and the user is told once,
// and nothing else is left in the folder; given room, the new one is whole.
TEST_F (Presets, ASaveCutShortKeepsTheOldPresetAndSaysSo)
{
    // The fixed seed makes the random states the same from run to run, and with them the file
    // sizes that the limits below are built on.
    processor.fixedRandomSeed = 11;
    processor.randomize (false);
    editor.saveAsChosen (root.getChildFile ("Mine"));
    const auto file = root.getChildFile ("Mine.qvpreset");
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));

    processor.randomize (false);
    // The bytes the next save should write, made directly from the state. The encoding is set so
    // that the declaration matches that of a saved file. Nothing may change the parameters after
    // this, or the last comparison would fail.
    const auto full = [this]
    {
        juce::MemoryOutputStream text;
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        processor.createStateXml().writeTo (text, format);
        return text.getMemoryBlock();
    }();
    // If both states gave the same bytes, an overwritten preset could not be told from a kept one.
    ASSERT_NE (full, old);

    // Saves over the existing file in either way. "Save as..." asks first, so its stored answer
    // has to be run to get to the write.
    const auto saveOver = [&] (bool asNew)
    {
        if (! asNew)
            return editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
        editor.saveAsChosen (file);
        ASSERT_TRUE (pendingReplace != nullptr);
        // Empties the stored answer before running it, so the check above cannot pass later on one
        // left from an earlier round.
        std::exchange (pendingReplace, nullptr)();
    };

    // From no room at all to one byte too few, the narrowest way for a save to fail.
    const juce::int64 limits[] = { 0, 1, 16384, (juce::int64) full.getSize() - 1 };
    for (const bool asNew : { false, true })
        for (const auto limit : limits)
        {
            SCOPED_TRACE ((asNew ? "Save as, " : "Save, ") + juce::String (limit) + " bytes fit");
            messages.clear();
            {
                // The limit ends with the inner block, so that reading the result back is not
                // affected by it.
                const FileSizeLimit cut (limit);
                ASSERT_TRUE (cut.isApplied());
                saveOver (asNew);
            }
            juce::MemoryBlock now;
            EXPECT_TRUE (file.loadFileAsData (now));
            EXPECT_TRUE (now == old) << "the old preset is whole";
            EXPECT_EQ (messages.size(), 1);
            // The whole listing is compared, so a partly written temporary file left behind would
            // show.
            EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { file });
        }

    messages.clear();
    {
        // Exactly the size of the new preset, so the save must not need a single byte more in one
        // file.
        const FileSizeLimit room ((juce::int64) full.getSize());
        saveOver (false);
    }
    // The state has not changed through the eight failed saves, so the bytes computed at the start
    // still apply.
    juce::MemoryBlock now;
    EXPECT_TRUE (file.loadFileAsData (now));
    EXPECT_TRUE (now == full) << "the new preset is whole";
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
}

// A preset the user marked read-only, in a folder they may write: Save and
// "Save as..." keep it byte for byte and with its mode, and say why, once,
// without first asking whether to replace it.
// The mode decides, so the test holds as root as well.
TEST_F (Presets, AReadOnlyPresetIsKeptAndSaysSo)
{
    editor.saveAsChosen (root.getChildFile ("Mine"));
    const auto file = root.getChildFile ("Mine.qvpreset");
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));
    // Replacing a file by renaming another over it needs rights on the folder, not on the file.
    // The save must therefore look at the mode itself, or it would succeed here.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    // Changes the state, so a write that slipped through would also change the bytes in the file.
    set ("delayshared_feedback", 0.9f);

    for (const bool asNew : { false, true })
    {
        SCOPED_TRACE (asNew ? "Save as" : "Save");
        messages.clear();
        if (asNew)
            editor.saveAsChosen (file);
        else
            editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);

        EXPECT_TRUE (questions.isEmpty()) << "no Replace that could not replace";
        ASSERT_EQ (messages.size(), 1);
        EXPECT_TRUE (messages[0].contains ("read-only")) << messages[0];
        juce::MemoryBlock now;
        EXPECT_TRUE (file.loadFileAsData (now));
        EXPECT_TRUE (now == old);
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        // The mode is compared on its own, since a file replaced by one with the same bytes could
        // still have lost it.
        EXPECT_EQ (info.st_mode & 0777, 0444u);
        EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { file });
        EXPECT_EQ (processor.lastPresetFolder, file.getFullPathName());
    }
}

// The same on a real file system that fills up: a preset of about 38 kB
// saved over one of the same size, with less free space than it takes and
// with enough.
TEST_F (Presets, ASaveOnAFillingDiskLeavesTheOldPresetOrTheNewOneWhole)
{
    SmallFileSystem disk ("256k");
    // Mounting needs rights that many machines do not give, and an empty folder means it did not
    // work. The test is then skipped, not failed.
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "no right to mount a file system here";

    const auto folder = disk.folder().getChildFile ("Presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Mine.qvpreset");
    processor.fixedRandomSeed = 12;

    // Runs from no room to clearly enough. A preset of about 38 kB cannot fit in 0 or 16384 bytes
    // and fits in 45056; the three amounts between lie close to its size.
    for (const juce::int64 free : { 0, 16384, 32768, 36864, 40960, 45056 })
    {
        SCOPED_TRACE (juce::String (free) + " bytes free");
        processor.randomize (false);
        // Makes plenty of room first, as the previous round may have left the disk full and the
        // preset to be saved over has to be whole.
        ASSERT_TRUE (disk.leaveFree (200 * 1024));
        editor.saveAsChosen (file);
        // The first round creates the file and is not asked about it; later rounds find it there
        // and have to answer.
        if (pendingReplace != nullptr)
            std::exchange (pendingReplace, nullptr)();
        juce::MemoryBlock old;
        ASSERT_TRUE (file.loadFileAsData (old));
        // The free amounts only mean something for a preset of this size, so a much smaller one
        // stops the test.
        ASSERT_GT (old.getSize(), 36000u);

        processor.randomize (false);
        messages.clear();
        ASSERT_TRUE (disk.leaveFree (free));
        editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        // The message decides which outcome to expect: silence means the new preset must be
        // readable and of full size, a message means the old bytes must be untouched. For the
        // amounts near the limit both are accepted, but not a mixture.
        if (messages.isEmpty())
        {
            EXPECT_TRUE (QvPresetFile::read (file) != nullptr && now.getSize() == old.getSize()) << "the new preset is whole";
        }
        else
        {
            EXPECT_TRUE (now == old) << "the old preset is whole";
        }
        EXPECT_LE (messages.size(), 1);
        // Holds for 0 and 16384, where success would be impossible, and the next condition holds
        // for 45056, where failure would be wrong.
        if (free < 32768)
        {
            EXPECT_EQ (messages.size(), 1) << "no room for the new preset";
        }
        if (free > 40960)
        {
            EXPECT_TRUE (messages.isEmpty()) << "room for the new preset";
        }
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { file });
    }
}

TEST_F (Presets, InitializeSetsDefaultsAndForgetsTheCurrentFile)
{
    set ("delayshared_feedback", 0.9f);
    processor.lastPresetFolder = root.getChildFile ("x.qvpreset").getFullPathName();
    // Flushing and then starting a new transaction keeps the 0.9 apart from what Initialize
    // writes. Otherwise the one undo at the end could take back both and not return to 0.9.
    processor.valueTreeState->copyState(); // the tree's own flush, as its timer does
    processor.undoManager->beginNewTransaction();
    editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuInitialize);

    // Goes through the whole parameter table, so a parameter added later is covered without a
    // change here.
    for (int i = 0; i < ParameterTable::numParameters; ++i)
    {
        auto* p = processor.valueTreeState->getParameter (processor.paramIdList[i]);
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << processor.paramIdList[i];
    }
    EXPECT_EQ (processor.presetName.toString(), "init*");
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);
    EXPECT_TRUE (processor.lastPresetFolder.isEmpty());

    processor.undoManager->undo();
    EXPECT_FLOAT_EQ (value ("delayshared_feedback"), 0.9f) << "the writes went through the undo manager";
}

// The Undo of a preset load, a preset step and an Initialize brings back the
// preset shown and the file Save writes to with the sound: a Save then writes
// the user's sound where it was, never over the preset just undone, and Redo
// shows the loaded preset again.
TEST_F (Presets, UndoOfALoadBringsBackThePresetSaveWritesTo)
{
    // Saves a preset with the given drive and returns its file. The save also makes that file the
    // current one.
    const auto presetWithDrive = [this] (const char* name, float drive)
    {
        set ("input_drive", drive);
        editor.saveAsChosen (root.getChildFile (name));
        return root.getChildFile (juce::String (name) + ".qvpreset");
    };
    // The names sort in this order, so that > from the first leads to the second.
    const auto mine = presetWithDrive ("Q-A", 0.2f);
    const auto other = presetWithDrive ("Q-B", 0.7f);
    juce::TextButton right;
    right.setComponentID ("preset_right");
    editor.buildPresetMenu (root.getFullPathName());

    const std::pair<const char*, std::function<void()>> actions[] = {
        { "a load from the menu", [&] { load (idOf (other)); } },
        { "a step", [&] { editor.buttonClicked (&right); editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer); } },
        { "Initialize", [&] { editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuInitialize); } },
    };
    for (const auto& [what, action] : actions)
    {
        SCOPED_TRACE (what);
        load (idOf (mine));
        // An unsaved edit on top of the loaded preset; it is this sound, not the file's, that undo
        // has to bring back.
        set ("input_drive", 0.4f);
        // The two timer callbacks, in this order, close the edit into a transaction of its own.
        // Left open, it would be undone together with the action that follows.
        processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
        processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
        const auto otherBytes = other.loadFileAsString();

        action();
        const auto loadedName = processor.presetName.toString();
        // The action must have changed the name, to Q-B or to the name Initialize gives, or the
        // checks after the undo would prove nothing.
        ASSERT_NE (loadedName, "Q-A");

        ASSERT_TRUE (processor.undo());
        EXPECT_FLOAT_EQ (value ("input_drive"), 0.4f);
        EXPECT_EQ (processor.presetName.toString(), "Q-A");
        EXPECT_EQ (processor.lastPresetFolder, mine.getFullPathName());

        // The current path has gone back with the undo, so this writes to the first file. Had only
        // the sound gone back, it would overwrite the preset that was just undone.
        editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);
        EXPECT_EQ (other.loadFileAsString(), otherBytes) << "the undone preset keeps its content";
        const auto saved = QvPresetFile::read (mine);
        ASSERT_NE (saved, nullptr);
        EXPECT_FLOAT_EQ ((float) saved->getDoubleAttribute ("input_drive"), 0.4f) << "the user's sound went where it was";

        // Comes after the Save on purpose: saving must not clear what can be redone.
        ASSERT_TRUE (processor.redo());
        EXPECT_EQ (processor.presetName.toString(), loadedName);
    }
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
}

// The user's way to the fault: a preset loaded from the menu or with >, a
// knob, "Save as...", Undo and Redo from the header, a knob, Save from the
// menu. The header shows the name saved, and Save writes that file without
// asking, never the preset loaded.
TEST_F (Presets, SaveAfterAnUndoneAndRedoneSaveAsWritesTheFileSaved)
{
    juce::TextButton undo, redo, right;
    undo.setComponentID ("undo");
    redo.setComponentID ("redo");
    right.setComponentID ("preset_right");
    const auto p0 = write ("P0.qvpreset", "<QVECHO3 presetName=\"P0\" input_drive=\"0.2\"/>");
    const auto p0Text = p0.loadFileAsString();
    const auto bright = root.getChildFile ("P0 bright.qvpreset");
    // Turns the drive and runs both timers, so that the move becomes an undo step of its own as it
    // would while the user works.
    const auto knob = [this] (float v)
    {
        set ("input_drive", v);
        processor.timerCallback (Qvecho3AudioProcessor::changeWatchTimer);
        processor.timerCallback (Qvecho3AudioProcessor::undoTransactionTimer);
    };

    const std::pair<const char*, std::function<void()>> loads[] = {
        { "from the menu", [&] { editor.buildPresetMenu (root.getFullPathName()); load (idOf (p0)); } },
        { "with >", [&] { editor.buttonClicked (&right); editor.timerCallback (Qvecho3AudioProcessorEditor::presetLoadTimer); } },
    };
    for (const auto& [what, loadP0] : loads)
    {
        SCOPED_TRACE (what);
        loadP0();
        ASSERT_EQ (processor.presetName.toString(), "P0");
        knob (0.5f);
        // Changes the name and the current file but not the sound. The undo steps that follow must
        // not lose this or give the old file back after the redo.
        editor.saveAsChosen (root.getChildFile ("P0 bright"));
        // Two steps back and two forward should end where they began, with "P0 bright" as the
        // current preset.
        for (auto* button : { &undo, &undo, &redo, &redo })
            editor.buttonClicked (button);
        knob (0.6f);
        choosers.clear();
        editor.handleMainMenuCommand (Qvecho3AudioProcessorEditor::mainMenuSave);

        EXPECT_TRUE (choosers.isEmpty());
        EXPECT_EQ (processor.presetName.toString(), "P0 bright");
        // The preset that was loaded must keep its text; a current path left at it after the redo
        // would have sent the save there.
        EXPECT_EQ (p0.loadFileAsString(), p0Text);
        const auto saved = QvPresetFile::read (bright);
        ASSERT_NE (saved, nullptr);
        // Compared with the live parameter, so the file must hold the last turn of the knob, made
        // after the redo.
        EXPECT_FLOAT_EQ ((float) saved->getDoubleAttribute ("input_drive"), value ("input_drive"));
        EXPECT_EQ (saved->getStringAttribute ("presetName"), "P0 bright");
        // Without this the second round would find the file, and saveAsChosen would ask about it
        // and write nothing until answered. It also leaves P0 as the one preset that > can reach.
        ASSERT_TRUE (bright.deleteFile());
    }
    EXPECT_TRUE (messages.isEmpty()) << messages.joinIntoString ("; ");
}
} // namespace QvPresetTest
