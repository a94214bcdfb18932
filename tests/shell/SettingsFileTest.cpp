#include "shell/PluginProcessor.h"
#include "shell/QvUserFolders.h"
#include "support/FillingDisk.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QvSettingsFileTest
{
namespace
{
// Each test gets user folders of its own, and the environment of the rest of
// the run back afterwards.
struct SettingsFileTest : ::testing::Test
{
    ScopedEnvironment environment { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME" };
    juce::File scratch;

    void SetUp() override
    {
        scratch = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-settings");
        ASSERT_TRUE (scratch.isDirectory());
        setEnvironment ("XDG_CONFIG_HOME", scratch.getChildFile ("config").getFullPathName());
        setEnvironment ("XDG_DATA_HOME", scratch.getChildFile ("data").getFullPathName());
    }

    void TearDown() override
    {
        std::filesystem::permissions (scratch.getFullPathName().toStdString(), std::filesystem::perms::owner_all,
                                      std::filesystem::perm_options::add);
        scratch.deleteRecursively();
    }

    static void setEnvironment (const char* name, const juce::String& value) { ScopedEnvironment::set (name, value); }

    juce::File settingsFile() const { return scratch.getChildFile ("config/QV-Works/QV-Echo3.settings"); }
    juce::File damagedFile() const { return scratch.getChildFile ("config/QV-Works/QV-Echo3.settings.bad"); }
    juce::String defaultPresetPath() const { return scratch.getChildFile ("data/QV-Works/QV-Echo3/Presets").getFullPathName(); }

    void writeSettings (const std::string& bytes) const
    {
        settingsFile().getParentDirectory().createDirectory();
        juce::FileOutputStream out (settingsFile());
        ASSERT_TRUE (out.openedOk());
        out.write (bytes.data(), bytes.size());
    }

    void writeSettings (const juce::XmlElement& element) const
    {
        settingsFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (element.writeTo (settingsFile()));
    }

    std::unique_ptr<juce::XmlElement> readSettings() const { return juce::XmlDocument::parse (settingsFile()); }

    juce::StringArray filesBelowScratch() const
    {
        juce::StringArray files;
        for (const auto& entry : juce::RangedDirectoryIterator (scratch, true, "*", juce::File::findFiles))
            files.add (entry.getFile().getRelativePathFrom (scratch));
        files.sort (false);
        return files;
    }

    // An old time stamp shows whether a later instance rewrote the file.
    void backdateSettingsFile() const
    {
        ASSERT_TRUE (settingsFile().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    }

    bool settingsFileIsBackdated() const { return settingsFile().getLastModificationTime().getYear() == 2001; }
};

// The settings alone, read as the processor's constructor reads them: the
// cases below need no engine.
struct Settings : PluginSettingState
{
    Settings() { loadSettings(); }
};

juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    return names;
}
} // namespace

TEST_F (SettingsFileTest, FirstRunWritesOnlyTheSettingsFile)
{
    {
        Qvecho3AudioProcessor processor;
        EXPECT_EQ (processor.presetLocation.toString(), defaultPresetPath());
        EXPECT_EQ (processor.windowWidth, 824);
        EXPECT_EQ (processor.windowHeight, 516);
    }

    EXPECT_EQ (filesBelowScratch(), juce::StringArray ("config/QV-Works/QV-Echo3.settings"));
    EXPECT_FALSE (scratch.getChildFile ("data").exists()) << "the preset folder is made when a preset is saved";

    EXPECT_TRUE (settingsFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto xml = readSettings();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QVECHO3");
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "presetLocation", "window_width", "window_height" }));
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), defaultPresetPath());
    EXPECT_EQ (xml->getStringAttribute ("window_width"), "824");
    EXPECT_EQ (xml->getStringAttribute ("window_height"), "516");

    // The next instance opens at the stored size without writing again.
    backdateSettingsFile();
    Qvecho3AudioProcessor second;
    EXPECT_TRUE (settingsFileIsBackdated());
}

