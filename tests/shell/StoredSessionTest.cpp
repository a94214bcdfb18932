#include "shell/PluginProcessor.h"
#include "shell/PresetFile.h"
#include "support/MessageLoop.h"
#include "support/PluginTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace QvStoredSessionTest
{
// Sessions and presets as released builds saved them, kept as files in
// shell/stored/<build>/, each beside the values its parameters had and a
// short render of how it sounded there. Loaded by today's build through the
// host's restore and the preset menu's load, every stored value must come
// back and the render must be the same sound. A table row added without the
// value that keeps the old files sounding as they did, or a law that moved,
// passes every test that builds its own states; these files were not built
// by today's table.
//
// The files of a release are written by the disabled test at the end, run
// from a build of that release:
//   QVECHO3_STORED_WRITE_TO=<worktree>/tests/shell/stored/<build> qvecho3_tests
//     --gtest_also_run_disabled_tests --gtest_filter=StoredSessions.DISABLED_WriteThisBuildsFiles
// A change meant to alter how these sessions sound fails here too. Its
// author renders the kept states anew with QVECHO3_STORED_RENDER_ONLY=1 set
// as well (the states, presets and values stay as the release saved them),
// and says in the commit why the stored sound moved.
namespace
{
constexpr double storedRate = 48000.0;
constexpr int storedBlock = 512;
constexpr int renderFrames = 8192;   // 0.17 s: 16 ticks, the first echoes of the short times below

// The largest difference from the stored render, relative to its peak, that
// still counts as the same sound. The stored render comes from a Release
// build on x86-64, where the sanitizer build at -O1 rounds alike (no fast
// math, no fused multiply-add in the baseline instruction set); a compiler
// or machine that fuses or reorders rounds a step of single precision (1e-7)
// otherwise here and there, which feedback carries on for a few echoes.
// 1e-4 (-80 dB below the peak) leaves that room a thousandfold and stays far
// below any fault worth the name: 0.1 dB is 1e-2, a 12 dB drop 0.75.
constexpr double renderTolerance = 1.0e-4;

juce::File storedFolder()
{
    return juce::File (QVECHO3_STORED_SESSIONS_DIR);
}

// The fixed input: an impulse on both channels, then a tone burst on each
// (a different pitch left and right), then silence for the echoes.
std::vector<float> storedInput (int channel)
{
    std::vector<float> signal ((size_t) renderFrames, 0.0f);
    signal[0] = 0.8f;
    const double hz = channel == 0 ? 440.0 : 660.0;
    const int start = 1200, length = 2400;
    for (int i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / length);
        signal[(size_t) (start + i)] = (float) (0.5 * window * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / storedRate));
    }
    return signal;
}

// What a loaded processor plays of the input, prepared after the load as a
// host prepares a session it opens; left then right.
std::vector<float> renderLoaded (Qvecho3AudioProcessor& processor)
{
    // The load's delayed work (the effect slots' values posted again) done,
    // as it is long before a host plays.
    runMessageLoopUntil ([&] { return ! processor.stateLoadGuard.load(); }, 10000);

    processor.setPlayConfigDetails (2, 2, storedRate, storedBlock);
    processor.prepareToPlay (storedRate, storedBlock);
    auto left = storedInput (0), right = storedInput (1);
    processInBlocks (processor, left, right, storedBlock);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

// A render as little-endian floats, each byte plane after the other (the
// sign and exponent bytes, alike from sample to sample, pack well), zlib-packed.
bool writeRender (const juce::File& file, const std::vector<float>& samples)
{
    juce::MemoryBlock planes (samples.size() * 4);
    auto* bytes = static_cast<juce::uint8*> (planes.getData());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &samples[i], 4);
        for (size_t b = 0; b < 4; ++b)
            bytes[b * samples.size() + i] = (juce::uint8) (bits >> (8 * b));
    }
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zip (packed, 9);
        zip.write (planes.getData(), planes.getSize());
    }
    return file.replaceWithData (packed.getData(), packed.getDataSize());
}

