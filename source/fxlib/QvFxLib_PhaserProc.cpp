#include "fxlib/QvFxLib_PhaserProc.h"

QvFxLib_PhaserCore::QvFxLib_PhaserCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    inverseRate = 1.0f / sampleRate;
    feedbackHighPass.cutoff = 100.0f;
    feedbackHighPass.setSampleRate (sampleRate);
    resetRamps (sampleRate);
    dryRamp.setTargetValue (0.707f);
    feedbackRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_PhaserCore::resetRamps (float rate) noexcept
{
    QvFxMod::resetRamp (dryRamp, rate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, rate, 0.0004);
    QvFxMod::resetRamp (modRamp, rate, 0.01);
}

void QvFxLib_PhaserCore::setSampleRate (float rate)
{
    sampleRate = rate;
    inverseRate = 1.0f / rate;
    for (auto& s : stages)
        s.u1 = s.y1 = 0.0f;
    feedbackHighPass.setSampleRate (rate);
    resetRamps (rate);
}

void QvFxLib_PhaserCore::clearMemory() noexcept
{
    for (auto& s : stages)
    {
        s.u1 = s.y1 = 0.0f;
        s.countdown = 0;
    }
    feedbackSample = 0.0f;
    feedbackHighPass.state = 0.0f;
}

void QvFxLib_PhaserCore::reset() noexcept
{
    clearMemory();
    gain = 1.0f;
    wet = 0.75f;
    appliedGain = 0.707f;
    modRamp.setTargetValue (0.182744f);
    feedbackRamp.setTargetValue (0.81101274f);
    dryRamp.setTargetValue (0.75f);
}

void QvFxLib_PhaserCore::process (float* in, const float* p, int n) noexcept
{
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float m = blockValue (modRamp);
    const float fb = blockValue (feedbackRamp);
    float* w = work.data();

    for (int i = 0; i < n; ++i)
    {
        const float t = QvFxMod::triangle (p[i]);
        const float h = m * t * t;
        float u = in[i] + feedbackSample;

        for (int k = 0; k < numStages; ++k)
        {
            Stage& s = stages[k];
            // A new coefficient every 9th sample keeps the tangent off the
            // per-sample path; the sweep is slow against that.
            if (s.countdown <= 0)
            {
                const float r = tanS (3.1415927f * stageFrequency (k, h) * inverseRate);
                s.c = (r - 1.0f) / (r + 1.0f);
                s.countdown = 8;
            }
            else
            {
                --s.countdown;
            }

            const float y = s.c * u + s.u1 - s.c * s.y1;
            s.u1 = u + QvFxMod::denormalOffset;
            s.y1 = y + QvFxMod::denormalOffset;
            u = y;
        }

        feedbackSample = feedbackHighPass.highPass (QvFxMod::sat (fb * u + QvFxMod::denormalOffset));
        w[i] = u;
    }

    QvFxMod::scale (w, n, 1.1f);
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);

    if (! inputFinite || ! std::isfinite (feedbackSample + stages[0].y1 + stages[1].y1 + stages[2].y1))
        clearMemory();
}

void QvFxLib_PhaserProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 1: forBothCores ([m = QvFxMod::curve20 (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2:
            forBothCores ([fb = 0.1f + 0.87f * QvFxMod::mirroredCurve20 (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); });
            break;
        default: applySharedControl (index, value); break;
    }
}
