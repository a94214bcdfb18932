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

// Plays stereo noise or silence through process (left, right, numSamples) in
// blocks of 256; each call returns the loudest output sample it played.
template <typename Process>
struct TailPlayer
{
    float operator() (double seconds, bool withNoise)
    {
        constexpr int block = 256;
        float peak = 0.0f;
        std::vector<float> l (block), r (block);
        const int total = (int) (seconds * rate);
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
        return peak;
    }

    double rate;
    Process& process;
    std::mt19937 rng { 3 };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
};

// Plays the scenario through process (left, right, numSamples) and
// set (identifier, plain value); returns the loudest output sample of the
// half second that follows the decay time of the echo train.
template <typename Process, typename Set>
float glideTailPeak (const GlideTailCase& c, Process&& process, Set&& set)
{
    set ("delayshared_feedback", c.feedback);
    set ("simple_timerange", 2.0f);
    set ("simple_delaytime", 1.0f);   // 3.2 s

    TailPlayer<Process> play { c.rate, process };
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
    return play (0.5, false);
}

// A tail of each engine: one second of noise into a line of a synced 1/4
// note (PM: 110 ms) with feedback 0.1, then silence. Each engine runs its
// stages at their defaults (FORMANT's band-passes, LOFI's quantiser at a
// grid that is no whole number of steps); postFilter >= 0 switches the post
// filter of the whole plug-in on with that type.
struct EngineTailCase
{
    int engine;
    double rate;
    int postFilter = -1;
};

inline const EngineTailCase engineTailCases[] = {
    { 0, 48000.0 }, { 1, 48000.0 }, { 2, 48000.0 }, { 3, 48000.0 }, { 4, 48000.0 }, { 5, 48000.0 },
    { 0, 192000.0 }, { 1, 192000.0 }, { 2, 192000.0 }, { 3, 192000.0 }, { 4, 192000.0 }, { 5, 192000.0 },
};

inline std::string engineTailCaseName (const testing::TestParamInfo<EngineTailCase>& info)
{
    static const char* const names[] = { "Simple", "Dual", "MTap", "Lofi", "Formant", "Pm" };
    const auto& c = info.param;
    return std::string (names[c.engine]) + "_" + std::to_string ((int) c.rate) + "Hz"
           + (c.postFilter >= 0 ? "_postfilter" + std::to_string (c.postFilter) : "");
}

// The scenario through process and set, as glideTailPeak plays its own.
template <typename Process, typename Set>
float engineTailPeak (const EngineTailCase& c, Process&& process, Set&& set)
{
    set ("delay_enginetype", (float) c.engine);
    for (const char* id : { "simple_timesync", "mtap_timesync", "lofi_timesync", "formant_timesync", "dual_time1sync",
                            "dual_time2sync" })
        set (id, 1.0f);
    for (const char* id : { "simple_delaytime", "mtap_delaytime", "lofi_delaytime", "formant_delaytime", "dual_delaytime1",
                            "dual_delaytime2" })
        set (id, 0.7f);
    set ("pm_delaytime1", 0.8f);
    set ("pm_delaytime2", 0.8f);
    for (const char* id : { "delayshared_feedback", "pm_fb1", "pm_fb2" })
        set (id, 0.1f);
    set ("lofi_bit", 0.5f);
    set ("lofi_resample", 0.3f);
    if (c.postFilter >= 0)
    {
        set ("postfilter_onoff", 1.0f);
        set ("postfilter_filtertype", (float) c.postFilter);
    }

    TailPlayer<Process> play { c.rate, process };
    play (1.0, false);   // the times settle
    play (1.0, true);
    play (echoDecaySeconds (0.1f, 0.5, 4.0, 1.0e-6), false);
    return play (0.5, false);
}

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

// How much a parameter change scales the feedback, heard rather than read
// from the engine: a small impulse (so the saturation stays linear) runs
// through `changed` and its untouched `twin`; `change` reaches `changed`
// before the block that starts at `changeAt`. Returns the ratio of their
// loudest left samples in [from, to), where a repeat fed back after the
// change is heard.
template <typename E>
float feedbackScaleAfterChange (SettledEngine<E>& changed, SettledEngine<E>& twin,
                                std::initializer_list<std::pair<int, float>> change, int changeAt, int from, int to)
{
    std::vector<float> outputs[2];
    for (auto* s : { &changed, &twin })
    {
        std::vector<float> l ((size_t) to, 0.0f), r (l);
        l[0] = r[0] = 0.01f;
        std::vector<float> head (l.begin(), l.begin() + changeAt), headR (head);
        std::vector<float> tail (l.begin() + changeAt, l.end()), tailR (tail);
        s->runner.run (head, headR);
        if (s == &changed)
            s->set (change);
        s->runner.run (tail, tailR);
        head.insert (head.end(), tail.begin(), tail.end());
        outputs[s == &changed ? 0 : 1] = head;
    }
    return peakIn (outputs[0], from, to) / peakIn (outputs[1], from, to);
}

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
        stage.process (buffer, midi, mods, &mod1On, &mod2On, n, restart);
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
        std::vector<float> l ((size_t) (seconds * stage.getSampleRate()), 0.0f), r (l);
        run (l, r);
    }

    // Output of a run of `seconds` with an impulse on both sides at sample 0.
    std::vector<float> impulse (double seconds)
    {
        std::vector<float> l ((size_t) (seconds * stage.getSampleRate()), 0.0f), r (l);
        l[0] = r[0] = 1.0f;
        run (l, r);
        return l;
    }

    QvEcho3_DelayModeMainProc stage;
    TestPlayHead playHead { true };
    juce::AudioBuffer<float> mods;
    bool mod1On = false, mod2On = false;
};