TEST_F (SettingsFileTest, FoldersFollowTheEnvironmentAtEachConstruction)
{
    setEnvironment ("HOME", scratch.getChildFile ("home").getFullPathName());
    const auto home = scratch.getChildFile ("home");

    // Unset, empty or relative means the folders below the home folder.
    for (const char* value : { static_cast<const char*> (nullptr), "", "relative/folder" })
    {
        if (value == nullptr)
            unsetenv ("XDG_CONFIG_HOME"), unsetenv ("XDG_DATA_HOME");
        else
            setEnvironment ("XDG_CONFIG_HOME", value), setEnvironment ("XDG_DATA_HOME", value);

        EXPECT_EQ (QvUserFolders::getSettingsFile(), home.getChildFile (".config/QV-Works/QV-Echo3.settings"));
        EXPECT_EQ (QvUserFolders::getDefaultPresetFolder(), home.getChildFile (".local/share/QV-Works/QV-Echo3/Presets"));
    }

    setEnvironment ("XDG_CONFIG_HOME", scratch.getChildFile ("first").getFullPathName());
    Qvecho3AudioProcessor first;
    setEnvironment ("XDG_CONFIG_HOME", scratch.getChildFile ("second").getFullPathName());
    Qvecho3AudioProcessor second;

    EXPECT_EQ (first.settingsFile, scratch.getChildFile ("first/QV-Works/QV-Echo3.settings"));
    EXPECT_EQ (second.settingsFile, scratch.getChildFile ("second/QV-Works/QV-Echo3.settings"));
    first.setWindowSize (1030, 646);
    EXPECT_EQ (juce::XmlDocument::parse (first.settingsFile)->getIntAttribute ("window_width"), 1030);
    EXPECT_EQ (juce::XmlDocument::parse (second.settingsFile)->getIntAttribute ("window_width"), 824);
}

// A size is taken only as two whole numbers within the editor's limits and
// left in the file as it is; an unusable size is replaced by the defaults.
// Attributes that are not ours keep their places.
TEST_F (SettingsFileTest, StoredSizes)
{
    struct Case
    {
        const char* width;
        const char* height; // nullptr: missing
        int expectedWidth, expectedHeight;
        bool fileUntouched;
    };

    const Case cases[] = {
        { "1030", "646", 1030, 646, true },
        { "824", "600", 824, 516, true },
        { "8240", "5168", 8240, 5168, true },
        { "412", "258", 412, 258, true },
        { "0", "516", 824, 516, false },
        { "abc", "516", 824, 516, false },
        { "0.5", "516", 824, 516, false },
        { "1e9", "516", 824, 516, false },
        { "1030.0", "646", 824, 516, false },
        { "99999999999", "646", 824, 516, false },
        { "-1030", "646", 824, 516, false },
        { "411", "646", 824, 516, false },
        { "8241", "646", 824, 516, false },
        { "1030", "5169", 824, 516, false },
        { "1030", "257", 824, 516, false },
        { "1030", nullptr, 824, 516, false },
        { nullptr, "646", 824, 516, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width != nullptr ? c.width : "(none)") + " x " + (c.height != nullptr ? c.height : "(none)"));

        juce::XmlElement stored ("QVECHO3");
        stored.setAttribute ("before", "kept");
        stored.setAttribute ("presetLocation", "/music/presets");
        if (c.width != nullptr)
            stored.setAttribute ("window_width", c.width);
        if (c.height != nullptr)
            stored.setAttribute ("window_height", c.height);
        stored.setAttribute ("after", "kept too");
        writeSettings (stored);
        const auto bytesBefore = settingsFile().loadFileAsString();
        backdateSettingsFile();

        Settings settings;
        EXPECT_EQ (settings.windowWidth, c.expectedWidth);
        EXPECT_EQ (settings.windowHeight, c.expectedHeight);
        EXPECT_EQ (settings.presetLocation.toString(), "/music/presets");
        EXPECT_EQ (settingsFileIsBackdated(), c.fileUntouched);
        if (c.fileUntouched)
        {
            EXPECT_EQ (settingsFile().loadFileAsString(), bytesBefore);
        }

        const auto xml = readSettings();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("window_width"), c.fileUntouched ? c.width : juce::String (c.expectedWidth));
        EXPECT_EQ (xml->getStringAttribute ("window_height"), c.fileUntouched ? c.height : juce::String (c.expectedHeight));
        EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/music/presets");

        juce::StringArray expectedOrder { "before", "presetLocation" };
        if (c.width != nullptr)
            expectedOrder.add ("window_width");
        if (c.height != nullptr)
            expectedOrder.add ("window_height");
        expectedOrder.add ("after");
        expectedOrder.addIfNotAlreadyThere ("window_width");
        expectedOrder.addIfNotAlreadyThere ("window_height");
        EXPECT_EQ (attributeNames (*xml), expectedOrder);
    }
}

