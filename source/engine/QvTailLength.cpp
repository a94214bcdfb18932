#include "engine/QvTailLength.h"

#include "delay/QvEcho3_DelayModeBase.h"
#include "delay/QvMTapDelayUnit.h"
#include "delay/QvPmDelayUnit3.h"
#include "engine/Limiter2.h"
#include "engine/QvEcho3_InProc.h"
#include "engine/QvEcho3_ModSigGenProc.h"
#include "engine/QvLfoUnit.h"
#include "engine/QvEcho3_PostFilterProc.h"
#include "engine/QvFastMath.h"
#include "engine/QvParamCurves.h"
#include "engine/QvSwitchFade.h"
#include "engine/QvControlClock.h"
#include "engine/QvPostFilterUnits.h"
#include "engine/QvSvfCore.h"
#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_ChorusProc.h"
#include "fxlib/QvFxLib_CombProc.h"
#include "fxlib/QvFxLib_FlangerProc.h"
#include "fxlib/QvFxLib_FreqShifterProc.h"
#include "fxlib/QvFxLib_PhaserProc.h"
#include "fxlib/QvFxLib_FxCatalogue.h"
#include "fxlib/QvFxLib_FxSlotUnit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

namespace
{
    constexpr double infinite = std::numeric_limits<double>::infinity();

    // Beyond this a tail is as good as endless to a host.
    constexpr double longestFiniteTail = 3600.0;

    // A loop: each pass takes `seconds` and scales the signal by `gain`.
    struct Loop
    {
        double seconds = 0.0, gain = 0.0;
    };

    // Time until a signal starting `headroomDb` above full scale falls below
    // -60 dBFS in this loop, counting the pass that brings its first echo.
    double decaySeconds (const Loop& loop, double headroomDb)
    {
        if (loop.gain >= 0.9999)
            return infinite;
        if (loop.gain <= 0.0 || loop.seconds <= 0.0)
            return loop.seconds;

        const double passes = (60.0 + headroomDb) / (-20.0 * std::log10 (loop.gain));
        return loop.seconds * (1.0 + std::ceil (passes));
    }


    // The largest gain, over all frequencies, of a feedback path's low cut
    // (a one-pole high-pass) followed by its high cut (a one-pole low-pass),
    // both the engines' bilinear one-poles at this rate. On the warped
    // frequency axis the two meet at most at B / (A + B), A and B being the
    // warped cut-offs: a loop whose filters leave a narrow band loses that
    // much on every pass, however the signal's spectrum settles.
    double feedbackFilterPeak (double lowCutHz, double highCutHz, double rate)
    {
        const float inverseRate = (float) (1.0 / rate);
        const double a = tangentSeriesAt ((float) lowCutHz, inverseRate);
        const double b = tangentSeriesAt ((float) highCutHz, inverseRate);
        return a + b > 0.0 ? std::min (1.0, b / (a + b)) : 1.0;
    }

    double knownRate (double sampleRate) { return sampleRate > 0.0 ? sampleRate : 44100.0; }

    // The Comb's sweep at its knobs. The triangle covers 0..1 in half a
    // cycle and the read goes with its square: the read moves at most at
    // twice the swept time per half cycle (maxSpeed, seconds of delay per
    // second).
    struct CombSweep
    {
        float line, depth, lfoHz;
        double maxSpeed;

        // A read moving at a quarter of the speed of time or more changes
        // the delay, and bends a tone's pitch, by a quarter or more on one
        // pass: the teeth no longer keep their tones.
        bool needsRun() const noexcept { return maxSpeed >= 0.25; }
    };

    CombSweep combSweepOf (float rateKnob, float modKnob, float delayKnob)
    {
        using Core = QvFxLib_CombCore;
        QvFxLib_LfoPhasor lfo;
        lfo.setRange (Core::lowestRate, Core::highestRate);
        CombSweep sweep { Core::timeFor (delayKnob), Core::sweepDepthFor (modKnob), lfo.rateFor (rateKnob), 0.0 };
        sweep.maxSpeed = 4.0 * (double) sweep.lfoHz * (double) Core::sweepShare * (double) sweep.line * (double) sweep.depth;
        return sweep;
    }

    // What a run depends on, in one number.
    std::uint64_t combRunKey (const CombSweep& sweep, double headroomDb, double rate)
    {
        std::uint64_t key = 14695981039346656037ull;
        const auto mix = [&key] (const void* bytes, size_t n)
        {
            for (size_t i = 0; i < n; ++i)
                key = (key ^ static_cast<const unsigned char*> (bytes)[i]) * 1099511628211ull;
        };
        const float floats[] = { sweep.line, sweep.depth, sweep.lfoHz };
        const double doubles[] = { headroomDb, rate };
        mix (floats, sizeof (floats));
        mix (doubles, sizeof (doubles));
        return key != 0 ? key : 1;
    }

    // The comb's tail where the sweep is slow enough for its teeth to keep
    // their tones: the line's content keeps its place among the teeth, a
    // tone's frequency following 1 / delay as the read moves, and it loses
    // the filters' loss at that frequency once per pass, a pass as long as
    // the delay then. The slowest tone, from the worst point of the sweep,
    // sets the time the loop needs to lose 60 dB and the headroom.
    double combTrackingSeconds (const CombSweep& sweep, double headroomDb, double rate)
    {
        const double line = sweep.line, depth = sweep.depth;
        const double nepers = (60.0 + headroomDb) * std::log (10.0) / 20.0;
        const double a = std::tan (juce::MathConstants<double>::pi * (double) QvFxLib_CombCore::loopHighPassHz / rate);
        const double b = std::tan (juce::MathConstants<double>::pi * (double) QvFxLib_CombCore::loopLowPassHz / rate);
        const double nyquist = 0.5 * rate;
        const auto passLoss = [&] (double hz)   // nepers
        {
            const double w = std::tan (juce::MathConstants<double>::pi * std::min (hz, 0.999 * nyquist) / rate);
            return 0.5 * std::log ((b * b + w * w) / (b * b) * ((w * w + a * a) / (w * w)));
        };

        // One cycle of the triangle in steps; the read at step i.
        constexpr int steps = 256;
        const double period = 1.0 / (double) sweep.lfoHz, dt = period / steps;
        const double shortest = (double) QvFxLib_CombCore::shortestShare * line;
        double delay[steps];
        for (int i = 0; i < steps; ++i)
        {
            const double t = 1.0 - std::abs (2.0 * (i + 0.5) / steps - 1.0);
            delay[i] = shortest + (double) QvFxLib_CombCore::sweepShare * line * depth * t * t;
        }

        // The loop rings at its teeth alone (DC, the one below, the high-pass
        // takes): the lowest is where the read, a sample more and the
        // low-pass's lag make one whole period. Leaving out the high-pass's
        // lead keeps it no higher than it is.
        const double shortestWithSample = shortest + 1.0 / rate;
        double lowestTooth = 1.0 / shortestWithSample;
        for (int i = 0; i < 12; ++i)
        {
            const double w = std::tan (juce::MathConstants<double>::pi * std::min (lowestTooth, 0.999 * nyquist) / rate);
            lowestTooth = (1.0 - std::atan (w / b) / juce::MathConstants<double>::twoPi) / shortestWithSample;
        }

        double longest = 0.0;
        double lossUpTo[2 * steps + 1];
        for (double hz = lowestTooth; hz < nyquist / shortest * delay[steps / 2]; hz *= 1.05)
        {
            // hz: the tone's frequency at the shortest read.
            lossUpTo[0] = 0.0;
            for (int i = 0; i < 2 * steps; ++i)
            {
                const double d = delay[i % steps];
                lossUpTo[i + 1] = lossUpTo[i] + passLoss (hz * shortest / d) / d * dt;
            }
            const double perCycle = lossUpTo[steps];
            const double cycles = std::floor (nepers / perCycle);
            const double rest = nepers - cycles * perCycle;
            for (int start = 0; start < steps; ++start)
            {
                const double* end = std::lower_bound (lossUpTo + start, lossUpTo + start + steps + 1, lossUpTo[start] + rest);
                longest = std::max (longest, cycles * period + (double) (end - (lossUpTo + start)) * dt);
            }
        }
        return longest;
    }

    // The comb's tail where the sweep is too fast for its teeth: a tone's
    // pitch moves on every pass, and where the read stops and turns (a
    // maxSpeed of 1 or more) what it passes there plays near DC and on the
    // way back far above; the ringing leaves the band by no law a sum can
    // follow. The comb's own core tells instead: fed half a second of
    // full-scale noise that ends at eight points of the sweep, run at the
    // lowest rate (where the loop's low-pass, warped, loses the least), the
    // longest it stays above -60 dBFS less the headroom. The run stops at
    // `atMost`. Not for the audio thread: the core allocates, and the run
    // takes milliseconds.
    double combRunSeconds (const CombSweep& sweep, double headroomDb, double atMost)
    {
        const float line = sweep.line, depth = sweep.depth, lfoHz = sweep.lfoHz;
        constexpr float runRate = 22050.0f;
        constexpr int noiseSamples = (int) (0.5f * runRate), block = QvFxLib_FxProcBase::defaultBlockSize;
        constexpr int endPoints = 8;
        const float floor = (float) std::pow (10.0, -(60.0 + headroomDb) / 20.0);
        const float increment = lfoHz / runRate;
        // Quiet for a whole line and a whole cycle, every sample the loop
        // holds has been read at least once since.
        const int quietEnough = (int) (runRate * std::max (line, 1.0f / lfoHz)) + block;
        const int limit = noiseSamples + (int) (runRate * atMost);

        double longest = 0.0;
        for (int point = 0; point < endPoints; ++point)
        {
            QvFxLib_CombCore core (runRate);
            core.timeRamp.setTargetValue (line);
            core.modRamp.setTargetValue (depth);
            core.outputRamp.setTargetValue (1.0f);
            core.dryRamp.setTargetValue (0.0f);
            core.gain = core.wet = core.appliedGain = 1.0f;
            core.settlesAtOnce = true;

            float phase = (float) point / endPoints - increment * (float) noiseSamples;
            phase -= std::floor (phase);
            juce::Random noise (point + 1);
            float samples[block], phases[block];
            int lastLoud = -1;
            for (int at = 0; at < limit && at - lastLoud < quietEnough; at += block)
            {
                for (int i = 0; i < block; ++i)
                {
                    samples[i] = at + i < noiseSamples ? 2.0f * noise.nextFloat() - 1.0f : 0.0f;
                    phase += increment;
                    if (phase > 1.0f)
                        phase -= 1.0f;
                    phases[i] = phase;
                }
                core.process (samples, phases, block);
                core.settlesAtOnce = false;
                for (int i = 0; i < block; ++i)
                    if (std::abs (samples[i]) >= floor)
                        lastLoud = at + i;
            }
            if (lastLoud >= limit - quietEnough)
                return atMost;
            longest = std::max (longest, (double) (lastLoud + 1 - noiseSamples) / runRate);
        }
        return longest;
    }

