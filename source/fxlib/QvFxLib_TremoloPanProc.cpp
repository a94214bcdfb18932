/*
 * Modulates the level of a channel with a raised sine read from phases the caller supplies. The
 * knobs set a depth target and a wanted shape; run takes both up, writes the attenuated input to a
 * work block and mixes that into the channel. Changes of shape or sweep are crossfaded sample by
 * sample before the plain loop takes over.
 */
#include "fxlib/QvFxLib_TremoloPanProc.h"

QvFxLib_TremoloPanCore::QvFxLib_TremoloPanCore (float rate)
{
    const float sr = rate > 0.0f ? rate : 44100.0f;
    dryRamp.reset (sr, QvControlClock::gainGlide);
    depthRamp.reset (sr, QvControlClock::modDepthGlide);
    depthRamp.setTargetValue (1.0f);
    shapeFade.setSampleRate (sr);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_TremoloPanCore::setSampleRate (float rate)
{
    shapeFade.setSampleRate (rate);
    dryRamp.reset (rate, QvControlClock::gainGlide);
    depthRamp.reset (rate, QvControlClock::modDepthGlide);
}

void QvFxLib_TremoloPanCore::reset() noexcept
{
    modulation = 0.0f;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    // Both are set alike and the fade is ended, so the next run has no old shape to fade from.
    shape = wantedShape = 1.0f;
    shapeFade.end();
    depthRamp.setTargetValue (1.0f);
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

namespace
{
    // The tremolo's attenuation at a phase, before the depth.
    float tremoloAt (float phase, float shape) noexcept
    {
        // Phase counts cycles: 0.25 gives 1 and 0.75 gives 0. At shape 4, whatever lies above 0.25
        // here is clipped flat at 1.
        const float s = 0.5f * std::sin (6.2831855f * phase) + 0.5f;
        return shape > 1.0f ? std::min (1.0f, s * shape) : s;
    }
}

// Settings are taken at a tick's start, so a new shape fades from there.
void QvFxLib_TremoloPanCore::setShape (float newShape) noexcept
{
    wantedShape = newShape;
}

void QvFxLib_TremoloPanCore::run (float* in, const float* p, const float* leavingPhases, int n,
                                  const QvSwitchFade* sweepFade) noexcept
{
    const float d = tickValue (depthRamp);
    followSetting (shapeFade, shape, leavingShape, wantedShape);
    float* w = work.data();
    // Starts from the last value, so an empty block leaves modulation as it was.
    float m = modulation;

    // The fades' samples first, then the plain loop.
    const int shapeFading = shapeFade.samplesLeft (n);
    // A sweep fade spans the whole call, leaving nothing for the plain loop; leavingPhases is read
    // only then and may otherwise be null.
    const int sweepFading = sweepFade != nullptr ? n : 0;
    const int fading = std::max (shapeFading, sweepFading);
    for (int i = 0; i < fading; ++i)
    {
        float s = tremoloAt (p[i], shape);
        if (i < shapeFading)
            s += shapeFade.leftGain (i) * (tremoloAt (p[i], leavingShape) - s);
        if (i < sweepFading)
            s += sweepFade->leftGain (i) * (tremoloAt (leavingPhases[i], shape) - s);
        m = s * d;
        w[i] = (1.0f - m) * in[i];
    }
    shapeFade.advance (shapeFading);

    for (int i = fading; i < n; ++i)
    {
        m = tremoloAt (p[i], shape) * d;
        w[i] = (1.0f - m) * in[i];
    }
    modulation = m;

    QvFxMod::scale (w, n, 1.3f);
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);
}

void QvFxLib_TremoloPanProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        // With v from 0 to 1 the depth runs from 0.65 to 1, so the deepest dip at v = 0 still
        // leaves a gain of 0.35.
        case 1: forBothCores ([d = std::exp (0.43078294f * (v - 1.0f))] (auto& c) { c.depthRamp.setTargetValue (d); }); break;
        // Gives shape 1 at v = 0, 2 at 0.5 and 4 at 1.
        case 2: forBothCores ([s = std::exp (1.38629436f * v)] (auto& c) { c.setShape (s); }); break;
        default: applySharedControl (index, value); break;
    }
}
