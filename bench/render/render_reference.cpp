// Renders the whole plug-in through a fixed set of cases (defaults, moving
// modulation, every engine and every effect type at its heaviest settings,
// settings that glide while it plays), each at several host block sizes
// (512, then 1, 37, 64, 4096, 8191 and sizes that change from 1 to 8192),
// to a file of named records of raw floats, and compares two such files. A
// change meant to leave the sound alone renders before and after:
//
//   qvecho3_render render before.raw [SIZE...]   (with the old build; SIZE
//                                                  512 for block 512 only)
//   qvecho3_render render after.raw               (with the new one)
//   qvecho3_render compare before.raw after.raw
//
// compare sets every render of the second file against the first file's
// render of the same case at block 512: the sound at every block size is the
// sound at 512. It prints, per render, the largest difference relative to
// the case's peak and fails when one exceeds the tolerance (default 1e-6,
// about eight steps of single precision). Settings made while a case plays
// fall on the start of a 512-sample tick, where every block size takes them.

#include "BenchPlayHead.h"
#include "shell/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using Settings = std::vector<std::pair<juce::String, float>>;

    // One scenario to render. The name must be unique, because compare finds records by it.
    // Entries in later must be in ascending order of time, since render walks them with a single
    // index, and must fall before the 1.5 seconds a render lasts, or they are not applied.
    struct Case
    {
        std::string name;
        double rate;
        Settings settings;    // plain values
        bool playing;
        std::vector<std::pair<double, Settings>> later = {};   // settings made at a time in seconds
    };

    // This is both the block size of the reference renders and the grid that later settings are
    // rounded to.
    constexpr int referenceBlockSize = 512;
    // Zero is free to act as a marker because no render uses blocks of zero samples.
    constexpr int varyingBlocks = 0;   // sizes from 1 to 8192 at random, prepared for 1024
    const std::vector<int> allBlockSizes = { referenceBlockSize, 1, 37, 64, 4096, 8191, varyingBlocks };

    // Gives the part of a record's name after the '@'. For block 512 it must equal std::to_string
    // (referenceBlockSize), which compare uses to look up the reference.
    std::string sizeName (int blockSize)
    {
        return blockSize == varyingBlocks ? "varying" : std::to_string (blockSize);
    }

    // Takes a value in the parameter's own units and converts it to the normalised range. An id
    // that matches no parameter changes nothing.
    void set (Qvecho3AudioProcessor& processor, const juce::String& id, float plain)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    }

    // Source 1 runs its LFO and source 2 its step sequencer. The modulation amounts lie on both
    // sides of 0.5, the value that centre in cases() uses for a source nothing listens to.
    const Settings modulating = {
        { "mod_typemenu1", 0.0f }, { "mod_lfo1_rate", 0.6f }, { "mod_typemenu2", 2.0f },
        { "mod_stepseq2_step1", 1.0f }, { "mod_stepseq2_step5", 0.5f },
        { "simple_timemod1", 0.6f }, { "delaymain_panmod1", 0.8f }, { "output_wetmod1", 0.3f },
        { "delayshared_fbmod2", 0.7f }, { "delaymain_outmod2", 0.3f }, { "output_drymod2", 0.4f },
        { "input_hp", 0.3f }, { "input_hp_mod1", 0.8f }, { "input_lp", 0.7f }, { "input_lp_mod2", 0.2f },
        { "input_drive_mod1", 0.7f }, { "input_level_mod2", 0.3f },
    };

    // Joins settings common to all engines with those of the chosen one. The engine number indexes
    // perEngine directly, so it must be 0 to 5 and the rows must keep the order of
    // delay_enginetype.
    Settings engineHeaviest (int engine)
    {
        Settings s = { { "delay_enginetype", (float) engine }, { "mod_typemenu1", 0.0f }, { "mod_lfo1_rate", 0.7f },
                       { "mod_typemenu2", 0.0f }, { "mod_lfo2_rate", 0.4f }, { "mod_lfo2_wave", 1.0f },
                       { "delayshared_feedback", 0.8f }, { "delayshared_fbmod1", 0.8f }, { "delayshared_fbmod2", 0.2f },
                       { "delayshared_xfeedback", 0.5f }, { "delayshared_fbhp", 0.3f }, { "delayshared_fblp", 0.6f } };
        const Settings perEngine[] = {
            { { "simple_timemod1", 0.7f }, { "simple_timemod2", 0.3f }, { "simple_timeoffset", 0.5f }, { "simple_timepingpong", 1.0f } },
            { { "dual_time1mod1", 0.7f }, { "dual_time1mod2", 0.3f }, { "dual_time2mod1", 0.7f }, { "dual_time2mod2", 0.3f },
              { "dual_timepingpong", 1.0f }, { "dual_timepingpong2", 1.0f } },
            { { "mtap_timemod1", 0.7f }, { "mtap_timemod2", 0.3f }, { "mtap_spread", 0.8f }, { "mtap_tap1", 1.0f }, { "mtap_tap2", 1.0f },
              { "mtap_tap3", 0.0f }, { "mtap_tap4", 1.0f }, { "mtap_tap5", 1.0f }, { "mtap_tap6", 0.0f }, { "mtap_tap7", 1.0f },
              { "mtap_tap8", 1.0f } },
            { { "lofi_timemod1", 0.7f }, { "lofi_bit", 0.5f }, { "lofi_bitmod1", 0.8f }, { "lofi_bitmod2", 0.3f },
              { "lofi_resample", 0.5f }, { "lofi_rsmod1", 0.8f }, { "lofi_rsmod2", 0.3f } },
            { { "formant_timemod1", 0.7f }, { "formant_vowelleftmod1", 0.9f }, { "formant_vowelleftmod2", 0.2f },
              { "formant_vowelrightmod1", 0.1f }, { "formant_vowelrightmod2", 0.8f }, { "formant_vowelprepost", 1.0f } },
            { { "pm_time1mod1", 0.7f }, { "pm_time2mod2", 0.3f }, { "pm_fb1", 0.8f }, { "pm_fb2", 0.8f }, { "pm_fb1mod1", 0.8f },
              { "pm_fb2mod2", 0.2f }, { "pm_mix2", 1.0f }, { "pm_hold", 1.0f }, { "pm_holdrev", 1.0f } },
        };
        s.insert (s.end(), perEngine[engine].begin(), perEngine[engine].end());
        return s;
    }

    // Builds 46 cases: three general ones, three for each of six engines, one for each of 23
    // effect types and two on listening. At all seven block sizes that makes 322 renders.
    std::vector<Case> cases()
    {
        std::vector<Case> list;
        list.push_back ({ "defaults", 48000.0, {}, false });
        list.push_back ({ "modulating", 48000.0, modulating, true });
        list.push_back ({ "modulating/96k", 96000.0, modulating, true });

        for (int engine = 0; engine < 6; ++engine)
        {
            list.push_back ({ "engine" + std::to_string (engine) + "/defaults", 48000.0, { { "delay_enginetype", (float) engine } }, false });
            list.push_back ({ "engine" + std::to_string (engine) + "/heaviest", 96000.0, engineHeaviest (engine), true });

            // Every kind of glide at once, a while after the start.
            Settings moved = { { "delayshared_feedback", 0.7f }, { "output_dry", 0.3f }, { "output_wet", 0.9f },
                               { "input_drive", 0.8f }, { "input_level", 0.4f }, { "delaymain_gain", 0.9f },
                               { "delaymain_pan", 0.2f }, { "delayshared_fbhp", 0.4f }, { "delayshared_fblp", 0.3f },
                               { "simple_delaytime", 0.2f }, { "dual_delaytime1", 0.2f }, { "mtap_delaytime", 0.2f }, { "lofi_delaytime", 0.2f },
                               { "formant_delaytime", 0.2f }, { "pm_delaytime1", 0.2f }, { "pm_mix1", 0.3f }, { "pm_pan1", 0.8f },
                               { "postfilter_svf_morph", 0.8f }, { "fxslot1_knob1", 0.2f }, { "fxslot2_knob2", 0.8f } };
            // Slot 1 gets types 2 to 7 and slot 2 the even types 8 to 18, so type 11, which draws
            // random numbers, is in neither and these cases can be compared strictly.
            Settings start = { { "delay_enginetype", (float) engine }, { "postfilter_onoff", 1.0f }, { "postfilter_filtertype", 2.0f },
                               { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", (float) (2 + engine) },
                               { "fxslot2_onoff", 1.0f }, { "fxslot2_fxtype", (float) (8 + 2 * engine) } };
            start.insert (start.end(), modulating.begin(), modulating.end());
            // The moved list holds the delay times of all six engines, so the same list serves
            // whichever engine is selected. It is applied in one go at 0.6 seconds.
            list.push_back ({ "engine" + std::to_string (engine) + "/gliding", 48000.0, start, true, { { 0.6, moved } } });
        }

        for (int type = 1; type < 24; ++type)
        {
            // Slot 2 runs the type after the one in slot 1, wrapping at the end: 1 pairs with 2,
            // 22 with 23, and 23 with 1. Each type is thus heard once in each slot.
            Settings s = { { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", (float) type }, { "fxslot2_onoff", 1.0f },
                           { "fxslot2_fxtype", (float) (type % 23 + 1) } };
            for (int k = 1; k <= 5; ++k)
                s.push_back ({ "fxslot1_knob" + juce::String (k), k == 1 && type == 20 ? 0.0f : 0.9f });
            s.push_back ({ "fxslot1_button1", 1.0f });
            s.push_back ({ "fxslot1_button2", 1.0f });
            list.push_back ({ "fx" + std::to_string (type), 96000.0, s, true });
        }

        // Sources nothing listens to for a while, then listened to again:
        // after longer and shorter pauses, and after their settings changed.
        const Settings listen = { { "simple_timemod1", 0.7f }, { "input_lp_mod2", 0.3f }, { "output_wetmod1", 0.4f } };
        // Returns the three amounts set by listen to the middle, so that nothing listens through
        // them any more.
        const Settings centre = { { "simple_timemod1", 0.5f }, { "input_lp_mod2", 0.5f }, { "output_wetmod1", 0.5f } };
        // The routes open at 0.5 s and close again at 0.9 s; two others open at 1.3 s, after a
        // pause of 0.4 s.
        list.push_back ({ "listening", 48000.0, {}, false,
                          { { 0.5, listen }, { 0.9, centre },
                            { 1.3, { { "delaymain_panmod2", 0.8f }, { "delayshared_fbmod1", 0.7f } } } } });
        // Source 2 has its rate, wave, smoothing and phase changed at 0.3 and 0.6 s, before this
        // case opens a route from it at 0.8 s. A source that skips work while unheard must still
        // take these changes.
        list.push_back ({ "listening/settings", 48000.0, { { "mod_lfo1_ratesync", 1.0f } }, true,
                          { { 0.3, { { "mod_lfo2_rate", 0.8f }, { "mod_lfo2_wave", 4.0f } } },
                            { 0.6, { { "mod_smooth2", 0.2f }, { "mod_lfo2_phase", 0.4f } } },
                            { 0.8, { { "input_hp_mod2", 0.8f }, { "delaymain_outmod1", 0.2f } } } } });
        return list;
    }

    // Renders one case with a new processor and returns 1.5 seconds of output, left and right
    // interleaved. Input and block sizes come from separate generators with fixed seeds, so
    // drawing sizes cannot alter the input.
    std::vector<float> render (const Case& c, int blockSize)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        constexpr int maximumBlock = 8192;
        // Varying blocks reach 8192 samples although only 1024 were announced, so this render also
        // covers blocks larger than the prepared size.
        const int prepared = blockSize == varyingBlocks ? 1024 : blockSize;
        Qvecho3AudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, c.rate, prepared);
        processor.prepareToPlay (c.rate, prepared);
        BenchPlayHead head;
        if (c.playing)
            processor.setPlayHead (&head);
        // Settings are applied in list order after preparation, so if an id occurs twice the later
        // value stands.
        for (const auto& [id, value] : c.settings)
            set (processor, id, value);

        const int total = (int) (c.rate * 1.5);

        // The input does not depend on how it is cut into blocks.
        juce::Random random (7);
        // Noise within plus or minus 0.5 fills the first half and silence the second, which leaves
        // the last 0.75 seconds to the tails of the delays and effects.
        std::vector<float> input ((size_t) total * 2);
        for (int i = 0; i < total; ++i)
            for (int ch = 0; ch < 2; ++ch)
                input[(size_t) (2 * i + ch)] = 0.5f * (random.nextFloat() * 2.0f - 1.0f) * (i < total / 2 ? 1.0f : 0.0f);

        // Later settings fall on the start of a tick.
        std::vector<int> laterAt;
        // The integer division rounds down to a multiple of 512: 0.6 s at 48 kHz is sample 28800,
        // which becomes 56 * 512 = 28672.
        for (const auto& later : c.later)
            laterAt.push_back ((int) (later.first * c.rate) / referenceBlockSize * referenceBlockSize);

        juce::Random sizes (11);
        juce::AudioBuffer<float> buffer (2, maximumBlock);
        juce::MidiBuffer midi;
        std::vector<float> out;
        out.reserve ((size_t) total * 2);

        size_t nextLater = 0;
        for (int done = 0; done < total;)
        {
            // Applies everything that is due before the next block is cut. Afterwards the next
            // pending time lies beyond done, so the limit below leaves at least one sample and the
            // loop always advances.
            for (; nextLater < c.later.size() && done >= laterAt[nextLater]; ++nextLater)
                for (const auto& [id, value] : c.later[nextLater].second)
                    set (processor, id, value);

            int n = std::min (total - done, blockSize != varyingBlocks ? blockSize : 1 + sizes.nextInt (maximumBlock));
            // Ends the block exactly where the next settings are due. With blocks of 8191 and
            // settings at 28672, three full blocks reach 24573 and the fourth is cut to 4099
            // samples.
            if (nextLater < c.later.size())
                n = std::min (n, laterAt[nextLater] - done);

            // The final argument keeps the existing allocation when the size shrinks, so changing
            // sizes up to 8192 reuse the memory.
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input[(size_t) (2 * (done + i) + ch)]);
            // Two quarter notes per second, or 120 BPM. The position is computed from the sample
            // count rather than summed block by block, so a given sample has the same position at
            // every block size.
            head.ppq = (double) done / c.rate * 2.0;
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, i));
            done += n;
        }
        return out;
    }

    struct Renders
    {
        std::vector<std::pair<std::string, std::vector<float>>> records;

        // Returns the first record of that name, or nullptr. The pointer refers into records and
        // holds only while that list is alive and unchanged.
        const std::vector<float>* find (const std::string& name) const
        {
            for (const auto& [n, samples] : records)
                if (n == name)
                    return &samples;
            return nullptr;
        }
    };

    // Reads records laid end to end: a 32-bit name length, the name, a 32-bit sample count and the
    // raw floats, all in the machine's own byte order. A record cut short ends the reading and the
    // complete ones before it are kept; a file that cannot be opened yields no records.
    Renders readAll (const char* path)
    {
        std::ifstream in (path, std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        Renders renders;
        size_t at = 0;
        const auto readCount = [&] (juce::uint32& value)
        {
            if (at + sizeof (value) > bytes.size())
                return false;
            // A name can have any length, so what follows it may be unaligned; memcpy reads it
            // without needing alignment.
            std::memcpy (&value, bytes.data() + at, sizeof (value));
            at += sizeof (value);
            return true;
        };

        juce::uint32 nameLength = 0, count = 0;
        while (readCount (nameLength) && at + nameLength <= bytes.size())
        {
            std::string name (bytes.data() + at, nameLength);
            at += nameLength;
            if (! readCount (count) || at + (size_t) count * sizeof (float) > bytes.size())
                break;
            std::vector<float> samples (count);
            std::memcpy (samples.data(), bytes.data() + at, (size_t) count * sizeof (float));
            at += (size_t) count * sizeof (float);
            renders.records.emplace_back (std::move (name), std::move (samples));
        }
        return renders;
    }
}