    // The phaser's loop: the feedback gain through the high-pass, taking one
    // sample plus the all-pass chain's group delay, the stages at the lowest
    // the sweep takes them (the longest delay). A frequency's ringing falls
    // by the loop's loss per pass over that pass's time; the slowest of them
    // sets the tail.
    double phaserSeconds (double feedback, double rate, double headroomDb)
    {
        if (feedback <= 0.0)
            return 0.0;

        double slowest = infinite;   // dB per second
        for (double hz = 1.0; hz < 0.5 * rate; hz *= 1.01)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * hz;
            double seconds = 1.0 / rate;
            for (int k = 0; k < QvFxLib_PhaserCore::numStages; ++k)
            {
                const double wk = 2.0 * juce::MathConstants<double>::pi * QvFxLib_PhaserCore::stageFrequency (k, 0.0f);
                seconds += 2.0 * wk / (wk * wk + w * w);
            }
            const double gain = feedback * hz / std::hypot (hz, (double) QvFxLib_PhaserCore::feedbackCutoff);
            slowest = std::min (slowest, -20.0 * std::log10 (gain) / seconds);
        }
        return (60.0 + headroomDb) / slowest;
    }

    // A modulation source as a loop hears it over one cycle of its LFO:
    // the table wave through the LFO's own smoothing and the source's, in
    // their steady run. An envelope follower falls once the input is
    // silent, and is followed over the tail (EnvelopeFall). Any other source
    // (the random wave, a sequencer, a held value) may stand anywhere in
    // 0..1 at any time.
    struct EnvelopeFall
    {
        bool on = false;
        double releaseSeconds = 1.0, gain = 1.0, smoothing = 0.0;   // smoothing: the smoother's g

        // The most the source may give `seconds` after the input fell silent,
        // from an input at most at full scale: the follower falls by its
        // release (held at 1 by the gain's clip while gain x level is above
        // it), and the source's smoother, which keeps 1 - 2g of its state a
        // sample, follows it from anywhere at or below where it was.
        double valueAt (double seconds, double rate) const
        {
            const bool clipped = gain != 1.0;
            const double start = gain;                  // gain x a full-scale level
            const double held = clipped ? 1.0 : start;  // where the smoother may stand
            const double a = std::exp (-seconds / releaseSeconds);
            const double samples = seconds * rate;
            const double pole = std::abs (1.0 - 2.0 * smoothing);
            const double p = std::pow (pole, samples);
            const double aPerSample = std::exp (-1.0 / (releaseSeconds * rate));
            // sum over j < n of pole^(n-1-j) aPerSample^j, in closed form
            const double sum = std::abs (aPerSample - pole) > 1.0e-9 ? (a - p) / (aPerSample - pole)
                                                                      : samples * std::pow (pole, std::max (0.0, samples - 1.0));
            const double state = held * p + 2.0 * smoothing * start * std::max (0.0, sum);
            const double input = std::min (held, start * a);
            const double out = smoothing <= 0.5 ? std::max (state, input) : state + input;
            return std::min (held, out);
        }

        // The most the source may give at any time from `seconds` on: as
        // valueAt, with the smoother's state, which may first rise towards
        // the falling input, bounded by terms that only fall.
        double mostFrom (double seconds, double rate) const
        {
            const bool clipped = gain != 1.0;
            const double start = gain;
            const double held = clipped ? 1.0 : start;
            const double samples = seconds * rate;
            const double pole = std::abs (1.0 - 2.0 * smoothing);
            const double alpha = std::exp (-1.0 / (releaseSeconds * rate));   // the follower's fall per sample
            const double p = std::pow (pole, samples), a = std::pow (alpha, samples);
            const double drive = 2.0 * smoothing * start;
            // state = held p + drive (a - p) / (alpha - pole)
            double state;
            if (alpha - pole > 1.0e-9)
            {
                const double k = drive / (alpha - pole);
                state = held >= k ? (held - k) * p + k * a : k * a;
            }
            else if (pole - alpha > 1.0e-9)
            {
                state = (held + drive / (pole - alpha)) * p;
            }
            else
            {
                // drive n pole^(n-1), which peaks at n = -1 / ln pole
                const double peak = pole > 0.0 && pole < 1.0 ? -1.0 / std::log (pole) : samples;
                const double n = std::max (samples, peak);
                state = held * p + drive * n * std::pow (pole, std::max (0.0, n - 1.0));
            }
            const double input = std::min (held, start * a);
            const double out = smoothing <= 0.5 ? std::max (state, input) : state + input;
            return std::min (held, out);
        }
    };

    struct SourceCycle
    {
        static constexpr int points = 256;
        bool periodic = false;
        double hz = 0.0;
        double low = 0.0, high = 1.0;   // where it may stand (a cycle within its wave)
        // Where it may move a delay time, which one more smoothing leads to
        // the read: a fast cycle moves it far less than its swing.
        double timeLow = 0.0, timeHigh = 1.0;
        float m[points + 1] {};   // m[points] repeats m[0]
        double timePole = 0.0;    // the time's smoothing, per point
        EnvelopeFall envelope;
    };

    // A one-pole that keeps `pole` of its state per point, run over one
    // cycle of `x` from the state it returns to a cycle later.
    void runPeriodicOnePole (float* x, int n, double pole)
    {
        const auto run = [&] (double y, bool write)
        {
            for (int k = 0; k < n; ++k)
            {
                y = (double) x[k] + (y - (double) x[k]) * pole;
                if (write)
                    x[k] = (float) y;
            }
            return y;
        };
        const double cyclePole = std::pow (pole, (double) n);
        const double start = cyclePole < 1.0 ? run (0.0, false) / (1.0 - cyclePole) : (double) x[n - 1];
        run (start, true);
    }

    // The loop's feedback amount where the sources stand at m1 and m2, as
    // the delay engines sum and clip it.
    struct FeedbackModulation
    {
        double base = 0.0, depth[2] {};
        bool active[2] {};

        double at (double m1, double m2) const noexcept
        {
            double terms = (active[0] ? depth[0] * m1 : 0.0) + (active[1] ? depth[1] * m2 : 0.0);
            if (active[0] && active[1])
                terms = std::clamp (terms, -1.0, 1.0);
            return std::clamp (base + terms, 0.0, 1.1);
        }

        bool any() const noexcept { return active[0] || active[1]; }

        // Of two values of source s, the one that gives the larger feedback.
        double worse (int s, double a, double b) const noexcept { return depth[s] >= 0.0 ? std::max (a, b) : std::min (a, b); }
    };

    // A delay loop whose feedback a modulation may move: each pass takes
    // shortest..longest seconds and scales by fixedGain x the amount, cross
    // feedback c adding g c of the other side on top of 1 - c of its own.
    struct ModulatedLoop
    {
        double shortest = 0.0, longest = 0.0, fixedGain = 1.0, cross = 0.0;
        FeedbackModulation feedback;
        double rate = 44100.0;   // what an envelope's fall is counted in

        double passGain (double amount) const noexcept
        {
            return amount * fixedGain * std::max (1.0, 1.0 - cross + amount * cross);
        }
    };

    double cyclesIn (double seconds, const SourceCycle& cycle) { return cycle.hz * seconds; }

    // Natural log of a pass's gain, with a silent pass far below any level.
    double logOf (double gain) { return gain > 1.0e-30 ? std::log (gain) : -1.0e3; }

    // How long two cycles take to pass through every phase they take to
    // each other: a cycle of the slower and one of their beat.
    double jointCycleSeconds (double hzA, double hzB)
    {
        const double fast = std::max (hzA, hzB), slow = std::min (hzA, hzB);
        const double beatHz = std::abs (fast - std::round (fast / slow) * slow);
        return 1.0 / slow + (beatHz > 1.0e-9 * fast ? 1.0 / beatHz : 0.0);
    }

    // The passes after the first echo until the loudest lineage has lost
    // `nepers`, where the passes differ in length but the cycles on the
    // feedback run freely (no envelope falls): a lineage started at a phase
    // is after n passes somewhere between n shortest and n longest passes on,
    // and meets no more than the worst the cycles give there. Followed
    // lineage by lineage from a grid of starting phases (each covering up
    // to the next), until it has been below `nepers` for a whole cycle (of
    // the slower cycle and of the two's beat, with two), which a lineage
    // rising again at a peak would have shown. Tight where the passes
    // differ little, where modulatedPasses's cells let a lineage stand still
    // at a slow cycle's peak. -1 when a lineage's phases come to cover a
    // whole cycle, or the run would take more work than a query should.
    double spreadingPasses (const ModulatedLoop& loop, const SourceCycle* cycles[2], double nepers)
    {
        constexpr int points = SourceCycle::points;
        constexpr long long workLimit = 4000000;
        const auto& fb = loop.feedback;
        int dims = 0, dim[2] {};
        for (int s = 0; s < 2; ++s)
        {
            if (! fb.active[s])
                continue;
            if (cycles[s]->envelope.on)
                return -1.0;
            if (cycles[s]->periodic)
                dim[dims++] = s;
        }
        if (dims == 0 || ! (loop.shortest < loop.longest) || ! (loop.shortest > 0.0))
            return -1.0;

        double rest[2];
        for (int s = 0; s < 2; ++s)
            rest[s] = fb.worse (s, cycles[s]->low, cycles[s]->high);

        // A whole cycle of quiet, in passes.
        const double quietSeconds = dims == 2 ? jointCycleSeconds (cycles[dim[0]]->hz, cycles[dim[1]]->hz) : 1.0 / cycles[dim[0]]->hz;
        const long long quiet = (long long) std::ceil (quietSeconds / loop.shortest) + 1;

        const int starts = dims == 1 ? points : 32;
        double stepLow[2] {}, stepHigh[2] {};   // points a pass moves a lineage on by, at least and at most
        for (int d = 0; d < dims; ++d)
        {
            stepLow[d] = cyclesIn (loop.shortest, *cycles[dim[d]]) * points;
            stepHigh[d] = cyclesIn (loop.longest, *cycles[dim[d]]) * points;
        }

        // The worst of a source over points a..b, both moving only on: the
        // points in the window, the worst first.
        struct Window
        {
            long long index[points + 2];
            double value[points + 2];
            int head = 0, tail = 0;
            long long next = 0;
        };
        const auto sign = [&fb] (int s) { return fb.depth[s] >= 0.0 ? 1.0 : -1.0; };

        long long work = 0, longest = 0;
        for (int i = 0; i < starts; ++i)
            for (int j = 0; j < (dims == 2 ? starts : 1); ++j)
            {
                const int startAt[2] = { i, j };
                double low[2] {}, high[2] {};
                Window windows[2];
                for (int d = 0; d < dims; ++d)
                {
                    low[d] = (double) startAt[d] * points / starts;
                    high[d] = low[d] + (double) points / starts;
                    windows[d].next = (long long) std::floor (low[d]);
                }
                double level = 0.0;
                long long lastAudible = 0;
                for (long long n = 1; n - lastAudible <= quiet; ++n)
                {
                    if (++work > workLimit)
                        return -1.0;
                    double m[2] = { rest[0], rest[1] };
                    for (int d = 0; d < dims; ++d)
                    {
                        low[d] += stepLow[d];
                        high[d] += stepHigh[d];
                        const long long from = (long long) std::floor (low[d]), to = (long long) std::ceil (high[d]);
                        if (to - from >= points)
                            return -1.0;
                        auto& w = windows[d];
                        const int s = dim[d];
                        if (w.next < from)
                        {
                            // Passed over whole: none of what it holds is left.
                            w.next = from;
                            w.head = w.tail;
                        }
                        work += std::max (0LL, to - w.next + 1);
                        for (; w.next <= to; ++w.next)
                        {
                            const double v = sign (s) * (double) cycles[s]->m[w.next % points];
                            while (w.tail > w.head && w.value[(w.tail - 1) % (points + 2)] <= v)
                                --w.tail;
                            w.index[w.tail % (points + 2)] = w.next;
                            w.value[w.tail % (points + 2)] = v;
                            ++w.tail;
                        }
                        while (w.index[w.head % (points + 2)] < from)
                            ++w.head;
                        m[s] = sign (s) * w.value[w.head % (points + 2)];
                    }
                    level = std::min (0.0, level + logOf (loop.passGain (fb.at (m[0], m[1]))));
                    if (level > -nepers)
                        lastAudible = n;
                }
                longest = std::max (longest, lastAudible);
            }
        return (double) longest;
    }

    // The passes after the first echo until the loudest of all the echoes'
    // lineages has lost `nepers`, a lineage being one part of the signal
    // followed round the loop: it meets the feedback at the sources' phases
    // of each of its passes, and the saturator keeps it from rising above
    // where it started. Over a cycle its gains multiply, so a feedback that
    // swings above 1 at its peak may still decay; where the passes land on
    // the same phases again and again (a time that is a whole number of
    // cycles) its worst phase repeats. -1 when the run would take more
    // work than a query should, infinite when a lineage never decays.
    double modulatedPasses (const ModulatedLoop& loop, const SourceCycle* cycles[2], double nepers)
    {
        constexpr int points = SourceCycle::points;
        constexpr long long workLimit = 4000000;
        const long long maxPasses = (long long) std::ceil (longestFiniteTail / std::max (loop.longest, 1.0e-4));
        const auto& fb = loop.feedback;

        // Where a source's value lies between two of its points, the one
        // that gives the larger feedback.
        const auto worstAt = [&fb] (const SourceCycle& c, int s, int k)
        {
            return fb.worse (s, c.m[k], c.m[k + 1]);
        };
        const auto worstAnywhere = [&fb, cycles] (int s) { return fb.worse (s, cycles[s]->low, cycles[s]->high); };

        int dims = 0, dim[2] {};
        for (int s = 0; s < 2; ++s)
            if (fb.active[s] && cycles[s]->periodic)
                dim[dims++] = s;

        // An envelope raising the feedback falls once the input is silent:
        // pass n (from 0) meets it where it may stand as the pass begins,
        // which, passes being no shorter than the shortest, is no later
        // than n shortest passes in.
        const bool falls[2] = { fb.active[0] && cycles[0]->envelope.on && fb.depth[0] > 0.0,
                                fb.active[1] && cycles[1]->envelope.on && fb.depth[1] > 0.0 };
        const auto envelopeAt = [&] (int s, long long n) { return cycles[s]->envelope.valueAt ((double) n * loop.shortest, loop.rate); };

        // Beside a cycle, the envelope's fall is kept for the first passes
        // (until it stops moving the gain, or for as many passes as the
        // table holds; after that it is taken where it last stood, or at its
        // top where it still moved).
        constexpr int fallPasses = 1024;
        const int falling = dims == 1 && falls[1 - dim[0]] ? 1 - dim[0] : -1;
        double fallAt[fallPasses];
        int fallKnown = 0;
        double fallAfter = falling >= 0 ? worstAnywhere (falling) : 0.0;
        if (falling >= 0)
            for (; fallKnown < fallPasses; ++fallKnown)
            {
                fallAt[fallKnown] = envelopeAt (falling, fallKnown);
                if (fallKnown > 0 && fallAt[fallKnown] < 1.0e-9 && fallAt[fallKnown] <= fallAt[fallKnown - 1])
                {
                    fallAfter = fallAt[fallKnown++];
                    break;
                }
            }
        const auto restAt = [&] (int s, long long pass)
        {
            if (s != falling)
                return worstAnywhere (s);
            return pass < fallKnown ? fallAt[pass] : fallAfter;
        };

        // A pass's gain with the cycles at `cell`, pass being its number from 0.
        const auto logGainAt = [&] (const int* cell, long long pass)
        {
            double m[2] = { restAt (0, pass), restAt (1, pass) };
            for (int d = 0; d < dims; ++d)
                m[dim[d]] = worstAt (*cycles[dim[d]], dim[d], cell[d]);
            return logOf (loop.passGain (fb.at (m[0], m[1])));
        };

        if (dims == 0)
        {
            if (! falls[0] && ! falls[1])
            {
                const double g = logGainAt (nullptr, 0);
                return g >= 0.0 ? infinite : std::ceil (nepers / -g);
            }

            // Until the envelope no longer moves the gain; the passes left
            // follow the steady law.
            double level = 0.0;
            for (long long n = 0;; ++n)
            {
                if (n > maxPasses)
                    return infinite;
                if (n > workLimit)
                    return -1.0;
                double m[2] = { worstAnywhere (0), worstAnywhere (1) };
                bool settled = true;
                for (int s = 0; s < 2; ++s)
                    if (falls[s])
                    {
                        m[s] = envelopeAt (s, n);
                        settled = settled && m[s] < 1.0e-7;
                    }
                const double g = logOf (loop.passGain (fb.at (m[0], m[1])));
                if (settled)
                    return g >= 0.0 ? infinite : (double) n + std::ceil ((nepers + level) / -g);
                level = std::min (0.0, level + g);
                if (level <= -nepers)
                    return (double) (n + 1);
            }
        }

        if (loop.shortest == loop.longest)
        {
            // One pass time: each lineage moves on by the same phase every pass.
            const int starts = dims == 1 ? points : 24;
            double step[2] {};
            for (int d = 0; d < dims; ++d)
            {
                const double turns = cyclesIn (loop.longest, *cycles[dim[d]]);
                step[d] = turns - std::floor (turns);
            }
            long long work = 0, longest = 0;
            for (int i = 0; i < starts; ++i)
                for (int j = 0; j < (dims == 2 ? starts : 1); ++j)
                {
                    double phase[2] = { (double) i / starts, (double) j / starts };
                    double level = 0.0;
                    long long n = 0;
                    while (level > -nepers)
                    {
                        if (++n > maxPasses)
                            return infinite;
                        if (++work > workLimit)
                            return -1.0;
                        int cell[2] {};
                        for (int d = 0; d < dims; ++d)
                        {
                            phase[d] += step[d];
                            phase[d] -= std::floor (phase[d]);
                            cell[d] = std::min (points - 1, (int) (phase[d] * points));
                        }
                        level = std::min (0.0, level + logGainAt (cell, n - 1));
                    }
                    longest = std::max (longest, n);
                }
            return (double) longest;
        }

        if (! falls[0] && ! falls[1])
            if (const double passes = spreadingPasses (loop, cycles, nepers); passes >= 0.0)
                return passes;

        // Passes of different lengths (a swept time, two lines, a ping-pong
        // side): a lineage may move on by any phase between the shortest
        // and the longest pass's, and the worst it may meet is followed
        // cell by cell, the loudest level a lineage in each cell may have.
        // Two sources share a coarser grid.
        const int cells = dims == 1 ? points : 32, perCell = points / cells;
        const int gridSize = dims == 1 ? cells : cells * cells;
        int width[2] { 1, 1 }, shift[2] {};
        for (int d = 0; d < dims; ++d)
        {
            const auto& cycle = *cycles[dim[d]];
            const long long from = (long long) std::floor (cyclesIn (loop.shortest, cycle) * cells);
            const long long to = (long long) std::ceil (cyclesIn (loop.longest, cycle) * cells) + 1;
            width[d] = (int) std::min ((long long) cells, to - from + 1);
            shift[d] = (int) (((from % cells) + cells) % cells);
        }

        // A cell's gain: each source at the worst of the points it spans.
        static_assert (points <= 32 * 32);
        double gains[32 * 32], levels[32 * 32], spreads[32 * 32], nexts[32 * 32];
        std::fill (levels, levels + gridSize, 0.0);
        const auto worstOver = [&] (int d, int cell)
        {
            const int s = dim[d];
            double m = worstAt (*cycles[s], s, cell * perCell);
            for (int k = cell * perCell + 1; k < (cell + 1) * perCell; ++k)
                m = fb.worse (s, m, worstAt (*cycles[s], s, k));
            return m;
        };
        double worstOfCell[2][32 * 32];
        for (int c = 0; c < gridSize; ++c)
        {
            worstOfCell[0][c] = worstOver (0, c % cells);
            worstOfCell[1][c] = dims == 2 ? worstOver (1, c / cells) : 0.0;
        }
        const auto setGains = [&] (long long pass)
        {
            for (int c = 0; c < gridSize; ++c)
            {
                double m[2] = { restAt (0, pass), restAt (1, pass) };
                m[dim[0]] = worstOfCell[0][c];
                if (dims == 2)
                    m[dim[1]] = worstOfCell[1][c];
                gains[c] = logOf (loop.passGain (fb.at (m[0], m[1])));
            }
        };
        setGains (0);

        const long long workPerPass = (long long) gridSize * (width[0] + width[1]);
        for (long long n = 1;; ++n)
        {
            if (n > maxPasses)
                return infinite;
            if (n * workPerPass > 4 * workLimit)
                return -1.0;
            // While the envelope falls, each pass has gains of its own.
            const bool gainsFinal = n - 1 >= fallKnown;
            if (n > 1 && n - 1 <= fallKnown)
                setGains (n - 1);

            // The loudest of the cells a lineage arriving in a cell may come
            // from, one source's axis after the other.
            for (int c = 0; c < gridSize; ++c)
            {
                const int i = c % cells, row = c - i;
                double incoming = -infinite;
                for (int w = 0; w < width[0]; ++w)
                    incoming = std::max (incoming, levels[row + ((i - shift[0] - w) % cells + 2 * cells) % cells]);
                spreads[c] = incoming;
            }
            bool changed = false, audible = false;
            for (int c = 0; c < gridSize; ++c)
            {
                double incoming = spreads[c];
                if (dims == 2)
                {
                    const int i = c % cells, j = c / cells;
                    incoming = -infinite;
                    for (int w = 0; w < width[1]; ++w)
                        incoming = std::max (incoming, spreads[i + cells * (((j - shift[1] - w) % cells + 2 * cells) % cells)]);
                }
                nexts[c] = std::min (0.0, incoming + gains[c]);
                changed = changed || nexts[c] != levels[c];
                audible = audible || nexts[c] > -nepers;
            }
            std::copy (nexts, nexts + gridSize, levels);
            if (! audible)
                return (double) n;
            if (! changed && gainsFinal)
                return infinite;
        }
    }

    // The passes modulatedPasses counts, each taken as the longest, are a
    // bound on the time; where cycles move the feedback and the passes
    // differ in length, the time itself is followed, which is shorter: a
    // lineage that keeps to a cycle's worst phase does so on the short
    // passes, which take less time, and two cycles meet at their peaks only
    // now and then, however a lineage picks its passes. Time runs in bins of
    // one phase cell of the faster cycle, so the bin a lineage arrives in
    // gives the cell its feedback meets, and the slower cycle's phase (from
    // a grid of starting phases, each covering up to the next) the rest; it
    // arrives from any bin a pass length before. The first echo is at time 0
    // at any phases. Where modulatedPasses found no end, the run goes on as
    // far as the work a query may take allows. Returns the time after the
    // first echo until the loudest lineage has lost `nepers`, in longest
    // passes, or `bound` where the run would reach it or take more work
    // than a query should.
    double modulatedPassesInTime (const ModulatedLoop& loop, const SourceCycle* cycles[2], double nepers, double bound)
    {
        constexpr int points = SourceCycle::points, ringSize = 2048;
        constexpr double workLimit = 1.5e6;
        const auto& fb = loop.feedback;
        int cycling[2] {}, count = 0;
        for (int k = 0; k < 2; ++k)
        {
            if (! fb.active[k])
                continue;
            if (cycles[k]->periodic)
                cycling[count++] = k;
            else if (cycles[k]->envelope.on && fb.depth[k] > 0.0)
                return bound;
        }
        if (count == 0 || ! (loop.shortest < loop.longest))
            return bound;
        if (count == 2 && cycles[cycling[1]]->hz > cycles[cycling[0]]->hz)
            std::swap (cycling[0], cycling[1]);
        const int s = cycling[0], other = 1 - s;
        const auto& cycle = *cycles[s];
        const SourceCycle* slower = count == 2 ? cycles[other] : nullptr;
        const int slowerStarts = count == 2 ? 16 : 1;

        // Where modulatedPasses found no end: two minutes, at a grid as fine
        // as the work allows.
        const bool endless = ! std::isfinite (bound);
        double horizon = endless ? 120.0 : bound * loop.longest;
        const auto workFor = [&] (int n, double seconds) { return (double) n * n * slowerStarts * seconds * cycle.hz; };
        int cells = points;
        while (cells > 16 && (workFor (cells, horizon) > workLimit || std::ceil (loop.longest * cycle.hz * cells) + 2 >= ringSize))
            cells /= 2;
        if (endless)
            horizon = std::min (horizon, workLimit / workFor (cells, 1.0));
        const double bin = 1.0 / (cycle.hz * cells);
        const int nearest = (int) std::floor (loop.shortest / bin), farthest = (int) std::ceil (loop.longest / bin);
        if (farthest + 2 >= ringSize || workFor (cells, horizon) > 1.001 * workLimit)
            return bound;
        const long long lastBin = (long long) std::floor (horizon / bin);

        // Ended once no bin that may feed the next is audible, and none has
        // been for a whole cycle, which a lineage rising at a peak above 1
        // would have shown; with two cycles, for a whole cycle of the slower
        // and of their beat, in which the two pass through every phase
        // they take to each other.
        long long quiet = farthest + cells;
        if (slower != nullptr)
        {
            const double seconds = jointCycleSeconds (cycle.hz, slower->hz);
            quiet = seconds < horizon ? farthest + (long long) std::ceil (seconds / bin) : lastBin + 1;
        }

        // A cell's worst: the faster source at the worst of the points it spans.
        const int perCell = points / cells;
        double cellWorst[points];
        for (int c = 0; c < cells; ++c)
        {
            double m = cycle.m[c * perCell];
            for (int k = c * perCell + 1; k <= (c + 1) * perCell; ++k)
                m = fb.worse (s, m, (double) cycle.m[k]);
            cellWorst[c] = m;
        }

        // The slower one over a bin from each point, and up to the next starting phase.
        double slowerWorst[points];
        if (slower != nullptr)
        {
            const int span = (int) std::ceil ((bin * slower->hz + 1.0 / slowerStarts) * points) + 1;
            for (int k = 0; k < points; ++k)
            {
                double m = slower->m[k];
                for (int n = 1; n <= span; ++n)
                    m = fb.worse (other, m, (double) slower->m[(k + n) % points]);
                slowerWorst[k] = m;
            }
        }
        const double rest = fb.active[other] ? fb.worse (other, cycles[other]->low, cycles[other]->high) : 0.0;
        const auto gainAt = [&] (double fast, double slow)
        {
            double at[2];
            at[s] = fast;
            at[other] = slow;
            return logOf (loop.passGain (fb.at (at[0], at[1])));
        };
        double gains[points];
        for (int c = 0; c < cells; ++c)
            gains[c] = gainAt (cellWorst[c], rest);

        // Passes shorter than a bin may come round within it, each with its
        // gain. Where every pass fits in a bin, each bin a lineage crosses
        // after its first takes at least ceil (bin / longest) - 1 passes (n
        // bins crossed take at least (n - 1) bin / longest passes, and the
        // first one 1), each at its loss.
        const double roundsInABin = nearest == 0 ? std::floor (bin / std::max (loop.shortest, 1.0e-9)) : 0.0;
        const double lossesInABin = farthest == 1 ? std::max (1.0, std::ceil (bin / loop.longest) - 1.0) : 1.0;
        const double slowerPerBin = slower != nullptr ? bin * slower->hz : 0.0;
        double levels[ringSize];
        long long window[ringSize];   // the bins that may feed the next, loudest first
        long long latest = 0;
        for (int start = 0; start < cells * slowerStarts; ++start)
        {
            const int cellStart = start % cells;
            const double slowerStart = (double) (start / cells) / slowerStarts;
            levels[0] = 0.0;
            long long head = 0, tail = 0, lastAudible = 0;
            for (long long b = 1;; ++b)
            {
                if (b > lastBin)
                    return bound;
                if (const long long entering = b - std::max (nearest, 1); entering >= 0)
                {
                    const double level = levels[entering % ringSize];
                    while (tail > head && levels[window[(tail - 1) % ringSize] % ringSize] <= level)
                        --tail;
                    window[tail++ % ringSize] = entering;
                }
                while (tail > head && window[head % ringSize] < b - farthest)
                    ++head;
                const int cell = (int) ((cellStart + b) % cells);
                double gain = gains[cell];
                if (slower != nullptr)
                {
                    const double phase = slowerStart + (double) b * slowerPerBin;
                    const int point = std::min (points - 1, (int) ((phase - std::floor (phase)) * points));
                    gain = gainAt (cellWorst[cell], slowerWorst[point]);
                }
                double level = tail > head ? levels[window[head % ringSize] % ringSize] + gain : -infinite;
                if (gain > 0.0)
                    level += gain * roundsInABin;
                else if (b > 1)
                    level += gain * (lossesInABin - 1.0);
                level = std::min (0.0, level);
                levels[b % ringSize] = level;
                if (level > -nepers)
                    lastAudible = b;
                else if (b - lastAudible > quiet)
                    break;
            }
            latest = std::max (latest, lastAudible);
        }
        return std::min (bound, (double) (latest + 1) * bin / loop.longest);
    }

    // A pass of a delay effect's saturated loop at a feedback amount.
    double delayLoopGain (double feedback) { return (double) QvFxDelay::loopGain ((float) feedback) * QvFxDelay::loopGainAbove; }

    // Where a modulation source may stand.
    struct Span
    {
        double low = 0.0, high = 1.0;
    };

    struct Reader
    {
        const std::function<float (const char*)>& plainValue;
        const QvModSourceRange* sourcesNow = nullptr;   // both sources, as the audio thread found them
        const Span* timeSpans = nullptr;                 // both sources as the delay times hear them, where known
        double inputGainHeard = 0.0;                     // QvEcho3_InProc::getGainHeard, where known
        const SourceCycle* const* cycles = nullptr;      // both sources' cycles, where known

        float operator() (const char* id) const { return plainValue (id); }

        float operator() (const char* prefix, const char* suffix) const
        {
            char id[64];
            std::snprintf (id, sizeof (id), "%s%s", prefix, suffix);
            return plainValue (id);
        }

        bool sourceOn (int source) const { return plainValue (source == 1 ? "mod_onoff1" : "mod_onoff2") > 0.0f; }

        float sourceSetting (const char* format, int source, int index = 0) const
        {
            char id[48];
            std::snprintf (id, sizeof (id), format, source, index);
            return plainValue (id);
        }

        // Where source 1 or 2 may stand from now on while the settings and
        // the transport hold: a held source where it holds; a running
        // sequencer within where it stood, what it played last and the
        // values its steps may bring; anything else anywhere in 0..1 (a
        // cycle's finer law is the caller's).
        Span sourceSpan (int source) const
        {
            using Mod = QvEcho3_ModSigGenProc;
            const int type = (int) std::lround (sourceSetting ("mod_typemenu%d", source));
            if (sourcesNow == nullptr)
                return {};
            const auto& found = sourcesNow[source - 1];
            if (found.type != type || type == Mod::lfoSource || type == Mod::envelopeSource)
                return {};
            Span span { found.low, found.high };
            if (found.held)
                return span;

            const auto include = [&span] (double v)
            {
                v = std::clamp (v, 0.0, 1.0);
                span.low = std::min (span.low, v);
                span.high = std::max (span.high, v);
            };
            if (type == Mod::stepSeqSource)
            {
                const int size = std::clamp ((int) sourceSetting ("mod_stepseq%d_size", source) + 2, 2, QvSeqStepEngine::maxSteps);
                for (int k = 1; k <= size; ++k)
                    include (sourceSetting ("mod_stepseq%d_step%d", source, k));
                return span;
            }
            if (type == Mod::gridSeqSource)
            {
                const int size = std::clamp ((int) sourceSetting ("mod_gridseq%d_size", source) + 2, 2, QvSeqStepEngine::maxSteps);
                for (int k = 1; k <= size; ++k)
                    include (sourceSetting (sourceSetting ("mod_gridseq%d_step%d", source, k) > 0.0f ? "mod_gridseq%d_onval"
                                                                                                      : "mod_gridseq%d_offval", source));
                return span;
            }
            return {};
        }

        // How far the two sources move a control whose depths the knobs
        // mod1 and mod2 set through `depth`: a source switched off moves
        // nothing, and both together stay within one's full reach.
        template <typename Depth>
        double reach (float mod1, float mod2, Depth&& depth) const
        {
            const double r = (sourceOn (1) ? std::abs ((double) depth (mod1)) : 0.0)
                           + (sourceOn (2) ? std::abs ((double) depth (mod2)) : 0.0);
            return std::min (1.0, r);
        }

        // Where source 1 or 2 may move a delay time.
        Span timeSpan (int source) const { return timeSpans != nullptr ? timeSpans[source - 1] : sourceSpan (source); }

        // Where source 1 or 2 stands as the engine adds it to a time, before
        // the time's smoothing.
        Span unsmoothedSpan (int source) const
        {
            return cycles != nullptr ? Span { cycles[source - 1]->low, cycles[source - 1]->high } : sourceSpan (source);
        }

        // The least and the most the two sources add to a line's time
        // through their depth knobs: a source's depth times where it may
        // stand (as the smoothed time hears it, or as the engine adds it
        // before smoothing), both together within one source's full reach.
        Span timeOffsets (float mod1, float mod2, bool unsmoothed = false) const
        {
            Span offsets { 0.0, 0.0 };
            const float knobs[] = { mod1, mod2 };
            for (int s = 1; s <= 2; ++s)
                if (sourceOn (s))
                {
                    const double depth = QvEcho3_DelayModeBase::timeModulationReach * bipolarCube (knobs[s - 1]);
                    const Span span = unsmoothed ? unsmoothedSpan (s) : timeSpan (s);
                    offsets.low += std::min (depth * span.low, depth * span.high);
                    offsets.high += std::max (depth * span.low, depth * span.high);
                }
            return { std::max (-1.0, offsets.low), std::min (1.0, offsets.high) };
        }
    };

    // What the input stage raises the signal by: the most its drive and
    // level give as they are set (each within its clip where a source moves
    // it), or what sound has already passed through where that was more
    // (the lines still hold it after the knobs are turned down).
    double inputGainDbOf (const Reader& value)
    {
        const float ceiling = QvEcho3_InProc::gainCeilingFor (
            (float) std::pow (10.0, inputDriveDecibels (value ("input_drive")) * 0.05),
            bipolarAmount (value ("input_drive_mod1")), bipolarAmount (value ("input_drive_mod2")),
            (float) std::pow (10.0, inputLevelDecibels (value ("input_level")) / 20.0),
            bipolarAmount (value ("input_level_mod1")), bipolarAmount (value ("input_level_mod2")),
            value.sourceOn (1), value.sourceOn (2));
        return 20.0 * std::log10 (std::max ({ (double) ceiling, value.inputGainHeard, 1.0e-6 }));
    }

    // The wet path may start above full scale by the input stage's gain,
    // the delay's make-up gain and its output level 1.1; 6 dB more covers
    // the filters' resonances and the sum of both sides' echoes.
    double headroomDbOf (const Reader& value)
    {
        return inputGainDbOf (value) + delayGainDecibels (value ("delaymain_gain")) + 0.83 + 6.0;
    }

    // A line's shortest and longest pass.
    struct Passes
    {
        double shortest, longest;
    };

    // Where a cycle sampled at its SourceCycle::points points may stand:
    // within its lowest and highest point, widened by the largest step
    // between two points for what lies between them, and within least..most.
    std::pair<double, double> periodicSpanOf (const float* x, double least = 0.0, double most = 1.0)
    {
        constexpr int points = SourceCycle::points;
        double step = 0.0;
        for (int k = 0; k < points; ++k)
            step = std::max (step, (double) std::abs (x[(k + 1) % points] - x[k]));
        const auto [lowest, highest] = std::minmax_element (x, x + points);
        return { std::max (least, (double) *lowest - step), std::min (most, (double) *highest + step) };
    }

    // A line's passes: its time, as far as its two modulation sources can
    // move it, within the engines' 5 ms to 4 s. That floor holds wherever a
    // source is on at a depth, whatever it stands at (PM's own time goes
    // down to 1 ms). The engines clip the modulated time before they smooth
    // it: where the clip bites, a swing the smoothing keeps inside it says
    // nothing (a read held at 5 ms but for a short peak of the source stays
    // above 5 ms on average), and the read is only known to stay where the
    // clipped time goes.
    Passes timePasses (const Reader& value, double seconds, float mod1, float mod2)
    {
        constexpr double shortest = 0.005, longest = 4.0;
        if (value.reach (mod1, mod2, bipolarCube) == 0.0)
            return { seconds, seconds };
        const Span unsmoothed = value.timeOffsets (mod1, mod2, true);
        if (seconds + unsmoothed.low >= shortest && seconds + unsmoothed.high <= longest)
        {
            const Span offsets = value.timeOffsets (mod1, mod2);
            return { std::clamp (seconds + offsets.low, shortest, longest), std::clamp (seconds + offsets.high, shortest, longest) };
        }

        // A cycle on the time: its clipped time smoothed over a cycle, with
        // the other source anywhere it may add (clip and smoothing keep the
        // order of what they are given, so its least and its most bound the
        // read).
        const float knobs[] = { mod1, mod2 };
        double depth[2] {};
        int cycling = -1;
        for (int s = 0; s < 2; ++s)
        {
            depth[s] = value.sourceOn (s + 1) ? QvEcho3_DelayModeBase::timeModulationReach * bipolarCube (knobs[s]) : 0.0;
            if (depth[s] != 0.0 && value.cycles != nullptr && value.cycles[s]->periodic
                && (cycling < 0 || std::abs (depth[s]) > std::abs (depth[cycling])))
                cycling = s;
        }
        if (cycling >= 0)
        {
            constexpr int points = SourceCycle::points;
            const auto& cycle = *value.cycles[cycling];
            const Span other = value.unsmoothedSpan (2 - cycling);
            const double d = depth[1 - cycling];
            const double adds[] = { std::min (d * other.low, d * other.high), std::max (d * other.low, d * other.high) };
            double ends[2] {};
            for (int side = 0; side < 2; ++side)
            {
                float read[points];
                for (int k = 0; k < points; ++k)
                    read[k] = (float) std::clamp (seconds + std::clamp (depth[cycling] * cycle.m[k] + adds[side], -1.0, 1.0), shortest, longest);
                runPeriodicOnePole (read, points, cycle.timePole);
                const auto [low, high] = periodicSpanOf (read, shortest, longest);
                ends[side] = side == 0 ? low : high;
            }
            // A float read rounds 5 ms a hair down: clamped again, both ends
            // stay within the double bounds.
            return { std::clamp (ends[0], shortest, longest), std::clamp (ends[1], shortest, longest) };
        }
        return { std::clamp (seconds + unsmoothed.low, shortest, longest), std::clamp (seconds + unsmoothed.high, shortest, longest) };
    }

    Passes linePasses (const Reader& value, const char* prefix, const char* range, const char* time,
                       const char* sync, const char* mod1, const char* mod2, float tempo)
    {
        const double t = QvEcho3_DelayModeBase::delayTimeFor (value (prefix, sync) > 0.0f, value (prefix, time),
                                                              (int) value (prefix, range), tempo);
        return timePasses (value, t, value (prefix, mod1), value (prefix, mod2));
    }

    SourceCycle sourceCycleOf (const Reader& value, int source, float tempo, double rate)
    {
        SourceCycle cycle;
        const auto setting = [&] (const char* format) { return value.sourceSetting (format, source); };
        const double smoothing = OnePoleLpCore::coefficientFor (QvEcho3_ModSigGenProc::smoothingCutoffFor (setting ("mod_smooth%d")),
                                                                (float) (1.0 / rate));
        if (std::lround (setting ("mod_typemenu%d")) == QvEcho3_ModSigGenProc::envelopeSource)
        {
            cycle.envelope.on = true;
            cycle.envelope.releaseSeconds = envReleaseSeconds (setting ("mod_env%d_rel"));
            cycle.envelope.gain = (double) (float) std::pow (10.0, envGainDecibels ((double) setting ("mod_env%d_gain")) * 0.05);
            cycle.envelope.smoothing = smoothing;
            return cycle;
        }

        const int wave = (int) setting ("mod_lfo%d_wave");
        if (std::lround (setting ("mod_typemenu%d")) != QvEcho3_ModSigGenProc::lfoSource || wave < 0 || wave >= QvLfoUnit::randomWave)
        {
            const Span span = value.sourceSpan (source);
            cycle.low = cycle.timeLow = span.low;
            cycle.high = cycle.timeHigh = span.high;
            return cycle;
        }

        const float rateKnob = setting ("mod_lfo%d_rate");
        cycle.hz = setting ("mod_lfo%d_ratesync") > 0.0f
                     ? QvLfoUnit::cyclesPerBeatFor (QvLfoUnit::syncTypeFor (rateKnob)) * (double) tempo / 60.0
                     : (double) lfoRateHz (rateKnob);
        if (! (cycle.hz > 0.0))
            return cycle;

        constexpr int points = SourceCycle::points;
        for (int k = 0; k < points; ++k)
            cycle.m[k] = QvLfoUnit::tableValueAt (wave, k * (QvLfoUnit::tableLength / points));
        const double samplesPerPoint = rate / (cycle.hz * points);
        runPeriodicOnePole (cycle.m, points, std::pow (39.0 / 40.0, samplesPerPoint));
        runPeriodicOnePole (cycle.m, points, std::pow (std::abs (1.0 - 2.0 * smoothing), samplesPerPoint));
        cycle.m[points] = cycle.m[0];
        cycle.periodic = true;
        std::tie (cycle.low, cycle.high) = periodicSpanOf (cycle.m);

        // The time's smoothing on top. It runs at 0.5 Hz until the engine
        // first changes rate and at 1 Hz after; the slower one averages what
        // the faster leaves, so the faster's swing holds both.
        float timed[points];
        std::copy (cycle.m, cycle.m + points, timed);
        cycle.timePole = std::pow (std::abs (1.0 - 2.0 * OnePoleLpCore::coefficientFor (QvEcho3_DelayModeBase::timeSmoothingHz, (float) (1.0 / rate))),
                                   samplesPerPoint);
        runPeriodicOnePole (timed, points, cycle.timePole);
        std::tie (cycle.timeLow, cycle.timeHigh) = periodicSpanOf (timed);
        return cycle;
    }

    // The feedback amount `base` with the depths of its two modulation knobs.
    FeedbackModulation feedbackModulationOf (const Reader& value, double base, float mod1, float mod2)
    {
        FeedbackModulation fb;
        fb.base = base;
        const float knobs[] = { mod1, mod2 };
        for (int s = 0; s < 2; ++s)
        {
            fb.depth[s] = QvEcho3_DelayModeBase::feedbackModDepthFor (knobs[s]);
            fb.active[s] = value.sourceOn (s + 1) && fb.depth[s] != 0.0;
        }
        return fb;
    }

    // A delay loop's decay: from a level headroomDb above full scale to
    // -60 dBFS, counting the pass that brings its first echo.
    //
    // The feedback path saturates at full scale, so from the second echo on
    // the loop holds no more than what the level after the loop makes of
    // full scale, however much the stages before it (beforeDb) raised the
    // input: the decay is also no longer than one from headroomDb - beforeDb
    // that starts a pass later.
    double loopDecaySeconds (const ModulatedLoop& loop, const SourceCycle* cycles[2], double headroomDb, double beforeDb)
    {
        const auto decayFrom = [&] (double db)
        {
            db = std::max (-60.0, db);
            const double nepers = (60.0 + db) * std::log (10.0) / 20.0;
            double passes = loop.feedback.any() ? modulatedPasses (loop, cycles, nepers) : -1.0;
            if (passes >= 0.0)
                passes = modulatedPassesInTime (loop, cycles, nepers, passes);
            if (passes >= 0.0)
                return std::isinf (passes) ? infinite : loop.longest * (1.0 + passes);

            // No cycle to follow: the feedback at the worst the sources may give.
            const auto& fb = loop.feedback;
            const double amount = fb.at (fb.depth[0] >= 0.0 ? cycles[0]->high : cycles[0]->low,
                                         fb.depth[1] >= 0.0 ? cycles[1]->high : cycles[1]->low);
            return decaySeconds ({ loop.longest, loop.passGain (amount) }, db);
        };

        const double fromTheInput = decayFrom (headroomDb);
        if (! (beforeDb > 0.0) || ! std::isfinite (fromTheInput))
            return fromTheInput;
        return std::min (fromTheInput, loop.longest + decayFrom (headroomDb - beforeDb));
    }

    // The delay's tail under its settings, with the longest pass and the
    // most feedback they give (what a loop leaving other settings is held
    // against).
    struct DelayTail
    {
        double seconds = 0.0, longest = 0.0, feedback = 0.0;
    };

    double mostFeedback (const FeedbackModulation& fb)
    {
        return fb.at (fb.depth[0] >= 0.0 ? 1.0 : 0.0, fb.depth[1] >= 0.0 ? 1.0 : 0.0);
    }

    // The delay's tail: its loop's decay, from a level raised by what the
    // engine adds up at its output (M-TAP's taps, PM's two lines at their mix).
    DelayTail delaySeconds (const Reader& value, const SourceCycle* cycles[2], float tempo, double rate, double headroomDb,
                            double beforeDb, float heldPeak, float holdFadeTicks)
    {
        const int engine = std::clamp ((int) value ("delay_enginetype"), 0, 5);

        if (engine == 5)   // PM: two lines, each with its own time, feedback and high cut, and a hold that keeps them
        {
            const double mixes = (double) QvPmDelayUnit3::mixGainFor (std::max (0.0f, value ("pm_mix1")))
                               + (double) QvPmDelayUnit3::mixGainFor (std::max (0.0f, value ("pm_mix2")));
            const double lineHeadroom = headroomDb + 20.0 * std::log10 (std::max (1.0, mixes));

            // The hold loops its frozen copy for ever and lets nothing in:
            // where that copy stays below -60 dBFS at the output (a grain's
            // window and gain 1.35, the stage's doubling out), what is left
            // to end are the live lines, which its crossfade takes to 0
            // (a tick later where the setting is not taken up yet, and one
            // more for the ramp's last step to land on 0).
            if (value ("pm_hold") > 0.0f)
            {
                // The copy was taken after the input stage: a gain below 1
                // there does not lower it again.
                const double heldDb = heldPeak > 0.0f ? 20.0 * std::log10 (1.35 * 2.0 * (double) heldPeak) : -infinite;
                if (! (heldDb + lineHeadroom - std::min (0.0, inputGainDbOf (value)) < -60.0))
                    return { infinite, 4.0, 1.1 };
                const double tick = QvControlClock::tickLength / rate;
                return { (QvControlClock::ticksFor (rate, QvControlClock::amountGlide) + 2) * tick, 4.0, 1.1 };
            }

            const double multiplier = (double) QvPmDelayUnit3::timeMultiplierFor (value ("pm_timemul"))
                                    * (double) QvPmDelayUnit3::timeAdjustFor (value ("pm_timeadjust"));
            const bool linked = value ("pm_timelink") > 0.0f;
            const auto linePasses = [&] (const char* time, const char* mod1, const char* mod2)
            {
                const double t = std::clamp (QvPmDelayUnit3::tableTimeFor (value (time)) * multiplier, 0.001, 4.0);
                return timePasses (value, t, value (mod1), value (mod2));
            };
            const Passes time1 = linePasses ("pm_delaytime1", "pm_time1mod1", "pm_time1mod2");
            const Passes time2 = linked ? time1 : linePasses ("pm_delaytime2", "pm_time2mod1", "pm_time2mod2");

            const auto line = [&] (Passes passes, const char* fb, const char* mod1, const char* mod2, const char* highCut)
            {
                ModulatedLoop loop;
                loop.rate = rate;
                loop.shortest = passes.shortest;
                loop.longest = passes.longest;
                loop.fixedGain = feedbackFilterPeak (QvPmDelayUnit3::feedbackLowCutHz, QvPmDelayUnit3::feedbackHighCutFor (value (highCut)), rate);
                loop.feedback = feedbackModulationOf (value, std::min (1.1, (double) pmFeedbackAmount (value (fb))), value (mod1), value (mod2));
                return loop;
            };

            const ModulatedLoop one = line (time1, "pm_fb1", "pm_fb1mod1", "pm_fb1mod2", "pm_fbhicut1");
            const ModulatedLoop two = line (time2, "pm_fb2", "pm_fb2mod1", "pm_fb2mod2", "pm_fbhicut2");
            // A hold let go plays its loop on through its release, into the
            // lines too: their decay starts once it has faded.
            const double holdFade = holdFadeTicks > 0.0f ? ((double) holdFadeTicks + 1.0) * QvControlClock::tickLength / rate : 0.0;
            return { holdFade + std::max (loopDecaySeconds (one, cycles, lineHeadroom, beforeDb), loopDecaySeconds (two, cycles, lineHeadroom, beforeDb)),
                     std::max (one.longest, two.longest), std::max (mostFeedback (one.feedback), mostFeedback (two.feedback)) };
        }

        ModulatedLoop loop;
        loop.rate = rate;
        double feedback = feedbackAmount (value ("delayshared_feedback"));
        double fedBack = 1.0;   // what of the feedback amount goes round, besides the cuts
        double firstEchoLater = 0.0;   // how much later than a pass of the loop the first echo may come
        if (engine == 1)
        {
            // DUAL: line 2 carries the feedback, on its ping-pong side alone
            // (twice its time) where that is on; line 1 only brings an echo
            // into it, its ping-pong side at twice its time.
            const Passes one = linePasses (value, "dual_", "timerange1", "delaytime1", "time1sync", "time1mod1", "time1mod2", tempo);
            const Passes two = linePasses (value, "dual_", "timerange2", "delaytime2", "time2sync", "time2mod1", "time2mod2", tempo);
            const double twoSide = value ("dual_timepingpong2") > 0.0f ? 2.0 : 1.0;
            loop.shortest = two.shortest * twoSide;
            loop.longest = two.longest * twoSide;
            firstEchoLater = std::max (0.0, one.longest * (value ("dual_timepingpong") > 0.0f ? 2.0 : 1.0) - loop.longest);
        }
        else if (engine == 2)   // M-TAP: the full-length tap feeds back; the taps on sum at the output
        {
            const Passes p = linePasses (value, "mtap_", "timerange", "delaytime", "timesync", "timemod1", "timemod2", tempo);
            loop.shortest = p.shortest;
            loop.longest = p.longest;
            int tapsOn = 0;
            for (const char* tap : { "mtap_tap1", "mtap_tap2", "mtap_tap3", "mtap_tap4", "mtap_tap5", "mtap_tap6", "mtap_tap7", "mtap_tap8" })
                tapsOn += value (tap) > 0.0f ? 1 : 0;
            feedback = mTapFeedbackAmount (value ("delayshared_feedback"));
            fedBack = QvMTapDelayUnit::tapCountGainFor (tapsOn);
            headroomDb += 20.0 * std::log10 (std::max (1, tapsOn));
        }
        else
        {
            // SIMPLE, LOFI, FORMANT: with ping-pong both sides are fed from
            // the right one, which reads at twice the time (the left only
            // plays it earlier); otherwise each side loops on its own, the
            // right at the offset's little more.
            const char* prefix = engine == 0 ? "simple_" : engine == 3 ? "lofi_" : "formant_";
            const Passes p = linePasses (value, prefix, "timerange", "delaytime", "timesync", "timemod1", "timemod2", tempo);
            if (value (prefix, "timepingpong") > 0.0f)
            {
                loop.shortest = 2.0 * p.shortest;
                loop.longest = 2.0 * p.longest;
            }
            else
            {
                const double rightSide = QvEcho3_DelayModeBase::timeOffsetFactorFor (engine == 4 ? 0.0f : value (prefix, "timeoffset"));
                loop.shortest = p.shortest * std::min (1.0, rightSide);
                loop.longest = p.longest * std::max (1.0, rightSide);
            }
        }

        // Each side's feedback, g of the echo, passes the low and high cut;
        // cross-feedback c then sends g c of the other side on top of 1 - c
        // of its own.
        loop.fixedGain = fedBack * feedbackFilterPeak (QvEcho3_DelayModeBase::lowCutFor (value ("delayshared_fbhp")),
                                                       QvEcho3_DelayModeBase::highCutFor (value ("delayshared_fblp")), rate);
        loop.cross = std::clamp ((double) value ("delayshared_xfeedback"), 0.0, 1.0);
        loop.feedback = feedbackModulationOf (value, std::min (1.1, feedback), value ("delayshared_fbmod1"), value ("delayshared_fbmod2"));
        return { firstEchoLater + loopDecaySeconds (loop, cycles, headroomDb, beforeDb), loop.longest + firstEchoLater,
                 mostFeedback (loop.feedback) };
    }

    // How much longer than its settings' law the delay may sound while it
    // leaves settings it ran at. A read gliding down from a longer time
    // plays what the line holds until it falls below the time since; a
    // feedback falling from more than the settings give writes its echoes
    // at that level for as long as its ramp runs, and a read has to pass
    // them too; and while the time still glides down, each pass takes
    // longer than the settings' longest. Followed tick by tick from where
    // the loop stood at its last tick, each ramp taken at its slowest (a
    // whole glide from there, to no shorter a time than the settings').
    double leavingSeconds (const QvDelayLoopState& now, const QvDelayLoopState::Line& line, const DelayTail& settled,
                           double rate, const Reader& value)
    {
        if (! std::isfinite (settled.seconds))
            return 0.0;

        const double factor = std::max (1.0, (double) line.rightFactor);
        // The most the sources, where they may stand, move the read by
        // (below 0 where they only shorten it).
        const auto most = [&value] (double depth, int source)
        {
            const Span span = value.timeSpan (source);
            return std::max (depth * span.low, depth * span.high);
        };
        const double reach = std::clamp (most (line.lengthen1, 1) + most (line.lengthen2, 2), -1.0, 1.0);
        double ramp = line.ramp, first = line.firstSmoother, second = line.secondSmoother;
        // The second smoother follows the first plus the modulation, which
        // moves the read by at most its reach.
        const auto reading = [&] { return std::max (settled.longest, factor * std::max (second, first + reach)); };
        const bool feedbackFalls = now.feedback > settled.feedback + 1.0e-4;
        // Floats rounded on their way here may stand a hair above the settings' own.
        if (reading() <= settled.longest * (1.0 + 1.0e-6) && ! feedbackFalls)
            return 0.0;

        const double tick = QvControlClock::tickLength / rate;
        // A glide taken up at the next tick ends a tick later than its steps.
        const double glide = (std::max ((double) now.timeGlideTicks, (double) QvControlClock::ticksFor (rate, QvControlClock::slowGlide)) + 1.0) * tick;
        const double fall = feedbackFalls ? (std::max ((double) now.feedbackGlideTicks, (double) QvControlClock::ticksFor (rate, QvControlClock::gainGlide)) + 1.0) * tick
                                          : 0.0;
        const auto poleOf = [rate] (float hz)
        {
            return std::pow (std::abs (1.0 - 2.0 * (double) OnePoleLpCore::coefficientFor (hz, (float) (1.0 / rate))),
                             (double) QvControlClock::tickLength);
        };
        const double pole = poleOf (QvEcho3_DelayModeBase::timeSmoothingHz);
        // A read on the second smoother (a source moves the time, or it glides
        // back from one) follows it at its slower corner where the engine
        // still has it: taken so, it leaves no sooner than it may.
        const bool onSecond = second != first || reach != 0.0;
        const double secondPole = onSecond ? poleOf (QvEcho3_DelayModeBase::modulatedTimeSmoothingHzAsBuilt) : pole;
        const double rampFrom = ramp, rampTo = settled.longest;

        double hopsLeft = settled.longest > 0.0 ? std::ceil (settled.seconds / settled.longest) : 0.0;
        double t = 0.0, caughtUp = -1.0, nextPass = 0.0, longer = 0.0;
        for (int k = 0; k < 100000; ++k, t += tick)
        {
            const double d = reading();
            if (caughtUp < 0.0 && t - d >= fall)
            {
                // Everything read from here on was written after the loop
                // left the settings: the rest are passes, longer than the
                // settings' while the read is still gliding.
                caughtUp = t;
                nextPass = t;
            }
            if (caughtUp >= 0.0)
            {
                if (d - settled.longest < 1.0e-4 * settled.longest || hopsLeft <= 0.0)
                    break;
                for (; nextPass < t + tick && hopsLeft > 0.0; hopsLeft -= 1.0)
                {
                    longer += d - settled.longest;
                    nextPass += d;
                }
            }

            // The next tick: the ramp (at the start of its tick, where a
            // falling one is highest) and the smoothers after it.
            // A rising ramp heads for a time the settings' longest pass
            // covers already; holding it where it stands keeps the reach
            // from being counted twice.
            ramp = rampFrom > rampTo ? std::max (rampTo, rampFrom - (rampFrom - rampTo) * (t + tick) / glide) : rampFrom;
            const double followed = std::max (first, ramp + (first - ramp) * pole) + reach;
            first = ramp + (first - ramp) * pole;
            second = followed + (second - followed) * secondPole;
        }
        return (caughtUp >= 0.0 ? caughtUp : t) + longer;
    }

    // The line that leaves its settings slowest sets how much longer the delay sounds.
    double leavingSeconds (const QvDelayLoopState& now, const DelayTail& settled, double rate, const Reader& value)
    {
        return std::max (leavingSeconds (now, now.lines[0], settled, rate, value), leavingSeconds (now, now.lines[1], settled, rate, value));
    }

    // How many nepers a decay needs to bring a level `levelDb` above
    // -60 dBFS down to it, as seconds at `nepersPerSample`. Two equal poles
    // ring as (1 + x) e^-x, which first holds its level: the decay needs x
    // with x - ln (1 + x) the nepers instead.
    double ringSeconds (double nepersPerSample, double levelDb, double rate, bool doublePole)
    {
        if (levelDb <= 0.0 || nepersPerSample == infinite)
            return 0.0;
        if (! (nepersPerSample > 0.0))
            return infinite;

        const double nepers = levelDb * std::log (10.0) / 20.0;
        double x = nepers;
        for (int i = 0; doublePole && i < 12; ++i)
            x = nepers + std::log1p (x);
        return x / (nepersPerSample * rate);
    }

    // A one-pole of the engines' form (a state stepping by 2G of the
    // difference) rings with the pole 1 - 2G.
    double onePoleSeconds (double coefficient, double levelDb, double rate)
    {
        const double pole = std::abs (1.0 - 2.0 * coefficient);
        return ringSeconds (pole > 0.0 ? -std::log (pole) : infinite, levelDb, rate, false);
    }

    // A state-variable section with integrator gain g and damping r rings
    // with the bilinear image of the analogue poles r +- sqrt (r^2 - 1): a
    // pair of magnitude (1 - 2gr + g^2) / (1 + 2gr + g^2) squared below
    // r = 1, whose envelope starts at most 1 / sqrt (1 - r^2) above the
    // level; at and above 1 the slower real pole, close to its twin.
    double stateVariableSeconds (double g, double r, double levelDb, double rate)
    {
        if (r < 1.0)
        {
            const double magnitudeSquared = (1.0 - 2.0 * g * r + g * g) / (1.0 + 2.0 * g * r + g * g);
            const double nepers = -0.5 * std::log (magnitudeSquared);
            if (r < 0.9)
                return ringSeconds (nepers, levelDb - 10.0 * std::log10 (1.0 - r * r), rate, false);
            return ringSeconds (nepers, levelDb, rate, true);
        }

        const double slower = g * (r - std::sqrt (r * r - 1.0));
        const double pole = std::abs ((1.0 - slower) / (1.0 + slower));
        return ringSeconds (pole > 0.0 ? -std::log (pole) : infinite, levelDb, rate, true);
    }

    // The input stage's high-pass and low-pass ring on after the input stops,
    // at their knobs' cut-offs, or where a modulation may take them, as low
    // as the knobs go.
    double inputSeconds (const Reader& value, double rate, double levelDb)
    {
        const auto cutoff = [&] (const char* knob, const char* mod1, const char* mod2, float (*law) (float))
        {
            return law (value.reach (value (mod1), value (mod2), bipolarCurved) > 0.0 ? 0.0f : value (knob));
        };
        const auto inverseRate = (float) (1.0 / rate);
        return onePoleSeconds (OnePoleHpCore::coefficientFor (cutoff ("input_hp", "input_hp_mod1", "input_hp_mod2", QvEcho3_InProc::highPassHzFor), inverseRate), levelDb, rate)
             + onePoleSeconds (OnePoleLpCore::coefficientFor (cutoff ("input_lp", "input_lp_mod1", "input_lp_mod2", QvEcho3_InProc::lowPassHzFor), inverseRate), levelDb, rate);
    }

    // The equaliser's three sections as they run at this rate.
    struct EqualiserShapes
    {
        EqSection::Shape bands[3];
    };

    EqualiserShapes equaliserShapesOf (const Reader& value, double rate)
    {
        struct Band { EqSection::Mode mode; const char* gain; const char* centre; float (*hz) (float); };
        const Band bands[] = { { EqSection::low, "postfilter_threeband_lowgain", "postfilter_threeband_lowfreq", eqLowFrequencyHz },
                               { EqSection::bell, "postfilter_threeband_midgain", "postfilter_threeband_midfreq", eqMidFrequencyHz },
                               { EqSection::high, "postfilter_threeband_highgain", "postfilter_threeband_highfreq", eqHighFrequencyHz } };
        EqualiserShapes shapes {};
        for (int b = 0; b < 3; ++b)
            shapes.bands[b] = EqSection::shapeFor (bands[b].mode, bands[b].hz (value (bands[b].centre)),
                                                   EqSection::gainExponentFor (eqGainDecibels (value (bands[b].gain))),
                                                   EqSection::bandQ, (float) (1.0 / rate));
        return shapes;
    }

    // The equaliser's largest gain over all frequencies, in dB: each section
    // adds its weighted state-variable band-pass, jW / (1 - W^2 + jkW) on
    // the warped axis (W = tan (pi f / rate) / g), and the three run in
    // series, so boosts at different centres do not add up. Taken at 200
    // points a decade (a bell at its sharpest loses under 0.03 dB between
    // them, which the 0.05 dB on top covers).
    double equaliserPeakDb (const EqualiserShapes& shapes)
    {
        constexpr int decades = 10, perDecade = 200;
        const double step = std::pow (10.0, 1.0 / perDecade);
        double most = 1.0, warped = std::pow (10.0, -0.5 * decades);
        for (int i = 0; i <= decades * perDecade; ++i, warped *= step)
        {
            std::complex<double> h { 1.0, 0.0 };
            for (const auto& band : shapes.bands)
            {
                const double w = warped / (double) band.g;
                h *= 1.0 + (double) band.bandWeight * std::complex<double> (0.0, w) / std::complex<double> (1.0 - w * w, (double) band.k * w);
            }
            most = std::max (most, std::abs (h));
        }
        return 20.0 * std::log10 (most) + 0.05;
    }

    // The most the post filter raises a tone by: the equaliser's peak, the
    // resonance's peak, the tilt's lift.
    double postFilterGainDb (const Reader& value, double rate)
    {
        if (! (value ("postfilter_onoff") > 0.0f))
            return 0.0;

        switch (QvEcho3_PostFilterProc::typeFor (value ("postfilter_filtertype")))
        {
            case PostFilter3BandEq::type:
                return equaliserPeakDb (equaliserShapesOf (value, rate));
            case PostFilterSvf::type:
                return std::max (0.0, -20.0 * std::log10 (2.0 * (double) svfDamping (value ("postfilter_svf_reso"))));
            case PostFilterHpLpUnit::type:
                return 0.0;
            default:
                return std::abs (tiltDecibels (value ("postfilter_tilt_tilt")));
        }
    }

    // The most an effect slot raises what passes it, before or after the
    // delay: its "Gain" knob (none of the effects' laws goes past 16 dB) and
    // the OverDrive's drive, which lifts a quiet tail by all of it.
    double slotGainDb (const Reader& value, const char* slot)
    {
        if (! (value (slot, "onoff") > 0.0f))
            return 0.0;

        const int type = QvFxLib_FxSlotUnit::runIndexOf ((int) value (slot, "fxtype"));
        const char* knobs[] = { "knob1", "knob2", "knob3", "knob4", "knob5" };
        double db = 0.0;
        for (int k = 0; k < 5; ++k)
            if (std::string_view (qvFxTypeCatalogue[type].knobCaptions[k]) == "Gain")
                db += 16.0 * (double) std::clamp (value (slot, knobs[k]), 0.0f, 1.0f);
        if (type == qvFxTypeNamed ("OverDrive"))
            db += 20.0 * std::log10 (1.0 + 39.0 * (double) levelSkew (std::clamp (value (slot, "knob2"), 0.0f, 1.0f)));
        return db;
    }

    // What raises the input before the delay: the input stage and the
    // effects in the slots before it.
    double beforeDelayDb (const Reader& value)
    {
        double db = inputGainDbOf (value);
        for (const char* slot : { "fxslot1_", "fxslot2_" })
            if (! (value (slot, "prepost") > 0.0f))
                db += slotGainDb (value, slot);
        return db;
    }

    // The headroom a loop's tail starts from: what comes before it (drive,
    // the delay's make-up) and every gain between it and the output, the
    // post filter's (postFilterGainDb) among them.
    double loopHeadroomDbOf (const Reader& value, double postFilterDb)
    {
        return headroomDbOf (value) + slotGainDb (value, "fxslot1_") + slotGainDb (value, "fxslot2_") + postFilterDb;
    }

    // Where a source may stand, as a control that follows it sample by
    // sample hears it, at any time from `seconds` after the input fell
    // silent: an envelope below its fall, a cycle within its wave, any
    // other where it may hold or step.
    Span levelSpanOf (const SourceCycle& cycle, double seconds, double rate)
    {
        if (cycle.envelope.on)
            return { 0.0, cycle.envelope.mostFrom (seconds, rate) };
        return { cycle.low, cycle.high };
    }

    // Whether a source moving the delay's output level lets go of it as the
    // input falls silent (an envelope that raises it).
    bool outputLevelFalls (const Reader& value, const SourceCycle* cycles[2])
    {
        const float knobs[] = { value ("delaymain_outmod1"), value ("delaymain_outmod2") };
        for (int s = 0; s < 2; ++s)
            if (value.sourceOn (s + 1) && cycles[s]->envelope.on && bipolarAmount (knobs[s]) > 0.0f)
                return true;
        return false;
    }

    // The most the delay's output level lets its echoes through from
    // `seconds` after the input fell silent on: its knob, or where the
    // sources moving it may take it, as the engine clips it to 0..1 (the
    // 1.1 it scales the knob by is in the headroom).
    double outputLevelDb (const Reader& value, const SourceCycle* cycles[2], double seconds, double rate)
    {
        const float knobs[] = { value ("delaymain_outmod1"), value ("delaymain_outmod2") };
        const bool moved = value.reach (knobs[0], knobs[1], bipolarAmount) > 0.0;
        double level = (double) levelSkew (std::clamp (value ("delaymain_out"), 0.0f, 1.0f));
        if (moved)
        {
            double most = 1.1 * level;
            for (int s = 0; s < 2; ++s)
                if (value.sourceOn (s + 1))
                {
                    const double amount = bipolarAmount (knobs[s]);
                    const Span span = levelSpanOf (*cycles[s], seconds, rate);
                    most += std::max (amount * span.low, amount * span.high);
                }
            level = std::clamp (most, 0.0, 1.0) / 1.1;
        }
        return level > 0.0 ? std::min (0.0, 20.0 * std::log10 (level)) : -infinite;
    }

    // The post filter's own ring once its input has gone quiet, from a level
    // levelDb above -60 dBFS: the resonance's peak gain and the equaliser's
    // boosts raise it first.
    double postFilterSeconds (const Reader& value, double rate, double levelDb)
    {
        if (! (value ("postfilter_onoff") > 0.0f))
            return 0.0;

        const auto inverseRate = (float) (1.0 / rate);
        switch (QvEcho3_PostFilterProc::typeFor (value ("postfilter_filtertype")))
        {
            case PostFilterHpLpUnit::type:
                return onePoleSeconds (OnePoleHpCore::coefficientFor (postFilterLowCutHz (value ("postfilter_hplp_locut")), inverseRate), levelDb, rate)
                     + onePoleSeconds (OnePoleLpCore::coefficientFor (postFilterHighCutHz (value ("postfilter_hplp_hicut")), inverseRate), levelDb, rate);

            case PostFilter3BandEq::type:
            {
                // Each section rings from what the ones before it raised,
                // each at its own peak (1 + weight / k, at its centre).
                const auto shapes = equaliserShapesOf (value, rate);
                double boosts = 0.0;
                for (const auto& shape : shapes.bands)
                    boosts += 20.0 * std::log10 (std::max (1.0, 1.0 + (double) shape.bandWeight / (double) shape.k));

                // A band at 0 dB adds nothing of its band-pass: it passes the signal as it is.
                double seconds = 0.0;
                for (const auto& shape : shapes.bands)
                    if (shape.bandWeight != 0.0f)
                        seconds += stateVariableSeconds (shape.g, 0.5 * shape.k, levelDb + boosts, rate);
                return seconds;
            }

            case PostFilterSvf::type:
            {
                const double reach = value.reach (value ("postfilter_svf_cfmod1"), value ("postfilter_svf_cfmod2"), bipolarCube);
                const float lowest = SvfCore::lowestCutoffFor (svfCutoffHz (value ("postfilter_svf_cf")), (float) reach);
                const double r = svfDamping (value ("postfilter_svf_reso"));
                const double peakDb = std::max (0.0, -20.0 * std::log10 (2.0 * r));
                return stateVariableSeconds (tangentSeriesAt (lowest, inverseRate), r, levelDb + peakDb, rate);
            }

            default:
            {
                // Tilt: the split's low-pass is heard only while the two sides' gains differ.
                if (tiltDecibels (value ("postfilter_tilt_tilt")) == 0.0f)
                    return 0.0;
                const double pole = PostFilterTilt::lowPassPoleFor (tiltCrossoverHz (value ("postfilter_tilt_crossfreq")), (float) rate);
                return ringSeconds (pole != 0.0 ? -std::log (std::abs (pole)) : infinite, levelDb, rate, false);
            }
        }
    }

    // Where an effect slot's tail starts. Both slots carry the wet path
    // alone, which the delay's output level (levelDb, at most 0) scales. A
    // slot before the delay is heard through that level as it is now; what
    // a slot after it holds came through at whatever the level was then,
    // taken at its most (levelDb 0).
    double slotHeadroomDb (double loopHeadroomDb, double levelDb) { return std::max (-60.0, loopHeadroomDb + levelDb); }

    double effectSeconds (const Reader& value, const char* slot, float tempo, double rate, double loopHeadroomDb, double levelDb,
                          const QvTailRuns* runs)
    {
        if (! (value (slot, "onoff") > 0.0f))
            return 0.0;

        const double headroomDb = slotHeadroomDb (loopHeadroomDb, levelDb);

        const auto knob = [&] (int k) { return value (slot, k == 1 ? "knob1" : k == 2 ? "knob2" : k == 3 ? "knob3" : k == 4 ? "knob4" : "knob5"); };
        const bool sync = value (slot, "button1") > 0.0f;
        const auto delayTime = [&] { return (double) QvFxDelay::time (sync, knob (1), tempo); };

        // The delay effects' echoes leave them at their make-up gain times
        // the "Lev" knob (at most the knob, whatever its law): a low level
        // starts their decay that much nearer -60 dBFS.
        const auto echoHeadroomDb = [&] (double makeUp)
        {
            const double gain = makeUp * std::clamp ((double) knob (5), 0.0, 1.0);
            return std::max (-60.0, headroomDb + (gain > 0.0 ? 20.0 * std::log10 (gain) : -infinite));
        };

        switch (QvFxLib_FxSlotUnit::runIndexOf ((int) value (slot, "fxtype")))
        {
            // The saturated loops of Delay, EnvDelay and PingPong hold their
            // feedback below 1 (QvFxDelay::loopGain): every such tail ends.
            case qvFxTypeNamed ("Delay"):
                return decaySeconds ({ delayTime(), delayLoopGain (1.02 * knob (2) + 0.01) }, echoHeadroomDb (1.3));
            case qvFxTypeNamed ("EnvDelay"):
                return decaySeconds ({ std::min (0.99, delayTime()), delayLoopGain (std::sqrt ((double) knob (3))) }, echoHeadroomDb (1.2));
            case qvFxTypeNamed ("PingPong"):
                return decaySeconds ({ 2.0 * delayTime(), delayLoopGain (knob (3)) }, echoHeadroomDb (1.2));
            case qvFxTypeNamed ("RvrsDelay"):
                return decaySeconds ({ 2.2 * delayTime(), 0.97 * knob (2) }, echoHeadroomDb (1.3));
            case qvFxTypeNamed ("M-Tap"):
                return decaySeconds ({ 2.0 * delayTime(), 0.01 + 0.9 * knob (3) }, echoHeadroomDb (1.2));
            case qvFxTypeNamed ("Reverb"):
            {
                // Reverb: the tank's figure of eight (21605 samples at 44.1 kHz)
                // scales by the decay factor four times a round, after the pre-delay.
                const double m = 0.3 + 0.68 * std::sqrt ((double) knob (2));
                const double preDelay = std::exp (6.214608 * knob (1) - 6.9077554);
                return preDelay + decaySeconds ({ 21605.0 / 44100.0, m * m * m * m }, headroomDb);
            }
            case qvFxTypeNamed ("Chorus"):   // the swept line at its longest, fed back through the high-pass
            {
                const auto& shape = QvFxLib_ChorusCore::coreShape;
                return decaySeconds ({ (double) shape.baseSeconds + shape.sweepSeconds, QvFxLib_ChorusCore::feedbackFor (knob (3)) }, headroomDb);
            }
            case qvFxTypeNamed ("Flanger"):   // the same as Chorus, with the manual share of the delay at its longest
            {
                const auto& shape = QvFxLib_FlangerCore::coreShape;
                const double longest = (double) shape.baseSeconds + shape.sweepSeconds + QvFxLib_FlangerCore::manualSeconds;
                return decaySeconds ({ longest, QvFxLib_FlangerCore::feedbackFor (knob (3)) }, headroomDb);
            }
            case qvFxTypeNamed ("Phaser"):
                return phaserSeconds (QvFxLib_PhaserCore::feedbackFor (knob (3)), rate, headroomDb);
            case qvFxTypeNamed ("Comb"):
            {
                // The law's sum takes milliseconds: only where no run stands
                // in for it.
                const auto sweep = combSweepOf (knob (1), knob (2), knob (3));
                if (sweep.needsRun())
                {
                    // Half as long again as the run covers the points of the
                    // sweep between those it ran from.
                    const double run = runs != nullptr ? runs->secondsFor (combRunKey (sweep, headroomDb, rate)) : -1.0;
                    if (run >= 0.0)
                        return sweep.line + 1.5 * run;
                }
                return sweep.line + combTrackingSeconds (sweep, headroomDb, rate);
            }
            case qvFxTypeNamed ("Freq Shift"):   // the shifted, made-up signal returns after its fixed time
                return decaySeconds ({ QvFxLib_FreqShifterCore::feedbackSeconds,
                                       QvFxLib_FreqShifterCore::makeUp * (double) QvFxLib_FreqShifterCore::feedbackFor (knob (3)) },
                                     headroomDb);
            case qvFxTypeNamed ("None"):
                return 0.0;   // and the menu's placeholders that run as it
            case qvFxTypeNamed ("Tremolo/Pan"):
            case qvFxTypeNamed ("Random Pan"):
            case qvFxTypeNamed ("Ring Mod"):
                return 0.0;   // a gain on each sample as it passes: nothing of it is kept
            default:
                return 0.5;   // envelopes, filters and the like let go within this
        }
    }
}