std::vector<float> readRender (const juce::File& file)
{
    juce::MemoryBlock packed;
    if (! file.loadFileAsData (packed))
        return {};
    juce::MemoryInputStream in (packed, false);
    juce::GZIPDecompressorInputStream zip (in);
    juce::MemoryOutputStream planes;
    planes.writeFromInputStream (zip, -1);
    const auto n = planes.getDataSize() / 4;
    const auto* bytes = static_cast<const juce::uint8*> (planes.getData());
    std::vector<float> samples (n);
    for (size_t i = 0; i < n; ++i)
    {
        juce::uint32 bits = 0;
        for (size_t b = 0; b < 4; ++b)
            bits |= (juce::uint32) bytes[b * n + i] << (8 * b);
        std::memcpy (&samples[i], &bits, 4);
    }
    return samples;
}

// Every parameter's normalised value, one "identifier value" a line, each
// value with the digits that read back to the same float.
juce::String valuesText (Qvecho3AudioProcessor& processor)
{
    juce::String text;
    for (int i = 0; i < processor.getParameters().size(); ++i)
    {
        char number[32];
        std::snprintf (number, sizeof (number), "%.9g", (double) processor.getParameters()[i]->getValue());
        text << processor.paramIdList[i] << " " << number << "\n";
    }
    return text;
}

std::vector<std::pair<juce::String, float>> readValues (const juce::File& file)
{
    std::vector<std::pair<juce::String, float>> values;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (line.containsChar (' '))
            values.push_back ({ line.upToFirstOccurrenceOf (" ", false, false),
                                std::strtof (line.fromFirstOccurrenceOf (" ", false, false).toRawUTF8(), nullptr) });
    return values;
}

struct StoredSession
{
    juce::String build, name;
    juce::File folder;
    juce::File file (const char* extension) const { return folder.getChildFile (name + extension); }
};

// Every session of every build kept, in a fixed order.
std::vector<StoredSession> storedSessions()
{
    std::vector<StoredSession> sessions;
    auto builds = storedFolder().findChildFiles (juce::File::findDirectories, false);
    std::sort (builds.begin(), builds.end());
    for (const auto& build : builds)
    {
        auto states = build.findChildFiles (juce::File::findFiles, false, "*.state");
        std::sort (states.begin(), states.end());
        for (const auto& state : states)
            sessions.push_back ({ build.getFileName(), state.getFileNameWithoutExtension(), build });
    }
    return sessions;
}

// Loads a session one way and holds what came out against what was stored.
template <typename Load>
void expectStoredValuesAndSound (const char* way, Load&& load)
{
    const auto sessions = storedSessions();
    ASSERT_FALSE (sessions.empty()) << "no stored sessions in " << storedFolder().getFullPathName();

    for (const auto& session : sessions)
    {
        SCOPED_TRACE ((way + (" of " + session.build + "/" + session.name)).toStdString());
        Qvecho3AudioProcessor processor;
        load (processor, session);

        // Every value the session stored, under its identifier: a row that
        // is gone, or a value read otherwise, loses a setting.
        const auto values = readValues (session.file (".values"));
        ASSERT_FALSE (values.empty());
        for (const auto& [id, stored] : values)
        {
            const int index = processor.paramIdList.indexOf (id);
            ASSERT_GE (index, 0) << id << " was stored and is no parameter any more";
            EXPECT_EQ (processor.getParameters()[index]->getValue(), stored) << id;
        }

        // The sound: rows added since take their value when absent, laws
        // give what they gave.
        const auto expected = readRender (session.file (".render"));
        ASSERT_EQ (expected.size(), (size_t) renderFrames * 2);
        const auto heard = renderLoaded (processor);
        float peak = 0.0f;
        for (float s : expected)
            peak = std::max (peak, std::abs (s));
        ASSERT_GT (peak, 1.0e-3f);
        double worst = 0.0;
        size_t worstAt = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (const double d = std::abs ((double) heard[i] - (double) expected[i]); ! (d <= worst))
                worst = d, worstAt = i;
        EXPECT_LE (worst / peak, renderTolerance)
            << "largest difference at frame " << worstAt % renderFrames << (worstAt < (size_t) renderFrames ? " left" : " right")
            << ": heard " << heard[worstAt] << ", stored " << expected[worstAt] << " (peak " << peak << ")";
    }
}