// The exit status is 0 on success, 1 when compare finds a failure and 2 when the arguments fit
// neither mode.
int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto list = cases();

    if (mode == "render" && argc > 2)
    {
        std::vector<int> blockSizes;
        for (int a = 3; a < argc; ++a)
            blockSizes.push_back (std::string (argv[a]) == "varying" ? varyingBlocks : std::atoi (argv[a]));
        if (blockSizes.empty())
            blockSizes = allBlockSizes;

        std::ofstream out (argv[2], std::ios::binary);
        for (const auto& c : list)
        {
            for (const int blockSize : blockSizes)
            {
                const auto name = c.name + "@" + sizeName (blockSize);
                const auto samples = render (c, blockSize);
                const auto nameLength = (juce::uint32) name.size();
                const auto count = (juce::uint32) samples.size();
                // The order and widths of these four writes must match what readAll expects.
                out.write (reinterpret_cast<const char*> (&nameLength), sizeof (nameLength));
                out.write (name.data(), (std::streamsize) name.size());
                out.write (reinterpret_cast<const char*> (&count), sizeof (count));
                out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
                std::printf ("%s\n", name.c_str());
                // Flushed at once so that progress shows during a long run even when the output
                // goes to a pipe.
                std::fflush (stdout);
            }
        }
        return 0;
    }

    if (mode == "compare" && argc > 3)
    {
        const double tolerance = argc > 4 ? std::atof (argv[4]) : 1.0e-6;
        const auto before = readAll (argv[2]);
        const auto after = readAll (argv[3]);

        int failures = 0;
        for (const auto& [name, samples] : after.records)
        {
            // Cuts at the last '@', so "engine2/gliding@37" is set against "engine2/gliding@512"
            // from the first file.
            const auto caseName = name.substr (0, name.rfind ('@'));
            const auto reference = before.find (caseName + "@" + std::to_string (referenceBlockSize));
            if (reference == nullptr)
            {
                std::printf ("%-32s no render at block 512 in the first file\n", name.c_str());
                continue;
            }
            // Counts as a failure, and also keeps the loop below from indexing past the end of the
            // shorter render.
            if (reference->size() != samples.size())
            {
                std::printf ("%-32s lengths differ\n", name.c_str());
                ++failures;
                continue;
            }

            double peak = 0.0, worst = 0.0;
            size_t identical = 0;
            for (size_t i = 0; i < samples.size(); ++i)
            {
                peak = std::max (peak, (double) std::abs ((*reference)[i]));
                const double d = std::abs ((double) (*reference)[i] - (double) samples[i]);
                worst = std::isnan (d) ? 1.0e30 : std::max (worst, d);
                identical += (*reference)[i] == samples[i] ? 1u : 0u;
            }
            // A reference that is silent throughout has no peak to divide by, so the absolute
            // difference is judged instead. Otherwise a difference of 2e-7 against a peak of 0.5
            // counts as 4e-7 and passes the default tolerance.
            const double relative = peak > 0.0 ? worst / peak : worst;
            // "Random Pan" (type 11, here in fx10 and fx11) draws from a
            // generator seeded anew on every run: shown, never failed.
            const bool random = caseName == "fx10" || caseName == "fx11";
            const bool ok = random || relative <= tolerance;
            failures += ok ? 0 : 1;
            std::printf ("%-32s peak %.3f  largest difference %.3g of the peak  %s%s\n", name.c_str(), peak, relative,
                         identical == samples.size() ? "bit-identical" : "", random ? "  (random, not compared)" : ok ? "" : "  DIFFERS");
        }
        return failures > 0 ? 1 : 0;
    }

    std::printf ("usage: %s render FILE [BLOCKSIZE|varying ...] | compare BEFORE AFTER [TOLERANCE]\n", argv[0]);
    return 2;
}
