#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxProcBase.h"

#include <memory>

// One channel of the "Delay" effect: a feedback delay with tempo sync, a soft
// saturator and a DC blocker in the feedback path, an optional high-damp
// low-pass on the delayed signal, and level x pan gain on it.
class QvFxLib_SimpleDelayCore
{
public:
    QvFxLib_SimpleDelayCore (float rate, bool isLeftChannel);

    // Not for the audio thread: ramps jump to their targets, the line is
    // reallocated empty.
    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setTempo (float newTempo) noexcept { tempo = newTempo; updateDelayTime(); }
    void setTimeKnob (float v) noexcept     { timeKnob = v; updateDelayTime(); }
    void setSync (bool on) noexcept         { sync = on; updateDelayTime(); }
    void setFeedback (float fb) noexcept    { feedbackRamp.setTargetValue (fb); }
    void setHighDamp (bool on, float hz) noexcept { highDampOn = on; cutoffRamp.setTargetValue (hz); }
    void setPanGain (float g) noexcept      { panRamp.setTargetValue (g); }
    void setLevel (float v) noexcept        { levelRamp.setTargetValue (v); }

    void reset (bool realWipe) noexcept;
    void clearLine (bool realWipe) noexcept;

    // x is the channel in place; the delayed signal is added to it.
    void process (float* x, int numSamples) noexcept;

private:
    void updateDelayTime() noexcept;
    void resetRamps() noexcept;

    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    bool isLeft = true;
    float timeKnob = 0.5f;
    bool sync = false;
    bool highDampOn = false;
    float appliedGain = 0.5f;
    QvFxDelay::DcBlocker dcBlocker;

    std::vector<float> wet, times;
    QvFxLib_ClearableRing line;
    QvFxDelay::TimeGlide glide;
    double glideCoefficient = 0.0;
    QvAllpassReader reader;
    QvLinearRamp timeRamp, panRamp, feedbackRamp, dipRamp, levelRamp, cutoffRamp;
    QvFxLib_OnePole lowPass;
};

// Effect type 1, "Delay". The one effect that honours the slot's clear request.
class QvFxLib_SimpleDelayProc : public QvFxLib_FxProcBase
{
public:
    QvFxLib_SimpleDelayProc();
    ~QvFxLib_SimpleDelayProc() override;

    void initialise() override;
    void clearBuffers() override;

protected:
    void applyParameter (int index, float value) override;
    void resetEffect() override;
    void sampleRateChanged() override;
    void allocateWorkBuffers (int numSamples) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
    void tempoChanged() override;

private:
    std::unique_ptr<QvFxLib_SimpleDelayCore> leftCore, rightCore;
};
