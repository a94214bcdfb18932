#pragma once

#include "delay/QvEcho3_DelayModeBase.h"
#include "engine/QvParamCurves.h"
#include "engine/QvSwitchFade.h"

#include <array>
#include <cmath>
#include <cstdint>

// Ramp of the grain loops: 0..1 once per grain period.
class QvPmRampPhasor
{
public:
    void setFrequency (float hz) noexcept;
    void setSampleRate (float rate) noexcept;
    void process (float* out, int numSamples) noexcept;

    float sampleRate = 44100.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float frequency = 0.0f;
};

// Delay engine "PM": two short mono lines fed by the input's mono sum, each
// with its own time from a table, modulation, saturating feedback, level, pan
// and polarity. A hold crossfades both lines from their live signal to
// windowed grain loops read from a frozen copy of what was last written.
//
// Rings 0 and 1 are lines 1 and 2, each read through an all-pass
// interpolator of its own (lineStates); holdBuffer mirrors what each ring
// receives while the hold is fully off.
class QvPmDelayUnit3 : public QvEcho3_DelayModeBase
{
public:
    QvPmDelayUnit3();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, bool restart) override;
    void setSampleRate (float newSampleRate) override;
    void setBpm (float newBpm) override;
    void reset() override;
    void clearBuffers() override;
    void setMaxBlockSize (int numSamples) override;

    enum ParameterIndex
    {
        delayTime1Index, time1Mod1Index, time1Mod2Index, delayTime2Index, time2Mod1Index, time2Mod2Index,
        timeAdjustIndex, timeMultiplierIndex, holdIndex, holdReverseIndex,
        feedback1Index, feedback1Mod1Index, feedback1Mod2Index, highCut1Index,
        feedback2Index, feedback2Mod1Index, feedback2Mod2Index, highCut2Index,
        mix1Index, mix2Index, pan1Index, pan2Index, phaseInvert1Index, phaseInvert2Index, timeLinkIndex,
        numParameters
    };

    static constexpr int numTimeSteps = 60;
    static const std::array<float, numTimeSteps> pmDelayTimeTable;   // ms
    static const std::array<float, 8> pmTimeMultipliers;

    // A line's time from the table for a time knob value, in seconds, and
    // its feedback's low cut and high cut in Hz.
    static float tableTimeFor (float value) noexcept;
    static constexpr float feedbackLowCutHz = 70.0f;
    static float feedbackHighCutFor (float v) noexcept { return 800.0f + 14200.0f * levelSkew (v); }
    // The factors on both lines' times (the multiplier step and the fine
    // adjust) and a line's level into the output for its mix knob.
    static float timeMultiplierFor (float value) noexcept { return pmTimeMultipliers[(size_t) stepFor (value, 7)]; }
    static float timeAdjustFor (float v) noexcept { return 0.5f + 0.5f * v; }
    // Where a line's time (modulated or not) is held.
    static constexpr float shortestLineTime = 0.001f, longestLineTime = 4.0f;
    // The time a line plays, in seconds, for its time knob and the shared
    // multiplier and adjust values, once the ramps have arrived.
    static float lineTimeFor (float timeValue, float multiplierValue, float adjustValue) noexcept
    {
        const float factor = timeMultiplierFor (multiplierValue) * timeAdjustFor (adjustValue);
        return juce::jlimit (shortestLineTime, longestLineTime, factor * tableTimeFor (timeValue));
    }
    static float mixGainFor (float v) noexcept { return std::sqrt (v) * 1.7f; }

    // For inspection.
    float getHoldGain() const noexcept { return holdGainRamp.getCurrentValue(); }
    float getLineTimeTarget (int line) const noexcept
    {
        return line == 0 ? delayTimeRamp.getTargetValue() : time2Ramp.getTargetValue();
    }
    float getTimeMultiplierTarget() const noexcept { return timeMultiplierRamp.getTargetValue(); }

protected:
    void applyParameter (int index, float value) override;
    int timeGlideTicks() const noexcept override
    {
        return std::max ({ delayTimeRamp.getNumSteps(), time2Ramp.getNumSteps(), timeAdjustRamp.getNumSteps(), timeMultiplierRamp.getNumSteps() });
    }
    int feedbackGlideTicks() const noexcept override { return std::max (feedbackRamp.getNumSteps(), feedback2Ramp.getNumSteps()); }
    void resetFeedbackAndReadStates() noexcept override;

private:
    void allocateDelayBuffer();
    void setHold (bool on);
    void recordFrozenPeak (int numFrames) noexcept;
    float frozenPeakWithin (float frames) const noexcept;
    static int stepFor (float value, int lastStep) noexcept;

    bool timeLinkOn = false;
    juce::AudioBuffer<float> lineScratch, phasorScratch;
    QvLinearRamp time2Ramp, time2ModDepth1, time2ModDepth2, timeAdjustRamp, timeMultiplierRamp;
    QvLinearRamp feedback2Ramp, highCut2Ramp, feedback2ModDepth1, feedback2ModDepth2;
    QvLinearRamp pan1LeftRamp, pan2LeftRamp, pan1RightRamp, pan2RightRamp, mix1Ramp, mix2Ramp;
    QvLinearRamp holdGainRamp;
    OnePoleLpCore highCut2;
    float phaseSign1 = 1.0f, phaseSign2 = 1.0f;
    // A line's polarity turned fades through 0 to the other sign; the first
    // block takes the polarity as it stands.
    QvSwitchFade polarityTurn[2];
    float runningSign[2] = { 1.0f, 1.0f };
    bool polarityTaken = false;
    bool holdOn = false;
    bool holdStarted = false;
    bool holdReverseOn = false;
    QvDelayRing holdBuffer[2];
    QvPmRampPhasor holdPhasor[2];
    juce::dsp::LookupTable<float> windowTable;
    float holdLoopLength[2] = { 0.0f, 0.0f };

    // How loud the frozen copy is, for the tail's report, learnt as it is
    // written so that a hold's start needs no pass over up to 4 s of it: for
    // each level of peakLadder, the count of frames recorded when a call's
    // frames last reached it. heldPeak bounds what the running hold loops.
    static constexpr int peakLevels = 11;
    std::int64_t framesRecorded = 0;
    std::int64_t lastReached[peakLevels] {};
    float heldPeak = 0.0f;
    float lineStates[2] = { 0.0f, 0.0f };
    int delayLength = 0;
};
