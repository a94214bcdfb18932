#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// The gate's stereo core: opens when the louder channel reaches the
// threshold, holds fully open for the release time after the level falls
// below it, and closes along a linear ramp. Both channels share one gain.
class QvFxLib_GateCore : public QvFxLib_TickSteps
{
public:
    enum State { closed = 0, open = 1, opening = 2, closing = 3 };

    explicit QvFxLib_GateCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.setSize (2, maxBlock); work.clear(); }
    void reset() noexcept;
    void process (float* left, float* right, int n) noexcept;

    void setAttackTime (float ms) noexcept;
    void setReleaseTime (float ms) noexcept;

    int getHoldLength() const noexcept { return holdLength; }
    float getGateGain() const noexcept { return g; }

    float threshold = 0.044668358f;
    float makeUp = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    QvFxLib_GainRamp dryRamp;

private:
    float sampleRate = 44100.0f;
    float attackMs = 3.971642f, releaseMs = 122.4745f;
    float attackStep = 0.0f, releaseStep = 0.0f;
    int holdLength = 0, holdCounter = 0;
    float g = 0.0f;
    State state = closed;
    juce::AudioBuffer<float> work;
};

// "Gate": a noise gate with linear attack and release and a hold time.
class QvFxLib_GateProc : public QvFxLib_CoreEffect<QvFxLib_GateCore, 1>
{
protected:
    void applyParameter (int index, float value) override;
};