// Every instance of every host reads the one file: as long as nothing in it
// changes, none of them replaces it (a window size off the default included).
TEST_F (SettingsFileTest, InstancesLeaveAnUnchangedFileAlone)
{
    juce::XmlElement stored ("QVECHO3");
    stored.setAttribute ("presetLocation", "/music/presets");
    stored.setAttribute ("window_width", 1030);
    stored.setAttribute ("window_height", 646);
    writeSettings (stored);
    backdateSettingsFile();
    struct stat before {};
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &before), 0);

    for (int instance = 0; instance < 3; ++instance)
    {
        Qvecho3AudioProcessor processor;
        EXPECT_EQ (processor.windowWidth, 1030);
        EXPECT_TRUE (processor.setWindowSize (1030, 646));
        EXPECT_TRUE (processor.saveSettings()) << "what it would write is there already";
    }

    struct stat after {};
    ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_TRUE (settingsFileIsBackdated());
}

// A settings file the user marked read-only is kept as a folder the user may
// not write would keep it: a save says it failed, and a damaged one is not
// moved aside. The mode alone decides, so root is held to it too.
TEST_F (SettingsFileTest, AReadOnlyFileKeepsItsBytes)
{
    for (const std::string& bytes : { std::string ("<QVECHO3 presetLocation=\"/music\" window_width=\"1030\" window_height=\"646\"/>"),
                                     std::string ("<QVECHO3 damaged") })
    {
        SCOPED_TRACE (bytes);
        writeSettings (bytes);
        ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0444), 0);

        Settings settings;
        settings.presetLocation = "/elsewhere";
        EXPECT_FALSE (settings.saveSettings());
        EXPECT_FALSE (settings.setWindowSize (1200, 752));
        EXPECT_EQ (settings.windowWidth, 1200) << "used until the plug-in is closed";

        EXPECT_EQ (settingsFile().loadFileAsString().toStdString(), bytes);
        EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
        struct stat info {};
        ASSERT_EQ (::stat (settingsFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0444u);
        settingsFile().deleteFile();
    }
}

TEST_F (SettingsFileTest, PresetFolderMustBeAbsolute)
{
    struct Case
    {
        const char* stored; // nullptr: missing
        const char* expected;
    };
    const Case cases[] = { { "/music/My Presets & More", "/music/My Presets & More" },
                           { "relative/presets", "" },
                           { "~/presets", "" },
                           { "", "" },
                           { nullptr, "" } };

    for (const auto& c : cases)
    {
        juce::XmlElement stored ("QVECHO3");
        if (c.stored != nullptr)
            stored.setAttribute ("presetLocation", c.stored);
        stored.setAttribute ("window_width", 824);
        stored.setAttribute ("window_height", 516);
        writeSettings (stored);

        Settings settings;
        EXPECT_EQ (settings.presetLocation.toString(), c.expected) << (c.stored != nullptr ? c.stored : "(missing)");
    }
}

