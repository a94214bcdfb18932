// Renders the whole plug-in through a fixed set of cases (defaults, moving
// modulation, every engine and every effect type at its heaviest settings,
// block sizes that change) to a file of raw floats, and compares two such
// files. A change meant to leave the sound alone renders before and after:
//
//   qvecho3_render render before.raw     (with the old build)
//   qvecho3_render render after.raw      (with the new one)
//   qvecho3_render compare before.raw after.raw
//
// compare prints, per case, the largest difference relative to the case's
// peak; it fails when one exceeds the tolerance (default 1e-6, about eight
// steps of single precision).

#include "BenchPlayHead.h"
#include "shell/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using Settings = std::vector<std::pair<juce::String, float>>;

    struct Case
    {
        std::string name;
        double rate;
        int blockSize;        // 0: sizes from 1 to 700 at random
        Settings settings;    // plain values
        bool playing;
        std::vector<std::pair<double, Settings>> later = {};   // settings made at a time in seconds
    };

    void set (Qvecho3AudioProcessor& processor, const juce::String& id, float plain)
    {
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    }

    const Settings modulating = {
        { "mod_typemenu1", 0.0f }, { "mod_lfo1_rate", 0.6f }, { "mod_typemenu2", 2.0f },
        { "mod_stepseq2_step1", 1.0f }, { "mod_stepseq2_step5", 0.5f },
        { "simple_timemod1", 0.6f }, { "delaymain_panmod1", 0.8f }, { "output_wetmod1", 0.3f },
        { "delayshared_fbmod2", 0.7f }, { "delaymain_outmod2", 0.3f }, { "output_drymod2", 0.4f },
        { "input_hp", 0.3f }, { "input_hp_mod1", 0.8f }, { "input_lp", 0.7f }, { "input_lp_mod2", 0.2f },
        { "input_drive_mod1", 0.7f }, { "input_level_mod2", 0.3f },
    };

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

    std::vector<Case> cases()
    {
        std::vector<Case> list;
        list.push_back ({ "defaults/512", 48000.0, 512, {}, false });
        list.push_back ({ "defaults/varying", 48000.0, 0, {}, false });
        list.push_back ({ "modulating/64", 48000.0, 64, modulating, true });
        list.push_back ({ "modulating/varying", 96000.0, 0, modulating, true });

        for (int engine = 0; engine < 6; ++engine)
        {
            list.push_back ({ "engine" + std::to_string (engine) + "/defaults", 48000.0, 256, { { "delay_enginetype", (float) engine } }, false });
            list.push_back ({ "engine" + std::to_string (engine) + "/heaviest", 96000.0, 0, engineHeaviest (engine), true });
        }

        for (int type = 1; type < 24; ++type)
        {
            Settings s = { { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", (float) type }, { "fxslot2_onoff", 1.0f },
                           { "fxslot2_fxtype", (float) (type % 23 + 1) } };
            for (int k = 1; k <= 5; ++k)
                s.push_back ({ "fxslot1_knob" + juce::String (k), k == 1 && type == 20 ? 0.0f : 0.9f });
            s.push_back ({ "fxslot1_button1", 1.0f });
            s.push_back ({ "fxslot1_button2", 1.0f });
            list.push_back ({ "fx" + std::to_string (type), 96000.0, 0, s, true });
        }

        // Sources nothing listens to for a while, then listened to again:
        // after longer and shorter pauses, and after their settings changed.
        const Settings listen = { { "simple_timemod1", 0.7f }, { "input_lp_mod2", 0.3f }, { "output_wetmod1", 0.4f } };
        const Settings centre = { { "simple_timemod1", 0.5f }, { "input_lp_mod2", 0.5f }, { "output_wetmod1", 0.5f } };
        list.push_back ({ "listening/64", 48000.0, 64, {}, false,
                          { { 0.5, listen }, { 0.9, centre },
                            { 1.3, { { "delaymain_panmod2", 0.8f }, { "delayshared_fbmod1", 0.7f } } } } });
        list.push_back ({ "listening/settings", 48000.0, 32, { { "mod_lfo1_ratesync", 1.0f } }, true,
                          { { 0.3, { { "mod_lfo2_rate", 0.8f }, { "mod_lfo2_wave", 4.0f } } },
                            { 0.6, { { "mod_smooth2", 0.2f }, { "mod_lfo2_phase", 0.4f } } },
                            { 0.8, { { "input_hp_mod2", 0.8f }, { "delaymain_outmod1", 0.2f } } } } });
        return list;
    }

    std::vector<float> render (const Case& c)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        constexpr int capacity = 700;
        Qvecho3AudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, c.rate, capacity);
        processor.prepareToPlay (c.rate, capacity);
        BenchPlayHead head;
        if (c.playing)
            processor.setPlayHead (&head);
        for (const auto& [id, value] : c.settings)
            set (processor, id, value);

        juce::Random random (7);
        juce::AudioBuffer<float> buffer (2, capacity);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const int total = (int) (c.rate * 1.5);
        out.reserve ((size_t) total * 2);

        size_t nextLater = 0;
        for (int done = 0; done < total;)
        {
            for (; nextLater < c.later.size() && done >= (int) (c.later[nextLater].first * c.rate); ++nextLater)
                for (const auto& [id, value] : c.later[nextLater].second)
                    set (processor, id, value);

            const int n = std::min (total - done, c.blockSize > 0 ? c.blockSize : 1 + random.nextInt (capacity));
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f) * (done + i < total / 2 ? 1.0f : 0.0f));
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.push_back (buffer.getSample (ch, i));
            head.ppq += (double) n / c.rate * 2.0;
            done += n;
        }
        return out;
    }

    std::vector<float> readAll (const char* path)
    {
        std::ifstream in (path, std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::vector<float> v (bytes.size() / sizeof (float));
        std::memcpy (v.data(), bytes.data(), v.size() * sizeof (float));
        return v;
    }
}

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const auto list = cases();

    if (mode == "render" && argc > 2)
    {
        std::ofstream out (argv[2], std::ios::binary);
        for (const auto& c : list)
        {
            const auto samples = render (c);
            const auto count = (juce::uint32) samples.size();
            out.write (reinterpret_cast<const char*> (&count), sizeof (count));
            out.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
            std::printf ("%s\n", c.name.c_str());
        }
        return 0;
    }

    if (mode == "compare" && argc > 3)
    {
        const double tolerance = argc > 4 ? std::atof (argv[4]) : 1.0e-6;
        const auto a = readAll (argv[2]), b = readAll (argv[3]);

        // Cases added since the older file was rendered are left out.
        int failures = 0;
        size_t at = 0;
        for (const auto& c : list)
        {
            if (at >= a.size() || at >= b.size())
            {
                std::printf ("%-22s only in one file\n", c.name.c_str());
                continue;
            }

            juce::uint32 count = 0;
            std::memcpy (&count, a.data() + at, sizeof (count));
            ++at;
            if (at + count > a.size() || at + count > b.size())
            {
                std::printf ("%-22s cut short in one file\n", c.name.c_str());
                return 1;
            }
            double peak = 0.0, worst = 0.0;
            size_t identical = 0;
            for (size_t i = at; i < at + count; ++i)
            {
                peak = std::max (peak, (double) std::abs (a[i]));
                const double d = std::abs ((double) a[i] - (double) b[i]);
                worst = std::isnan (d) ? 1.0e30 : std::max (worst, d);
                identical += a[i] == b[i] ? 1u : 0u;
            }
            const double relative = peak > 0.0 ? worst / peak : worst;
            // "Random Pan" (type 11, here in fx10 and fx11) draws from a
            // generator seeded anew on every run: shown, never failed.
            const bool random = c.name == "fx10" || c.name == "fx11";
            const bool ok = random || relative <= tolerance;
            failures += ok ? 0 : 1;
            std::printf ("%-22s peak %.3f  largest difference %.3g of the peak  %s%s\n", c.name.c_str(), peak, relative,
                         identical == count ? "bit-identical" : "", random ? "  (random, not compared)" : ok ? "" : "  DIFFERS");
            at += count;
        }
        return failures > 0 ? 1 : 0;
    }

    std::printf ("usage: %s render FILE | compare BEFORE AFTER [TOLERANCE]\n", argv[0]);
    return 2;
}
