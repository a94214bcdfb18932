/*
 * Shifts the phase of each channel through three all-pass stages swept by an LFO phase supplied
 * per sample, and mixes the result with the input, which is what turns the phase shift into
 * notches. The chain's output also returns to its input one sample later through a saturator and a
 * high-pass. The run template carries the normal case for one or more cores; processLeaving does
 * the same work for a single core with a second chain while a sweep switch fades. Both end by
 * clearing the core's memory if something non-finite got in.
 */
#include "fxlib/QvFxLib_PhaserProc.h"

QvFxLib_PhaserCore::QvFxLib_PhaserCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    inverseRate = 1.0f / sampleRate;
    feedbackHighPass.cutoff = feedbackCutoff;
    feedbackHighPass.setSampleRate (sampleRate);
    // The ramps get their lengths before the targets below are set, so those glides run at this
    // rate.
    resetRamps (sampleRate);
    dryRamp.setTargetValue (0.707f);
    feedbackRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_PhaserCore::resetRamps (float rate) noexcept
{
    dryRamp.reset (rate, QvControlClock::gainGlide);
    feedbackRamp.reset (rate, QvControlClock::gainGlide);
    modRamp.reset (rate, QvControlClock::modDepthGlide);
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
        s.u1 = s.y1 = 0.0f;
    // A countdown of zero makes the next sample compute fresh coefficients, so those left in the
    // stages are not used again.
    coefficientCountdown = 0;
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

template <int numChannels>
void QvFxLib_PhaserCore::run (QvFxLib_PhaserCore* const* cores, float* const* ins, const float* const* phases,
                              int n) noexcept
{
    // Works in three passes: load each core's state into local arrays, run the samples with the
    // channels interleaved, store the state back. A new piece of per-sample state has to be added
    // to both the loading and the storing loop, or it is lost between calls.
    constexpr int C = numChannels;
    constexpr auto S = (size_t) numStages;
    bool inputFinite[(size_t) C];
    float m[(size_t) C], fbSample[(size_t) C], hpState[(size_t) C], hpCoefficient[(size_t) C];
    TickMove fb[(size_t) C];
    float c[(size_t) C][S], u1[(size_t) C][S], y1[(size_t) C][S];
    int countdown[(size_t) C];
    float* w[(size_t) C];

    for (int ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        // Checked before the loop because the mix at the end writes its output over the input.
        inputFinite[ch] = QvFxMod::allFinite (ins[ch], n);
        m[ch] = core.tickValue (core.modRamp);
        fb[ch] = core.loopGain (n);
        fbSample[ch] = core.feedbackSample;
        hpState[ch] = core.feedbackHighPass.state;
        hpCoefficient[ch] = core.feedbackHighPass.coefficient;
        countdown[ch] = core.coefficientCountdown;
        for (int k = 0; k < numStages; ++k)
        {
            c[ch][k] = core.stages[k].c;
            u1[ch][k] = core.stages[k].u1;
            y1[ch][k] = core.stages[k].y1;
        }
        w[ch] = core.work.data();
    }

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < C; ++ch)
        {
            float u = ins[ch][i] + fbSample[ch];

            // New coefficients every 9th sample keep the tangent off the
            // per-sample path; the sweep is slow against that.
            if (countdown[ch] <= 0)
            {
                const float t = QvFxMod::triangle (phases[ch][i]);
                // Squaring the triangle makes the sweep linger at low frequencies. With m = 0.5
                // and t = 0.5, h is 0.125 and the stages break at about 441, 642 and 1311 Hz.
                const float h = m[ch] * t * t;
                const float inverseRate = cores[ch]->inverseRate;
                for (int k = 0; k < numStages; ++k)
                {
                    const float r = tanS (belowNyquist (3.1415927f * stageFrequency (k, h) * inverseRate));
                    // At 44100 Hz a break frequency of 441 Hz gives r of about 0.031 and c of
                    // about -0.939; at a quarter of the sample rate r is 1 and c is 0.
                    c[ch][k] = (r - 1.0f) / (r + 1.0f);
                }
                // Eight samples count this down to 0 and the one after them recomputes, which
                // makes a period of nine.
                countdown[ch] = 8;
            }
            else
            {
                --countdown[ch];
            }

            for (int k = 0; k < numStages; ++k)
            {
                // First-order all-pass: the level is unchanged at every frequency and only the
                // phase turns. A steady input comes out as it went in, since the two c terms
                // cancel.
                const float y = c[ch][k] * u + u1[ch][k] - c[ch][k] * y1[ch][k];
                // The small offset keeps the stored values from decaying into denormals, which are
                // slow to compute with.
                u1[ch][k] = u + QvFxMod::denormalOffset;
                y1[ch][k] = y + QvFxMod::denormalOffset;
                u = y;
            }

            const float s = QvFxMod::sat (fb[ch].at (i) * u + QvFxMod::denormalOffset);
            // Subtracting the low-passed signal leaves a high-pass. It keeps a constant level,
            // including the one the offsets add, from building up round the loop. The step also
            // updates hpState, which is stored back below.
            fbSample[ch] = s - QvFxLib_OnePole::lowPassStep (s, hpState[ch], hpCoefficient[ch]);
            w[ch][i] = u;
        }
    }

    for (int ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        core.feedbackSample = fbSample[ch];
        core.feedbackHighPass.state = hpState[ch];
        core.coefficientCountdown = countdown[ch];
        for (int k = 0; k < numStages; ++k)
        {
            core.stages[k].c = c[ch][k];
            core.stages[k].u1 = u1[ch][k];
            core.stages[k].y1 = y1[ch][k];
        }

        QvFxMod::scale (w[ch], n, 1.1f);
        QvFxMod::mixOut (core, ins[ch], w[ch], n, core.appliedGain, core.gain * core.wet, core.dryRamp);

        // The test comes after the mix, so it protects later parts rather than this one. Each
        // channel is judged alone, and a bad input on one leaves the other's memory untouched.
        if (! inputFinite[ch]
            || ! std::isfinite (core.feedbackSample + core.stages[0].y1 + core.stages[1].y1 + core.stages[2].y1))
            core.clearMemory();
    }
}

