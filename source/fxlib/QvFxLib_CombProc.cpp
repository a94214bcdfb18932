/*
 * Runs a swept comb filter on each channel and maps the effect's knobs onto it. Each sample is
 * read from a delay line at a distance the LFO phase sets, then filtered, saturated and written
 * back with the input. A core's run and processLeaving both do this, the second while one sweep
 * fades into another. They take their settings from ramps whose targets applyParameter sets on
 * both cores, and they share the line, the loop filters and the reader, so blocks must reach a
 * core in order.
 */
#include "fxlib/QvFxLib_CombProc.h"

// A rate of zero or below falls back to 44100. The line holds 100 ms, 4410 samples at that rate,
// while the longest time timeFor gives for a knob within 0..1 is 30 ms, or 1323 samples.
QvFxLib_CombCore::QvFxLib_CombCore (float rate)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    loopLowPass.cutoff = loopLowPassHz;
    loopHighPass.cutoff = loopHighPassHz;
    loopLowPass.setSampleRate (sampleRate);
    loopHighPass.setSampleRate (sampleRate);
    resetRamps (sampleRate);
    timeRamp.setTargetValue (0.0094868345f);
    dryRamp.setTargetValue (0.707f);
    outputRamp.setTargetValue (0.5f);
    modRamp.setTargetValue (0.5f);
    line.allocate ((int) std::floor (0.1f * sampleRate));
    allocate (QvFxLib_FxProcBase::defaultBlockSize);
}

void QvFxLib_CombCore::resetRamps (float rate) noexcept
{
    timeRamp.reset (rate, QvControlClock::combTimeGlide);
    dryRamp.reset (rate, QvControlClock::gainGlide);
    outputRamp.reset (rate, QvControlClock::gainGlide);
    modRamp.reset (rate, QvControlClock::modDepthGlide);
}

// Expects a positive rate, since the fallback to 44100 applies only at construction. The reader is
// reset along with the line because its state came from the old contents.
void QvFxLib_CombCore::setSampleRate (float rate)
{
    sampleRate = rate;
    line.allocate ((int) std::floor (0.1f * rate));
    reader.reset();
    loopLowPass.setSampleRate (rate);
    loopHighPass.setSampleRate (rate);
    resetRamps (rate);
}

void QvFxLib_CombCore::clearMemory() noexcept
{
    line.clear();
    reader.reset();
    loopLowPass.state = 0.0f;
    loopHighPass.state = 0.0f;
}

// Besides emptying the loop, this sets targets that match knob positions: 0.0094868345 s is
// timeFor (0.5), and dry and wet at 0.5 each are what applyParameter gives for a mix of 0.5.
void QvFxLib_CombCore::reset() noexcept
{
    clearMemory();
    gain = 1.0f;
    wet = 0.5f;
    appliedGain = 0.707f;
    modRamp.setTargetValue (0.34619522f);
    timeRamp.setTargetValue (0.0094868345f);
    outputRamp.setTargetValue (0.90454173f);
    dryRamp.setTargetValue (0.5f);
}

template <int numChannels>
void QvFxLib_CombCore::run (QvFxLib_CombCore* const* cores, float* const* ins, const float* const* phases,
                            int n) noexcept
{
    constexpr auto C = (size_t) numChannels;
    bool inputFinite[C];
    float g[C], shortest[C], swept[C], y[C];
    QvFxLib_TickSteps::TickMove time[C], mod[C];
    bool moving = false;
    float* w[C];
    QvAllpassReader reader[C];
    QvFxLib_OnePole lowPass[C], highPass[C];

    for (size_t ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        // Checked before the loop because a bad sample written to the line may only be read back
        // in a later block, where the check on y at the end of this one would miss it.
        inputFinite[ch] = QvFxMod::allFinite (ins[ch], n);
        g[ch] = core.tickValue (core.outputRamp);
        time[ch] = core.tickMove (n, core.timeRamp);
        mod[ch] = core.tickMove (n, core.modRamp);
        moving = moving || time[ch].moves() || mod[ch].moves();
        const float timeInSamples = time[ch].from * core.sampleRate;
        // The standing sweep is worked out once per block. With 480 samples of time and a depth of
        // 0.5, shortest is 48 and swept 216, so the read lies 48 back at t = 0, 102 at t = 0.5 and
        // 264 at t = 1.
        shortest[ch] = shortestShare * timeInSamples;
        swept[ch] = sweepShare * timeInSamples * mod[ch].from;
        w[ch] = core.work.data();
        reader[ch] = core.reader;
        lowPass[ch] = core.loopLowPass;
        highPass[ch] = core.loopHighPass;
        y[ch] = 0.0f;
    }

    // Moving time or "Mod" move the read a little at every sample rather
    // than by samples at the tick. The loop is inlined, so its state stays
    // in registers as in a plain loop (otherwise the comb runs slower).
    const auto loopWith = [&] (auto delayAt) __attribute__ ((always_inline))
    {
        for (int i = 0; i < n; ++i)
        {
            for (size_t ch = 0; ch < C; ++ch)
            {
                const float t = QvFxMod::triangle (phases[ch][i]);
                y[ch] = reader[ch].read (cores[ch]->line, delayAt (ch, i, t), QvFxMod::denormalOffset);
                const float s = QvFxMod::sat (lowPass[ch].lowPass (y[ch]));
                // The high-pass comes after the saturator, so an offset that saturation creates is
                // held back from circling in the loop. The gain g stays outside: it changes what
                // is heard, not how long the comb rings.
                cores[ch]->line.write (ins[ch][i] + highPass[ch].highPass (s));
                w[ch][i] = g[ch] * y[ch];
            }
        }
    };

    // One moving channel sends all of them through the per-sample formula.
    if (moving)
        loopWith ([&] (size_t ch, int i, float t)
        {
            const float timeInSamples = time[ch].at (i) * cores[ch]->sampleRate;
            return shortestShare * timeInSamples + sweepShare * timeInSamples * mod[ch].at (i) * t * t;
        });
    else
        loopWith ([&] (size_t ch, int, float t) { return shortest[ch] + swept[ch] * t * t; });

    // The local state goes back into the core before the check below, which reads it there; copied
    // later, it would undo what clearMemory resets.
    for (size_t ch = 0; ch < C; ++ch)
    {
        auto& core = *cores[ch];
        core.reader = reader[ch];
        core.loopLowPass = lowPass[ch];
        core.loopHighPass = highPass[ch];

        QvFxMod::scale (w[ch], n, 1.1f);
        QvFxMod::mixOut (core, ins[ch], w[ch], n, core.appliedGain, core.gain * core.wet, core.dryRamp);

        // A NaN or infinity in any of the three terms makes the sum non-finite, so one test covers
        // them all.
        if (! inputFinite[ch] || ! std::isfinite (y[ch] + core.loopLowPass.state + core.loopHighPass.state))
            core.clearMemory();
    }
}

