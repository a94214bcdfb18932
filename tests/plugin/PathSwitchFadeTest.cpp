#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;

// The whole plug-in on a steady 440 Hz sine, in host blocks, the wet path
// alone audible: a short echo with feedback, so every path carries sound.
struct SinePlugin
{
    explicit SinePlugin (const Settings& settings)
    {
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        for (const auto& [id, value] : Settings { { "output_dry", 0.0f }, { "output_wet", 1.0f },
                                                  { "simple_timerange", 0.0f }, { "simple_delaytime", 0.3f },
                                                  { "formant_timerange", 0.0f }, { "formant_delaytime", 0.3f },
                                                  { "delayshared_feedback", 0.5f } })
            setPlainValue (processor, id, value);
        for (const auto& [id, value] : settings)
            setPlainValue (processor, id, value);
    }

    // Both channels of numSamples more, appended channel by channel.
    void run (int numSamples)
    {
        std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i, ++phase)
            l[(size_t) i] = r[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) phase / rate);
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

    Qvecho3AudioProcessor processor;
    std::vector<float> left, right;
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
} // namespace
