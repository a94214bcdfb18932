#pragma once

#include "fxlib/QvFxLib_SweptLineCore.h"

// One channel of the flanger: a 500 ms line read 1 sample + 2 ms + an
// LFO-swept 7 ms + a manual 8 ms scaled by 1 - Mod back, with strong
// feedback through the soft saturator and an 80 Hz high-pass.
class QvFxLib_FlangerCore : public QvFxLib_SweptLineCore
{
public:
    explicit QvFxLib_FlangerCore (float rate);

    static constexpr Shape coreShape { 0.5f, 0.002f, 0.007f, 80.0f, QvControlClock::gainGlide };
    static constexpr float manualSeconds = 0.008f;

    // The share of the read fed back for an "FB" knob value.
    static float feedbackFor (float v) noexcept { return 0.2f + 0.77f * mirroredLevelSkew (v); }

    void setSampleRate (float rate);
    void reset() noexcept { resetCore (0.8292871f); }
    void process (float* in, const float* phases, int n) noexcept;
    void processLeaving (float* in, const float* phases, const float* leavingPhases, int n,
                         const QvSwitchFade& fade) noexcept;
    static void processPair (QvFxLib_FlangerCore& left, QvFxLib_FlangerCore& right, float* inLeft, float* inRight,
                             const float* phasesLeft, const float* phasesRight, int n) noexcept;

    // The loop of process for numChannels cores side by side, the reader's
    // and the feedback filter's state in locals: each sample's read waits on
    // the interpolator's last output, and a second channel fills the wait.
    template <int numChannels>
    static void run (QvFxLib_FlangerCore* const* cores, float* const* ins, const float* const* phases, int n) noexcept;

    float delayAt (float t, float m) const noexcept
    {
        return 1.0f + baseDelay + sweep * t * t + manualRange * (1.0f - m);
    }

private:
    float manualRange = 0.0f;
};

// "Flanger": a very short swept delay with strong saturated feedback; "Mod"
// shortens the delay the sweep centres on. Width is off by default.
class QvFxLib_FlangerProc : public QvFxLib_LfoEffect<QvFxLib_FlangerCore>
{
public:
    QvFxLib_FlangerProc() : QvFxLib_LfoEffect (0.05f, 10.0f, false) {}

protected:
    void applyParameter (int index, float value) override;
};
