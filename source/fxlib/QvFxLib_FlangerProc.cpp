#include "fxlib/QvFxLib_FlangerProc.h"

QvFxLib_FlangerCore::QvFxLib_FlangerCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    feedbackHighPass.cutoff = 80.0f;
    feedbackHighPass.setSampleRate (sampleRate);
    QvFxMod::resetRamp (dryRamp, sampleRate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, sampleRate, 0.0004);
    QvFxMod::resetRamp (modRamp, sampleRate, 0.0004);
    dryRamp.setTargetValue (0.707f);
    feedbackRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    updateLengths();
    line.allocate ((int) std::floor (0.5f * sampleRate));
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_FlangerCore::updateLengths() noexcept
{
    baseDelay = 0.002f * sampleRate;
    sweep = 0.007f * sampleRate;
    manualRange = 0.008f * sampleRate;
}

void QvFxLib_FlangerCore::setSampleRate (float rate)
{
    sampleRate = rate;
    line.allocate ((int) std::floor (0.5f * rate));
    reader.reset();
    feedbackHighPass.setSampleRate (rate);
    QvFxMod::resetRamp (dryRamp, rate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, rate, 0.0004);
    QvFxMod::resetRamp (modRamp, rate, 0.0004);
    updateLengths();
}

void QvFxLib_FlangerCore::clearMemory() noexcept
{
    line.clear();
    reader.reset();
    feedbackHighPass.state = 0.0f;
}

void QvFxLib_FlangerCore::reset() noexcept
{
    line.clear();
    reader.reset();
    updateLengths();
    gain = 1.0f;
    wet = 0.75f;
    appliedGain = 0.707f;
    modRamp.setTargetValue (0.182744f);
    feedbackRamp.setTargetValue (0.8292871f);
    dryRamp.setTargetValue (0.75f);
}

void QvFxLib_FlangerCore::process (float* in, const float* p, int n) noexcept
{
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float fb = feedbackRamp.getNextValue();
    const float m = modRamp.getNextValue();
    float* w = work.data();

    float y = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        y = reader.read (line, delayAt (QvFxMod::triangle (p[i]), m), QvFxMod::denormalOffset);
        line.write (in[i] + feedbackHighPass.highPass (QvFxMod::sat (fb * y)));
        w[i] = y;
    }

    QvFxMod::scale (w, n, 1.2f);
    QvFxMod::mixOut (in, w, n, appliedGain, gain * wet, dryRamp);

    if (! inputFinite || ! std::isfinite (y + feedbackHighPass.state))
        clearMemory();
}

void QvFxLib_FlangerProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 1: forBothCores ([m = QvFxMod::curve20 (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2:
            forBothCores ([fb = 0.2f + 0.77f * QvFxMod::mirroredCurve20 (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); });
            break;
        default: applySharedControl (index, value); break;
    }
}
