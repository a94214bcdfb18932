#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// Draws a random stereo position around the centre at a set rate and glides
// the balance of the wet signal there.
class QvFxLib_RndPannerCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_RndPannerCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.setSize (2, maxBlock); work.clear(); }
    void reset() noexcept;
    void process (float* left, float* right, int n) noexcept;

    void setRate (float hz) noexcept { rateHz = hz; increment = hz / sampleRate; }

    // Share of the time to the next draw that the balance takes to glide there.
    void setSmooth (float v) noexcept { smooth = v; }

    float getIncrement() const noexcept { return increment; }
    int getShortestGlide() const noexcept { return shortestGlide; }
    int getDrawCount() const noexcept { return draws; }
    float getPosition() const noexcept { return position; }

    float range = 0.5f, gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    QvFxLib_GainRamp dryRamp, leftRamp, rightRamp;

private:
    float sampleRate = 44100.0f;
    float rateHz = 1.4142135f, increment = 0.0f, counter = 0.0f;
    float smooth = 0.0f, position = 0.5f;
    int shortestGlide = 0, draws = 0;
    juce::Random random;
    juce::AudioBuffer<float> work;
};

// "Random Pan": the wet signal jumps or, with "Smooth", wanders between
// random positions; "Range" sets how far from the centre they may lie.
class QvFxLib_RndPannerProc : public QvFxLib_CoreEffect<QvFxLib_RndPannerCore, 1>
{
protected:
    void applyParameter (int index, float value) override;
};
