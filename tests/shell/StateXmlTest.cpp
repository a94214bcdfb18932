/*
 * Tests the saved state of the processor: the exact bytes it writes, and what it does with good,
 * old, damaged and hostile input. Helpers build the binary block by hand, an eight-byte header,
 * XML text and a closing zero, so that a test can falsify one part and leave the rest intact.
 * States go in either as such a block through setStateInformation() or as XML through
 * restoreStateFromXml(); locks are handled differently on the two paths. Results are read back
 * from the parameters, from the processor's fields and by saving again. The last tests cover the
 * timers that end a load and restores called from another thread.
 */
#include "support/MessageLoop.h"
#include "shell/PluginProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>

namespace QvStateXmlTest
{
namespace
{
// Written in little-endian order the low byte 0x56, 'V', comes first, which is why the number
// reads backwards against the text.
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

juce::MemoryBlock stateOf (Qvecho3AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (Qvecho3AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// lengthDelta falsifies only the length field; the bytes that follow stay the same. Ten bytes with
// a delta of -20 give a length of -10 in a block that is still 19 bytes long: 8 of header, 10 of
// text and the closing zero, which the length does not count.
juce::MemoryBlock blockWithBytes (const std::string& bytes, juce::uint32 magic = stateMagic, int lengthDelta = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) bytes.size() + lengthDelta);
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockWith (const juce::String& text, juce::uint32 magic = stateMagic, int lengthDelta = 0)
{
    return blockWithBytes (text.toStdString(), magic, lengthDelta);
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Gives the host's view, from 0 to 1, while plain() gives the value in the parameter's own range,
// such as 28 for the last step of a list.
float normalised (Qvecho3AudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState->getParameter (id)->getValue();
}

float plain (Qvecho3AudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState->getRawParameterValue (id)->load();
}

void setAll (Qvecho3AudioProcessor& processor, float value)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (value);
}

void pumpMessages (int milliseconds)
{
    runMessageLoopFor (milliseconds);
}

// A failed ASSERT ends only this helper, so a caller that wants to stop has to ask
// HasFatalFailure().
void expectAllParametersSane (Qvecho3AudioProcessor& processor)
{
    for (const auto& id : processor.paramIdList)
    {
        const float value = normalised (processor, id);
        ASSERT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << id;
        ASSERT_TRUE (std::isfinite (plain (processor, id))) << id;
    }
}

// The order matters: the version test gives the first four a value and leaves the fifth out to see
// how an absent cut-off loads.
const juce::StringArray invertedCutoffs { "input_lp", "pm_fbhicut1", "pm_fbhicut2", "delayshared_fblp", "postfilter_hplp_hicut" };
} // namespace

TEST (State, HostBlockLayout)
{
    Qvecho3AudioProcessor processor;
    // Holds markup characters, quotes, ^, ` and a letter outside ASCII, all of which the expected
    // text below shows in escaped form.
    processor.presetName = utf8 ("Tape & <\"Echo\"> ^` \xc3\xa9");

    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Nine bytes are not text: four of magic, four of length and the closing zero.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) length);
    EXPECT_EQ (text.getNumBytesAsUTF8(), length) << "the text must be plain ASCII";
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("  "));
    EXPECT_TRUE (text.startsWith ("<QVECHO3 pluginVersion=\"115\" "
                                  "presetName=\"Tape &amp; &lt;&quot;Echo&quot;&gt; &#94;&#96; &#233;\" "
                                  "lastPresetFolder=\"\" outLock=\"0\" duckLock=\"0\" "
                                  "input_level=\"1.00000000000000000000\" input_level_mod1=\"0.50000000000000000000\" "))
        << text.substring (0, 300);
    // This is 0.8f itself to twenty decimals. Shorter text could read back as a neighbouring float
    // and break the exact round trip.
    EXPECT_TRUE (text.contains (" output_wet=\"0.80000001192092895508\" "));
    EXPECT_TRUE (text.contains (" mod_stepseq1_spd=\"0.36842104792594909668\" "));
    EXPECT_TRUE (text.endsWith ("</snapshot></QVECHO3>"));

    const auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);

    // Five attributes come before the parameters, so parameter i stands at position i + 5 and
    // snapshot_index comes last. The loop below uses the same 5 to pick out the parameter values.
    juce::StringArray expectedOrder { "pluginVersion", "presetName", "lastPresetFolder", "outLock", "duckLock" };
    expectedOrder.addArray (processor.paramIdList);
    expectedOrder.add ("snapshot_index");
    ASSERT_EQ (xml->getNumAttributes(), expectedOrder.size());

    // One digit, the point and twenty decimals make 22 characters.
    auto isTwentyDecimals = [] (const juce::String& v)
    { return v.length() == 22 && v[1] == '.' && v.containsOnly ("0123456789."); };

    for (int i = 0; i < expectedOrder.size(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), expectedOrder[i]);
        if (i >= 5 && i < 5 + ParameterTable::numParameters)
        {
            EXPECT_TRUE (isTwentyDecimals (xml->getAttributeValue (i))) << xml->getAttributeValue (i);
        }
    }
    EXPECT_EQ (xml->getStringAttribute ("snapshot_index"), "0");

    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* snapshot = xml->getFirstChildElement();
    EXPECT_EQ (snapshot->getTagName(), "snapshot");
    ASSERT_EQ (snapshot->getNumChildElements(), 2);
    // Both snapshots list the parameters in the order of paramIdList, in the same number format as
    // the root element.
    for (int c = 0; c < 2; ++c)
    {
        const auto* snap = snapshot->getChildElement (c);
        EXPECT_EQ (snap->getTagName(), c == 0 ? "snap_a" : "snap_b");
        ASSERT_EQ (snap->getNumAttributes(), ParameterTable::numParameters);
        for (int i = 0; i < ParameterTable::numParameters; ++i)
        {
            EXPECT_EQ (snap->getAttributeName (i), processor.paramIdList[i]);
            EXPECT_TRUE (isTwentyDecimals (snap->getAttributeValue (i))) << snap->getAttributeValue (i);
        }
    }
}

