#include "fxlib/QvFxLib_FreqShifterProc.h"

#include <complex>

namespace
{
    // The quadrature network at 44.1 kHz: c and d of each section
    // (c + d z^-1 + z^-2) / (1 + d z^-1 + c z^-2), two sections a path.
    constexpr float sectionsAt44k[4][2] = { { 0.94657f, -1.94632f }, { 0.06338f, -0.83774f },
                                            { -0.260502f, 0.02569f }, { 0.870686f, -1.8685f } };

    // The feedback returns after 512 samples at 44.1 kHz, the same time at every rate.
    constexpr double feedbackSeconds = 512.0 / 44100.0;
}

QvFxLib_FreqShifterCore::QvFxLib_FreqShifterCore (float rate)
{
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
    setSampleRate (rate > 0.0f ? rate : 44100.0f);
}

void QvFxLib_FreqShifterCore::allocate (int maxBlock)
{
    work.assign ((size_t) maxBlock, 0.0f);
}

void QvFxLib_FreqShifterCore::setSampleRate (float rate)
{
    sampleRate = rate;
    QvFxMod::resetRamp (dryRamp, rate, 0.0004);
    QvFxMod::resetRamp (feedbackRamp, rate, 0.0004);
    feedbackDelay = std::max (1, (int) std::lround (feedbackSeconds * (double) rate));
    feedbackLine.allocate (feedbackDelay);
    designSections();
    clearMemory();
}

void QvFxLib_FreqShifterCore::designSections() noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        const float c = sectionsAt44k[k][0], d = sectionsAt44k[k][1];
        if (sampleRate == 44100.0f)
        {
            sections[k].c = c;
            sections[k].d = d;
            continue;
        }

        // Each pole goes back through the bilinear transform to its analogue
        // pole and forward again at the current rate; an all-pass is fixed by
        // its poles.
        using Complex = std::complex<double>;
        const Complex root = std::sqrt (Complex ((double) d * d - 4.0 * c));
        const Complex poles[2] = { 0.5 * (-(double) d + root), 0.5 * (-(double) d - root) };
        Complex mapped[2];
        for (int j = 0; j < 2; ++j)
        {
            const Complex analogue = 2.0 * 44100.0 * (poles[j] - 1.0) / (poles[j] + 1.0);
            mapped[j] = (2.0 * (double) sampleRate + analogue) / (2.0 * (double) sampleRate - analogue);
        }
        sections[k].c = (float) (mapped[0] * mapped[1]).real();
        sections[k].d = (float) -(mapped[0] + mapped[1]).real();
    }
}

void QvFxLib_FreqShifterCore::clearMemory() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0f;
    feedbackLine.clear();
}

void QvFxLib_FreqShifterCore::reset() noexcept
{
    clearMemory();
    active = false;
    gain = 1.0f;
    wet = 1.0f;
    appliedGain = 1.0f;
    feedbackRamp.setTargetValue (0.5f * fastSqrt (0.0f));
    dryRamp.setTargetValue (fastSqrt (0.0f));
}

void QvFxLib_FreqShifterCore::process (float* in, const float* p, int n) noexcept
{
    const float fb = blockValue (feedbackRamp);
    if (! active)
    {
        // Nothing fed back while off may return when the shift comes back.
        feedbackLine.clear();
        return;
    }

    const bool inputFinite = QvFxMod::allFinite (in, n);
    float* w = work.data();

    for (int i = 0; i < n; ++i)
    {
        const float u = in[i] + feedbackLine.readWhole (feedbackDelay);
        const float p1 = sections[1].process (sections[0].process (u));
        const float p2 = sections[3].process (sections[2].process (u));

        // The oscillator at audio rate: a sine and its quarter-cycle-ahead
        // copy. a - b leaves the upper sideband alone (a + b would be the
        // lower one, and their sum a ring modulation that keeps both).
        const float phase = 6.2831855f * p[i];
        const float a = -std::sin (phase);
        const float b = -std::cos (phase);
        w[i] = (a * p1 - b * p2) * 1.2f;
        feedbackLine.write (fb > 0.0f ? QvFxMod::sat (fb * w[i]) : 0.0f);
    }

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
