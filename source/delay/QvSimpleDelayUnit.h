/*
 * Declares a delay mode that adds time, offset and ping-pong handling to the rings, ramps and
 * feedback filters it uses from its base class.
 */
#pragma once

#include "delay/QvEcho3_DelayModeBase.h"

// Delay engine "SIMPLE": one stereo line with a right-side time offset,
// ping-pong and cross-feedback.
class QvSimpleDelayUnit : public QvEcho3_DelayModeBase
{
public:
    QvSimpleDelayUnit();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, bool restart) override;
    void setSampleRate (float newSampleRate) override;
    void setBpm (float newBpm) override;
    void reset() override;
    void clearBuffers() override;

    // The entries from feedbackIndex to feedbackHighCutIndex must stay together and in order,
    // since applyParameter passes them on by their distance from feedbackIndex.
    enum ParameterIndex
    {
        timeRangeIndex, delayTimeIndex, timeMod1Index, timeMod2Index, timeSyncIndex, pingPongIndex,
        timeOffsetIndex, feedbackIndex, feedbackMod1Index, feedbackMod2Index, crossFeedbackIndex,
        feedbackLowCutIndex, feedbackHighCutIndex
    };

protected:
    void applyParameter (int index, float value) override;
    void allocateDelayBuffer();
    // For blocks with both times held, given in seconds and already clipped, and ping-pong off.
    void processAtSteadyTimes (float* left, float* right, float timeLeft, float timeRight, const float* feedback,
                               float dip, float own, float cross, int numSamples) noexcept;

    // The first samples of a block while a ping-pong switch fades.
    void switchPingPong (float* left, float* right, const float* timeLeft, const float* timeRight,
                         const float* feedback, float dip, float own, float cross, int numSamples) noexcept;

    // Set by allocateDelayBuffer and shared by both rings.
    int delayLength = 0;
};
