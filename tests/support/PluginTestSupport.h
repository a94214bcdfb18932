#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <algorithm>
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