// Test names of the engines 0..5.
inline const char* const delayEngineNames[] = { "Simple", "Dual", "MTap", "Lofi", "Formant", "Pm" };

// Settings under which each engine gives one plain echo within 60 ms: no
// feedback, a short time (59 ms for PM, 30 ms for the others), a single
// sounding line or tap, and LOFI left transparent. Engines 0..5.
inline std::vector<std::pair<const char*, float>> shortPlainEcho (int engine)
{
    switch (engine)
    {
        case 0: return { { "delayshared_feedback", 0 }, { "simple_timerange", 0 }, { "simple_delaytime", 0 } };
        case 1: return { { "delayshared_feedback", 0 }, { "dual_timerange1", 0 }, { "dual_delaytime1", 0 },
                         { "dual_timerange2", 0 }, { "dual_delaytime2", 0 } };
        case 2: return { { "delayshared_feedback", 0 }, { "mtap_timerange", 0 }, { "mtap_delaytime", 0 }, { "mtap_spread", 0 } };
        case 3: return { { "delayshared_feedback", 0 }, { "lofi_timerange", 0 }, { "lofi_delaytime", 0 },
                         { "lofi_bit", 0 }, { "lofi_resample", 0 } };
        case 4: return { { "delayshared_feedback", 0 }, { "formant_timerange", 0 }, { "formant_delaytime", 0 } };
        default: return { { "pm_delaytime1", 0.5f }, { "pm_fb1", 0 }, { "pm_fb2", 0 }, { "pm_mix2", 0 } };
    }
}

template <typename E>
struct Wipeable : E
{
    // Really empties what a clear empties: memory, feedback filters and reads.
    void wipeMemory()
    {
        for (auto& ring : this->rings)
            ring.wipe();
        for (auto* filterState : { this->feedbackLowCut.state, this->feedbackHighCut.state })
            filterState[0] = filterState[1] = 0.0f;
        for (auto& reader : this->readers)
            reader = QvAllpassReader();
        // The filters and reads an engine has beyond the shared ones (PM's
        // second high cut, M-TAP's tap reads, the LOFI and FORMANT stages).
        this->resetFeedbackAndReadStates();
    }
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

// Two twins of an engine with the same settings, noise in and both sources
// moving: one runs blocks of 256 in one call, the other the same blocks in
// parts of a single sample (every per-tick step on the first part). In single samples every read comes after all earlier samples are
// written, the plainest order there is; an engine that reads ahead over a
// stretch of samples must sound exactly the same. `changes` are made before
// block 8 (a switch that moves which lines or taps are read), and the
// transport restarts at block 14.
template <typename E>
void expectSampleBySampleSoundsTheSame (std::initializer_list<std::pair<int, float>> params,
                                        std::initializer_list<std::pair<int, float>> changes, float rate)
{
    constexpr int blockSize = 256, numBlocks = 24, total = blockSize * numBlocks;
    juce::AudioBuffer<float> mods (2, total);
    for (int i = 0; i < total; ++i)
    {
        mods.setSample (0, i, std::sin ((float) i * 0.002f));
        mods.setSample (1, i, 0.5f + 0.5f * std::sin ((float) i * 0.0007f));
    }

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> inputL (total), inputR (total);
    for (int i = 0; i < total; ++i) { inputL[(size_t) i] = noise (rng); inputR[(size_t) i] = noise (rng); }

    std::vector<float> outputs[2];
    for (int parts = 0; parts < 2; ++parts)
    {
        E engine;
        for (const auto& [index, value] : params)
            engine.setParameter (index, value);
        engine.setSampleRate (rate);
        auto left = inputL, right = inputR;

        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == 8)
                for (const auto& [index, value] : changes)
                    engine.setParameter (index, value);

            const int start = b * blockSize;
            const int partLength = parts == 1 ? 1 : blockSize;
            for (int offset = 0; offset < blockSize; offset += partLength)
            {
                const juce::AudioBuffer<float> modPart (const_cast<float* const*> (mods.getArrayOfReadPointers()), 2,
                                                        start + offset, partLength);
                engine.setTickPart ({ offset, blockSize });
                engine.process (left.data() + start + offset, right.data() + start + offset, modPart, true, true,
                                partLength, b == 14 && offset == 0);
            }
        }

        outputs[parts] = left;
        outputs[parts].insert (outputs[parts].end(), right.begin(), right.end());
    }

    EXPECT_GT (peakIn (outputs[0], 0, (int) outputs[0].size()), 0.01f) << "the engine is heard";
    EXPECT_TRUE (outputs[0] == outputs[1]) << "sample by sample differs, at " << rate << " Hz";
}
