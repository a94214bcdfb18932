#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxProcBase.h"

#include <memory>

// One channel of "EnvDelay": the feedback delay whose time follows the
// loudness of the input, once per block.
class QvFxLib_EnvDelayCore
{
public:
    QvFxLib_EnvDelayCore (float rate, bool isLeftChannel);

    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setTempo (float newTempo) noexcept    { tempo = newTempo; updateBaseTime(); }
    void setTimeKnob (float v) noexcept        { timeKnob = v; updateBaseTime(); }
    void setSync (bool on) noexcept            { sync = on; updateBaseTime(); }
    void setEnvelopeAmount (float a) noexcept  { envelopeAmount = a; }
    void setEnvelopeSign (float s) noexcept    { envelopeSign = s; }
    void setFeedback (float fb) noexcept       { feedbackRamp.setTargetValue (fb); }
    void setPanGain (float g) noexcept         { panRamp.setTargetValue (g); }
    void setLevel (float v) noexcept           { levelRamp.setTargetValue (v); }

    void reset (bool realWipe) noexcept;
    void clearLine (bool realWipe) noexcept;

    // envelope: the block's input level; the delayed signal is added to x.
    void process (float* x, int numSamples, float envelope) noexcept;

private:
    void updateBaseTime() noexcept;
    void resetRamps() noexcept;

    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    bool isLeft = true;
    float timeKnob = 0.499f;
    bool sync = false;
    float envelopeAmount = 0.5f;
    float envelopeSign = 1.0f;
    float appliedGain = 0.5f;
    QvFxDelay::DcBlocker dcBlocker;

    std::vector<float> wet, times;
    QvFxLib_ClearableRing line;
    QvFxDelay::TimeGlide glide;
    double glideCoefficient = 0.0;
    QvAllpassReader reader;
    QvLinearRamp baseTimeRamp, feedbackRamp, panRamp, levelRamp, dipRamp;
};

// Effect type 2, "EnvDelay".
class QvFxLib_EnvDelayProc : public QvFxLib_FxProcBase
{
public:
    QvFxLib_EnvDelayProc();
    ~QvFxLib_EnvDelayProc() override;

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
    std::unique_ptr<QvFxLib_EnvDelayCore> leftCore, rightCore;
};
