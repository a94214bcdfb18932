#pragma once

#include "delay/QvEcho3_DelayModeMainProc.h"
#include "support/SignalMeasures.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// An engine of type E at `rate`, 120 BPM, with the given parameters applied
// and its time smoothing settled by `settleSeconds` of silence.
template <typename E>
struct SettledEngine
{
    explicit SettledEngine (std::initializer_list<std::pair<int, float>> params = {}, float rate = 48000.0f,
                            double settleSeconds = 3.0, int blockSize = 64)
        : runner (engine, blockSize)
    {
        // Posted first, the values are taken by the rate change and the
        // ramps start there: the time smoothing then settles exactly.
        set (params);
        engine.setSampleRate (rate);
        engine.setBpm (120.0f);
        runner.runSilence (settleSeconds);
    }

    void set (std::initializer_list<std::pair<int, float>> params)
    {
        for (const auto& [index, value] : params)
            engine.setParameter (index, value);
    }

    // Runs `seconds` with an impulse of the given heights at sample 0.
    void impulse (double seconds, float onLeft, float onRight)
    {
        left.assign ((size_t) (seconds * engine.getSampleRate()), 0.0f);
        right = left;
        left[0] = onLeft;
        right[0] = onRight;
        runner.run (left, right);
    }

    E engine;
    EngineRunner runner;
    std::vector<float> left, right;
};

// The indices of the samples louder than `threshold`, with their values.
inline std::vector<std::pair<int, float>> echoesOf (const std::vector<float>& x, float threshold = 1e-3f)
{
    std::vector<std::pair<int, float>> found;
    for (int i = 0; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > threshold)
            found.push_back ({ i, x[(size_t) i] });
    return found;
}

// Runs the delay stage the way the engine does: play head handed over for
// each block only, wet buffer of two channels.
struct StageRunner
{
    explicit StageRunner (double rate = 48000.0, int prepared = 512)
    {
        stage.prepareToPlay (rate, prepared);
        mods.setSize (2, 8192);
        mods.clear();
    }

    void set (const char* id, float value) { stage.parameterChanged (id, value); }

    void block (float* left, float* right, int n, bool restart = false)
    {
        float* channels[] = { left, right };
        juce::AudioBuffer<float> buffer (channels, 2, n);
        juce::MidiBuffer midi;
        stage.setPlayHead (&playHead);
        stage.processWithModRestart (buffer, midi, mods, &mod1On, &mod2On, n, restart);
        stage.setPlayHead (nullptr);
    }

    void run (std::vector<float>& left, std::vector<float>& right, int blockSize = 64, bool restartFirst = false)
    {
        for (int pos = 0; pos < (int) left.size(); pos += blockSize)
            block (left.data() + pos, right.data() + pos, std::min (blockSize, (int) left.size() - pos),
                   restartFirst && pos == 0);
    }

    void runSilence (double seconds)
    {
        std::vector<float> l ((size_t) (seconds * stage.getStageSampleRate()), 0.0f), r (l);
        run (l, r);
    }

    // Output of a run of `seconds` with an impulse on both sides at sample 0.
    std::vector<float> impulse (double seconds)
    {
        std::vector<float> l ((size_t) (seconds * stage.getStageSampleRate()), 0.0f), r (l);
        l[0] = r[0] = 1.0f;
        run (l, r);
        return l;
    }

    QvEcho3_DelayModeMainProc stage;
    TestPlayHead playHead { true };
    juce::AudioBuffer<float> mods;
    bool mod1On = false, mod2On = false;
};

template <typename E>
struct Wipeable : E
{
    void wipeMemory() { for (auto& ring : this->rings) ring.wipe(); }
};

// Noise into a recirculating line, then a clear (request, restart or
// both) on one engine and a real wipe on its twin: the tails must match.
template <typename E>
void expectClearSoundsLikeAWipe (std::initializer_list<std::pair<int, float>> params, const char* name)
{
    enum How { request, restart, both };
    for (How how : { request, restart, both })
    {
        Wipeable<E> lazy, wiped;
        for (auto* e : { &lazy, &wiped })
        {
            for (const auto& [index, value] : params)
                e->setParameter (index, value);
            e->setSampleRate (48000.0f);
        }

        EngineRunner a (lazy, 100), b (wiped, 100);
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> noiseL (48000), noiseR (48000);
        for (size_t i = 0; i < noiseL.size(); ++i) { noiseL[i] = dist (rng); noiseR[i] = dist (rng); }
        auto la = noiseL, ra = noiseR, lb = noiseL, rb = noiseR;
        a.run (la, ra);
        b.run (lb, rb);
        ASSERT_EQ (la, lb);

        if (how != restart)
            lazy.requestClear();
        wiped.wipeMemory();

        std::vector<float> tailA (48000, 0.0f), tailAR (tailA), tailB (tailA), tailBR (tailA);
        tailA[10] = tailB[10] = 0.5f;
        a.run (tailA, tailAR, how != request);
        b.run (tailB, tailBR);
        EXPECT_EQ (tailA, tailB) << name << " " << how;
        EXPECT_EQ (tailAR, tailBR) << name << " " << how;
        EXPECT_GT (peakIn (tailA, 0, 48000) + peakIn (tailAR, 0, 48000), 0.01f) << name;
    }
}