void QvFxLib_PhaserCore::process (float* in, const float* p, int n) noexcept
{
    QvFxMod::runAlone (*this, in, p, n);
}

// Repeats the coefficient formula of run, as runChain repeats its stage loop. Change them
// together, or the tone will shift whenever a switch fade starts or ends.
void QvFxLib_PhaserCore::setCoefficients (Stage* chain, float phase, float m) const noexcept
{
    const float t = QvFxMod::triangle (phase);
    const float h = m * t * t;
    for (int k = 0; k < numStages; ++k)
    {
        const float r = tanS (belowNyquist (3.1415927f * stageFrequency (k, h) * inverseRate));
        chain[k].c = (r - 1.0f) / (r + 1.0f);
    }
}

float QvFxLib_PhaserCore::runChain (Stage* chain, float u) noexcept
{
    for (int k = 0; k < numStages; ++k)
    {
        auto& stage = chain[k];
        const float y = stage.c * u + stage.u1 - stage.c * stage.y1;
        stage.u1 = u + QvFxMod::denormalOffset;
        stage.y1 = y + QvFxMod::denormalOffset;
        u = y;
    }
    return u;
}

// As run, with a second chain at the sweep left by a switch, which starts
// from the chain's state and sweeps on as it would have: what sounds and
// what feeds back crossfade from it to the chain at the sweep taken.
void QvFxLib_PhaserCore::processLeaving (float* in, const float* p, const float* leavingPhases, int n,
                                         const QvSwitchFade& fade) noexcept
{
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float m = tickValue (modRamp);
    const TickMove fb = loopGain (n);
    float* w = work.data();

    // Copied only at the start of the fade. Copying again in a later part would replace the old
    // sweep's own history with that of the new one.
    if (fade.done == 0)
        std::copy (std::begin (stages), std::end (stages), std::begin (leavingStages));
    for (int i = 0; i < n; ++i)
    {
        const float u = in[i] + feedbackSample;
        if (coefficientCountdown <= 0)
        {
            setCoefficients (stages, p[i], m);
            setCoefficients (leavingStages, leavingPhases[i], m);
            coefficientCountdown = 8;
        }
        else
        {
            --coefficientCountdown;
        }

        const float taken = runChain (stages, u);
        const float left = runChain (leavingStages, u);
        // A leftGain of 1 gives the old chain alone and 0 the new one. With taken = 0.4, left =
        // 0.8 and a gain of 0.25, y is 0.5. Both chains are fed from this one blended loop.
        const float y = taken + fade.leftGain (i) * (left - taken);
        const float s = QvFxMod::sat (fb.at (i) * y + QvFxMod::denormalOffset);
        feedbackSample = s - feedbackHighPass.lowPass (s);
        w[i] = y;
    }

    QvFxMod::scale (w, n, 1.1f);
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);
    if (! inputFinite || ! std::isfinite (feedbackSample + stages[0].y1 + stages[1].y1 + stages[2].y1))
        clearMemory();
}

void QvFxLib_PhaserCore::processPair (QvFxLib_PhaserCore& left, QvFxLib_PhaserCore& right, float* inLeft, float* inRight,
                                 const float* phasesLeft, const float* phasesRight, int n) noexcept
{
    QvFxMod::runSideBySide (left, right, inLeft, inRight, phasesLeft, phasesRight, n);
}

void QvFxLib_PhaserProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 1: forBothCores ([m = levelSkew (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2:
            // A mirrored skew of 0 gives a loop gain of 0.1 and a skew of 1 gives 0.97, still
            // below unity.
            forBothCores ([fb = QvFxLib_PhaserCore::feedbackFor (v)] (auto& c) { c.feedbackRamp.setTargetValue (fb); });
            break;
        default: applySharedControl (index, value); break;
    }
}