// A save writes what is in memory: a folder chosen after the file went away
// must not be replaced by the default.
TEST_F (SettingsFileTest, SavesWhatIsInMemoryAfterTheFileWasDeleted)
{
    Settings settings;

    ASSERT_TRUE (settingsFile().deleteFile());
    settings.presetLocation = "/chosen/folder";
    settings.saveSettings();
    EXPECT_EQ (settings.presetLocation.toString(), "/chosen/folder");
    EXPECT_EQ (readSettings()->getStringAttribute ("presetLocation"), "/chosen/folder");

    ASSERT_TRUE (settingsFile().deleteFile());
    settings.setWindowSize (1030, 646);
    const auto xml = readSettings();
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "presetLocation", "window_width", "window_height" }));
    EXPECT_EQ (xml->getStringAttribute ("presetLocation"), "/chosen/folder");
    EXPECT_EQ (xml->getIntAttribute ("window_width"), 1030);
    EXPECT_EQ (xml->getIntAttribute ("window_height"), 646);

    // The same width with another height is no change.
    backdateSettingsFile();
    settings.setWindowSize (1030, 700);
    EXPECT_EQ (settings.windowHeight, 646);
    EXPECT_TRUE (settingsFileIsBackdated());
}

// A save replaces the file in one step: a reader never sees half of it, and no
// temporary file is left behind.
TEST_F (SettingsFileTest, ReadersNeverSeeAHalfWrittenFile)
{
    // Each save syncs the file to disk, which makes a thousand of them take
    // seconds there; a folder in memory keeps the test quick, and the syncing
    // is not what it is about.
    if (const juce::File memory ("/dev/shm"); memory.isDirectory())
    {
        const auto folder = makeScratchFolder (memory, "qvecho3-settings");
        ASSERT_TRUE (folder.isDirectory());
        scratch.deleteRecursively();
        scratch = folder;
        setEnvironment ("XDG_CONFIG_HOME", scratch.getChildFile ("config").getFullPathName());
    }

    Settings settings;
    std::atomic<bool> saving { true };
    std::atomic<int> reads { 0 }, incomplete { 0 };

    std::thread reader ([&]
    {
        while (saving)
        {
            juce::MemoryBlock bytes;
            if (! settingsFile().loadFileAsData (bytes))
                continue;
            const auto xml = juce::XmlDocument::parse (bytes.toString());
            if (xml == nullptr || ! xml->hasAttribute ("window_height"))
                ++incomplete;
            ++reads;
        }
    });

    for (int i = 0; i < 1000; ++i)
        settings.setWindowSize (1000 + i % 2, 600);

    saving = false;
    reader.join();

    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (incomplete.load(), 0);
    EXPECT_EQ (filesBelowScratch(), juce::StringArray ("config/QV-Works/QV-Echo3.settings"));
}

// A save on a disk that fills up while the settings file is written keeps
// the old file whole, leaves no temporary file and reports the failure;
// given room, the new file is whole. The file here is large: other programs'
// attributes, which a save keeps.
TEST_F (SettingsFileTest, ASaveCutShortKeepsTheOldFile)
{
    Settings settings;
    auto element = readSettings();
    ASSERT_NE (element, nullptr);
    element->setAttribute ("notes_of_another_program", juce::String::repeatedString ("0123456789", 3000));
    writeSettings (*element);
    juce::MemoryBlock old;
    ASSERT_TRUE (settingsFile().loadFileAsData (old));

    // Longer than before: the new file would not fit where the old one did.
    const auto newLocation = "/somewhere/" + juce::String::repeatedString ("new", 40);
    settings.presetLocation = newLocation;
    for (const juce::int64 limit : { (juce::int64) 0, (juce::int64) 4096, (juce::int64) old.getSize() / 2, (juce::int64) old.getSize() - 1 })
    {
        SCOPED_TRACE (juce::String (limit) + " bytes fit");
        bool saved = true;
        {
            const FileSizeLimit cut (limit);
            ASSERT_TRUE (cut.isApplied());
            saved = settings.saveSettings();
        }
        EXPECT_FALSE (saved);
        juce::MemoryBlock now;
        EXPECT_TRUE (settingsFile().loadFileAsData (now));
        EXPECT_TRUE (now == old) << "the old file is whole";
        EXPECT_EQ (filesBelowScratch(), juce::StringArray ("config/QV-Works/QV-Echo3.settings"));
    }

    {
        const FileSizeLimit room ((juce::int64) old.getSize() + 1024);
        EXPECT_TRUE (settings.saveSettings());
    }
    const auto saved = readSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("presetLocation"), newLocation);
    EXPECT_EQ (saved->getStringAttribute ("notes_of_another_program").length(), 30000);
}