TEST (State, RoundTripIsExactAndGivesTheSameBytes)
{
    Qvecho3AudioProcessor source;
    juce::Random random (0x51a7e);
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    source.presetName = utf8 ("Dub \"Space\" \xc3\xa9\xe2\x82\xac");
    source.lastPresetFolder = "/home/user/presets/Dub & Co.qvpreset";
    // Sets the index directly rather than by a switch, so no snapshot is loaded and the random
    // live values stay.
    source.snapshotIndex = 1;
    // Makes a stored value differ from the rest of its snapshot, so that the byte comparison at
    // the end also proves the snapshots are carried over.
    source.snapshotTree.getChild (1).setProperty ("input_level", (double) random.nextFloat(), nullptr);

    const auto block = stateOf (source);

    Qvecho3AudioProcessor restored;
    restore (restored, block);

    // Compares with what the source reports, not with the random numbers drawn, so a parameter
    // that snaps its value to a step still has to match.
    for (const auto& id : source.paramIdList)
        EXPECT_EQ (normalised (restored, id), normalised (source, id)) << id;
    EXPECT_EQ (restored.presetName.toString(), source.presetName.toString());
    EXPECT_EQ (restored.lastPresetFolder, source.lastPresetFolder);
    EXPECT_EQ ((int) restored.snapshotIndex.getValue(), 1);

    // Saving the restored processor must give identical bytes, which also covers the parts not
    // compared one by one above.
    EXPECT_EQ (stateOf (restored), block);
}

