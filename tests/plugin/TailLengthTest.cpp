#include "shell/PluginProcessor.h"
#include "support/PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Tails are the same in seconds at every rate; the lowest one keeps the long
// renders short.
constexpr double rate = 22050.0;
constexpr int blockSize = 512;

// Half a second of noise, then silence: how long after the noise ends the
// output stays above -60 dBFS. A tail still above it when the render ends
// is carried on at the rate its level fell over the second half of the
// render, measured in windows (a delay's passes, a reverb's decay) at the
// middle and at the end.
double measuredTailSeconds (Qvecho3AudioProcessor& processor, double renderSeconds, double window)
{
    juce::Random random (11);
    const int noise = (int) (0.5 * rate);
    std::vector<float> l ((size_t) noise), r ((size_t) noise);
    for (int i = 0; i < noise; ++i)
    {
        l[(size_t) i] = random.nextFloat() - 0.5f;
        r[(size_t) i] = random.nextFloat() - 0.5f;
    }
    processInBlocks (processor, l, r, blockSize);

    // The loudest sample of each block of the silence after it.
    const int blocks = (int) (renderSeconds * rate) / blockSize;
    std::vector<float> blockPeak ((size_t) blocks);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        blockPeak[(size_t) b] = juce::jmax (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }

    const double threshold = std::pow (10.0, -60.0 / 20.0);
    const double blockSeconds = blockSize / rate;
    int last = -1;
    for (int b = 0; b < blocks; ++b)
        if (blockPeak[(size_t) b] >= threshold)
            last = b;

    const int windowBlocks = (int) std::ceil (window / blockSeconds);
    if (last < blocks - windowBlocks)
        return (last + 1) * blockSeconds;

    const auto peakDbOver = [&] (int from, int to)
    {
        float peak = 0.0f;
        for (int b = from; b < to; ++b)
            peak = std::max (peak, blockPeak[(size_t) b]);
        return 20.0 * std::log10 ((double) peak);
    };
    const double earlier = peakDbOver (blocks / 2 - windowBlocks, blocks / 2);
    const double latest = peakDbOver (blocks - windowBlocks, blocks);
    const double dbPerSecond = (earlier - latest) / ((blocks - blocks / 2) * blockSeconds);
    EXPECT_GT (dbPerSecond, 0.0) << "the tail falls";
    return blocks * blockSeconds + (latest + 60.0) / dbPerSecond;
}

struct TailCase
{
    const char* name;
    Settings settings;
    double renderSeconds, window;
};

// The tail the host is told covers the tail the settings make, and is not
// so long that a host would hold on to silence for minutes: SIMPLE at 3.2 s
// with feedback 0.5 (a little over 40 s) and 0.8 (minutes), and the Reverb at
// its longest decay behind a short echo. Where the feedback's filters or an
// engine's own feedback law shorten the tail, the figure follows: a feedback
// over 1 that the low and high cut bring below (also where cross-feedback
// sends more round), PM's short lines, M-TAP.
TEST (TailLength, ReportedTailCoversTheMeasuredOne)
{
    const TailCase cases[] = {
        { "SIMPLE 3.2 s, feedback 0.5", { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f }, { "delayshared_feedback", 0.5f } },
          48.0, 6.4 },
        { "SIMPLE 3.2 s, feedback 0.8", { { "simple_timerange", 2.0f }, { "simple_delaytime", 1.0f }, { "delayshared_feedback", 0.8f } },
          32.0, 6.4 },
        { "Reverb, decay 1", { { "fxslot1_onoff", 1.0f }, { "fxslot1_fxtype", 5.0f }, { "fxslot1_knob1", 0.0f }, { "fxslot1_knob2", 1.0f },
                               { "fxslot1_knob3", 0.0f }, { "fxslot1_knob4", 1.0f } }, 44.0, 4.0 },
        { "SIMPLE, feedback 0.9, cuts", { { "delayshared_feedback", 0.9f }, { "delayshared_fbhp", 0.5f }, { "delayshared_fblp", 0.3f } },
          8.0, 1.0 },
        { "PM, feedback 0.9 and 0.9", { { "delay_enginetype", 5.0f }, { "pm_fb1", 0.9f }, { "pm_fb2", 0.9f } }, 16.0, 1.0 },
        { "PM", { { "delay_enginetype", 5.0f } }, 3.0, 0.5 },
        { "M-TAP, feedback 0.7", { { "delay_enginetype", 2.0f }, { "delayshared_feedback", 0.7f } }, 10.0, 1.0 },
        { "DUAL, feedback 1, cuts, cross", { { "delay_enginetype", 1.0f }, { "delayshared_feedback", 1.0f }, { "delayshared_fbhp", 0.8f },
                                             { "delayshared_fblp", 0.6f }, { "delayshared_xfeedback", 1.0f } }, 24.0, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Qvecho3AudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        for (const auto& [id, value] : c.settings)
            setPlainValue (processor, id, value);

        const double reported = processor.getTailLengthSeconds();
        const double measured = measuredTailSeconds (processor, c.renderSeconds, c.window);
        std::printf ("%-28s tail to -60 dBFS: measured %.1f s, reported %.1f s\n", c.name, measured, reported);
        EXPECT_GE (reported, measured);
        EXPECT_LE (reported, 3.0 * measured);
    }
}

// The figure follows the settings as they change: a feedback that sustains
// is an infinite tail, and lowering it brings a finite one back.
TEST (TailLength, FollowsTheSettings)
{
    Qvecho3AudioProcessor processor;
    setPlainValue (processor, "delayshared_feedback", 0.0f);
    const double noFeedback = processor.getTailLengthSeconds();
    EXPECT_GT (noFeedback, 0.0);
    EXPECT_LT (noFeedback, 5.0);

    setPlainValue (processor, "delayshared_feedback", 1.0f);
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds()));

    setPlainValue (processor, "delayshared_feedback", 0.5f);
    const double echo = processor.getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (echo));
    EXPECT_GT (echo, noFeedback);

    setPlainValue (processor, "fxslot2_onoff", 1.0f);
    setPlainValue (processor, "fxslot2_fxtype", 5.0f);
    setPlainValue (processor, "fxslot2_knob2", 1.0f);
    EXPECT_GT (processor.getTailLengthSeconds(), echo + 30.0) << "a long reverb after the echoes";

    setPlainValue (processor, "delay_enginetype", 5.0f);
    setPlainValue (processor, "pm_hold", 1.0f);
    EXPECT_TRUE (std::isinf (processor.getTailLengthSeconds())) << "PM's hold keeps its line";
}
} // namespace