// The same on a real file system with 16-28 KiB free and with room.
TEST_F (SettingsFileTest, ASaveOnAFillingDiskLeavesTheOldFileOrTheNewOneWhole)
{
    SmallFileSystem disk ("256k");
    if (disk.folder() == juce::File())
        GTEST_SKIP() << "no right to mount a file system here";
    setEnvironment ("XDG_CONFIG_HOME", disk.folder().getChildFile ("config").getFullPathName());

    Settings settings;
    const auto file = settings.settingsFile;
    ASSERT_TRUE (file.isAChildOf (disk.folder()));
    auto element = juce::XmlDocument::parse (file);
    ASSERT_NE (element, nullptr);
    element->setAttribute ("notes_of_another_program", juce::String::repeatedString ("0123456789", 3000));
    ASSERT_TRUE (element->writeTo (file));
    juce::MemoryBlock old;
    ASSERT_TRUE (file.loadFileAsData (old));

    int width = 900;
    for (const juce::int64 free : { 16384, 20480, 24576, 28672, 36864 })
    {
        SCOPED_TRACE (juce::String (free) + " bytes free");
        ASSERT_TRUE (disk.leaveFree (free));
        settings.presetLocation = "/somewhere/" + juce::String (++width);
        const bool saved = settings.saveSettings();

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        const auto read = juce::XmlDocument::parse (file);
        if (saved)
        {
            EXPECT_TRUE (read != nullptr && read->getStringAttribute ("presetLocation") == settings.presetLocation.toString());
        }
        else
        {
            EXPECT_TRUE (now == old) << "the old file is whole";
        }
        EXPECT_EQ (saved, free > (juce::int64) old.getSize());
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
        if (saved)
            old = now;
    }
}

