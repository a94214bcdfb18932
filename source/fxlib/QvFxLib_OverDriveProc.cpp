/*
 * Distorts two channels with one core each: rectification, drive into a sine-shaped curve,
 * low-pass, DC blocker, then the dry mix and the volume. The effect decides once per part whether
 * anything sounds and passes that answer to both cores, so a quiet channel is still processed
 * while the other plays. Parameters only set ramp targets in both cores. A core builds its wet
 * signal in a work buffer, which must hold at least n samples, and keeps the input intact until
 * the mix.
 */
#include "fxlib/QvFxLib_OverDriveProc.h"

QvFxLib_OverDriveCore::QvFxLib_OverDriveCore (float rate)
{
    // The comparison is false for zero, negative and NaN rates alike, so all of them fall back to
    // 44100.
    const float sr = rate > 0.0f ? rate : 44100.0f;
    cutoffRamp.reset (sr, QvControlClock::gainGlide);
    for (QvFxLib_GainRamp* r : { &rectRamp, &driveRamp, &dryRamp, &volumeRamp })
        r->reset (sr, QvControlClock::gainGlide);
    driveRamp.setTargetValue (1.0f);
    cutoffRamp.setTargetValue (18000.0f);
    volumeRamp.setTargetValue (1.0f);
    lowPass.cutoff = 18000.0f;
    lowPass.setSampleRate (sr);
    QvFxMod::prepareDcBlocker (dcBlocker, sr);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_OverDriveCore::setSampleRate (float rate)
{
    cutoffRamp.reset (rate, QvControlClock::gainGlide);
    for (QvFxLib_GainRamp* r : { &rectRamp, &driveRamp, &dryRamp, &volumeRamp })
        r->reset (rate, QvControlClock::gainGlide);
    lowPass.cutoff = cutoffRamp.getTargetValue();
    lowPass.setSampleRate (rate);
    QvFxMod::prepareDcBlocker (dcBlocker, rate);
}

// The ramps get new targets only, so they glide to the defaults instead of jumping. The volume
// target is left as it was.
void QvFxLib_OverDriveCore::reset() noexcept
{
    lowPass.state = 0.0f;
    dcBlocker.state = 0.0f;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    rectRamp.setTargetValue (0.0f);
    driveRamp.setTargetValue (1.0f);
    cutoffRamp.setTargetValue (18000.0f);
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

QvFxLib_TickMove QvFxLib_OverDriveCore::stepCutoff (int n) noexcept
{
    // Also during silence: a "HiDamp" move made then must not be lost.
    return cutoffMove (n, lowPass, tickValue (cutoffRamp));
}

void QvFxLib_OverDriveCore::process (float* x, int n, bool sounding) noexcept
{
    if (! sounding)
    {
        // The ramps keep moving through silence; otherwise a knob turned during a pause would be
        // heard gliding when sound returns.
        for (QvFxLib_GainRamp* r : { &rectRamp, &driveRamp, &dryRamp, &volumeRamp })
            advanceTickGain (n, r->applied, tickValue (*r));
        stepCutoff (n);
        lowPass.state = 0.0f;
        dcBlocker.state = 0.0f;
        return;
    }

    float* w = work.data();
    // Rectification and drive move across the tick, sample by sample, as
    // the gains do: a step at the tick's start would click. Standing, they
    // take the plain loops.
    const TickMove rect = tickMove (n, rectRamp);
    if (rect.moves())
    {
        for (int i = 0; i < n; ++i)
        {
            const float r = rect.at (i);
            // Blends the sample with its absolute value. Positive samples stay as they are; at r =
            // 0.25 a sample of -0.4 becomes -0.3 + 0.1 = -0.2, and at r = 1 it becomes 0.4.
            w[i] = (1.0f - r) * x[i] + r * std::abs (x[i]);
        }
    }
    else if (const float r = rect.from; r > 0.0f)
    {
        for (int i = 0; i < n; ++i)
            w[i] = (1.0f - r) * x[i] + r * std::abs (x[i]);
    }
    else
    {
        std::copy (x, x + n, w);
    }

    const TickMove drive = tickMove (n, driveRamp);
    if (drive.moves())
    {
        for (int i = 0; i < n; ++i)
        {
            // Turns the drive into a phase per unit of input. Drive 1 gives 0.314, where sinApprox
            // is 0.36 and the division restores full scale to 1. From drive 5 the phase passes a
            // quarter cycle, the divisor stays at 1 and peaks fold back.
            const float g = drive.at (i) * 3.1415927f * 0.1f;
            w[i] = shape (w[i] * g) / sinApprox (driveLimit (g));
        }
    }
    else
    {
        const float g = drive.from * 3.1415927f * 0.1f;
        QvFxMod::scale (w, n, g);

        for (int i = 0; i < n; ++i)
            w[i] = shape (w[i]);

        QvFxMod::scale (w, n, 1.0f / sinApprox (driveLimit (g)));
    }

    // The cut-off ramp must advance once per call: here when sounding, in the early return when
    // silent.
    lowPass.lowPass (w, n, stepCutoff (n));
    if (! std::isfinite (lowPass.state))
        lowPass.state = 0.0f;
    QvFxMod::blockDc (dcBlocker, dcBlockerOn, w, n);

    QvFxMod::mixOut (*this, x, w, n, appliedGain, gain * wet, dryRamp);
    applyTickGain (x, n, volumeRamp);
}

void QvFxLib_OverDriveProc::processPart (float* l, float* r, int n, bool)
{
    float peak = 0.0f;
    // The comparisons inside std::max are false for NaN, so a NaN never shows up in peak. That is
    // why the finite checks below are needed as well.
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (l[i]), std::abs (r[i])));
    // A NaN anywhere counts as sound: the shaper turns it into 0. A silent
    // part of a longer block skips only once the filters have rung out.
    constexpr float silence = 1.0e-7f;
    const bool sounding = peak > silence || ! QvFxMod::allFinite (l, n) || ! QvFxMod::allFinite (r, n)
                       || (! isWholeTick (n) && (cores[0]->isRinging (silence) || cores[1]->isRinging (silence)));

    cores[0]->followTick (*this);
    cores[0]->process (l, n, sounding);
    cores[1]->followTick (*this);
    cores[1]->process (r, n, sounding);
}

void QvFxLib_OverDriveProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0: forEachCore ([r = levelSkew (v)] (auto& c) { c.rectRamp.setTargetValue (r); }); break;
        // A skewed value of 0 gives drive 1 and a value of 1 gives drive 40, at which a full-scale
        // sample reaches a phase of 12.57, two whole turns of the curve.
        case 1: forEachCore ([d = levelSkew (v) * 39.0f + 1.0f] (auto& c) { c.driveRamp.setTargetValue (d); }); break;
        case 2: forEachCore ([f = QvFxMod::hiDampCutoff (v)] (auto& c) { c.cutoffRamp.setTargetValue (f); }); break;
        case 3: forEachCore ([v] (auto& c) { QvFxMod::setDryWet (c, v); }); break;
        case 4: forEachCore ([v] (auto& c) { c.volumeRamp.setTargetValue (v); }); break;
        default: break;
    }
}
