#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace QvPathSwitchFadeTest
{
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;

// The whole plug-in on a steady sine (440 Hz, or 220 Hz left and 330 Hz
// right), in host blocks, the wet path alone audible: a short echo with
// feedback, so every path carries sound.
struct SinePlugin
{
    explicit SinePlugin (const Settings& settings, float leftHz = 440.0f, float rightHz = 440.0f, float feedback = 0.5f)
        : leftFrequency (leftHz), rightFrequency (rightHz)
    {
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        for (const auto& [id, value] : Settings { { "output_dry", 0.0f }, { "output_wet", 1.0f },
                                                  { "simple_timerange", 0.0f }, { "simple_delaytime", 0.3f },
                                                  { "formant_timerange", 0.0f }, { "formant_delaytime", 0.3f },
                                                  { "delayshared_feedback", feedback } })
            setPlainValue (processor, id, value);
        for (const auto& [id, value] : settings)
            setPlainValue (processor, id, value);
    }

    // Both channels of numSamples more, appended channel by channel.
    void run (int numSamples)
    {
        std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
        const double w = 2.0 * juce::MathConstants<double>::pi / rate;
        for (int i = 0; i < numSamples; ++i, ++phase)
        {
            l[(size_t) i] = 0.5f * (float) std::sin (w * leftFrequency * (double) phase);
            r[(size_t) i] = 0.5f * (float) std::sin (w * rightFrequency * (double) phase);
        }
        processInBlocks (processor, l, r, blockSize);
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
    }

    float largestStep (int from, int to) const
    {
        float step = 0.0f;
        for (const auto* channel : { &left, &right })
            for (int i = std::max (1, from); i < to; ++i)
                step = std::max (step, std::abs ((*channel)[(size_t) i] - (*channel)[(size_t) i - 1]));
        return step;
    }

    // How sharply either channel bends in [from, to).
    float largestBend (int from, int to) const
    {
        return std::max (largestSecondDifference (left, from, to), largestSecondDifference (right, from, to));
    }

    Qvecho3AudioProcessor processor;
    std::vector<float> left, right;
    double leftFrequency, rightFrequency;
    long phase = 0;
};

struct SwitchCase
{
    const char* name;
    Settings settings;
    const char* switchId;
    float from, to;
};

const SwitchCase switchCases[] = {
    { "ducker on and off", { { "ducker_source", 0.0f }, { "ducker_sens", 0.1f }, { "ducker_attack", 0.0f }, { "ducker_release", 0.0f } },
      "ducker_onoff", 0.0f, 1.0f },
    { "post filter on and off", { { "postfilter_filtertype", 2.0f }, { "postfilter_svf_cf", 0.3f }, { "postfilter_svf_reso", 0.6f } },
      "postfilter_onoff", 0.0f, 1.0f },
    { "post filter type", { { "postfilter_onoff", 1.0f }, { "postfilter_svf_cf", 0.3f }, { "postfilter_svf_reso", 0.6f },
                            { "postfilter_tilt_tilt", 0.0f } },
      "postfilter_filtertype", 2.0f, 3.0f },
    { "vowel before or after the line", { { "delay_enginetype", 4.0f } }, "formant_vowelprepost", 0.0f, 1.0f },
    { "pan before or after the engine", { { "delaymain_pan", 0.0f } }, "delaymain_panlocation", 0.0f, 1.0f },
};

// Switches every 102 ms, so that they meet the sine at ever other phases.
// The 6 ms across each switch (the 5 ms fade and a little more) step no more
// than the signal does in the 20 ms before it and the 20 ms after.
TEST (PathSwitchFade, EachSwitchStepsNoMoreThanTheSignal)
{
    const int period = 4896, across = 288, steady = 960;

    for (const auto& c : switchCases)
    {
        SCOPED_TRACE (c.name);
        SinePlugin plugin (c.settings);
        setPlainValue (plugin.processor, c.switchId, c.from);
        plugin.run ((int) rate);   // the echoes build up

        const int switches = 6;
        for (int k = 0; k < switches; ++k)
        {
            setPlainValue (plugin.processor, c.switchId, k % 2 == 0 ? c.to : c.from);
            plugin.run (period);
        }

        float worstRatio = 0.0f;
        for (int k = 0; k < switches; ++k)
        {
            const int at = (int) rate + k * period;
            const float before = plugin.largestStep (at - steady, at);
            const float after = plugin.largestStep (at + across, at + across + steady);
            ASSERT_GT (std::min (before, after), 1.0e-3f) << "both paths sound";
            const float step = plugin.largestStep (at - 1, at + across);
            worstRatio = std::max (worstRatio, step / std::max (before, after));
            EXPECT_LE (step, 1.1f * std::max (before, after)) << "switch " << k;
        }
        std::printf ("%-34s largest step across a switch / the signal's own: %.3f\n", c.name, worstRatio);
    }
}

// Switches that change more than a path: where a line reads, what it takes
// in, a polarity, the taps heard, the look-ahead, a modulation leaving the
// time. Each is thrown while echoes play and thrown back half a second later.
// Over the 250 ms after a switch the output bends no more sharply than it
// does on its own in the 250 ms before it or the 250 ms after (the echoes
// may change, but not with a click).
std::vector<SwitchCase> echoSwitchCases()
{
    const Settings mTap { { "delay_enginetype", 2.0f }, { "mtap_timerange", 0.0f }, { "mtap_delaytime", 0.3f } };
    const Settings pm { { "delay_enginetype", 5.0f }, { "pm_fb1", 0.4f }, { "pm_fb2", 0.4f } };
    const Settings dual { { "delay_enginetype", 1.0f }, { "dual_timerange1", 0.0f }, { "dual_delaytime1", 0.3f },
                          { "dual_timerange2", 0.0f }, { "dual_delaytime2", 0.2f } };
    const Settings lofi { { "delay_enginetype", 3.0f }, { "lofi_timerange", 0.0f }, { "lofi_delaytime", 0.3f } };

    std::vector<SwitchCase> cases {
        { "limiter", {}, "output_limit", 0.0f, 1.0f },
        { "limiter off", {}, "output_limit", 1.0f, 0.0f },
        { "limiter, echoes over the ceiling", { { "delaymain_gain", 1.0f } }, "output_limit", 0.0f, 1.0f },
        { "PM polarity 1", pm, "pm_phaseinv1", 0.0f, 1.0f },
        { "PM polarity 2", pm, "pm_phaseinv2", 1.0f, 0.0f },
        { "SIMPLE ping-pong", {}, "simple_timepingpong", 0.0f, 1.0f },
        { "SIMPLE ping-pong off", { { "simple_timeoffset", 0.7f } }, "simple_timepingpong", 1.0f, 0.0f },
        { "DUAL ping-pong 1", dual, "dual_timepingpong", 0.0f, 1.0f },
        { "DUAL ping-pong 2", dual, "dual_timepingpong2", 0.0f, 1.0f },
        { "LOFI ping-pong", lofi, "lofi_timepingpong", 0.0f, 1.0f },
        { "FORMANT ping-pong", { { "delay_enginetype", 4.0f } }, "formant_timepingpong", 0.0f, 1.0f },
        { "source 1 off the time", { { "simple_timemod1", 0.6f } }, "mod_onoff1", 1.0f, 0.0f },
        { "source 2 off the time", { { "simple_timemod2", 0.45f } }, "mod_onoff2", 1.0f, 0.0f },
    };

    static const char* const tapIds[] = { "mtap_tap1", "mtap_tap2", "mtap_tap3", "mtap_tap4",
                                          "mtap_tap5", "mtap_tap6", "mtap_tap7", "mtap_tap8" };
    for (const char* tap : tapIds)
        cases.push_back ({ tap, mTap, tap, 1.0f, 0.0f });
    return cases;
}

TEST (PathSwitchFade, SwitchesWhileEchoesPlayBendNoMoreThanTheSignal)
{
    const int window = (int) (0.25 * rate), buildUp = (int) (1.5 * rate);

    for (const auto& c : echoSwitchCases())
    {
        SCOPED_TRACE (c.name);
        SinePlugin plugin (c.settings, 220.0f, 330.0f, 0.4f);
        setPlainValue (plugin.processor, c.switchId, c.from);
        plugin.run (buildUp);

        float worstRatio[2] = {};
        for (int k = 0; k < 2; ++k)
        {
            const int at = buildUp + 2 * k * window;
            setPlainValue (plugin.processor, c.switchId, k == 0 ? c.to : c.from);
            plugin.run (2 * window);

            const float own = std::max (plugin.largestBend (at - window, at), plugin.largestBend (at + window, at + 2 * window));
            ASSERT_GT (own, 1.0e-5f) << "the echoes sound";
            const float bend = plugin.largestBend (at, at + window);
            worstRatio[k] = bend / own;
            EXPECT_LE (bend, 1.4f * own) << (k == 0 ? "switched" : "switched back");
        }
        std::printf ("%-34s sharpest bend after a switch / the signal's own: %.3f, back %.3f\n", c.name,
                     worstRatio[0], worstRatio[1]);
    }
}
} // namespace
} // namespace QvPathSwitchFadeTest
