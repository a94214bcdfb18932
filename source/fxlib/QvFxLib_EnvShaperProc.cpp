/*
 * Lifts or cuts the attacks and decays of a stereo signal with one gain curve taken from both
 * channels together. The setters turn knobs and switches into follower coefficients at once;
 * process then runs four followers per sample and uses their differences to scale a tone-filtered
 * copy added to each channel. The sum is saturated and mixed with the untouched input. Follower
 * and filter state carries over between calls, and allocate must have made room for at least n
 * samples before process runs.
 */
#include "fxlib/QvFxLib_EnvShaperProc.h"

QvFxLib_EnvShaperCore::QvFxLib_EnvShaperCore (float rate)
{
    setSampleRate (rate > 0.0f ? rate : 44100.0f);
    setFixedSettings();
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_EnvShaperCore::setFixedSettings() noexcept
{
    // Level 0.5 makes the output factor 10^0 = 1. Tone 0.48 takes the lower branch, with toneIn
    // 0.964 and toneFeedback 0.036: they sum to 1, so a steady signal leaves the low-pass at its
    // own level.
    constexpr float level = 0.5f, tone = 0.48f, attackTime = 0.35f, sustainTime = 0.35f;
    outputFactor = std::pow (10.0f, 2.0f * level - 1.0f);
    releaseOfAttack = 1.0f - std::pow (10.0f, -4.0f * attackTime - 2.0f);
    attackOfSustain = std::pow (10.0f, -4.0f * sustainTime);
    if (tone > 0.5f)
    {
        toneIn = 0.8f - 1.6f * tone;
        toneFeedback = toneIn + 1.0f;
        toneThrough = 1.0f;
    }
    else
    {
        toneIn = 0.1f + 1.8f * tone;
        toneFeedback = 1.0f - toneIn;
        toneThrough = 0.0f;
    }
}

void QvFxLib_EnvShaperCore::updateAttack() noexcept
{
    // Full boost gives a = 1 and slowAttack 0.0001 against the neutral 0.0316, so e outruns s at
    // an onset and e - s is positive. Full cut gives a = 0.005 and slows e instead, which turns
    // the difference negative.
    const float a = attackBoost ? 0.5f + 0.5f * attackKnob : 0.5f - 0.495f * attackKnob;
    if (a > 0.5f)
    {
        fastAttack = neutralAttack;
        slowAttack = std::pow (10.0f, 1.0f - 5.0f * a);
    }
    else
    {
        fastAttack = std::pow (10.0f, 5.0f * a - 4.0f);
        slowAttack = neutralAttack;
    }
}

void QvFxLib_EnvShaperCore::updateSustain() noexcept
{
    // Full boost gives b = 1 and quickRelease about 0.99929, so o falls faster than m and m - o is
    // positive through a decay; a cut speeds up the fall of m instead.
    const float b = sustainBoost ? 0.5f + 0.5f * sustainKnob : 0.5f - 0.4f * sustainKnob;
    if (b > 0.5f)
    {
        holdRelease = neutralRelease;
        quickRelease = 1.0f - std::pow (10.0f, 2.7f * b - 5.85f);
    }
    else
    {
        holdRelease = 1.0f - std::pow (10.0f, -3.15f - 2.7f * b);
        quickRelease = neutralRelease;
    }
}

void QvFxLib_EnvShaperCore::clearFollowers() noexcept
{
    e = s = m = o = 0.0f;
    toneLeft = toneRight = 0.0f;
}

void QvFxLib_EnvShaperCore::reset() noexcept
{
    setFixedSettings();
    clearFollowers();
    attackKnob = sustainKnob = 0.0f;
    attackBoost = sustainBoost = true;
    // Equal coefficients on cleared followers keep e equal to s and m equal to o, so c stays 0 and
    // no shaping is added.
    fastAttack = slowAttack = neutralAttack;
    holdRelease = quickRelease = neutralRelease;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

float QvFxLib_EnvShaperCore::saturate (float y) noexcept
{
    // Beyond this the curve is flat at plus or minus 1 within float
    // precision; holding the input there keeps its squares finite.
    y = juce::jlimit (-1.0e6f, 1.0e6f, y);
    const float a = std::abs (y);
    const float q = y * y;
    return ((0.8785525f * a + 0.9403502f) * q + 2.4235096f * a + 2.3956318f) * y
         / (std::abs (0.87663496f * y * a + y) * (q + 2.363658f) + 2.3971026f);
}

void QvFxLib_EnvShaperCore::process (float* left, float* right, int n) noexcept
{
    float* u = work.getWritePointer (0);
    float* w = work.getWritePointer (1);
    std::copy (left, left + n, u);
    std::copy (right, right + n, w);

    auto follow = [] (float& f, float x, float attackCoefficient, float releaseMultiplier)
    {
        f = x > f ? f + (x - f) * attackCoefficient : f * releaseMultiplier;
    };

    for (int i = 0; i < n; ++i)
    {
        // The sum is taken before the absolute value, so opposite channels cancel: 0.5 and -0.5
        // read as level 0.
        const float x = std::abs (u[i] + w[i]);
        follow (e, x, fastAttack, releaseOfAttack);
        follow (s, x, slowAttack, releaseOfAttack);
        follow (m, x, attackOfSustain, holdRelease);
        follow (o, x, attackOfSustain, quickRelease);
        toneLeft = toneLeft * toneFeedback + u[i] * toneIn;
        toneRight = toneRight * toneFeedback + w[i] * toneIn;
        // Both channels share c, so they rise and fall together; once the tone filter has settled,
        // c = 0.5 makes a sample 1.5 times as large.
        const float c = (e - s) + (m - o);
        u[i] = (u[i] + (toneThrough * u[i] + toneLeft) * c) * outputFactor;
        w[i] = (w[i] + (toneThrough * w[i] + toneRight) * c) * outputFactor;
    }

    // Silence (or a non-finite input) sets the followers back to rest, so the
    // next onset starts from there.
    if (! (e >= 1.0e-10f) || ! std::isfinite (e + s + m + o + toneLeft + toneRight))
        clearFollowers();

    for (int i = 0; i < n; ++i)
    {
        u[i] = saturate (u[i]);
        w[i] = saturate (w[i]);
    }

    QvFxMod::mixOutStereo (*this, left, right, u, w, n, appliedGain, gain * wet, dryRamp);
}

void QvFxLib_EnvShaperProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);
    auto& core = getCore();

    switch (index)
    {
        case 0: core.setAttackKnob (v); break;
        case 1: core.setSustainKnob (v); break;
        case 2: core.gain = QvFxMod::gainFor (v, 12.0f); break;
        case 3: QvFxMod::setDryWet (core, v); break;
        case 6: core.setAttackBoost (! (value > 0.0f)); break;
        case 7: core.setSustainBoost (! (value > 0.0f)); break;
        default: break;
    }
}
