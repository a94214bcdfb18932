#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host transport that plays on at 120 BPM; the benchmark moves ppq on.
struct BenchPlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        return info;
    }
};
