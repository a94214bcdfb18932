#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host play head whose transport and tempo a test sets directly.
struct TestPlayHead : juce::AudioPlayHead
{
    bool playing = false;
    double bpm = 120.0;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        return info;
    }
};
