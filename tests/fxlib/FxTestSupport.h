#pragma once

#include "fxlib/QvFxLib_FxSlotUnit.h"
#include "support/SignalMeasures.h"
#include "support/TestPlayHead.h"

#include <cmath>
#include <complex>
#include <vector>

// A stereo signal run through a slot or an effect in blocks.
struct Stereo
{
    explicit Stereo (int n = 0) : left ((size_t) n, 0.0f), right ((size_t) n, 0.0f) {}

    static Stereo impulse (int n, float height = 1.0f, int at = 0)
    {
        Stereo s (n);
        s.left[(size_t) at] = s.right[(size_t) at] = height;
        return s;
    }

    static Stereo noise (int n, float scale = 1.0f, int seed = 1)
    {
        Stereo s (n);
        juce::Random random (seed);
        for (int i = 0; i < n; ++i)
        {
            s.left[(size_t) i] = scale * (2.0f * random.nextFloat() - 1.0f);
            s.right[(size_t) i] = scale * (2.0f * random.nextFloat() - 1.0f);
        }
        return s;
    }

    static Stereo sine (int n, double hz, double rate, float amplitude = 1.0f)
    {
        Stereo s (n);
        for (int i = 0; i < n; ++i)
            s.left[(size_t) i] = s.right[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        return s;
    }

    int size() const { return (int) left.size(); }

    std::vector<float> left, right;
};

// Runs x in place through processor (a slot or an effect) in blocks of blockSize.
template <typename Processor>
void runBlocks (Processor& processor, Stereo& x, int blockSize = 256, bool restartFirst = false)
{
    juce::MidiBuffer midi;
    for (int pos = 0; pos < x.size(); pos += blockSize)
    {
        const int n = std::min (blockSize, x.size() - pos);
        float* channels[] = { x.left.data() + pos, x.right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, n);
        processor.process (view, midi, n, restartFirst && pos == 0);
    }
}

// Runs x in place through processor in blocks of blockSize, calling
// beforeBlock (block index, first sample, length) ahead of each block: for
// settings or tempos that change as the audio runs.
template <typename Processor, typename BeforeBlock>
void runBlocksChanging (Processor& processor, Stereo& x, int blockSize, BeforeBlock&& beforeBlock)
{
    juce::MidiBuffer midi;
    for (int pos = 0, block = 0; pos < x.size(); pos += blockSize, ++block)
    {
        const int n = std::min (blockSize, x.size() - pos);
        beforeBlock (block, pos, n);
        float* channels[] = { x.left.data() + pos, x.right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, n);
        processor.process (view, midi, n, false);
    }
}

template <typename Processor>
void runSilence (Processor& processor, double seconds, double rate, int blockSize = 256)
{
    Stereo x ((int) (seconds * rate));
    runBlocks (processor, x, blockSize);
}

// The first index at or after from whose magnitude exceeds threshold, or -1.
inline int firstAbove (const std::vector<float>& x, float threshold, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > threshold)
            return i;
    return -1;
}

// A slot with one effect type picked and its knobs set as given (index 0..8).
using Settings = std::vector<std::pair<int, float>>;

// A row of a table of cases: a type with its knobs, named for the trace.
struct TypeCase
{
    const char* what;
    int type;
    Settings knobs;
};

inline void setSlot (QvFxLib_FxSlotUnit& slot, int type, const Settings& settings = {})
{
    const juce::String prefix = slot.getSlotIndex() == 0 ? "fxslot1_" : "fxslot2_";
    slot.parameterChanged (prefix + "fxtype", (float) type);
    for (const auto& [index, value] : settings)
        slot.parameterChanged (index < 5 ? prefix + "knob" + juce::String (index + 1)
                                         : prefix + "button" + juce::String (index - 4),
                               value);
}

// An effect processor driven directly, prepared for a rate and a block size.
template <typename Effect>
struct EffectRig
{
    explicit EffectRig (double rateToUse = 44100.0, int blockToUse = 512) : rate (rateToUse), block (blockToUse)
    {
        fx.prepareToPlay (rate, block);
    }

    // Knob and switch values by fxParamIndex; they take effect at the next block.
    EffectRig& set (std::initializer_list<std::pair<int, float>> settings)
    {
        for (const auto& [index, value] : settings)
            fx.setParameter (index, value);
        return *this;
    }

    void run (Stereo& x, int blockSize = 0) { runBlocks (fx, x, blockSize > 0 ? blockSize : block); }

    // Runs silent blocks so every ramp reaches its target.
    void settle (int blocks = 1200, int blockSize = 32)
    {
        Stereo x (blocks * blockSize);
        runBlocks (fx, x, blockSize);
    }

    // Runs a constant level on both channels and returns the last left output.
    float dc (float level, int samples, int blockSize = 0)
    {
        Stereo x (samples);
        std::fill (x.left.begin(), x.left.end(), level);
        std::fill (x.right.begin(), x.right.end(), level);
        run (x, blockSize);
        return x.left.back();
    }

    Effect fx;
    double rate;
    int block;
};

// Complex response at hz of x[from .. from + length), for impulse responses.
inline std::complex<double> dft (const std::vector<float>& x, double hz, double rate, int from = 0, int length = -1)
{
    if (length < 0)
        length = (int) x.size() - from;
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    for (int i = 0; i < length; ++i)
        sum += (double) x[(size_t) (from + i)] * std::polar (1.0, -w * i);
    return sum;
}

// Amplitude of a sinusoid at hz in x[from .. from + length) (Hann window).
inline double toneAmplitude (const std::vector<float>& x, double hz, double rate, int from, int length)
{
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    for (int i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / length);
        sum += hann * (double) x[(size_t) (from + i)] * std::polar (1.0, -w * i);
    }
    return 4.0 * std::abs (sum) / length;
}

inline double toDb (double x) { return 20.0 * std::log10 (x); }
