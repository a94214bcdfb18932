#include "fxlib/QvFxLib_FreqShifterProc.h"

#include <complex>

namespace
{
    // The quadrature network at 44.1 kHz: c and d of each section
    // (c + d z^-1 + z^-2) / (1 + d z^-1 + c z^-2), two sections a path.
    constexpr float sectionsAt44k[4][2] = { { 0.94657f, -1.94632f }, { 0.06338f, -0.83774f },
                                            { -0.260502f, 0.02569f }, { 0.870686f, -1.8685f } };
}

QvFxLib_FreqShifterCore::QvFxLib_FreqShifterCore (float rate)
{
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
    setSampleRate (rate > 0.0f ? rate : 44100.0f);
}

void QvFxLib_FreqShifterCore::allocate (int maxBlock)
{
    work.assign ((size_t) maxBlock, 0.0f);
    sineWork.assign ((size_t) maxBlock, 0.0f);
    feedbackWork.assign ((size_t) maxBlock, 0.0f);
    cosineWork.assign ((size_t) maxBlock, 0.0f);
}

void QvFxLib_FreqShifterCore::setSampleRate (float rate)
{
    sampleRate = rate;
    dryRamp.reset (rate, QvControlClock::gainGlide);
    feedbackRamp.reset (rate, QvControlClock::gainGlide);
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

template <int numChannels>
void QvFxLib_FreqShifterCore::run (QvFxLib_FreqShifterCore* const* cores, float* const* ins,
                                   const float* const* phases, const float* fb, int n) noexcept
{
    constexpr int C = numChannels;
    bool inputFinite[(size_t) C];
    Section sections[(size_t) C][4];
    float *w[(size_t) C], *a[(size_t) C], *b[(size_t) C];

    for (int ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        inputFinite[ch] = QvFxMod::allFinite (ins[ch], n);
        for (int k = 0; k < 4; ++k)
            sections[ch][k] = core.sections[k];
        w[ch] = core.work.data();

        // Without an offset both sides run on one phase and share one oscillator.
        if (ch > 0 && phases[ch] == phases[0])
        {
            a[ch] = a[0];
            b[ch] = b[0];
            continue;
        }

        a[ch] = core.sineWork.data();
        b[ch] = core.cosineWork.data();

        // The oscillator at audio rate: a sine and its quarter-cycle-ahead
        // copy. a - b leaves the upper sideband alone (a + b would be the
        // lower one, and their sum a ring modulation that keeps both).
        for (int i = 0; i < n; ++i)
        {
            const float phase = 6.2831855f * phases[ch][i];
            a[ch][i] = -std::sin (phase);
            b[ch][i] = -std::cos (phase);
        }

        // The output is linear in the carrier: fading the carrier left out
        // fades out what it shifted, and what that fed back.
        if (const float* leaving = core.leavingPhases; leaving != nullptr)
            for (int i = 0; i < n; ++i)
            {
                const float g = core.leavingFade->leftGain (i);
                const float phase = 6.2831855f * leaving[i];
                a[ch][i] += g * (-std::sin (phase) - a[ch][i]);
                b[ch][i] += g * (-std::cos (phase) - b[ch][i]);
            }
    }

    // The feedback returns after feedbackDelay samples: a stretch that long
    // reads only what earlier stretches wrote, so its reads come first, then
    // the filters, then its writes.
    int stretch = n;
    for (int ch = 0; ch < C; ++ch)
        stretch = std::min (stretch, cores[ch]->feedbackDelay);

    for (int start = 0; start < n; start += stretch)
    {
        const int m = std::min (stretch, n - start);
        float* back[(size_t) C];

        for (int ch = 0; ch < C; ++ch)
        {
            auto& core = *cores[ch];
            back[ch] = core.feedbackWork.data();
            for (int j = 0; j < m; ++j)
                back[ch][j] = core.feedbackLine.readWhole (core.feedbackDelay - j);
        }

        for (int j = 0; j < m; ++j)
        {
            const int i = start + j;
            for (int ch = 0; ch < C; ++ch)
            {
                auto* s = sections[ch];
                const float u = ins[ch][i] + back[ch][j];
                const float p1 = s[1].process (s[0].process (u));
                const float p2 = s[3].process (s[2].process (u));
                w[ch][i] = (a[ch][i] * p1 - b[ch][i] * p2) * makeUp;
            }
        }

        for (int ch = 0; ch < C; ++ch)
        {
            auto& line = cores[ch]->feedbackLine;
            const float g = fb[ch];
            const float* y = w[ch] + start;
            if (g > 0.0f)
            {
                for (int j = 0; j < m; ++j)
                    back[ch][j] = QvFxMod::sat (g * y[j]);
            }
            else
            {
                std::fill (back[ch], back[ch] + m, 0.0f);
            }
            auto& core = *cores[ch];
            for (int j = 0; start + j < core.risingSamples && j < m; ++j)
            {
                const float left = core.rise->leftGain (core.risen + start + j);
                back[ch][j] *= core.riseFalls ? left : 1.0f - left;
            }
            for (int j = 0; j < m; ++j)
                line.write (back[ch][j]);
        }
    }

    for (int ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        for (int k = 0; k < 4; ++k)
            core.sections[k] = sections[ch][k];
        core.risen += std::min (n, core.risingSamples);
        core.risingSamples = std::max (0, core.risingSamples - n);

        QvFxMod::mixOut (core, ins[ch], w[ch], n, core.appliedGain, core.gain * core.wet, core.dryRamp);

        if (! inputFinite[ch]
            || ! std::isfinite (core.sections[1].s1 + core.sections[3].s1 + core.sections[0].s1 + core.sections[2].s1))
            core.clearMemory();
    }
}

bool QvFxLib_FreqShifterCore::startBlock (float& fb) noexcept
{
    fb = tickValue (feedbackRamp);
    if (! active)
    {
        // Nothing fed back while off may return when the shift comes back,
        // and the network starts from rest, not from what it last heard.
        clearMemory();
    }
    return active;
}

void QvFxLib_FreqShifterCore::process (float* in, const float* p, int n) noexcept
{
    float fb[1];
    if (! startBlock (fb[0]))
        return;

    QvFxLib_FreqShifterCore* const cores[] = { this };
    float* const ins[] = { in };
    const float* const phases[] = { p };
    run<1> (cores, ins, phases, fb, n);
}

void QvFxLib_FreqShifterCore::processLeaving (float* in, const float* p, const float* leaving, int n,
                                              const QvSwitchFade& fade) noexcept
{
    leavingPhases = leaving;
    leavingFade = &fade;
    process (in, p, n);
    leavingPhases = nullptr;
}

void QvFxLib_FreqShifterCore::processPair (QvFxLib_FreqShifterCore& left, QvFxLib_FreqShifterCore& right,
                                           float* inLeft, float* inRight, const float* phasesLeft,
                                           const float* phasesRight, int n) noexcept
{
    float fb[2];
    const bool leftOn = left.startBlock (fb[0]);
    const bool rightOn = right.startBlock (fb[1]);

    if (leftOn && rightOn)
    {
        QvFxLib_FreqShifterCore* const cores[] = { &left, &right };
        float* const ins[] = { inLeft, inRight };
        const float* const phases[] = { phasesLeft, phasesRight };
        run<2> (cores, ins, phases, fb, n);
        return;
    }

    QvFxLib_FreqShifterCore* const cores[] = { &left, &right };
    float* const ins[] = { inLeft, inRight };
    const float* const phases[] = { phasesLeft, phasesRight };
    for (int ch = 0; ch < 2; ++ch)
        if (ch == 0 ? leftOn : rightOn)
            run<1> (cores + ch, ins + ch, phases + ch, fb + ch, n);
}

void QvFxLib_FreqShifterProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0:
            phasor.setRateValue (v);
            setShifting (v > 0.0f);
            break;
        case 1:
            widthOffset = 0.5f * v;
            setWidth (v);
            break;
        case 2: forBothCores ([fb = QvFxLib_FreqShifterCore::feedbackFor (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); }); break;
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
    shifting = false;
    shiftFade.end();
}

