#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the tremolo: the level follows 1 - depth x a raised sine,
// which "Sin/Squ" stretches toward a square by scaling it up to 4 and
// clipping at 1.
class QvFxLib_TremoloPanCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_TremoloPanCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }
    void reset() noexcept;
    void process (float* in, const float* phases, int n) noexcept { run (in, phases, nullptr, n, nullptr); }
    void processLeaving (float* in, const float* phases, const float* leavingPhases, int n,
                         const QvSwitchFade& fade) noexcept
    {
        run (in, phases, leavingPhases, n, &fade);
    }

    // "Sin/Squ": a new shape crossfades from the one it leaves.
    void setShape (float newShape) noexcept;

    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f, shape = 1.0f;
    float modulation = 0.0f;   // the attenuation of the last sample
    QvLinearRamp depthRamp;
    QvFxLib_GainRamp dryRamp;

private:
    void run (float* in, const float* phases, const float* leavingPhases, int n, const QvSwitchFade* sweepFade) noexcept;

    std::vector<float> work;
    QvSwitchFade shapeFade;
    float leavingShape = 1.0f, wantedShape = 1.0f;
};

// "Tremolo/Pan": a tremolo, or with "Width" on an auto-pan whose right
// channel runs half a cycle behind the left one.
class QvFxLib_TremoloPanProc : public QvFxLib_LfoEffect<QvFxLib_TremoloPanCore>
{
public:
    QvFxLib_TremoloPanProc() : QvFxLib_LfoEffect (0.1f, 12.0f, false) {}

protected:
    void applyParameter (int index, float value) override;
};