// The numeric cases fit one rule: multiply by ten until the version reaches 1000, then take
// anything below 1010 as old. So 109 becomes 1090 and is new, 10 becomes 1000 and is old, and 1009
// stays as it is and is old. Text that is absent, signed, led by a space or not a number counts as
// old too.
TEST (State, OldVersionsStoreTheCutoffsInverted)
{
    struct Case
    {
        const char* version;
        bool old;
    };
    const Case cases[] = {
        { nullptr, true }, { "100", true }, { "10", true }, { "1", true }, { "1009", true },
        { " 115", true }, { "-115", true }, { "abc", true },
        { "115", false }, { "109", false }, { "101", false }, { "1010", false },
        // 2^34: a 32-bit reader wraps it to 0, which never reaches 1000 by x10.
        { "17179869184", false },
        { "1000000000000000000000000000000000000000", false },
    };

    Qvecho3AudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::XmlElement xml ("QVECHO3");
        if (c.version != nullptr)
            xml.setAttribute ("pluginVersion", c.version);
        // postfilter_hplp_hicut stays absent.
        for (int i = 0; i < 4; ++i)
            xml.setAttribute (invertedCutoffs[i], "0.25");
        // The control: this parameter is not one of the inverted ones, so it must load as 0.25
        // whatever the version.
        xml.setAttribute ("input_hp", "0.25");

        processor.restoreStateFromXml (&xml);

        const auto label = c.version == nullptr ? "absent" : c.version;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (normalised (processor, invertedCutoffs[i]), c.old ? 0.75f : 0.25f) << label;
        // An absent value loads as 0. In an old state it is inverted like the others, 1 - 0 = 1,
        // so leaving the attribute out does not leave the cut-off at 0.
        EXPECT_EQ (normalised (processor, "postfilter_hplp_hicut"), c.old ? 1.0f : 0.0f) << label;
        EXPECT_EQ (normalised (processor, "input_hp"), 0.25f) << label;
    }
}

TEST (State, LocksKeepTheirGroupsJudgedBeforeTheLoad)
{
    // The state: every parameter at 1, saved with outLock off and duckLock on.
    Qvecho3AudioProcessor source;
    // The state has all parameters at 1 and the targets start at 0, so a single reading tells
    // whether a parameter was loaded or kept.
    setAll (source, 1.0f);
    source.duckLock = true;
    const auto block = stateOf (source);
    // Skips the eight header bytes and drops the closing zero, so that the same state can also be
    // loaded by the preset path.
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9));

    struct Case
    {
        bool hostRestore, outBefore, duckBefore;
    };
    const Case cases[] = {
        { true, true, true }, { true, false, false }, { true, true, false },
        { false, true, false }, { false, false, true }, { false, true, true },
    };

    for (const auto& c : cases)
    {
        Qvecho3AudioProcessor processor;
        setAll (processor, 0.0f);
        processor.outLock = c.outBefore;
        processor.duckLock = c.duckBefore;

        if (c.hostRestore)
            restore (processor, block);
        else
            processor.restoreStateFromXml (xml.get());

        const auto label = juce::String (c.hostRestore ? "host" : "preset") + " out " + juce::String ((int) c.outBefore)
                           + " duck " + juce::String ((int) c.duckBefore);

        for (int i = 0; i < ParameterTable::numParameters; ++i)
        {
            // Only the locks set before the load count. In the case with both off, the state
            // itself carries duckLock on, yet the ducker_ parameters must still load as 1.
            const bool kept = (c.outBefore && processor.paramIdList[i].startsWith ("output_"))
                              || (c.duckBefore && processor.paramIdList[i].startsWith ("ducker_"));
            EXPECT_EQ (normalised (processor, processor.paramIdList[i]), kept ? 0.0f : 1.0f)
                << label << " " << processor.paramIdList[i];
        }

        // A host restore takes the locks from the state, here out off and duck on. A preset load
        // leaves them as the user had them.
        EXPECT_EQ ((bool) processor.outLock.getValue(), c.hostRestore ? false : c.outBefore) << label;
        EXPECT_EQ ((bool) processor.duckLock.getValue(), c.hostRestore ? true : c.duckBefore) << label;
    }
}

