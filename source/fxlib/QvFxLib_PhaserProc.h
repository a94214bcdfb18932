#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the phaser: three first-order all-pass stages whose break
// frequencies the LFO sweeps upward together, with the chain's output fed
// back through the soft saturator and a 100 Hz high-pass.
class QvFxLib_PhaserCore : public QvFxLib_TickSteps
{
public:
    static constexpr int numStages = 3;

    explicit QvFxLib_PhaserCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }
    void reset() noexcept;
    void process (float* in, const float* phases, int n) noexcept;
    void processLeaving (float* in, const float* phases, const float* leavingPhases, int n,
                         const QvSwitchFade& fade) noexcept;
    static void processPair (QvFxLib_PhaserCore& left, QvFxLib_PhaserCore& right, float* inLeft, float* inRight,
                             const float* phasesLeft, const float* phasesRight, int n) noexcept;

    // The loop of process for numChannels cores side by side, their state
    // in locals: the all-pass and feedback chain of one sample waits on the
    // last, and a second channel's chain fills those waits.
    template <int numChannels>
    static void run (QvFxLib_PhaserCore* const* cores, float* const* ins, const float* const* phases, int n) noexcept;

    // Break frequency of stage k at a sweep amount h (Mod x triangle squared).
    static float stageFrequency (int k, float h) noexcept { return lowest[k] + span[k] * h; }

    // The feedback gain at "FB" knob v, and the cut-off of its high-pass.
    static float feedbackFor (float v) noexcept { return 0.1f + 0.87f * mirroredLevelSkew (v); }
    static constexpr float feedbackCutoff = 100.0f;

    float gain = 1.0f, wet = 0.707f, appliedGain = 0.707f;
    QvLinearRamp feedbackRamp, modRamp;
    QvFxLib_GainRamp dryRamp;

private:
    struct Stage
    {
        float c = 0.0f, u1 = 0.0f, y1 = 0.0f;
    };

    static constexpr float lowest[numStages] = { 33.0f, 48.0f, 98.0f };
    static constexpr float span[numStages] = { 3267.0f, 4752.0f, 9702.0f };

    void resetRamps (float rate) noexcept;
    void clearMemory() noexcept;
    void setCoefficients (Stage* chain, float phase, float m) const noexcept;
    static float runChain (Stage* chain, float u) noexcept;

    // The loop's gain moves across the tick: a step at the tick's start
    // would ring round the loop. A standing gain is the same on every sample.
    TickMove loopGain (int n) noexcept { return tickMove (n, appliedFeedback, tickValue (feedbackRamp)); }

    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    float appliedFeedback = 0.0f;   // the loop's gain where the last tick left it
    Stage stages[numStages];
    Stage leavingStages[numStages];   // the chain at the sweep a switch left
    int coefficientCountdown = 0;   // samples until the stages' next coefficients
    float feedbackSample = 0.0f;
    QvFxLib_OnePole feedbackHighPass;
    std::vector<float> work;
};

// "Phaser": moving notches from three swept all-pass stages mixed with the
// dry signal. Width is off by default.
class QvFxLib_PhaserProc : public QvFxLib_LfoEffect<QvFxLib_PhaserCore>
{
public:
    QvFxLib_PhaserProc() : QvFxLib_LfoEffect (0.05f, 20.0f, false) {}

protected:
    void applyParameter (int index, float value) override;
};
