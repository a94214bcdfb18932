#include "fxlib/QvFxLib_FreqShifterProc.h"

QvFxLib_FreqShifterCore::QvFxLib_FreqShifterCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    for (int i = 0; i < 256; ++i)
        table[i] = -std::sin (6.2831855f * (float) i / 257.0f);
    table[256] = 0.0244454f;
    QvFxMod::resetRamp (dryRamp, sampleRate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, sampleRate, 0.0004);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_FreqShifterCore::allocate (int maxBlock)
{
    work.assign ((size_t) maxBlock * 5, 0.0f);
    feedback.assign ((size_t) maxBlock, 0.0f);
}

void QvFxLib_FreqShifterCore::setSampleRate (float rate)
{
    sampleRate = rate;
    QvFxMod::resetRamp (dryRamp, rate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, rate, 0.0004);
}

void QvFxLib_FreqShifterCore::clearMemory() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0f;
    std::fill (feedback.begin(), feedback.end(), 0.0f);
    oscA = oscB = 0.0f;
}

void QvFxLib_FreqShifterCore::reset() noexcept
{
    clearMemory();
    countdown = 0;
    active = false;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    feedbackRamp.setTargetValue (0.5f * fastSqrt (0.0f));
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

float QvFxLib_FreqShifterCore::oscillator (float y, float phase) const noexcept
{
    y = (19.0f * y + QvFxMod::tableRead (table, phase)) * 0.05f;
    return std::abs (y) <= 1.0e-8f ? 0.0f : y;
}

void QvFxLib_FreqShifterCore::process (float* in, const float* p, int n) noexcept
{
    const float fb = blockValue (feedbackRamp);
    if (! active)
        return;

    const bool inputFinite = QvFxMod::allFinite (in, n);
    const size_t cap = feedback.size();
    float* w = work.data();
    float* a = w + cap;
    float* b = a + cap;
    float* u = b + cap;

    // The oscillator is updated on every 5th sample and held between: a
    // sixth of the table reads at audio rate, smoothed toward each new value.
    for (int i = 0; i < n; ++i)
    {
        if (countdown <= 0)
        {
            oscA = oscillator (oscA, p[i]);
            const float q = p[i] + 0.25f;
            oscB = oscillator (oscB, q > 1.0f ? q - 1.0f : q);
            countdown = 4;
        }
        else
        {
            --countdown;
        }
        a[i] = oscA;
        b[i] = oscB;
    }

    if (fb > 0.0f)
        for (int i = 0; i < n; ++i)
            u[i] = in[i] + feedback[(size_t) i];
    else
        for (int i = 0; i < n; ++i)
            u[i] = in[i];

    for (int i = 0; i < n; ++i)
    {
        const float p1 = sections[1].process (sections[0].process (u[i]));
        const float p2 = sections[3].process (sections[2].process (u[i]));
        // a - b: the upper sideband alone (a + b would be the lower one, and
        // their sum a ring modulation that keeps both).
        w[i] = (a[i] * p1 - b[i] * p2) * 1.2f;
    }

    if (fb > 0.0f)
        for (int i = 0; i < n; ++i)
            feedback[(size_t) i] = QvFxMod::sat (fb * w[i]);

    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);

    if (! inputFinite || ! std::isfinite (sections[1].s1 + sections[3].s1 + sections[0].s1 + sections[2].s1))
        clearMemory();
}

void QvFxLib_FreqShifterProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0:
            phasor.setRateValue (v);
            forBothCores ([on = v > 0.0f] (auto& c) { c.active = on; });
            break;
        case 1:
            widthOffset = 0.5f * v;
            setWidth (v);
            break;
        case 2: forBothCores ([fb = 0.5f * fastSqrt (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); }); break;
        case 3: forBothCores ([g = QvFxMod::gainFor (v, 12.0f)] (auto& c) { c.gain = g; }); break;
        case 4: forBothCores ([v] (auto& c) { QvFxMod::setDryWet (c, v); }); break;
        default: break;
    }
}

void QvFxLib_FreqShifterProc::resetEffect()
{
    QvFxLib_LfoEffect::resetEffect();
    phasor.setRateValue (0.0f);
    widthOffset = 0.0f;
}
