/*
 * A peak detector follows each channel's level, a power law turns that level into a target gain,
 * and the smoothed gain multiplies the signal before the make-up gain. The setters keep exponent,
 * knee and smoothing coefficients ready, so the sample loop needs a power only above the
 * threshold. Knob values are mapped to linear gains, ratios and seconds, then passed to every
 * core.
 */
#include "fxlib/QvFxLib_QvCompressorProc.h"

QvFxLib_QvCompressorCore::QvFxLib_QvCompressorCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    makeUpRamp.reset (sampleRate, QvControlClock::gainGlide);
    makeUpRamp.setTargetValue (1.0f);
    setAttack (attackTime);
    setRelease (releaseTime);
}

void QvFxLib_QvCompressorCore::setSampleRate (float rate)
{
    sampleRate = rate;
    makeUpRamp.reset (rate, QvControlClock::gainGlide);
    // The times stay what the knobs say at the new rate.
    setAttack (attackTime);
    setRelease (releaseTime);
}

void QvFxLib_QvCompressorCore::setThreshold (float linear) noexcept
{
    threshold = linear;
    // Makes the gain (envelope / threshold)^(1 / ratio - 1), which is 1 at the threshold, so
    // compression sets in without a jump. Threshold 0.5, ratio 2 and envelope 1 give knee 0.707
    // and gain 0.707. It depends on both settings, so both setters recompute it.
    knee = std::pow (threshold, 1.0f - 1.0f / ratio);
}

void QvFxLib_QvCompressorCore::setRatio (float r) noexcept
{
    ratio = r;
    exponent = 1.0f / r - 1.0f;
    knee = std::pow (threshold, 1.0f - 1.0f / ratio);
}

void QvFxLib_QvCompressorCore::setRelease (float seconds) noexcept
{
    releaseTime = seconds;
    release = coefficientFor (seconds);
    decay = coefficientFor (0.25f * seconds);
}

void QvFxLib_QvCompressorCore::reset() noexcept
{
    threshold = 1.9952623f;
    ratio = 1.0f;
    exponent = 0.0f;
    knee = 1.0f;
    gainState = 1.0f;
    envelope = 0.0f;
    setAttack (0.0017138978f);
    setRelease (0.024506371f);
    makeUpRamp.setTargetValue (1.0f);
}

void QvFxLib_QvCompressorCore::process (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float d = std::abs (x[i]) + 1.0e-9f;
        envelope = d >= envelope ? d : d + (envelope - d) * decay;
        const float target = envelope > threshold ? std::pow (envelope, exponent) * knee : 1.0f;
        // A gain above its target is being pulled down and takes the attack coefficient; on its
        // way back up it takes the release one.
        gainState = target + (gainState - target) * (gainState > target ? attack : release);
        x[i] *= gainState;
    }

    // A non-finite input must not hold the detector for ever.
    if (! std::isfinite (envelope + gainState))
    {
        envelope = 0.0f;
        gainState = 1.0f;
    }

    applyTickGain (x, n, makeUpRamp);
}

void QvFxLib_QvCompressorProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0: forEachCore ([t = std::pow (10.0f, (66.0f * v - 60.0f) / 20.0f)] (auto& c) { c.setThreshold (t); }); break;
        case 1:
        {
            const float u = levelSkew (v) * 0.92f;
            // u = 0 gives ratio 1; u = 0.92 gives ln 93 / 4.615 = 0.982, a ratio near 56. At u = 1
            // the divisor would reach 0.
            const float r = 1.0f / (1.0f - std::log (100.0f * u + 1.0f) / 4.6151204f);
            forEachCore ([r] (auto& c) { c.setRatio (r); });
            break;
        }
        case 2: forEachCore ([t = std::exp (5.809143f * v - 1.2039728f) / 1000.0f] (auto& c) { c.setAttack (t); }); break;
        case 3: forEachCore ([t = std::exp (5.2983174f * v + 1.609438f) / 1000.0f] (auto& c) { c.setRelease (t); }); break;
        case 4: forEachCore ([g = QvFxMod::gainFor (v, 16.0f)] (auto& c) { c.makeUpRamp.setTargetValue (g); }); break;
        default: break;
    }
}
