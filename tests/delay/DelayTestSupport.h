#pragma once

#include "delay/QvEcho3_DelayModeMainProc.h"
#include "support/SignalMeasures.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// Drives one delay engine directly, in blocks, with a stereo input.
struct EngineRunner
{
    explicit EngineRunner (QvEcho3_DelayModeBase& e, int block = 64) : engine (e), blockSize (block)
    {
        mods.setSize (2, 8192);
        mods.clear();
    }

    // Runs the inputs in place (both the same length); they become the output.
    void run (std::vector<float>& left, std::vector<float>& right, bool restartFirst = false)
    {
        const int total = (int) left.size();
        for (int pos = 0; pos < total; pos += blockSize)
        {
            const int n = std::min (blockSize, total - pos);
            engine.process (left.data() + pos, right.data() + pos, mods, mod1On, mod2On, n, restartFirst && pos == 0);
        }
    }

    void runSilence (double seconds)
    {
        std::vector<float> l ((size_t) (seconds * engine.getSampleRate()), 0.0f), r (l);
        run (l, r);
    }

    QvEcho3_DelayModeBase& engine;
    int blockSize;
    juce::AudioBuffer<float> mods;
    bool mod1On = false, mod2On = false;
};

// A delay tail after a time glide: noise while the delay time glides from
// 3.2 s down to its target and lands on it, then silence. On a whole-sample
// target an all-pass read with its pole on the unit circle would ring for
// ever with whatever the glide left in its state.
struct GlideTailCase
{
    double rate;
    bool wholeSamples;   // a 1/4 note at 120 BPM (0.5 s), else 10^-0.5 s
    float feedback;      // knob value

    double seconds() const { return wholeSamples ? 0.5 : 0.31622777; }
};

inline const GlideTailCase glideTailCases[] = {
    { 44100.0, true, 0.0f }, { 44100.0, false, 0.0f }, { 48000.0, true, 0.0f }, { 48000.0, false, 0.0f },
    { 96000.0, true, 0.0f }, { 96000.0, false, 0.0f }, { 48000.0, true, 0.1f },
};

inline std::string glideTailCaseName (const testing::TestParamInfo<GlideTailCase>& info)
{
    const auto& c = info.param;
    return std::to_string ((int) c.rate) + (c.wholeSamples ? "Hz_whole" : "Hz_fractional")
           + (c.feedback > 0.0f ? "_feedback" : "");
}

// Seconds of silence for an echo train with feedback knob value v and the
// given period to fall from `from` to `to`, the last echo included.
inline double echoDecaySeconds (float v, double period, double from, double to)
{
    const double g = std::pow ((double) v, 0.7) * 1.1;
    const int echoes = g > 0.0 ? (int) std::ceil (std::log (to / from) / std::log (g)) : 1;
    return (echoes + 1) * period;
}

// Plays the scenario through process (left, right, numSamples) and
// set (identifier, plain value); returns the loudest output sample of the
// half second that follows the decay time of the echo train.
template <typename Process, typename Set>
float glideTailPeak (const GlideTailCase& c, Process&& process, Set&& set)
{
    constexpr int block = 256;
    set ("delayshared_feedback", c.feedback);
    set ("simple_timerange", 2.0f);
    set ("simple_delaytime", 1.0f);   // 3.2 s

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> l (block), r (block);
    float peak = 0.0f;

    auto play = [&] (double seconds, bool withNoise)
    {
        peak = 0.0f;
        const int total = (int) (seconds * c.rate);
        for (int done = 0; done < total; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                l[(size_t) i] = withNoise ? noise (rng) : 0.0f;
                r[(size_t) i] = withNoise ? noise (rng) : 0.0f;
            }
            process (l.data(), r.data(), block);
            peak = std::max ({ peak, peakIn (l, 0, block), peakIn (r, 0, block) });
        }
    };

    play (1.2, false);   // the time settles near 3.2 s
    if (c.wholeSamples)
    {
        set ("simple_timesync", 1.0f);
        set ("simple_delaytime", 0.7f);
    }
    else
    {
        set ("simple_timerange", 1.0f);
        set ("simple_delaytime", 0.5f);
    }

    play (3.5, true);   // the glide lands on the target under noise
    play (echoDecaySeconds (c.feedback, c.seconds(), 4.0, 1.0e-6), false);
    play (0.5, false);
    return peak;
}
