#include "fxlib/QvFxLib_CombProc.h"

QvFxLib_CombCore::QvFxLib_CombCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    loopLowPass.cutoff = 8000.0f;
    loopHighPass.cutoff = 80.0f;
    loopLowPass.setSampleRate (sampleRate);
    loopHighPass.setSampleRate (sampleRate);
    resetRamps (sampleRate);
    timeRamp.setTargetValue (0.0094868345f);
    dryRamp.setTargetValue (0.707f);
    outputRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    line.allocate ((int) std::floor (0.1f * sampleRate));
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_CombCore::resetRamps (float rate) noexcept
{
    QvFxMod::resetRamp (timeRamp, rate, 0.001);
    QvFxMod::resetRamp (dryRamp, rate, 0.0004);
    QvFxMod::resetRamp (outputRamp, rate, 0.0004);
    QvFxMod::resetRamp (modRamp, rate, 0.01);
}

void QvFxLib_CombCore::setSampleRate (float rate)
{
    sampleRate = rate;
    line.allocate ((int) std::floor (0.1f * rate));
    reader.reset();
    loopLowPass.setSampleRate (rate);
    loopHighPass.setSampleRate (rate);
    resetRamps (rate);
}

void QvFxLib_CombCore::clearMemory() noexcept
{
    line.clear();
    reader.reset();
    loopLowPass.state = 0.0f;
    loopHighPass.state = 0.0f;
}

void QvFxLib_CombCore::reset() noexcept
{
    clearMemory();
    gain = 1.0f;
    wet = 0.5f;
    appliedGain = 0.707f;
    modRamp.setTargetValue (0.34619522f);
    timeRamp.setTargetValue (0.0094868345f);
    outputRamp.setTargetValue (0.90454173f);
    dryRamp.setTargetValue (0.5f);
}

void QvFxLib_CombCore::process (float* in, const float* p, int n) noexcept
{
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float g = blockValue (outputRamp);
    const float timeInSamples = blockValue (timeRamp) * sampleRate;
    const float m = blockValue (modRamp);
    const float shortest = 0.1f * timeInSamples;
    const float swept = 0.9f * timeInSamples * m;
    float* w = work.data();

    float y = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float t = QvFxMod::triangle (p[i]);
        y = reader.read (line, shortest + swept * t * t, QvFxMod::denormalOffset);
        const float s = QvFxMod::sat (loopLowPass.lowPass (y));
        line.write (in[i] + loopHighPass.highPass (s));
        w[i] = g * y;
    }

    QvFxMod::scale (w, n, 1.1f);
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);

    if (! inputFinite || ! std::isfinite (y + loopLowPass.state + loopHighPass.state))
        clearMemory();
}

void QvFxLib_CombProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0: phasor.setRateValue (v); break;
        case 1: forBothCores ([m = 0.2f + 0.8f * QvFxMod::curve20 (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2: forBothCores ([t = std::exp (2.3025851f * v - 5.809143f)] (auto& c) { c.timeRamp.setTargetValue (t); }); break;
        case 3:
            forBothCores ([g = 0.5f + 0.495f * QvFxMod::mirroredCurve20 (v)] (auto& c) { c.outputRamp.setTargetValue (g); });
            break;
        case 4: forBothCores ([v] (auto& c)
            {
                c.dryRamp.setTargetValue (1.0f - v);
                c.wet = v;
            });
            break;
        case 5: setWidth (value); break;
        default: break;
    }
}
