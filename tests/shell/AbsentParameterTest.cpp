#include "shell/PluginProcessor.h"
#include "shell/PresetFile.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace QvAbsentParameterTest
{
// Every session, preset and snapshot stored before a parameter existed lacks
// it; what it loads then is the row's value when absent, whichever reader
// takes the file.
namespace
{
const char* const emptySnapshots = "<snapshot><snap_a/><snap_b/></snapshot>";

// A current state that stores none of the parameters; its snapshots store none either.
juce::XmlElement stateWithoutParameters()
{
    juce::XmlElement xml ("QVECHO3");
    xml.setAttribute ("pluginVersion", 115);
    xml.addChildElement (juce::parseXML (emptySnapshots).release());
    return xml;
}

juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Every parameter as far as it goes from what a load of nothing would give it.
void moveEveryParameterAway (Qvecho3AudioProcessor& processor)
{
    for (int i = 0; i < ParameterTable::numParameters; ++i)
        processor.getParameters()[i]->setValueNotifyingHost (processor.parameterTable->normalisedWhenAbsent (i) < 0.5f ? 1.0f : 0.0f);
}

// Each way a stored file reaches the parameters: a host's restore, a preset
// file, and a switch to a snapshot the state brought.
struct Reader
{
    const char* name;
    std::function<void (Qvecho3AudioProcessor&, const juce::XmlElement&)> load;
};

std::vector<Reader> readers (const juce::File& folder)
{
    return {
        { "host restore", [] (Qvecho3AudioProcessor& p, const juce::XmlElement& state)
          {
              moveEveryParameterAway (p);
              const auto text = singleLine (state);
              juce::MemoryOutputStream block;
              block.writeInt (0x21324356);
              block.writeInt ((int) text.getNumBytesAsUTF8());
              block.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
              block.writeByte (0);
              p.setStateInformation (block.getData(), (int) block.getDataSize());
          } },
        { "preset", [folder] (Qvecho3AudioProcessor& p, const juce::XmlElement& state)
          {
              moveEveryParameterAway (p);
              const auto file = folder.getChildFile ("old.qvpreset");
              ASSERT_TRUE (file.replaceWithText (singleLine (state)));
              ASSERT_TRUE (QvPresetFile::load (p, file));
          } },
        { "snapshot", [] (Qvecho3AudioProcessor& p, const juce::XmlElement& state)
          {
              p.restoreStateFromXml (&state);
              moveEveryParameterAway (p);
              p.switchSnapshot (1);
          } },
    };
}

void expectLoaded (Qvecho3AudioProcessor& processor, int index, float normalised, const char* reader)
{
    EXPECT_NEAR (processor.getParameters()[index]->getValue(), normalised, 1.0e-6f)
        << reader << ": " << processor.paramIdList[index];
}

struct AbsentParameters : ::testing::Test
{
    juce::File folder = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-absent");
    ~AbsentParameters() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (AbsentParameters, EveryRowLoadsItsValueWhenAbsent)
{
    for (const auto& reader : readers (folder))
    {
        Qvecho3AudioProcessor processor;
        reader.load (processor, stateWithoutParameters());
        for (int i = 0; i < ParameterTable::numParameters; ++i)
            expectLoaded (processor, i, processor.parameterTable->normalisedWhenAbsent (i), reader.name);
    }
}

// Rows whose value when absent is not 0, one continuous and one stepped, in
// a state that stores every other row: each reader takes the row's value in
// its units, and the rows stored beside them keep theirs.
TEST_F (AbsentParameters, ARowAbsentFromAStoredFileTakesItsStatedValueNotZero)
{
    const std::pair<const char*, float> trialRows[] = { { "output_wet", 0.5f }, { "mod_stepseq1_spd", 12.0f } };

    for (const auto& reader : readers (folder))
    {
        Qvecho3AudioProcessor processor;
        auto rows = ParameterTable::standardRows();
        for (const auto& [id, absent] : trialRows)
        {
            auto row = std::find_if (rows.begin(), rows.end(), [id = id] (const ParameterRow& r) { return r.identifier == id; });
            ASSERT_NE (row, rows.end());
            row->whenAbsent = absent;
        }
        processor.parameterTable->build (rows);

        // Every other row stored at a quarter, in the state and in its snapshots.
        auto state = stateWithoutParameters();
        auto* snapB = state.getChildByName ("snapshot")->getChildByName ("snap_b");
        for (const auto& id : processor.paramIdList)
            if (id != trialRows[0].first && id != trialRows[1].first)
            {
                state.setAttribute (id, "0.25");
                snapB->setAttribute (id, "0.25");
            }

        reader.load (processor, state);
        expectLoaded (processor, processor.paramIdList.indexOf ("output_wet"), 0.5f, reader.name);
        expectLoaded (processor, processor.paramIdList.indexOf ("mod_stepseq1_spd"), 12.0f / 19.0f, reader.name);
        for (const char* stored : { "input_level", "output_dry", "mod_stepseq1_size" })
            expectLoaded (processor, processor.paramIdList.indexOf (stored),
                          processor.valueTreeState->getParameter (stored)->convertTo0to1 (
                              processor.valueTreeState->getParameter (stored)->convertFrom0to1 (0.25f)),
                          reader.name);
    }
}

// A row inserted mid-section, as a new parameter is, against a state stored
// by today's table: the new row reads its value when absent, and every row
// after it reads what was stored under its own identifier.
TEST (ParameterRows, ARowInsertedLaterReadsItsValueWhenAbsentFromAStateStoredWithoutIt)
{
    Qvecho3AudioProcessor processor;
    juce::Random random (7);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    const auto stored = processor.createStateXml();

    auto rows = ParameterTable::standardRows();
    auto at = std::find_if (rows.begin(), rows.end(), [] (const ParameterRow& r) { return r.identifier == "postfilter_hplp_hicut"; });
    ASSERT_NE (at, rows.end());
    auto trim = *at;
    trim.identifier = "postfilter_hplp_trim";
    trim.def = trim.whenAbsent = 0.5f;
    rows.insert (at + 1, trim);

    ParameterTable grown;
    grown.build (rows);
    const auto snapshot = juce::ValueTree::fromXml (*stored.getChildByName ("snapshot")).getChildWithName ("snap_a");
    ASSERT_TRUE (snapshot.isValid());

    for (int i = 0; i < grown.identifiers.size(); ++i)
    {
        const auto& id = grown.identifiers[i];
        const float expected = id == trim.identifier ? 0.5f : processor.valueTreeState->getParameter (id)->getValue();
        EXPECT_EQ (grown.storedValue (i, stored), expected) << id;
        if (id == trim.identifier)
        {
            EXPECT_EQ (grown.storedValue (i, snapshot), 0.5f);
        }
    }
}
} // namespace QvAbsentParameterTest
