#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the clipper: biased (near-silent samples muted while a bias
// is set), hard-clipped or folded at the threshold, darkened by a one-pole
// low-pass and mixed with the dry signal.
class QvFxLib_FoldBackerCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_FoldBackerCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock)
    {
        work.assign ((size_t) maxBlock, 0.0f);
        leavingWork.assign ((size_t) maxBlock, 0.0f);
    }
    void reset() noexcept;
    void process (float* x, int n) noexcept;

    // "Fold" and the bias's sign: the shape left crossfades to the new one.
    void setFold (bool on) noexcept;
    void setBiasSign (float sign) noexcept;

    // A sample above t or below -t folded back into [-t, t] as a triangle.
    static float fold (float h, float t) noexcept
    {
        if (h >= -t && h <= t)
            return h;
        return std::abs (std::abs (std::fmod (h - t, 4.0f * t)) - 2.0f * t) - t;
    }

    float getFilterCutoff() const noexcept { return lowPass.cutoff; }

    // The wet path's DC blocker; checks of the static curve turn it off.
    bool dcBlockerOn = true;

    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    QvLinearRamp thresholdRamp, biasRamp, cutoffRamp;
    QvFxLib_GainRamp dryRamp;

private:
    void shapeInto (const float* x, float* w, int n, float offset, bool folds, float t) const noexcept;

    // "Fold" and the bias's sign: what the knobs ask for, what sounds and
    // what the fade leaves.
    struct Shape
    {
        bool fold = false;
        float sign = 1.0f;
        bool operator== (const Shape& other) const noexcept { return fold == other.fold && sign == other.sign; }
    };

    QvFxLib_OnePole lowPass, dcBlocker;
    std::vector<float> work, leavingWork;
    QvSwitchFade shapeFade;
    Shape wanted, running, leavingShape;
};

// "Clipper": hard clip or, with "Fold", triangle fold-back at a threshold.
class QvFxLib_FoldBackerProc : public QvFxLib_CoreEffect<QvFxLib_FoldBackerCore, 2>
{
protected:
    void applyParameter (int index, float value) override;
};
