#include "fxlib/QvFxLib_ChorusProc.h"

QvFxLib_ChorusCore::QvFxLib_ChorusCore (float rate)
    : QvFxLib_SweptLineCore (rate, { 0.1f, 0.007f, 0.015f, 60.0f, 0.01 })
{
    inputLowPass.cutoff = 8000.0f;
    inputLowPass.setSampleRate (sampleRate);
    modRamp.setCurrentAndTargetValue (0.5f);
}

void QvFxLib_ChorusCore::setSampleRate (float rate)
{
    QvFxLib_SweptLineCore::setSampleRate (rate);
    inputLowPass.setSampleRate (rate);
}

void QvFxLib_ChorusCore::clearMemory() noexcept
{
    clearLine();
    inputLowPass.state = 0.0f;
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

    if (finishBlock (in, w, n, 1.3f, inputFinite, y + inputLowPass.state))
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