void QvFxLib_FreqShifterProc::sampleRateChanged()
{
    QvFxLib_LfoEffect::sampleRateChanged();
    shiftFade.setSampleRate (sampleRate);
}

void QvFxLib_FreqShifterProc::allocateWorkBuffers (int numSamples)
{
    QvFxLib_LfoEffect::allocateWorkBuffers (numSamples);
    untouched.setSize (2, numSamples);
}

// Settings are taken at a tick's start, so a switch fades from there.
void QvFxLib_FreqShifterProc::setShifting (bool on) noexcept
{
    if (on != shifting)
        shiftFade.turn();
    shifting = on;
    forBothCores ([on] (auto& c) { c.active = on; });
}

void QvFxLib_FreqShifterProc::processPart (float* l, float* r, int n, bool transportRestart)
{
    if (settlesAtOnce)
        shiftFade.end();
    const int fading = shiftFade.samplesLeft (n);
    if (fading == 0)
    {
        forBothCores ([this] (auto& c) { c.active = shifting; });
        QvFxLib_LfoEffect::processPart (l, r, n, transportRestart);
        return;
    }

    // The cores shift the whole part; switched off, what follows the fade
    // is the signal as it came.
    float* channels[] = { l, r };
    for (int ch = 0; ch < 2; ++ch)
        untouched.copyFrom (ch, 0, channels[ch], n);
    forBothCores ([this, fading] (auto& c)
    {
        c.active = true;
        c.rise = &shiftFade;
        c.risingSamples = fading;
        c.risen = 0;
        c.riseFalls = ! shifting;
    });
    QvFxLib_LfoEffect::processPart (l, r, n, transportRestart);
    forBothCores ([] (auto& c) { c.risingSamples = 0; });

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        const float* dry = untouched.getReadPointer (ch);
        for (int i = 0; i < fading; ++i)
        {
            const float running = shifting ? x[i] : dry[i];
            x[i] = running + shiftFade.leftGain (i) * ((shifting ? dry[i] : x[i]) - running);
        }
        if (! shifting)
            std::copy (dry + fading, dry + n, x + fading);
    }
    shiftFade.advance (fading);

    // Switched off, the network forgets what it heard once the fade is over,
    // as it does at the next part a host's shorter block would bring: the
    // shift comes back from rest however the blocks were cut.
    if (! shifting && ! shiftFade.isActive())
        forBothCores ([] (auto& c) { c.clearMemory(); });
}