void QvFxLib_CombCore::process (float* in, const float* p, int n) noexcept
{
    QvFxMod::runAlone (*this, in, p, n);
}

// As run, with the sweep left by a switch read on a reader of its own and
// crossfaded out: what sounds and what feeds back move from it to the sweep
// taken, whose reader starts there as if it had read there all along.
void QvFxLib_CombCore::processLeaving (float* in, const float* p, const float* leavingPhases, int n,
                                       const QvSwitchFade& fade) noexcept
{
    const bool inputFinite = QvFxMod::allFinite (in, n);
    const float g = tickValue (outputRamp);
    const TickMove time = tickMove (n, timeRamp), mod = tickMove (n, modRamp);
    const auto delayAt = [&] (float phase, int i)
    {
        const float t = QvFxMod::triangle (phase);
        const float timeInSamples = time.at (i) * sampleRate;
        return shortestShare * timeInSamples + sweepShare * timeInSamples * mod.at (i) * t * t;
    };
    float* w = work.data();
    float y = 0.0f;

    // The fade's first block hands the running reader to the old sweep before restarting the other
    // at the new delay; the reverse order would lose the old position. Later blocks continue both.
    // It reads p[0], so n must be at least 1.
    if (fade.done == 0)
    {
        leavingReader = reader;
        reader.startAt (line, delayAt (p[0], 0));
    }
    for (int i = 0; i < n; ++i)
    {
        const float taken = reader.read (line, delayAt (p[i], i), QvFxMod::denormalOffset);
        const float left = leavingReader.read (line, delayAt (leavingPhases[i], i), QvFxMod::denormalOffset);
        // A left gain of 1 gives the old read, 0 the new one: with left 0.8, taken 0.2 and a gain
        // of 0.25, y is 0.35. Only this blend enters the loop, so one line and one pair of filters
        // serve both sweeps.
        y = taken + fade.leftGain (i) * (left - taken);
        const float s = QvFxMod::sat (loopLowPass.lowPass (y));
        line.write (in[i] + loopHighPass.highPass (s));
        w[i] = g * y;
    }

    QvFxMod::scale (w, n, 1.1f);
    QvFxMod::mixOut (*this, in, w, n, appliedGain, gain * wet, dryRamp);
    if (! inputFinite || ! std::isfinite (y + loopLowPass.state + loopHighPass.state))
        clearMemory();
}

void QvFxLib_CombCore::processPair (QvFxLib_CombCore& left, QvFxLib_CombCore& right, float* inLeft, float* inRight,
                                    const float* phasesLeft, const float* phasesRight, int n) noexcept
{
    QvFxMod::runSideBySide (left, right, inLeft, inRight, phasesLeft, phasesRight, n);
}

// Both cores get the same targets, which keeps the channels matched; an unknown index changes
// nothing.
void QvFxLib_CombProc::applyParameter (int index, float value)
{
    const float v = QvFxMod::knob (value);

    switch (index)
    {
        case 0: phasor.setRateValue (v); break;
        case 1: forBothCores ([m = QvFxLib_CombCore::sweepDepthFor (v)] (auto& c) { c.modRamp.setTargetValue (m); }); break;
        case 2: forBothCores ([t = QvFxLib_CombCore::timeFor (v)] (auto& c) { c.timeRamp.setTargetValue (t); }); break;
        case 3:
            // Runs from 0.5 at knob 0 to 0.995 at knob 1.
            forBothCores ([g = 0.5f + 0.495f * mirroredLevelSkew (v)] (auto& c) { c.outputRamp.setTargetValue (g); });
            break;
        case 4: forBothCores ([v] (auto& c)
            {
                // The two shares add up to 1: v = 0.3 gives 0.7 dry and 0.3 wet.
                c.dryRamp.setTargetValue (1.0f - v);
                c.wet = v;
            });
            break;
        case 5: setWidth (value); break;
        default: break;
    }
}
