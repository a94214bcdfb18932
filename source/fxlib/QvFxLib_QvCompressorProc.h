#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the compressor: a hard-knee feed-forward design with an
// instant-attack peak detector, a smoothed gain and a make-up gain.
class QvFxLib_QvCompressorCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_QvCompressorCore (float rate);

    void setSampleRate (float rate);
    void allocate (int) {}
    void reset() noexcept;
    void process (float* x, int n) noexcept;

    void setThreshold (float linear) noexcept;
    void setRatio (float r) noexcept;
    void setAttack (float seconds) noexcept { attackTime = seconds; attack = coefficientFor (seconds); }
    void setRelease (float seconds) noexcept;

    float getRatio() const noexcept { return ratio; }

    QvFxLib_GainRamp makeUpRamp;

private:
    // Covers 99 % of a step in t seconds.
    float coefficientFor (float t) const noexcept { return std::exp (-4.605f / (sampleRate * t)); }

    float sampleRate = 44100.0f;
    float threshold = 1.9952623f, ratio = 1.0f, exponent = 0.0f, knee = 1.0f;
    float attackTime = 0.0017138978f, releaseTime = 0.07071067f;
    float attack = 0.0f, release = 0.0f, decay = 0.0f;
    float envelope = 0.0f, gainState = 1.0f;
};

// "Compressor": each channel compressed on its own, no dry/wet mix.
class QvFxLib_QvCompressorProc : public QvFxLib_CoreEffect<QvFxLib_QvCompressorCore, 2>
{
protected:
    void applyParameter (int index, float value) override;
};
