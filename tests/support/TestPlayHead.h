#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host play head whose transport, tempo and song position a test sets
// directly; a tempo of 0 or less is not reported at all.
struct TestPlayHead : juce::AudioPlayHead
{
    TestPlayHead() = default;
    explicit TestPlayHead (bool isPlaying) : playing (isPlaying) {}

    bool playing = false;
    double bpm = 120.0;
    bool hasPosition = true;
    bool reportsSongPosition = true; // false: the transport and tempo only
    double ppq = 0.0; // song position in quarter notes

    // Moves the song position on by a block while the transport plays, as a host does.
    void advance (int numSamples, double sampleRate)
    {
        if (playing)
            ppq += (double) numSamples * bpm / (60.0 * sampleRate);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        if (reportsSongPosition)
            info.setPpqPosition (ppq);
        if (bpm > 0.0)
            info.setBpm (bpm);
        return info;
    }
};