TEST (State, BlocksThatAreNoStateChangeNothing)
{
    Qvecho3AudioProcessor processor;
    const auto before = stateOf (processor);

    const juce::String valid = "<QVECHO3 presetName=\"Changed\" input_hp=\"0.5\" outLock=\"1\"/>";
    // 200000 elements opened and never closed: a reader that recurses once per level without a
    // limit would run out of stack.
    const auto deeplyNested = "<QVECHO3>" + juce::String::repeatedString ("<a>", 200000);

    // Cut right after an attribute, and inside the closing tag: the
    // framework's reader takes both for a whole element.
    const auto whole = stateOf (processor);
    const auto wholeText = juce::String::fromUTF8 ((const char*) whole.getData() + 8, (int) whole.getSize() - 9);
    auto cutAfterAttribute = whole, cutInClosingTag = whole;
    // The text is ASCII, so the character index is also a byte offset. The header keeps the full
    // length, which now reaches beyond the data.
    cutAfterAttribute.setSize ((size_t) (8 + wholeText.indexOf (" input_level_mod1=")));
    // Drops the closing zero, the '>' and the last letter of the tag name, so the text ends in
    // "</QVECHO".
    cutInClosingTag.setSize (whole.getSize() - 3);

    // Each entry breaks one thing. The second announces five bytes of text and has none. The entry
    // with the smallest int stays negative without overflow, as the text size is added to it.
    const juce::MemoryBlock blocks[] = {
        juce::MemoryBlock(),
        juce::MemoryBlock ("VC2!\x05\0\0\0", 8),
        blockWith (valid, 0x21324357),
        blockWith (valid, stateMagic, -valid.length()),                   // length 0
        blockWith (valid, stateMagic, std::numeric_limits<int>::min()),   // negative length
        blockWith (valid, stateMagic, -20),                               // length cuts the element
        cutAfterAttribute,
        cutInClosingTag,
        blockWith ("not xml at all"),
        blockWith (deeplyNested),
        blockWith ("<!DOCTYPE s [<!ENTITY a \"x&a;\">]><QVECHO3 presetName=\"&a;\"/>"),
        // An over-long encoding of 0 before plenty of text: must not overrun the decoder's buffer.
        blockWithBytes ("<QVECHO3 presetName=\"\xc0\x80" + std::string (4000, 'A') + "\"/>"),
    };

    for (size_t i = 0; i < std::size (blocks); ++i)
    {
        // All blocks go to the same processor and are compared with the same first save, so the
        // guard must stay off and no trace may remain from block to block.
        restore (processor, blocks[i]);
        EXPECT_FALSE (processor.stateLoadGuard) << "block " << i;
        EXPECT_EQ (stateOf (processor), before) << "block " << i;
    }

    // A length beyond the data is cut to the data.
    restore (processor, blockWith (valid, stateMagic, 1000000));
    EXPECT_EQ (processor.presetName.toString(), "Changed");
    EXPECT_TRUE ((bool) processor.outLock.getValue());
}

// Uses fixed seeds and one processor for all rounds, so a failure can be repeated and each input
// meets the state that earlier ones left behind.
TEST (State, RandomBytesNeverLeaveBadValues)
{
    Qvecho3AudioProcessor processor;
    const auto valid = stateOf (processor);
    juce::Random random (0xbadda7a);

    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock block;
        // Takes the three kinds in turn, a hundred rounds of each.
        switch (round % 3)
        {
            case 0: // anything at all
                block.setSize ((size_t) random.nextInt (64), false);
                random.fillBitsRandomly (block.getData(), block.getSize());
                break;
            case 1: // the header, then anything
                block = blockWith ("");
                block.setSize (8 + (size_t) random.nextInt (256), true);
                random.fillBitsRandomly ((char*) block.getData() + 8, block.getSize() - 8);
                break;
            default: // a real state with a few bytes changed
                // The changes start at offset 8, so the header stays valid and the damage lands in
                // the text or on the closing zero. One of these blocks may well still load, which
                // is why only the range of the values is checked.
                block = valid;
                for (int n = 0; n < 4; ++n)
                    static_cast<char*> (block.getData())[8 + random.nextInt ((int) block.getSize() - 8)] = (char) random.nextInt (256);
                break;
        }

        restore (processor, block);
        expectAllParametersSane (processor);
        // The helper's ASSERT has returned only from the helper. Without this the remaining rounds
        // would repeat the same failure.
        if (HasFatalFailure())
            return;
    }
}