double qvTailSeconds (const std::function<float (const char*)>& plainValue, float tempo, double sampleRate,
                      const QvTailRuns* runs, const QvDelayLoopState* loopNow, const QvModSourceRange* sourcesNow,
                      float inputGainHeard)
{
    const Reader plain { plainValue, sourcesNow, nullptr, (double) inputGainHeard };
    if (! (tempo > 0.0f))
        tempo = 120.0f;
    sampleRate = knownRate (sampleRate);
    const SourceCycle first = sourceCycleOf (plain, 1, tempo, sampleRate), second = sourceCycleOf (plain, 2, tempo, sampleRate);
    const SourceCycle* cycles[2] = { &first, &second };
    const Span timeSpans[] = { { first.timeLow, first.timeHigh }, { second.timeLow, second.timeHigh } };
    Reader value = plain;
    value.timeSpans = timeSpans;
    value.cycles = cycles;
    const double postFilterDb = postFilterGainDb (value, sampleRate);
    const double headroomDb = loopHeadroomDbOf (value, postFilterDb);
    const double beforeDb = beforeDelayDb (value);
    const bool postSlot[] = { value ("fxslot1_prepost") > 0.0f, value ("fxslot2_prepost") > 0.0f };

    // The limiter's look-ahead delays everything while it is on.
    const double lookAhead = value ("output_limit") > 0.0f ? Limiter2::lookAheadSamplesFor (sampleRate) / sampleRate : 0.0;

    // Everything up to the delay's output level, which scales it by levelDb:
    // the input stage's ring, the slots before the delay and the delay.
    const auto upToOutputLevel = [&] (double levelDb)
    {
        const auto delay = delaySeconds (value, cycles, tempo, sampleRate, std::max (-60.0, headroomDb + levelDb), beforeDb,
                                         loopNow != nullptr ? loopNow->heldPeak : std::numeric_limits<float>::infinity(),
                                         loopNow != nullptr ? loopNow->holdFadeTicks : 0.0f);
        double seconds = inputSeconds (value, sampleRate, std::max (0.0, 60.0 + headroomDb + levelDb))
                       + delay.seconds + (loopNow != nullptr ? leavingSeconds (*loopNow, delay, sampleRate, value) : 0.0);
        for (int slot = 0; slot < 2; ++slot)
            if (! postSlot[slot])
                seconds += effectSeconds (value, slot == 0 ? "fxslot1_" : "fxslot2_", tempo, sampleRate, headroomDb, levelDb, runs);
        return seconds;
    };

    const double levelDb = outputLevelDb (value, cycles, 0.0, sampleRate);
    double upTo = upToOutputLevel (levelDb);
    if (outputLevelFalls (value, cycles))
    {
        // An envelope that raises the output level falls with the input: the
        // output is below -60 dBFS from the first time T on at which the
        // level T in (the most it gives from then on) makes the tail end by T.
        // That tail only shortens as T grows; halved towards it.
        const auto endsBy = [&] (double t) { return upToOutputLevel (outputLevelDb (value, cycles, t, sampleRate)) <= t; };
        double high = std::isfinite (upTo) ? upTo : longestFiniteTail;
        if (endsBy (high))
        {
            double low = 0.0;
            for (int i = 0; i < 24 && high - low > 1.0e-3 * high; ++i)
                (endsBy (0.5 * (low + high)) ? high : low) = 0.5 * (low + high);
            upTo = high;
        }
    }

    // The stages after the output level add their tails. What they hold
    // came through it at whatever it was then (turned down since, or
    // opened by a source), so they start from it at its most.
    double after = 0.0;
    for (int slot = 0; slot < 2; ++slot)
        if (postSlot[slot])
            after += effectSeconds (value, slot == 0 ? "fxslot1_" : "fxslot2_", tempo, sampleRate, headroomDb, 0.0, runs);
    after += postFilterSeconds (value, sampleRate, 60.0 + headroomDb - postFilterDb);

    // A switch under way (an engine, an effect, the post filter) still plays
    // what it leaves for the length of its fade.
    const double tail = lookAhead + QvSwitchFade::seconds + upTo + after;
    return tail > longestFiniteTail ? infinite : tail;
}

