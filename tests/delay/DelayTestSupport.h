#pragma once

#include "delay/QvEcho3_DelayModeMainProc.h"
#include "support/SignalMeasures.h"
#include "support/TestPlayHead.h"

#include <cmath>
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

