#pragma once

#include "fxlib/QvFxLib_FxSlotUnit.h"
#include "support/SignalMeasures.h"
#include "support/TestPlayHead.h"

#include <cmath>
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
inline void setSlot (QvFxLib_FxSlotUnit& slot, int type, std::initializer_list<std::pair<int, float>> settings = {})
{
    const juce::String prefix = slot.getSlotIndex() == 0 ? "fxslot1_" : "fxslot2_";
    slot.parameterChanged (prefix + "fxtype", (float) type);
    for (const auto& [index, value] : settings)
        slot.parameterChanged (index < 5 ? prefix + "knob" + juce::String (index + 1)
                                         : prefix + "button" + juce::String (index - 4),
                               value);
}