// The host's restore of a state saved as a file.
void restoreFrom (Qvecho3AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    ASSERT_TRUE (file.loadFileAsData (block));
    ASSERT_GT (block.getSize(), 8u);
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (StoredSessions, HostRestoreGivesEveryStoredValueAndTheStoredSound)
{
    expectStoredValuesAndSound ("host restore", [] (Qvecho3AudioProcessor& processor, const StoredSession& session)
    {
        restoreFrom (processor, session.file (".state"));
    });
}

TEST (StoredSessions, PresetMenuLoadGivesEveryStoredValueAndTheStoredSound)
{
    // The preset is loaded from a copy, as the load makes the file Save's.
    const auto scratch = makeScratchFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), "qvecho3-stored");
    expectStoredValuesAndSound ("preset load", [&] (Qvecho3AudioProcessor& processor, const StoredSession& session)
    {
        const auto copy = scratch.getChildFile (session.name + ".qvpreset");
        ASSERT_TRUE (session.file (".qvpreset").copyFileTo (copy));
        ASSERT_TRUE (QvPresetFile::load (processor, copy));
    });
    scratch.deleteRecursively();
}

// ---------------------------------------------------------------------------
// The files of this build. Each session sets every parameter at random (a
// fixed seed per session, so every stored value is far from its default and
// each row of the engine it plays is heard), then pins what makes it a
// session worth hearing: its engine, short delay times, bounded feedback, its
// modulation sources, post filter, effects, ducker and limiter.
namespace
{
using Pins = std::vector<std::pair<const char*, float>>;   // plain values

struct SessionRecipe
{
    const char* name;
    int seed;
    Pins pins;
};

// Pins every session shares: audible, stable, and no tempo sync (no play
// head is given, and the transport is not what these files are about).
const Pins commonPins = {
    { "output_bypass", 0.0f }, { "input_level", 0.9f }, { "mod_onoff1", 1.0f }, { "mod_onoff2", 1.0f },
    { "simple_timerange", 0.0f }, { "simple_timesync", 0.0f }, { "dual_timerange1", 0.0f }, { "dual_timerange2", 0.0f },
    { "dual_time1sync", 0.0f }, { "dual_time2sync", 0.0f }, { "mtap_timerange", 0.0f }, { "mtap_timesync", 0.0f },
    { "lofi_timerange", 0.0f }, { "lofi_timesync", 0.0f }, { "formant_timerange", 0.0f }, { "formant_timesync", 0.0f },
    { "mod_lfo1_ratesync", 0.0f }, { "mod_lfo2_ratesync", 0.0f }, { "pm_hold", 0.0f }, { "pm_holdrev", 0.0f },
    { "delayshared_feedback", 0.55f }, { "pm_fb1", 0.5f }, { "pm_fb2", 0.45f }, { "output_wet", 0.85f },
    { "output_dry", 0.4f }, { "delaymain_out", 0.9f }, { "postfilter_onoff", 1.0f },
    { "fxslot1_onoff", 1.0f }, { "fxslot2_onoff", 1.0f },
};

std::vector<SessionRecipe> sessionRecipes()
{
    return {
        { "simple", 101, { { "delay_enginetype", 0 }, { "simple_delaytime", 0.45f }, { "postfilter_filtertype", 0 },
                           { "mod_typemenu1", 0 }, { "mod_typemenu2", 1 }, { "fxslot1_fxtype", 6 }, { "fxslot1_prepost", 0 },
                           { "fxslot2_fxtype", 5 }, { "fxslot2_prepost", 1 }, { "ducker_onoff", 1 }, { "output_limit", 0 } } },
        { "dual", 102, { { "delay_enginetype", 1 }, { "dual_delaytime1", 0.4f }, { "dual_delaytime2", 0.6f }, { "postfilter_filtertype", 1 },
                         { "mod_typemenu1", 2 }, { "mod_typemenu2", 0 }, { "fxslot1_fxtype", 1 }, { "fxslot1_prepost", 1 },
                         { "fxslot2_fxtype", 8 }, { "fxslot2_prepost", 0 }, { "ducker_onoff", 0 }, { "output_limit", 1 } } },
        { "mtap", 103, { { "delay_enginetype", 2 }, { "mtap_delaytime", 0.5f }, { "postfilter_filtertype", 2 },
                         { "mod_typemenu1", 3 }, { "mod_typemenu2", 2 }, { "fxslot1_fxtype", 7 }, { "fxslot1_prepost", 0 },
                         { "fxslot2_fxtype", 20 }, { "fxslot2_prepost", 1 }, { "ducker_onoff", 1 }, { "output_limit", 0 } } },
        { "lofi", 104, { { "delay_enginetype", 3 }, { "lofi_delaytime", 0.35f }, { "postfilter_filtertype", 3 },
                         { "mod_typemenu1", 1 }, { "mod_typemenu2", 3 }, { "fxslot1_fxtype", 12 }, { "fxslot1_prepost", 1 },
                         { "fxslot2_fxtype", 14 }, { "fxslot2_prepost", 1 }, { "ducker_onoff", 1 }, { "output_limit", 1 } } },
        { "formant", 105, { { "delay_enginetype", 4 }, { "formant_delaytime", 0.5f }, { "postfilter_filtertype", 2 },
                            { "mod_typemenu1", 0 }, { "mod_typemenu2", 0 }, { "fxslot1_fxtype", 15 }, { "fxslot1_prepost", 0 },
                            { "fxslot2_fxtype", 16 }, { "fxslot2_prepost", 1 }, { "ducker_onoff", 0 }, { "output_limit", 0 } } },
        { "pm", 106, { { "delay_enginetype", 5 }, { "pm_delaytime1", 0.04f }, { "pm_delaytime2", 0.08f }, { "pm_timemul", 0 },
                       { "postfilter_filtertype", 0 }, { "mod_typemenu1", 2 }, { "mod_typemenu2", 1 }, { "fxslot1_fxtype", 19 },
                       { "fxslot1_prepost", 1 }, { "fxslot2_fxtype", 23 }, { "fxslot2_prepost", 0 }, { "ducker_onoff", 1 },
                       { "output_limit", 1 } } },
    };
}

void applyRecipe (Qvecho3AudioProcessor& processor, const SessionRecipe& recipe)
{
    juce::Random random (recipe.seed);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    for (const auto* pins : { &commonPins, &recipe.pins })
        for (const auto& [id, plain] : *pins)
            setPlainValue (processor, id, plain);
}
} // namespace

