#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the comb: a line of 3 to 30 ms whose read is fed back
// through an 8 kHz low-pass, the soft saturator and an 80 Hz high-pass. The
// loop has no gain of its own: the filters and the saturator set how long it
// rings, and "FB" scales what leaves the comb.
class QvFxLib_CombCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_CombCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }
    void reset() noexcept;
    void process (float* in, const float* phases, int n) noexcept;
    void processLeaving (float* in, const float* phases, const float* leavingPhases, int n,
                         const QvSwitchFade& fade) noexcept;
    static void processPair (QvFxLib_CombCore& left, QvFxLib_CombCore& right, float* inLeft, float* inRight,
                             const float* phasesLeft, const float* phasesRight, int n) noexcept;

    // The loop of process for numChannels cores side by side, the reader's
    // and the loop filters' state in locals: each sample's step waits on
    // their last outputs, and a second channel fills the wait.
    template <int numChannels>
    static void run (QvFxLib_CombCore* const* cores, float* const* ins, const float* const* phases, int n) noexcept;

    // The line's time at "Delay" knob v, the share of it the sweep never
    // reads below, the share it sweeps over at full "Mod" (the read is
    // shortestShare + sweepShare x depth x triangle squared of the line),
    // the depth at "Mod" knob v, the LFO's range and the loop's filters.
    static float timeFor (float v) noexcept { return std::exp (2.3025851f * v - 5.809143f); }
    static constexpr float shortestShare = 0.1f, sweepShare = 0.9f;
    static float sweepDepthFor (float v) noexcept { return 0.2f + 0.8f * levelSkew (v); }
    static constexpr float lowestRate = 0.05f, highestRate = 20.0f;
    static constexpr float loopLowPassHz = 8000.0f, loopHighPassHz = 80.0f;

    float gain = 1.0f, wet = 0.707f, appliedGain = 0.707f;
    QvLinearRamp outputRamp;
    QvFxLib_GainRamp timeRamp, modRamp, dryRamp;   // time and "Mod" move the read across each tick

private:
    void resetRamps (float rate) noexcept;
    void clearMemory() noexcept;

    float sampleRate = 44100.0f;
    QvFxLib_OnePole loopLowPass, loopHighPass;
    QvDelayRing line;
    QvAllpassReader reader, leavingReader;
    std::vector<float> work;
};

// "Comb": a resonating comb filter swept by the LFO over a range set by
// "Mod", with a linear dry/wet. Width is off by default.
class QvFxLib_CombProc : public QvFxLib_LfoEffect<QvFxLib_CombCore>
{
public:
    QvFxLib_CombProc() : QvFxLib_LfoEffect (QvFxLib_CombCore::lowestRate, QvFxLib_CombCore::highestRate, false) {}

protected:
    void applyParameter (int index, float value) override;
};
