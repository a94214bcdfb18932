#include "fxlib/QvFxLib_TremoloPanProc.h"

QvFxLib_TremoloPanCore::QvFxLib_TremoloPanCore (float rate)
{
    const float sr = rate > 0.0f ? rate : 44100.0f;
    dryRamp.reset (sr, QvControlClock::gainGlide);
    depthRamp.reset (sr, QvControlClock::modDepthGlide);
    depthRamp.setTargetValue (1.0f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_TremoloPanCore::setSampleRate (float rate)
{
    dryRamp.reset (rate, QvControlClock::gainGlide);
    depthRamp.reset (rate, QvControlClock::modDepthGlide);
}

void QvFxLib_TremoloPanCore::reset() noexcept
{
    modulation = 0.0f;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    shape = 1.0f;
    depthRamp.setTargetValue (1.0f);
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

void QvFxLib_TremoloPanCore::process (float* in, const float* p, int n) noexcept
{
    const float d = tickValue (depthRamp);
    float* w = work.data();
    float m = modulation;

    for (int i = 0; i < n; ++i)
    {
        float s = 0.5f * std::sin (6.2831855f * p[i]) + 0.5f;
        if (shape > 1.0f)
            s = std::min (1.0f, s * shape);
        m = s * d;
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
        case 1: forBothCores ([d = std::exp (0.43078294f * (v - 1.0f))] (auto& c) { c.depthRamp.setTargetValue (d); }); break;
        case 2: forBothCores ([s = std::exp (1.38629436f * v)] (auto& c) { c.shape = s; }); break;
        default: applySharedControl (index, value); break;
    }
}