TEST (StoredSessions, DISABLED_WriteThisBuildsFiles)
{
    const char* target = std::getenv ("QVECHO3_STORED_WRITE_TO");
    ASSERT_NE (target, nullptr) << "QVECHO3_STORED_WRITE_TO names the folder for this build's files";
    const juce::File folder (target);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    if (std::getenv ("QVECHO3_STORED_RENDER_ONLY") != nullptr)
    {
        const auto states = folder.findChildFiles (juce::File::findFiles, false, "*.state");
        ASSERT_FALSE (states.isEmpty());
        for (const auto& file : states)
        {
            Qvecho3AudioProcessor restored;
            restoreFrom (restored, file);
            ASSERT_TRUE (writeRender (file.withFileExtension ("render"), renderLoaded (restored)));
        }
        return;
    }

    for (const auto& recipe : sessionRecipes())
    {
        SCOPED_TRACE (recipe.name);
        const auto file = [&] (const char* extension) { return folder.getChildFile (juce::String (recipe.name) + extension); };

        Qvecho3AudioProcessor made;
        applyRecipe (made, recipe);
        juce::MemoryBlock state;
        made.getStateInformation (state);
        ASSERT_TRUE (file (".state").replaceWithData (state.getData(), state.getSize()));
        ASSERT_TRUE (QvPresetFile::save (made, file (".qvpreset")));
        const auto values = valuesText (made);
        ASSERT_TRUE (file (".values").replaceWithText (values));

        // The sound as a host opening the session heard it.
        Qvecho3AudioProcessor restored;
        restoreFrom (restored, file (".state"));
        ASSERT_EQ (valuesText (restored), values);
        ASSERT_TRUE (writeRender (file (".render"), renderLoaded (restored)));
    }
}
} // namespace QvStoredSessionTest
