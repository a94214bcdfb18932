#include "fxlib/QvFxLib_FlangerProc.h"

QvFxLib_FlangerCore::QvFxLib_FlangerCore (float rate)
    : QvFxLib_SweptLineCore (rate, { 0.5f, 0.002f, 0.007f, 80.0f, 0.0004 })
{
    feedbackRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    manualRange = 0.008f * sampleRate;
}

void QvFxLib_FlangerCore::setSampleRate (float rate)
{
    QvFxLib_SweptLineCore::setSampleRate (rate);
    manualRange = 0.008f * rate;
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

    if (finishBlock (in, w, n, 1.2f, inputFinite, y))
        clearLine();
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
