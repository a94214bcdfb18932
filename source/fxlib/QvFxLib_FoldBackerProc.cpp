/*
 * Distorts one channel by biasing it and then clipping or folding it at a threshold, followed by a
 * low-pass, a DC blocker and the dry/wet mix. The setters leave ramp targets and a wanted shape,
 * which process takes up as it runs. A change of fold or bias sign is rendered in both the old and
 * the new shape until the crossfade ends. The work buffers must hold at least n samples.
 */
#include "fxlib/QvFxLib_FoldBackerProc.h"

QvFxLib_FoldBackerCore::QvFxLib_FoldBackerCore (float rate)
{
    // A zero, negative or NaN rate falls back to 44100 here; setSampleRate uses its argument as
    // given and so needs a positive one.
    const float sr = rate > 0.0f ? rate : 44100.0f;
    for (QvLinearRamp* r : { &thresholdRamp, &biasRamp, &cutoffRamp })
        r->reset (sr, QvControlClock::gainGlide);
    dryRamp.reset (sr, QvControlClock::gainGlide);
    thresholdRamp.setTargetValue (1.0f);
    cutoffRamp.setTargetValue (18000.0f);
    lowPass.cutoff = 16000.0f;
    lowPass.setSampleRate (sr);
    QvFxMod::prepareDcBlocker (dcBlocker, sr);
    shapeFade.setSampleRate (sr);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_FoldBackerCore::setSampleRate (float rate)
{
    for (QvLinearRamp* r : { &thresholdRamp, &biasRamp, &cutoffRamp })
        r->reset (rate, QvControlClock::gainGlide);
    dryRamp.reset (rate, QvControlClock::gainGlide);
    // The filter takes the cut-off the ramp now holds, not the one it last
    // stepped to: "HiDamp" must sound as it reads at the new rate.
    lowPass.cutoff = cutoffRamp.getTargetValue();
    lowPass.setSampleRate (rate);
    QvFxMod::prepareDcBlocker (dcBlocker, rate);
    shapeFade.setSampleRate (rate);
}

void QvFxLib_FoldBackerCore::reset() noexcept
{
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    // With both shapes equal there is nothing to fade to. leavingShape may keep its old value,
    // since process reads it only during a fade.
    running = wanted = Shape {};
    shapeFade.end();
    lowPass.state = 0.0f;
    dcBlocker.state = 0.0f;
    thresholdRamp.setTargetValue (1.0f);
    biasRamp.setTargetValue (0.0f);
    cutoffRamp.setTargetValue (18000.0f);
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

// Settings are taken at a tick's start, so a switch fades from there.
void QvFxLib_FoldBackerCore::setFold (bool on) noexcept
{
    wanted.fold = on;
}

void QvFxLib_FoldBackerCore::setBiasSign (float sign) noexcept
{
    wanted.sign = sign;
}

// The bias (offset: its sign times its amount) and the clip or fold at t.
void QvFxLib_FoldBackerCore::shapeInto (const float* x, float* w, int n, float offset, bool folds, float t) const noexcept
{
    if (offset != 0.0f)
    {
        for (int i = 0; i < n; ++i)
            w[i] = (x[i] > 0.01f || x[i] < -0.01f) ? x[i] + offset : 0.0f;
    }
    else
    {
        std::copy (x, x + n, w);
    }

    if (folds)
    {
        for (int i = 0; i < n; ++i)
            w[i] = fold (w[i], t);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            w[i] = juce::jlimit (-t, t, w[i]);
    }
}

void QvFxLib_FoldBackerCore::process (float* x, int n) noexcept
{
    const float t = tickValue (thresholdRamp);
    const float b = tickValue (biasRamp);
    float* w = work.data();

    // This must come before the shaping, which reads running and leavingShape.
    followSetting (shapeFade, running, leavingShape, wanted);

    shapeInto (x, w, n, b != 0.0f ? running.sign * b : 0.0f, running.fold, t);

    if (const int fading = shapeFade.samplesLeft (n); fading > 0)
    {
        float* leaving = leavingWork.data();
        // Same input, threshold and bias amount as above, so the two versions differ in fold and
        // sign alone.
        shapeInto (x, leaving, fading, b != 0.0f ? leavingShape.sign * b : 0.0f, leavingShape.fold, t);
        for (int i = 0; i < fading; ++i)
            w[i] += shapeFade.leftGain (i) * (leaving[i] - w[i]);
        shapeFade.advance (fading);
    }

    // Filtering after the blend lets one set of filter states serve both shapes.
    lowPass.lowPass (w, n, cutoffMove (n, lowPass, tickValue (cutoffRamp)));
    // A non-finite state would feed itself back for good, so it is dropped after each call.
    if (! std::isfinite (lowPass.state))
        lowPass.state = 0.0f;
    QvFxMod::blockDc (dcBlocker, dcBlockerOn, w, n);

    QvFxMod::mixOut (*this, x, w, n, appliedGain, gain * wet, dryRamp);
}

void QvFxLib_FoldBackerProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        // The 0.1 floor keeps the threshold target off zero, where the fmod in fold would have a
        // zero divisor and return NaN.
        case 0: forEachCore ([t = 0.1f + 0.9f * v] (auto& c) { c.thresholdRamp.setTargetValue (t); }); break;
        case 1: forEachCore ([b = levelSkew (v) * 0.33f] (auto& c) { c.biasRamp.setTargetValue (b); }); break;
        case 2: forEachCore ([f = QvFxMod::hiDampCutoff (v)] (auto& c) { c.cutoffRamp.setTargetValue (f); }); break;
        case 3: forEachCore ([g = QvFxMod::gainFor (v, 16.0f)] (auto& c) { c.gain = g; }); break;
        case 4: forEachCore ([v] (auto& c) { QvFxMod::setDryWet (c, v); }); break;
        case 5: forEachCore ([on = value > 0.0f] (auto& c) { c.setFold (on); }); break;
        case 6: forEachCore ([s = value > 0.0f ? -1.0f : 1.0f] (auto& c) { c.setBiasSign (s); }); break;
        default: break;
    }
}
