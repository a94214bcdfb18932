#pragma once

#include "fxlib/QvFxLib_SweptLineCore.h"

// One channel of the chorus: the input, low-passed at 8 kHz, runs through a
// 100 ms line read 7 ms plus a swept share of 15 ms back; part of the read is
// fed back through a 60 Hz high-pass.
class QvFxLib_ChorusCore : public QvFxLib_SweptLineCore
{
public:
    explicit QvFxLib_ChorusCore (float rate);

    static constexpr Shape coreShape { 0.1f, 0.007f, 0.015f, 60.0f, QvControlClock::modDepthGlide };

    // The share of the read fed back for an "FB" knob value.
    static float feedbackFor (float v) noexcept { return 0.1f + 0.4f * v; }

    void setSampleRate (float rate);
    void reset() noexcept { resetCore (0.1f); inputLowPass.state = 0.0f; }
    void process (float* in, const float* phases, int n) noexcept;
    void processLeaving (float* in, const float* phases, const float* leavingPhases, int n,
                         const QvSwitchFade& fade) noexcept;
    static void processPair (QvFxLib_ChorusCore& left, QvFxLib_ChorusCore& right, float* inLeft, float* inRight,
                             const float* phasesLeft, const float* phasesRight, int n) noexcept;

    // The loop of process for numChannels cores side by side, the reader's
    // and the feedback filter's state in locals: each sample's read waits on
    // the interpolator's last output, and a second channel fills the wait.
    template <int numChannels>
    static void run (QvFxLib_ChorusCore* const* cores, float* const* ins, const float* const* phases, int n) noexcept;

    // The delay in samples the sweep reaches at a triangle value t (0..1).
    float delayAt (float t) const noexcept { return baseDelay + sweep * depth * t * t; }

private:
    void clearMemory() noexcept;

    float depth = 0.5f;
    QvFxLib_OnePole inputLowPass;
};

// "Chorus": each channel mixed with a copy of itself delayed by 7 ms plus an
// LFO-swept share of up to 15 ms; "Mod" sets that share (7 to 14.5 ms at its
// middle setting), "Width" (on by default) puts the right sweep half a cycle
// behind the left one.
class QvFxLib_ChorusProc : public QvFxLib_LfoEffect<QvFxLib_ChorusCore>
{
public:
    QvFxLib_ChorusProc() : QvFxLib_LfoEffect (0.15f, 0.75f, true) {}

protected:
    void applyParameter (int index, float value) override;
};
