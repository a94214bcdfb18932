#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "support/TestPlayHead.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Sets a parameter of a processor by identifier to a plain value, the way a
// host's automation does.
inline void setPlainValue (juce::AudioProcessor& processor, const juce::String& id, float plain)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    FAIL() << "no parameter " << id;
}

// Runs two equally long channels through processBlock in place, in blocks.
inline void processInBlocks (juce::AudioProcessor& processor, std::vector<float>& left, std::vector<float>& right,
                             int blockSize)
{
    juce::MidiBuffer midi;
    for (int pos = 0; pos < (int) left.size(); pos += blockSize)
    {
        float* channels[] = { left.data() + pos, right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, std::min (blockSize, (int) left.size() - pos));
        processor.processBlock (view, midi);
    }
}

// One block of noise in [-1, 1) from random through processBlock; whether
// every output sample was finite, and the loudest magnitude among them.
struct NoiseBlockResult
{
    bool finite = true;
    float loudest = 0.0f;
};

inline NoiseBlockResult processNoiseBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                           juce::MidiBuffer& midi, juce::Random& random)
{
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    processor.processBlock (buffer, midi);

    NoiseBlockResult result;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            result.finite = result.finite && std::isfinite (buffer.getSample (ch, i));
            result.loudest = std::max (result.loudest, std::abs (buffer.getSample (ch, i)));
        }
    return result;
}

using PlainValues = std::vector<std::pair<std::string, float>>;

// Runs two equally long channels through processBlock in place, in host
// blocks whose sizes nextSize () gives in turn, making `changes` before the
// block that starts at changeAt (a block is cut there, so every size takes
// them at that sample). With a play head, its song position follows the
// samples from where it stood. nextSize may take the sample at which the
// block starts, to set the play head or parameters for that block.
template <typename NextSize>
void processSession (juce::AudioProcessor& processor, std::vector<float>& left, std::vector<float>& right,
                     NextSize&& nextSize, int changeAt, const PlainValues& changes,
                     TestPlayHead* playHead, double sampleRate)
{
    const int length = (int) left.size();
    const double startPpq = playHead != nullptr ? playHead->ppq : 0.0;
    juce::MidiBuffer midi;
    for (int done = 0; done < length;)
    {
        if (done == changeAt)
            for (const auto& [id, value] : changes)
                setPlainValue (processor, id, value);

        int n = 0;
        if constexpr (std::is_invocable_v<NextSize&, int>)
            n = std::min ((int) nextSize (done), length - done);
        else
            n = std::min ((int) nextSize(), length - done);
        if (done < changeAt)
            n = std::min (n, changeAt - done);
        if (playHead != nullptr)
            playHead->ppq = startPpq + (double) done * playHead->bpm / (60.0 * sampleRate);

        float* channels[] = { left.data() + done, right.data() + done };
        juce::AudioBuffer<float> view (channels, 2, n);
        processor.processBlock (view, midi);
        done += n;
    }
}