TEST (State, NonNumbersLoadAsMissingAndSteppedValuesStayInRange)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expectedPlain;
    };
    // Numbers that are no finite float load as 0, and finite ones are held to the range. 1e39 is
    // too large for a float, so it gives 0, while 3e38 still fits and gives the top step, 28.
    // mod_stepseq1_spd goes to the nearest of its steps: 0.51 * 19 = 9.69, so 10.
    const Case cases[] = {
        { "input_hp", "nan", 0.0f },
        { "input_drive", "inf", 0.0f },
        { "input_level", "-inf", 0.0f },
        { "output_dry", "1e999", 0.0f },
        { "output_wet", "1e39", 0.0f },
        { "delaymain_pan", "abc", 0.0f },
        { "delaymain_out", "1.5", 1.0f },
        { "fxslot1_fxtype", "5", 28.0f },
        { "fxslot2_fxtype", "3e38", 28.0f },
        { "delay_enginetype", "-3", 0.0f },
        { "mod_typemenu1", "0.5", 3.0f },
        { "mod_stepseq1_spd", "0.51", 10.0f },
        { "postfilter_filtertype", "0.4", 1.0f },
    };

    juce::XmlElement xml ("QVECHO3");
    xml.setAttribute ("pluginVersion", 115);
    for (const auto& c : cases)
        xml.setAttribute (c.id, c.text);

    Qvecho3AudioProcessor processor;
    // Starts away from 0, so an expected 0 has to come from the load and not from a value left
    // untouched.
    setAll (processor, 0.7f);
    restore (processor, blockWith (xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())));

    for (const auto& c : cases)
        EXPECT_EQ (plain (processor, c.id), c.expectedPlain) << c.id << " = " << c.text;
    expectAllParametersSane (processor);

    // In an old state an unreadable cut-off is as missing, so it loads inverted.
    juce::XmlElement old ("QVECHO3");
    // There is no pluginVersion, so the state counts as old: "nan" reads as 0, and inverting gives
    // 1.
    old.setAttribute ("input_lp", "nan");
    processor.restoreStateFromXml (&old);
    EXPECT_EQ (normalised (processor, "input_lp"), 1.0f);
}

TEST (State, RestoreEdgeCasesAndTimers)
{
    Qvecho3AudioProcessor processor;
    // A ValueTree refers to shared data, so a plain assignment would follow later changes and the
    // comparisons below would prove nothing. createCopy() gives an independent tree.
    const auto snapshotsBefore = processor.snapshotTree.createCopy();

    using Timer = Qvecho3AudioProcessor::TimerId;
    // Makes sure that a refresh timer found running below was started by the restore under test
    // and not earlier.
    processor.stopTimer (Timer::fxRefreshTimer);

    // Another tag: only the load guard, for 300 ms; no effect refresh. The
    // timers are fired by hand so that a slow machine cannot reorder them.
    processor.paramLoadBusy = true;
    const juce::XmlElement other ("SOMETHING");
    processor.restoreStateFromXml (&other);
    EXPECT_TRUE (processor.stateLoadGuard);
    // A null element takes the same course as a foreign tag: the guard stays on and its timer
    // runs, but nothing is loaded.
    processor.restoreStateFromXml (nullptr);
    EXPECT_TRUE (processor.isTimerRunning (Timer::loadGuardTimer));
    EXPECT_EQ (processor.getTimerInterval (Timer::loadGuardTimer), 300);
    EXPECT_FALSE (processor.isTimerRunning (Timer::fxRefreshTimer));
    // The flag was set by hand above and is still set, since a foreign tag starts no effect
    // refresh and the refresh is what clears it.
    EXPECT_TRUE ((bool) processor.paramLoadBusy.getValue());
    processor.timerCallback (Timer::loadGuardTimer);
    EXPECT_FALSE (processor.stateLoadGuard);

    // Tag in other letter case, no child: snapshots kept, index from the state.
    processor.snapshotIndex = 1;
    auto noChild = juce::XmlDocument::parse ("<qvecho3 pluginVersion=\"115\" input_hp=\"0.25\"/>");
    processor.restoreStateFromXml (noChild.get());
    EXPECT_EQ (normalised (processor, "input_hp"), 0.25f);
    EXPECT_EQ ((int) processor.snapshotIndex.getValue(), 0);
    EXPECT_TRUE (snapshotsBefore.isEquivalentTo (processor.snapshotTree));
    EXPECT_EQ (processor.getTimerInterval (Timer::fxRefreshTimer), 80);
    // Calls the callback directly instead of waiting for the 80 ms.
    processor.timerCallback (Timer::fxRefreshTimer);
    EXPECT_FALSE ((bool) processor.paramLoadBusy.getValue()) << "the effect refresh ends the load";

    // A first child that is not a snapshot element holding both snapshots
    // (a foreign element, text, a snapshot element missing one) keeps the
    // snapshots, as a state without child does: replacing them would leave
    // nothing to switch to and drop both from every later save.
    for (const char* text : { "<QVECHO3 snapshot_index=\"-2147483648\"><other x=\"1\"/></QVECHO3>",
                              "<QVECHO3 snapshot_index=\"-2147483648\">words</QVECHO3>",
                              "<QVECHO3 snapshot_index=\"-2147483648\"><snapshot><snap_a/></snapshot></QVECHO3>",
                              "<QVECHO3 snapshot_index=\"-2147483648\"><other/><snapshot><snap_a/><snap_b/></snapshot></QVECHO3>" })
    {
        // In the last text the valid snapshot element comes second and is still refused, because
        // only the first child is looked at.
        auto foreignChild = juce::XmlDocument::parse (text);
        processor.restoreStateFromXml (foreignChild.get());
        EXPECT_TRUE (snapshotsBefore.isEquivalentTo (processor.snapshotTree)) << text;
        // The index is taken over even though the child is refused, and the smallest int passes
        // through unchanged.
        EXPECT_EQ ((int) processor.snapshotIndex.getValue(), std::numeric_limits<int>::min());
        // A later save must still write the one snapshot element.
        EXPECT_EQ (processor.createStateXml().getNumChildElements(), 1) << text;
    }
}

