/*
 * Runs the same settings through two independent paths and compares the results in milliseconds:
 * the parameter tree, whose panels turn them into text, and a test delay stage, whose impulse
 * response is measured. Each case silences or moves away competing echoes, applies its own
 * settings to both sides, lets the stage settle, measures, and then passes the stage's tempo to
 * the panels before reading the label. The panels and their tree live through all cases, while the
 * stage is built anew for each.
 */
#include "delay/DelayTestSupport.h"
#include "gui/delay/QvEcho2_DelayPanel.h"
#include "gui/delay/QvEcho3_DelayEnginePanels.h"
#include "shell/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace QvTimeReadoutTest
{
// Each time readout against the echo it announces: the same settings go to
// the editor's panels and to a delay stage, an impulse goes through the
// stage, and the first sound that comes back is the time the readout must
// show.
namespace
{
// The milliseconds a readout shows: its last number ("1/16D 187.5 ms", "59").
double millisecondsIn (const juce::String& text)
{
    // Both calls return the whole string when their search text is absent, so "59" passes through
    // unchanged, while "1/16D 187.5 ms" becomes "1/16D 187.5" and then "187.5".
    return text.upToLastOccurrenceOf (" ms", false, false).fromLastOccurrenceOf (" ", false, false).getDoubleValue();
}

// Where the echo of an impulse begins, in ms: the first sample above a
// thousandth of the loudest. The onset, not the peak, as the formant filter
// rings on after it.
double echoOnsetMs (const std::vector<float>& out, double rate)
{
    const float loudest = peakIn (out, 0, (int) out.size());
    // The threshold follows the loudest sample, so the level of an engine does not matter. At 48
    // kHz an onset at sample 1440 gives 30 ms. With pure silence the threshold is 0 and nothing
    // lies above it, so the result is -1, which no valid readout can match.
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs (out[i]) > 1.0e-3f * loudest)
            return 1000.0 * (double) i / rate;
    return -1.0;
}

using Settings = std::vector<std::pair<const char*, float>>;

// One row of the table: the settings are in plain units, and the function picks the label to read,
// as DUAL and PM have two and the other engines one.
struct ReadoutCase
{
    const char* what;
    int engine;
    Settings settings;
    double bpm;
    std::function<juce::Label& (QvEcho2_DelayPanel&)> readout;
};

juce::Label& singleReadout (QvEcho2_DelayPanel& section, int engine)
{
    return dynamic_cast<QvEcho3_DelayModePanelBase&> (*section.enginePanels[(size_t) engine]).timeReadoutLabel;
}

juce::Label& dualReadout (QvEcho2_DelayPanel& section, int line)
{
    return dynamic_cast<DualDelayPanel&> (*section.enginePanels[1]).readoutLabels[(size_t) line];
}

juce::Label& pmReadout (QvEcho2_DelayPanel& section, bool lineB)
{
    auto& display = dynamic_cast<PMDelayPanel&> (*section.enginePanels[5]).timeDisplay;
    return lineB ? display.timeLabelB : display.timeLabelA;
}

// One echo only: no feedback; M-TAP's last tap alone; the DUAL line not
// measured, and PM's, far away or silent.
Settings plainEcho (int engine)
{
    // These apply to whichever engine is tested; the taps are added for M-TAP alone. The case's
    // own settings are applied afterwards and win if both name the same parameter.
    Settings s { { "delayshared_feedback", 0 }, { "pm_fb1", 0 }, { "pm_fb2", 0 }, { "lofi_bit", 0 }, { "lofi_resample", 0 },
                 { "mtap_spread", 0 } };
    if (engine == 2)
        for (const char* tap : { "mtap_tap1", "mtap_tap2", "mtap_tap3", "mtap_tap4", "mtap_tap5", "mtap_tap6", "mtap_tap7" })
            s.push_back ({ tap, 0 });
    return s;
}
} // namespace

