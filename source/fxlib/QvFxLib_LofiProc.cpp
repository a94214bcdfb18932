/*
 * Rounds a channel to multiples of a step, low-passes the result and adds it to the dry signal in
 * place. The LFO acts one tick late, because its phase at a tick's end is what widens the step of
 * the tick after. Apart from the LFO rate and the width, applyParameter hands each setting to both
 * cores alike.
 */
#include "fxlib/QvFxLib_LofiProc.h"

QvFxLib_LofiCore::QvFxLib_LofiCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    lowPass.cutoff = 18000.0f;
    lowPass.setSampleRate (sampleRate);
    lofiRamp.reset (sampleRate, QvControlClock::gainGlide);
    dryRamp.reset (sampleRate, QvControlClock::gainGlide);
    depthRamp.reset (sampleRate, QvControlClock::modDepthGlide);
    cutoffRamp.reset (sampleRate, QvControlClock::gainGlide);
    cutoffRamp.setTargetValue (18000.0f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_LofiCore::setSampleRate (float rate)
{
    sampleRate = rate;
    lofiRamp.reset (rate, QvControlClock::gainGlide);
    dryRamp.reset (rate, QvControlClock::gainGlide);
    depthRamp.reset (rate, QvControlClock::modDepthGlide);
    cutoffRamp.reset (rate, QvControlClock::gainGlide);
    // The cut-off ramp has jumped to its target: the filter follows it.
    lowPass.cutoff = cutoffRamp.getTargetValue();
    lowPass.setSampleRate (rate);
}

void QvFxLib_LofiCore::reset() noexcept
{
    modulation = 0.0f;
    step = stepFor (0.0f);
    lowPass.state = 0.0f;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    depthRamp.setTargetValue (0.0f);
    lofiRamp.setTargetValue (0.0f);
    cutoffRamp.setTargetValue (18000.0f);
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

void QvFxLib_LofiCore::process (float* in, const float* p, int n) noexcept
{
    const float amount = tickValue (lofiRamp);
    QvFxMod::scale (in, n, 2.0f);
    const float d = tickValue (depthRamp);
    // A tick can arrive in several calls, and later parts keep the step so the grid does not shift
    // midway. With amount 0.5 and no modulation the step is about 0.45: an input of 0.6, doubled
    // to 1.2, rounds to three steps, 1.35, and is halved to 0.675.
    if (! continuesTick())
        step = stepFor (amount + modulation);
    const float q = step;
    float* w = work.data();

    // A true division: a sample exactly halfway between two steps must land
    // on the half, which a multiply by the reciprocal can miss.
    for (int i = 0; i < n; ++i)
        w[i] = std::round (in[i] / q) * q;

    if (endsTick (n))
    {
        // Squaring makes both signs of the triangle push the step the same way.
        const float t = QvFxMod::triangle (p[n - 1]);
        modulation = t * t * d;
    }

    lowPass.lowPass (w, n, cutoffMove (n, lowPass, tickValue (cutoffRamp)));
    // The filter feeds on its own state, so a NaN or infinity left there would spoil every later
    // block.
    if (! std::isfinite (lowPass.state))
        lowPass.state = 0.0f;

    QvFxMod::scale (w, n, 0.5f);
    applyTickGain (w, n, appliedGain, gain * wet);
    // The doubling served the quantiser, which has read the input by now; this restores the dry
    // level.
    QvFxMod::scale (in, n, 0.5f);
    applyTickGain (in, n, dryRamp);
    for (int i = 0; i < n; ++i)
        in[i] += w[i];
}

void QvFxLib_LofiProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0: phasor.setRateValue (v); break;
        case 1: forBothCores ([d = levelSkew (v) * 0.9f] (auto& c) { c.depthRamp.setTargetValue (d); }); break;
        case 2: forBothCores ([a = levelSkew (v)] (auto& c) { c.lofiRamp.setTargetValue (a); }); break;
        case 3: forBothCores ([f = QvFxMod::hiDampCutoff (v)] (auto& c) { c.cutoffRamp.setTargetValue (f); }); break;
        case 4: forBothCores ([v] (auto& c) { QvFxMod::setDryWet (c, v); }); break;
        case 5: setWidth (value); break;
        default: break;
    }
}
