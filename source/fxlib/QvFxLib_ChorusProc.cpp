#include "fxlib/QvFxLib_ChorusProc.h"

QvFxLib_ChorusCore::QvFxLib_ChorusCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    inputLowPass.cutoff = 8000.0f;
    feedbackHighPass.cutoff = 60.0f;
    inputLowPass.setSampleRate (sampleRate);
    feedbackHighPass.setSampleRate (sampleRate);
    QvFxMod::resetRamp (dryRamp, sampleRate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, sampleRate, 0.0004);
    QvFxMod::resetRamp (modRamp, sampleRate, 0.01);
    dryRamp.setTargetValue (0.707f);
    modRamp.setCurrentAndTargetValue (0.5f);
    updateLengths();
    line.allocate ((int) std::floor (0.1f * sampleRate));
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_ChorusCore::updateLengths() noexcept
{
    baseDelay = 0.007f * sampleRate;
    sweep = 0.015f * sampleRate;
}

void QvFxLib_ChorusCore::setSampleRate (float rate)
{
    sampleRate = rate;
    inputLowPass.setSampleRate (rate);
    feedbackHighPass.setSampleRate (rate);
    QvFxMod::resetRamp (dryRamp, rate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, rate, 0.0004);
    QvFxMod::resetRamp (modRamp, rate, 0.01);
    line.allocate ((int) std::floor (0.1f * rate));
    reader.reset();
    updateLengths();
}

void QvFxLib_ChorusCore::clearMemory() noexcept
{
    line.clear();
    reader.reset();
    inputLowPass.state = 0.0f;
    feedbackHighPass.state = 0.0f;
}

void QvFxLib_ChorusCore::reset() noexcept
{
    line.clear();
    reader.reset();
    updateLengths();
    gain = 1.0f;
    wet = 0.75f;
    appliedGain = 0.707f;
    feedbackRamp.setTargetValue (0.1f);
    dryRamp.setTargetValue (0.75f);
    modRamp.setTargetValue (0.182744f);
}

void QvFxLib_ChorusCore::process (float* in, const float* p, int n) noexcept
{
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float fb = feedbackRamp.getNextValue();
    depth = modRamp.getNextValue();

    float* w = work.data();
    std::copy (in, in + n, w);
    inputLowPass.lowPass (w, n);

    float y = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        y = reader.read (line, delayAt (QvFxMod::triangle (p[i])), QvFxMod::denormalOffset);
        line.write (w[i] + feedbackHighPass.highPass (fb * y));
        w[i] = y;
    }

    QvFxMod::scale (w, n, 1.3f);
    QvFxMod::mixOut (in, w, n, appliedGain, gain * wet, dryRamp);

    // A non-finite sample may sit in the line or the filters: forget it, so it
    // costs this block only.
    if (! inputFinite || ! std::isfinite (y + inputLowPass.state + feedbackHighPass.state))
        clearMemory();
}

void QvFxLib_ChorusProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        // The sweep's share of 15 ms, on the knee curve of the other
        // modulation effects' "Mod": 0 holds the delay at 7 ms, about 0.785
        // gives the classic 7 to 14.5 ms, 1 sweeps to 22 ms.
        case 1: forBothCores ([m = QvFxMod::curve20 (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2: forBothCores ([fb = 0.1f + 0.4f * v] (auto& c) { c.feedbackRamp.setTargetValue (fb); }); break;
        default: applySharedControl (index, value); break;
    }
}
