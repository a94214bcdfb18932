#pragma once

#include "engine/QvEcho3_ModGenBase.h"
#include "engine/QvSongPhase.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Turns the host tempo, the sample rate and a note length into the per-sample
// advance of a pattern cycle of P step positions.
class QvSimpleClock2
{
public:
    static constexpr int numNoteLengths = 20;

    QvSimpleClock2() { updateRate(); }
    virtual ~QvSimpleClock2() = default;

    void setSampleRate (float newSampleRate) noexcept
    {
        sampleRate = newSampleRate > 0.0f ? newSampleRate : 44100.0f;
        updateRate();
    }

    void setBpm (float newBpm) noexcept
    {
        bpm = newBpm > 0.0f ? newBpm : 120.0f;
        updateRate();
    }

    void updateRate() noexcept;

    // Step rate in Hz of a note length at the current tempo (0 outside the table).
    float getStepRate (int type) const noexcept;

    double getPhaseIncrement() const noexcept { return phaseIncrement; }

protected:
    float sampleRate = 44100.0f;
    float bpm = 120.0f;
    // Double precision: the phase is held against the song position each
    // tick and summed per sample; far into a song single precision would put
    // it samples off.
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double cyclesPerBeat = 0.0;
    double phaseWrap = 1.0;
    int noteLengthType = 7;
    double cycleFraction = 0.0625;
    double indexScale = 16.0 - 0.00001;
};

// The step engine shared by the step and grid sequencers: the cycle is locked
// to the song position, each position maps to a step index by the direction,
// and the index being played is published for the panels.
class QvSeqStepEngine : public QvSimpleClock2
{
public:
    static constexpr int maxSteps = 16;
    static constexpr int numDirections = 6;
    enum Direction { forward, reverse, pingPong, pingPongRepeat, randomStep, randomWalk };

    void setDirection (int d) noexcept;
    void setSize (int s) noexcept;
    void setSpeed (int t) noexcept;

    int getSize() const noexcept { return size; }
    int getDirection() const noexcept { return direction; }
    int getPositions() const noexcept { return positions; }
    int getShownIndex() const noexcept { return lastShownIndex; }

    // Message thread: the step index published since the last call, if any.
    std::optional<int> takeDisplayIndex() noexcept
    {
        if (const auto index = publishedIndex.take())
            return (int) *index;
        return std::nullopt;
    }

protected:
    // Runs the engine over n samples, from song position ppq (quarter notes)
    // when alignToSong is set, else on from where the last call ended.
    // onNewStep (j) is called when step j begins; sampleValue() gives each output.
    template <typename OnNewStep, typename SampleValue>
    void runSteps (float* out, int n, bool alignToSong, double ppq, OnNewStep&& onNewStep, SampleValue&& sampleValue) noexcept
    {
        // Count-in (negative) positions land in [0, 1) as well.
        if (alignToSong)
            phase = qvPhaseFollowingSong (phase, cyclesPerBeat, ppq);

        if (! (phase >= 0.0 && phase < phaseWrap))
            phase = 0.0;

        for (int i = 0; i < n; ++i)
        {
            phase += phaseIncrement;
            if (phase >= phaseWrap)
                phase -= phaseWrap;

            const int raw = std::clamp ((int) (phase * indexScale), 0, positions - 1);
            if (raw != lastRawIndex)
            {
                lastRawIndex = raw;
                currentIndex = indexForPosition (raw);
                onNewStep (currentIndex);
            }

            out[i] = sampleValue();
        }

        if (n > 0 && direction != randomStep)
            showIndex (currentIndex);
    }

    // The transport stopped: back to the cycle start, the panels show step 0.
    void resetPosition() noexcept
    {
        phase = 0.0;
        showIndex (0);
    }

private:
    void updatePositions() noexcept;
    int indexForPosition (int raw) noexcept;
    void showIndex (int j) noexcept;

    int size = maxSteps;
    int positions = maxSteps;
    int lastShownIndex = -1;
    int lastRawIndex = -1;
    int currentIndex = 0;
    int direction = forward;
    int walkPosition = 0;
    int lastRandomIndex = 0;
    // Seeded once: a generator seeded anew per step would repeat its choices
    // in an offline render, where steps follow each other within microseconds.
    juce::Random random;
    QvDisplayNumber publishedIndex;
};
