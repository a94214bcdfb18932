#pragma once

#include "delay/QvEcho3_DelayModeBase.h"

// Delay engine "DUAL": two independently timed stereo lines. Line 1 is a
// plain delay of the input; line 2 carries the feedback, taken from the sum of
// both lines, so every repeat of line 1 also re-enters line 2.
//
// Rings: 0 line 1 left, 1 line 2 left, 2 line 1 right, 3 line 2 right, each
// read through the reader of the same number.
class QvDualDelayUnit : public QvEcho3_DelayModeBase
{
public:
    QvDualDelayUnit();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, bool restart) override;
    void setSampleRate (float newSampleRate) override;
    void setBpm (float newBpm) override;
    void reset() override;
    void clearBuffers() override;

    enum ParameterIndex
    {
        timeRange1Index, delayTime1Index, time1Mod1Index, time1Mod2Index, time1SyncIndex, pingPong1Index,
        timeRange2Index, delayTime2Index, time2Mod1Index, time2Mod2Index, time2SyncIndex, pingPong2Index,
        feedbackIndex, feedbackMod1Index, feedbackMod2Index, crossFeedbackIndex,
        feedbackLowCutIndex, feedbackHighCutIndex
    };

protected:
    void applyParameter (int index, float value) override;
    int timeGlideTicks() const noexcept override { return std::max (line1TimeRamp.getNumSteps(), line2TimeRamp.getNumSteps()); }

private:
    void allocateDelayBuffer();
    void updateDelayTime1();
    void updateDelayTime2();
    void switchPingPong (float* left, float* right, const float* times1, const float* times2, const float* feedback,
                         float dip, float own, float cross, int numSamples) noexcept;

    QvLinearRamp line1TimeRamp, line2TimeRamp;
    QvLinearRamp line1ModDepth1, line1ModDepth2, line2ModDepth1, line2ModDepth2;
    float line1TimeValue = 0.5f, line2TimeValue = 0.0f;
    bool line1SyncOn = false, line2SyncOn = false, line1PingPongOn = false, line2PingPongOn = false;
    int delayLength = 0;
    int line1Range = 1, line2Range = 1;
};