TEST (TimeReadout, EveryReadoutShowsWhenTheEchoComes)
{
    Qvecho3AudioProcessor processor;
    auto& tree = *processor.valueTreeState;
    QvEcho2_DelayPanel section (tree);
    // The panels take their tempo from this value, which the loop below overwrites for each case.
    juce::Value heardTempo { juce::var (120.0) };
    section.followTempo (heardTempo);

    // The return type has to be spelled out: a plain auto would drop the reference and try to copy
    // the label.
    const auto simple = [] (auto& s) -> juce::Label& { return singleReadout (s, 0); };
    const auto mtap = [] (auto& s) -> juce::Label& { return singleReadout (s, 2); };
    const auto lofi = [] (auto& s) -> juce::Label& { return singleReadout (s, 3); };
    const auto formant = [] (auto& s) -> juce::Label& { return singleReadout (s, 4); };
    const auto dual1 = [] (auto& s) -> juce::Label& { return dualReadout (s, 0); };
    const auto dual2 = [] (auto& s) -> juce::Label& { return dualReadout (s, 1); };
    const auto pmA = [] (auto& s) -> juce::Label& { return pmReadout (s, false); };
    const auto pmB = [] (auto& s) -> juce::Label& { return pmReadout (s, true); };
    // The other DUAL line at 3.2 s, beyond what is listened to.
    const Settings line2Away { { "dual_timerange2", 2 }, { "dual_delaytime2", 1 }, { "dual_time2sync", 0 } };
    const Settings line1Away { { "dual_timerange1", 2 }, { "dual_delaytime1", 1 }, { "dual_time1sync", 0 } };
    // Takes the first list by value, so the shared "away" lists are appended to a copy and stay
    // unchanged.
    const auto with = [] (Settings a, const Settings& b) { a.insert (a.end(), b.begin(), b.end()); return a; };

    // The tree keeps values from earlier rows while the stage starts fresh, so a row has to set
    // whatever its reading depends on. Synced rows may leave out the range, which does not affect
    // them. "SIMPLE synced 1/4 at 90", for example, should give 60000 / 90 = 666.67 ms on both
    // sides.
    const ReadoutCase cases[] = {
        { "SIMPLE short 0.5", 0, { { "simple_timerange", 0 }, { "simple_delaytime", 0.5f }, { "simple_timesync", 0 } }, 120, simple },
        { "SIMPLE medium 0.5", 0, { { "simple_timerange", 1 }, { "simple_delaytime", 0.5f }, { "simple_timesync", 0 } }, 120, simple },
        { "SIMPLE long 0.5", 0, { { "simple_timerange", 2 }, { "simple_delaytime", 0.5f }, { "simple_timesync", 0 } }, 120, simple },
        { "SIMPLE medium 0.25", 0, { { "simple_timerange", 1 }, { "simple_delaytime", 0.25f }, { "simple_timesync", 0 } }, 120, simple },
        { "SIMPLE synced 1/4 at 90", 0, { { "simple_delaytime", 0.7f }, { "simple_timesync", 1 } }, 90, simple },
        { "SIMPLE synced 1/128 held at 30 ms", 0, { { "simple_delaytime", 0.0f }, { "simple_timesync", 1 } }, 120, simple },
        { "DUAL 1 medium 0.5", 1, with ({ { "dual_timerange1", 1 }, { "dual_delaytime1", 0.5f }, { "dual_time1sync", 0 } }, line2Away), 120, dual1 },
        { "DUAL 1 synced 1/16D", 1, with ({ { "dual_delaytime1", 0.5f }, { "dual_time1sync", 1 } }, line2Away), 120, dual1 },
        { "DUAL 2 short 0.5", 1, with ({ { "dual_timerange2", 0 }, { "dual_delaytime2", 0.5f }, { "dual_time2sync", 0 } }, line1Away), 120, dual2 },
        { "DUAL 2 long 0.2", 1, with ({ { "dual_timerange2", 2 }, { "dual_delaytime2", 0.2f }, { "dual_time2sync", 0 } }, line1Away), 120, dual2 },
        { "M-TAP medium 0.5", 2, { { "mtap_timerange", 1 }, { "mtap_delaytime", 0.5f }, { "mtap_timesync", 0 } }, 120, mtap },
        { "M-TAP synced 1/16D at 100", 2, { { "mtap_delaytime", 0.5f }, { "mtap_timesync", 1 } }, 100, mtap },
        { "LOFI short 0.5", 3, { { "lofi_timerange", 0 }, { "lofi_delaytime", 0.5f }, { "lofi_timesync", 0 } }, 120, lofi },
        { "LOFI medium 1", 3, { { "lofi_timerange", 1 }, { "lofi_delaytime", 1.0f }, { "lofi_timesync", 0 } }, 120, lofi },
        { "FORMANT medium 0.5", 4, { { "formant_timerange", 1 }, { "formant_delaytime", 0.5f }, { "formant_timesync", 0 } }, 120, formant },
        { "FORMANT long 0", 4, { { "formant_timerange", 2 }, { "formant_delaytime", 0.0f }, { "formant_timesync", 0 } }, 120, formant },
        { "PM A 0.5", 5, { { "pm_delaytime1", 0.5f }, { "pm_timemul", 0 }, { "pm_timeadjust", 1 }, { "pm_timelink", 0 }, { "pm_mix2", 0 } }, 120, pmA },
        { "PM A 1 at 8x, adjust 0.5", 5, { { "pm_delaytime1", 1.0f }, { "pm_timemul", 3 }, { "pm_timeadjust", 0.5f }, { "pm_timelink", 0 }, { "pm_mix2", 0 } }, 120, pmA },
        { "PM A 0.1 ms held at 1 ms", 5, { { "pm_delaytime1", 0.0f }, { "pm_timemul", 0 }, { "pm_timeadjust", 1 }, { "pm_timelink", 0 }, { "pm_mix2", 0 } }, 120, pmA },
        { "PM B 0.25 at 2x", 5, { { "pm_delaytime2", 0.25f }, { "pm_timemul", 1 }, { "pm_timeadjust", 1 }, { "pm_timelink", 0 }, { "pm_mix1", 0 } }, 120, pmB },
        { "PM B linked to A", 5, { { "pm_delaytime1", 0.8f }, { "pm_delaytime2", 0.1f }, { "pm_timemul", 0 }, { "pm_timeadjust", 1 }, { "pm_timelink", 1 }, { "pm_mix1", 0 } }, 120, pmB },
    };

    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        StageRunner stage (rate);
        stage.playHead.bpm = c.bpm;
        // The single place where both sides are written, so they cannot drift apart: the tree
        // takes the value normalised, the stage takes it plain.
        const auto apply = [&] (const char* id, float plain)
        {
            auto* p = tree.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
            stage.set (id, plain);
        };
        apply ("delay_enginetype", (float) c.engine);
        for (const auto& [id, v] : plainEcho (c.engine))
            apply (id, v);
        for (const auto& [id, v] : c.settings)
            apply (id, v);

        // Without this wait the impulse would come back at a time on the way to the target.
        stage.runSilence (4.0);   // the time glides to its value
        // Three seconds cover the longest measured echo, as PM's 256 ms at 8x stays within 2048
        // ms, and end before the other DUAL line answers at 3.2 s.
        const auto out = stage.impulse (3.0);
        const double echo = echoOnsetMs (out, rate);

        // Read after the stage has run, so the panels get the tempo it took from the play head and
        // not the number in the table. A juce::Value tells its listeners asynchronously, so the
        // loop has to run before the text is read.
        heardTempo = (double) stage.stage.getTempo();
        runMessageLoopFor (30);
        const auto text = c.readout (section).getText();
        // The tolerance of 0.5 ms is 24 samples at this rate, and it also takes up the rounding of
        // PM's whole-number readouts.
        EXPECT_NEAR (millisecondsIn (text), echo, 0.5) << c.what << ": reads \"" << text << "\"";
    }
}
} // namespace QvTimeReadoutTest