void QvTailRuns::refresh (const std::function<float (const char*)>& plainValue, float tempo, double sampleRate, float inputGainHeard)
{
    const Reader value { plainValue, nullptr, nullptr, (double) inputGainHeard };
    if (! (tempo > 0.0f))
        tempo = 120.0f;
    sampleRate = knownRate (sampleRate);
    for (int slot = 0; slot < 2; ++slot)
    {
        const char* prefix = slot == 0 ? "fxslot1_" : "fxslot2_";
        if (! (value (prefix, "onoff") > 0.0f) || QvFxLib_FxSlotUnit::runIndexOf ((int) value (prefix, "fxtype")) != qvFxTypeNamed ("Comb"))
            continue;
        const auto sweep = combSweepOf (value (prefix, "knob1"), value (prefix, "knob2"), value (prefix, "knob3"));
        if (! sweep.needsRun())
            continue;

        // Run where a query finds the Comb: before the delay, behind the
        // output level, which the sources, unknown here, are taken to leave
        // at its most; after it, at the level at its most.
        double levelDb = 0.0;
        if (! (value (prefix, "prepost") > 0.0f))
        {
            const SourceCycle first = sourceCycleOf (value, 1, tempo, sampleRate), second = sourceCycleOf (value, 2, tempo, sampleRate);
            const SourceCycle* cycles[2] = { &first, &second };
            levelDb = outputLevelDb (value, cycles, 0.0, sampleRate);
        }
        const double headroomDb = slotHeadroomDb (loopHeadroomDbOf (value, postFilterGainDb (value, sampleRate)), levelDb);

        const auto key = combRunKey (sweep, headroomDb, sampleRate);
        heldFor[slot] = key == seen[slot] ? std::min (heldFor[slot] + 1, callsHeldBeforeRun) : 0;
        seen[slot] = key;
        if (heldFor[slot] < callsHeldBeforeRun || secondsFor (key) >= 0.0)
            continue;

        const double seconds = combRunSeconds (sweep, headroomDb, combTrackingSeconds (sweep, headroomDb, sampleRate));
        // A reader that finds the key before and after its read of the
        // seconds has the seconds of that key.
        entries[slot].key.store (0);
        entries[slot].seconds.store (seconds);
        entries[slot].key.store (key);
    }
}

double QvTailRuns::secondsFor (std::uint64_t key) const noexcept
{
    for (const auto& entry : entries)
    {
        if (entry.key.load() != key)
            continue;
        const double seconds = entry.seconds.load();
        if (entry.key.load() == key)
            return seconds;
    }
    return -1.0;
}
