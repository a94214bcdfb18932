#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host play head whose transport and tempo a test sets directly; a tempo
// of 0 or less is not reported at all.
struct TestPlayHead : juce::AudioPlayHead
{
    TestPlayHead() = default;
    explicit TestPlayHead (bool isPlaying) : playing (isPlaying) {}

    bool playing = false;
    double bpm = 120.0;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }
};
