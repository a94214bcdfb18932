#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// The transient shaper's stereo core: four envelope followers on the level of
// the summed channels. A fast against a slow attack follower lifts or softens
// attacks, a slow against a fast release follower lifts or softens decays.
class QvFxLib_EnvShaperCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_EnvShaperCore (float rate);

    void setSampleRate (float rate) { dryRamp.reset (rate, QvControlClock::gainGlide); }
    void allocate (int maxBlock) { work.setSize (2, maxBlock); work.clear(); }
    void reset() noexcept;
    void process (float* left, float* right, int n) noexcept;

    void setAttackKnob (float v) noexcept { attackKnob = v; updateAttack(); }
    void setSustainKnob (float v) noexcept { sustainKnob = v; updateSustain(); }
    void setAttackBoost (bool boost) noexcept { attackBoost = boost; updateAttack(); }
    void setSustainBoost (bool boost) noexcept { sustainBoost = boost; updateSustain(); }

    // The saturator of the shaped signal: close to y for small values,
    // toward plus or minus 1 for large ones.
    static float saturate (float y) noexcept;

    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    QvFxLib_GainRamp dryRamp;

private:
    void updateAttack() noexcept;
    void updateSustain() noexcept;
    void setFixedSettings() noexcept;
    void clearFollowers() noexcept;

    static constexpr float neutralAttack = 0.031622775f;
    static constexpr float neutralRelease = 0.99996835f;

    float outputFactor = 1.0f, releaseOfAttack = 0.0f, attackOfSustain = 0.0f;
    float toneIn = 0.0f, toneFeedback = 0.0f, toneThrough = 0.0f;
    float fastAttack = neutralAttack, slowAttack = neutralAttack;
    float holdRelease = neutralRelease, quickRelease = neutralRelease;
    float e = 0.0f, s = 0.0f, m = 0.0f, o = 0.0f, toneLeft = 0.0f, toneRight = 0.0f;
    float attackKnob = 0.0f, sustainKnob = 0.0f;
    bool attackBoost = true, sustainBoost = true;
    juce::AudioBuffer<float> work;
};

// "EnvShaper": a transient shaper; button2 and button3 turn the "Attack" and
// "Sustain" boosts into cuts.
class QvFxLib_EnvShaperProc : public QvFxLib_CoreEffect<QvFxLib_EnvShaperCore, 1>
{
protected:
    void applyParameter (int index, float value) override;
};