// A name a host's state carries is held to the 255 bytes a preset file's
// name may have, cut after a whole character, and a name of tens of
// megabytes (in plain letters or in references) costs no more than a moment.
TEST (State, AHugePresetNameIsCutQuicklyAtAWholeCharacter)
{
    Qvecho3AudioProcessor source;
    source.valueTreeState->getParameter ("input_hp")->setValueNotifyingHost (0.25f);
    const auto block = stateOf (source);
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    // 12 is the length of presetName=" with its opening quote, so valueStart points at the first
    // byte of the name and valueEnd at its closing quote. The hostile name is put between the two.
    const auto valueStart = text.find ("presetName=\"") + 12;
    const auto valueEnd = text.find ('"', valueStart);

    const auto e = utf8 ("\xc3\xa9"), euro = utf8 ("\xe2\x82\xac");

    struct Case
    {
        const char* what;
        std::string first, repeated; // the name as the state's text holds it: first, then repeated again and again
        size_t count;
        juce::String expected;
    };
    // The expected counts follow from 255 bytes and whole characters. Two-byte letters: 127 * 2 =
    // 254, and one more would make 256. Three-byte ones after a letter: 1 + 84 * 3 = 253, and one
    // more again 256. With 253 letters in place, a four-byte character would end at 257 and is
    // dropped whole. The last case, 1 + 127 * 2 = 255, just fits and loses nothing.
    const Case cases[] = {
        { "50 MB of letters", "", "a", 50'000'000, juce::String::repeatedString ("a", 255) },
        { "50 MB of two-byte references", "", "&#233;", 8'400'000, juce::String::repeatedString (e, 127) },
        { "three-byte characters after a letter", "a", euro.toStdString(), 3'000'000, "a" + juce::String::repeatedString (euro, 84) },
        { "escaped markup", "", "&amp;", 10'000'000, juce::String::repeatedString ("&", 255) },
        { "a four-byte character across the limit", std::string (253, 'a'), "&#128512;", 1, juce::String::repeatedString ("a", 253) },
        { "exactly 255 bytes", "a", "&#233;", 127, "a" + juce::String::repeatedString (e, 127) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Laid out in place, each byte written once: memory a test touches
        // for the first time is slow to come by on some machines.
        const auto head = std::string_view (text).substr (0, valueStart), tail = std::string_view (text).substr (valueEnd);
        const size_t textSize = head.size() + c.first.size() + c.repeated.size() * c.count + tail.size();
        // The nine extra bytes are the header and the closing zero. The block starts zeroed and
        // nothing is put into its last byte, so the end mark is already there.
        juce::MemoryBlock hostile (textSize + 9, true);
        auto* out = static_cast<char*> (hostile.getData());
        // The state is little-endian on any machine, so the two numbers are swapped where the
        // processor is big-endian.
        const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian (stateMagic), juce::ByteOrder::swapIfBigEndian ((juce::uint32) textSize) };
        // Copies the bytes and moves the write position on. The calls below must come in the order
        // of the text, and their sizes must add up to textSize plus the header.
        const auto put = [&out] (std::string_view bytes)
        {
            std::memcpy (out, bytes.data(), bytes.size());
            out += bytes.size();
        };
        put ({ reinterpret_cast<const char*> (header), sizeof (header) });
        put (head);
        put (c.first);
        for (size_t i = 0; i < c.count; ++i)
            put (c.repeated);
        put (tail);

        Qvecho3AudioProcessor processor;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        restore (processor, hostile);
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
        EXPECT_LT (elapsedMs, 500.0) << "a restore of this state took 15 s";

        EXPECT_EQ (processor.presetName.toString(), c.expected);
        // The parameters stand after the name in the text, so this value arrives only if reading
        // goes on past the huge name.
        EXPECT_EQ (normalised (processor, "input_hp"), 0.25f) << "the sound is restored with it";
        // Saves again to show that the cut name is also what the next state carries. The 255 bytes
        // count the name once read back, not its escaped form, which can be longer.
        const auto saved = stateOf (processor);
        const auto savedXml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));
        ASSERT_NE (savedXml, nullptr);
        EXPECT_EQ (savedXml->getStringAttribute ("presetName"), c.expected);
        EXPECT_LE (savedXml->getStringAttribute ("presetName").getNumBytesAsUTF8(), 255u);
    }
}

