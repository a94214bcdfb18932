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

template <int numChannels>
void QvFxLib_FlangerCore::run (QvFxLib_FlangerCore* const* cores, float* const* ins, const float* const* phases,
                               int n) noexcept
{
    constexpr auto C = (size_t) numChannels;
    bool inputFinite[C];
    float fb[C], m[C], y[C];
    float* w[C];
    QvAllpassReader reader[C];
    QvFxLib_OnePole highPass[C];

    for (size_t ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        inputFinite[ch] = QvFxMod::allFinite (ins[ch], n);
        fb[ch] = core.blockValue (core.feedbackRamp);
        m[ch] = core.blockValue (core.modRamp);
        w[ch] = core.work.data();
        reader[ch] = core.reader;
        highPass[ch] = core.feedbackHighPass;
        y[ch] = 0.0f;
    }

    for (int i = 0; i < n; ++i)
    {
        for (size_t ch = 0; ch < C; ++ch)
        {
            auto& core = *cores[ch];
            y[ch] = reader[ch].read (core.line, core.delayAt (QvFxMod::triangle (phases[ch][i]), m[ch]),
                                     QvFxMod::denormalOffset);
            core.line.write (ins[ch][i] + highPass[ch].highPass (QvFxMod::sat (fb[ch] * y[ch])));
            w[ch][i] = y[ch];
        }
    }

    for (size_t ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        core.reader = reader[ch];
        core.feedbackHighPass = highPass[ch];
        if (core.finishBlock (ins[ch], w[ch], n, 1.2f, inputFinite[ch], y[ch]))
            core.clearLine();
    }
}

void QvFxLib_FlangerCore::process (float* in, const float* p, int n) noexcept
{
    QvFxLib_FlangerCore* const cores[] = { this };
    float* const ins[] = { in };
    const float* const phases[] = { p };
    run<1> (cores, ins, phases, n);
}

void QvFxLib_FlangerCore::processPair (QvFxLib_FlangerCore& left, QvFxLib_FlangerCore& right, float* inLeft,
                                       float* inRight, const float* phasesLeft, const float* phasesRight,
                                       int n) noexcept
{
    QvFxLib_FlangerCore* const cores[] = { &left, &right };
    float* const ins[] = { inLeft, inRight };
    const float* const phases[] = { phasesLeft, phasesRight };
    run<2> (cores, ins, phases, n);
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
