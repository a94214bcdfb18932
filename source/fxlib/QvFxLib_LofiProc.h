#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the lo-fi stage: the signal is quantised to a coarse step
// that "Lofi" sets and the LFO widens once per tick, then darkened by a
// one-pole low-pass.
class QvFxLib_LofiCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_LofiCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }
    void reset() noexcept;
    void process (float* in, const float* phases, int n) noexcept;

    // Quantisation step (on the doubled signal) for a lofi amount plus modulation s.
    static float stepFor (float s) noexcept
    {
        if (! (s >= 0.0f))
            return 0.000100016594f;
        return 1.0f - (std::min (1.0f, s) * -0.89989996f + 0.99989998f);
    }

    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    float modulation = 0.0f;   // the tick's last sample's, sets the next tick's step
    float step = stepFor (0.0f);   // this tick's
    QvLinearRamp lofiRamp, depthRamp, cutoffRamp;
    QvFxLib_GainRamp dryRamp;

private:
    float sampleRate = 44100.0f;
    QvFxLib_OnePole lowPass;
    std::vector<float> work;
};

// "Lofi": amplitude quantisation with an LFO-modulated step and a "HiDamp"
// low-pass; no sample-rate reduction. Width is off by default.
class QvFxLib_LofiProc : public QvFxLib_LfoEffect<QvFxLib_LofiCore>
{
public:
    QvFxLib_LofiProc() : QvFxLib_LfoEffect (0.05f, 10.0f, false) {}

protected:
    void applyParameter (int index, float value) override;
};