namespace
{
// Records which thread the callback ran on. onMessageThread is written before called, so a reader
// that sees called set also sees the matching thread. Both are atomic because the callback may
// come from a host thread.
struct ThreadRecorder : juce::AudioProcessorValueTreeState::Listener
{
    std::atomic<bool> called { false }, onMessageThread { false };

    void parameterChanged (const juce::String&, float) override
    {
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        called = true;
    }
};
} // namespace

TEST (State, HostThreadHandsTheWorkToTheMessageThread)
{
    Qvecho3AudioProcessor source;
    source.valueTreeState->getParameter ("input_hp")->setValueNotifyingHost (0.25f);
    source.presetName = "From the host";
    const auto block = stateOf (source);

    Qvecho3AudioProcessor processor;
    ThreadRecorder recorder;
    processor.valueTreeState->addParameterListener ("input_hp", &recorder);

    juce::MemoryBlock saved;
    std::atomic<bool> done { false };
    // Saves straight after the restore on the same thread, as a host may do. The save must already
    // see the restored state.
    std::thread host ([&]
    {
        restore (processor, block);
        processor.getStateInformation (saved);
        done = true;
    });
    // The message loop has to run while the host thread works, since that thread hands its work
    // over and waits. Joining at once would block the loop, which is the case tried further down.
    while (! done)
        pumpMessages (5);
    host.join();

    EXPECT_TRUE (recorder.called);
    EXPECT_TRUE (recorder.onMessageThread);
    // The join above has ended the writing thread, so saved can be read here without a lock.
    EXPECT_EQ (saved, block);

    // A message thread that does not respond (here: blocked joining the host
    // thread) must not hang the host: the parameters take the state on the
    // host thread at once, the rest (and the timers) follow on the message
    // thread.
    processor.valueTreeState->getParameter ("input_hp")->setValueNotifyingHost (0.0f);
    // input_hp was set to 0 first, so the state's 0.25 is a real change and calls the listener
    // again. That notification also set the flag, so it is cleared here.
    recorder.called = false;
    std::thread blockedHost ([&] { restore (processor, block); });
    // Blocks the message thread on purpose. The test gets past this line only if the restore gives
    // up waiting for it.
    blockedHost.join();

    EXPECT_TRUE (recorder.called);
    EXPECT_FALSE (recorder.onMessageThread);
    EXPECT_EQ (normalised (processor, "input_hp"), 0.25f);
    // The guard is on although no message has been handled yet. Its timer can end it only once the
    // message loop runs again.
    EXPECT_TRUE (processor.stateLoadGuard);
    // Waits up to 100 * 50 ms, five seconds, but stops as soon as the guard is released, so a slow
    // machine does not fail the test.
    for (int i = 0; i < 100 && processor.stateLoadGuard; ++i)
        pumpMessages (50);
    EXPECT_FALSE (processor.stateLoadGuard);

    // The recorder is destroyed before the processor, so it must be off the listener list by then.
    processor.valueTreeState->removeParameterListener ("input_hp", &recorder);
}
} // namespace QvStateXmlTest