// Whatever lies at the settings path, an instance starts at once with the
// defaults. A file that is no settings file is moved aside for a fresh one;
// one that cannot be read or replaced is left alone.
TEST_F (SettingsFileTest, HostileFilesGiveTheDefaults)
{
    enum Kind
    {
        movedAside,
        leftAlone
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        Kind kind;
    };

    const std::string valid = "<QVECHO3 presetLocation=\"/p\" window_width=\"1030\" window_height=\"646\"/>";
    std::string entityBomb = "<!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\">";
    for (char level = 'b'; level <= 'j'; ++level)
        entityBomb += std::string ("<!ENTITY ") + level + " \"" + juce::String::repeatedString (juce::String ("&") + (char) (level - 1) + ";", 10).toStdString() + "\">";
    entityBomb += "]><QVECHO3 presetLocation=\"&j;\" window_width=\"1030\" window_height=\"646\"/>";

    const Case cases[] = {
        { "not XML", "this is no settings file", movedAside },
        { "empty", "", movedAside },
        { "zero bytes", std::string (16, '\0'), movedAside },
        { "truncated", valid.substr (0, valid.size() / 2), movedAside },
        { "cut after an attribute", valid.substr (0, valid.find (" window_height")), movedAside },
        { "deep nesting below the size limit", "<QVECHO3>" + std::string (20000 * 3, ' ').replace (0, 60000, juce::String::repeatedString ("<a>", 20000).toStdString()), movedAside },
        { "100,000-deep nesting", "<QVECHO3>" + juce::String::repeatedString ("<a>", 100000).toStdString(), movedAside },
        { "entity bomb", entityBomb, movedAside },
        { "malformed UTF-8", "<QVECHO3 presetLocation=\"/p\xff\xfe\" window_width=\"1030\" window_height=\"646\"/>", movedAside },
        { "over-long UTF-8", "<QVECHO3 presetLocation=\"/p\xc0\x80\" window_width=\"1030\" window_height=\"646\"/>", movedAside },
        { "a folder", {}, leftAlone },
        { "an unreadable file", valid, leftAlone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        scratch.getChildFile ("config").deleteRecursively();
        const juce::String name (c.name);

        if (name == "a folder")
        {
            ASSERT_TRUE (settingsFile().createDirectory());
        }
        else
        {
            writeSettings (c.bytes);
            if (name == "an unreadable file")
            {
                if (geteuid() == 0)
                    continue; // permissions do not stop the superuser
                std::filesystem::permissions (settingsFile().getFullPathName().toStdString(), std::filesystem::perms::none);
            }
        }

        Settings settings;
        EXPECT_EQ (settings.windowWidth, 824);
        EXPECT_EQ (settings.windowHeight, 516);
        EXPECT_EQ (settings.presetLocation.toString(), defaultPresetPath());

        if (c.kind == movedAside)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (damagedFile().loadFileAsData (kept));
            EXPECT_TRUE (kept.getSize() == c.bytes.size() && (c.bytes.empty() || kept.matches (c.bytes.data(), c.bytes.size())));
            const auto xml = readSettings();
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getIntAttribute ("window_width"), 824);
            EXPECT_EQ (xml->getStringAttribute ("presetLocation"), defaultPresetPath());
        }
        else
        {
            EXPECT_FALSE (damagedFile().exists());
            EXPECT_EQ (settingsFile().isDirectory(), name == "a folder");

            // Saving leaves it alone as well.
            settings.setWindowSize (1030, 646);
            EXPECT_EQ (settingsFile().isDirectory(), name == "a folder");
        }
    }
}

// Refused unread: a file this large is no settings file, and reading it would
// stall the host.
TEST_F (SettingsFileTest, HugeFileIsMovedAsideUnread)
{
    writeSettings ("<QVECHO3 ");
    std::filesystem::resize_file (settingsFile().getFullPathName().toStdString(), 100 * 1024 * 1024);

    Settings settings;
    EXPECT_EQ (settings.windowWidth, 824);
    EXPECT_EQ (damagedFile().getSize(), 100 * 1024 * 1024);
    EXPECT_EQ (readSettings()->getIntAttribute ("window_height"), 516);
}

// A fifo at the settings path: nothing writes to it, so a blocking read would
// hold the processor's construction, and a host scanning plug-ins, for good.
// A watchdog releases the fifo after five seconds, so a fault fails the test
// instead of hanging it.
TEST_F (SettingsFileTest, AFifoAtTheSettingsPathDoesNotBlockConstruction)
{
    settingsFile().getParentDirectory().createDirectory();
    const auto path = settingsFile().getFullPathName().toStdString();
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);

    std::atomic<bool> constructed { false }, released { false };
    std::thread watchdog ([&]
    {
        for (int waited = 0; waited < 5000 && ! constructed; waited += 10)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        if (constructed)
            return;
        released = true;
        while (! constructed)
        {
            // Opening the other end and closing it ends a blocked read.
            if (const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    {
        Qvecho3AudioProcessor processor;
        constructed = true;
        watchdog.join();
        EXPECT_FALSE (released.load()) << "the construction waited on the fifo";
        EXPECT_EQ (processor.presetLocation.toString(), defaultPresetPath());

        // Saving leaves the fifo alone as well.
        processor.setWindowSize (1030, 646);
    }

    struct stat info {};
    ASSERT_EQ (::stat (path.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_FALSE (damagedFile().exists());
}
} // namespace QvSettingsFileTest
