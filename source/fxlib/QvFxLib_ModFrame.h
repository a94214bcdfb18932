#pragma once

#include "fxlib/QvFxLib_FxProcBase.h"
#include "fxlib/QvFxLib_DelayFxShared.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvParamCurves.h"
#include "engine/QvSwitchFade.h"

#include <cmath>
#include <memory>
#include <utility>

// What the modulation, filter, dynamics and distortion effects share: the
// free-running LFO with its phase buffer, the table LFO, the soft saturator,
// the wet/dry output stage and the guards that keep a bad input sample from
// poisoning an effect's memory for longer than one block.

namespace QvFxMod
{
    constexpr float denormalOffset = 1.0e-25f;

    // Knob and switch values come from outside; a NaN or a value off the
    // 0..1 scale must not turn into a rate, an index or a table position.
    inline float knob (float v) noexcept
    {
        return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
    }

    // 10^(dB / 20) for a knob spanning 0 .. maxDb.
    inline float gainFor (float v, float maxDb) noexcept
    {
        return std::pow (10.0f, maxDb * v / 20.0f);
    }

    // Cut-off of the distortion effects' "HiDamp" knobs: 18 kHz at 0 down to 100 Hz at 1.
    inline float hiDampCutoff (float v) noexcept
    {
        return 18000.0f - 17900.0f * mirroredLevelSkew (v);
    }

    // Soft saturator of the modulation effects' feedback paths; a huge or
    // infinite input gives 0 rather than NaN.
    inline float sat (float u) noexcept
    {
        return u / (1.0f + 0.28f * u * u);
    }

    using QvFxDelay::allFinite;

    inline void scale (float* x, int n, float g) noexcept
    {
        if (g == 1.0f)
            return;
        if (g == 0.0f)
        {
            std::fill (x, x + n, 0.0f);
            return;
        }
        for (int i = 0; i < n; ++i)
            x[i] *= g;
    }

    // The shaped wet path of a distortion effect with a bias or a rectifier
    // carries DC; a 5 Hz high-pass takes it out. Off, its state rests.
    inline void blockDc (QvFxLib_OnePole& dcBlocker, bool on, float* w, int n) noexcept
    {
        if (! on)
        {
            dcBlocker.state = 0.0f;
            return;
        }
        dcBlocker.highPass (w, n);
        if (! std::isfinite (dcBlocker.state))
            dcBlocker.state = 0.0f;
    }

    inline void prepareDcBlocker (QvFxLib_OnePole& dcBlocker, float rate) noexcept
    {
        dcBlocker.cutoff = 5.0f;
        dcBlocker.setSampleRate (rate);
    }

    // The end of every wet path: the wet block w, scaled by the gain ramp from
    // the previous tick's applied gain to gain x wet, is added to the dry
    // input scaled by the dry ramp; both gains move across the tick.
    inline void mixOut (const QvFxLib_TickSteps& steps, float* in, float* w, int n, float& appliedGain,
                        float gainTimesWet, QvFxLib_GainRamp& dryRamp) noexcept
    {
        steps.applyTickGain (w, n, appliedGain, gainTimesWet);
        steps.applyTickGain (in, n, dryRamp);
        for (int i = 0; i < n; ++i)
            in[i] += w[i];
    }

    // Both channels of a stereo core: one gain ramp shape for both, one dry ramp.
    inline void mixOutStereo (const QvFxLib_TickSteps& steps, float* left, float* right, float* wl, float* wr,
                              int n, float& appliedGain, float gainTimesWet, QvFxLib_GainRamp& dryRamp) noexcept
    {
        steps.applyTickGainStereo (wl, wr, n, appliedGain, gainTimesWet);
        steps.applyTickGainStereo (left, right, n, dryRamp.applied, steps.tickValue (dryRamp));
        for (int i = 0; i < n; ++i)
        {
            left[i] += wl[i];
            right[i] += wr[i];
        }
    }

    // The "D/W" knob of most effects: dry fastSqrt(1 - v) through the core's
    // dry ramp, wet fastSqrt(v) at once.
    template <typename Core>
    void setDryWet (Core& core, float v) noexcept
    {
        core.dryRamp.setTargetValue (fastSqrt (1.0f - v));
        core.wet = fastSqrt (v);
    }

    // The triangle the modulation effects sweep with: 0 at phase 0, 1 at 0.5.
    inline float triangle (float p) noexcept
    {
        return 1.0f - 2.0f * std::abs (p - 0.5f);
    }

    // Position in a 257-entry table for a phase; a phase off 0..1 is held to it.
    inline float tableRead (const float* table, float phase) noexcept
    {
        const float q = phase >= 0.0f ? (phase <= 1.0f ? phase : 1.0f) : 0.0f;
        const float u = q * 255.999f;
        const int i = (int) u;
        const float f = u - (float) i;
        return (1.0f - f) * table[i] + f * table[i + 1];
    }

    // process and processPair of an LFO core whose loop is
    // Core::run<numChannels> (cores, ins, phases, n): one channel alone, or
    // two side by side.
    template <typename Core>
    void runAlone (Core& core, float* in, const float* phases, int n) noexcept
    {
        Core* const cores[] = { &core };
        float* const ins[] = { in };
        const float* const channelPhases[] = { phases };
        Core::template run<1> (cores, ins, channelPhases, n);
    }

    template <typename Core>
    void runSideBySide (Core& left, Core& right, float* inLeft, float* inRight, const float* phasesLeft,
                        const float* phasesRight, int n) noexcept
    {
        Core* const cores[] = { &left, &right };
        float* const ins[] = { inLeft, inRight };
        const float* const channelPhases[] = { phasesLeft, phasesRight };
        Core::template run<2> (cores, ins, channelPhases, n);
    }


}

//==============================================================================
// The free-running phase of a modulation effect. Its rate comes from the
// effect's "Rate" knob on a logarithmic scale between the effect's lowest and
// highest rate, never from the host tempo.
class QvFxLib_LfoPhasor
{
public:
    void setRange (float lowest, float highest) noexcept
    {
        lowestRate = lowest;
        highestRate = highest;
        updateIncrement();
        appliedIncrement = increment;
    }

    void setSampleRate (float newRate) noexcept
    {
        sampleRate = newRate;
        updateIncrement();
        appliedIncrement = increment;
        phase = 0.0f;
    }

    void setRateValue (float v) noexcept
    {
        rateValue = QvFxMod::knob (v);
        updateIncrement();
    }

    float rateFor (float v) const noexcept
    {
        // The ends are exact so the knob's travel spans exactly the stated range.
        if (v <= 0.0f)
            return lowestRate;
        if (v >= 1.0f)
            return highestRate;
        const float lo = std::log (lowestRate);
        return std::exp (lo + (std::log (highestRate) - lo) * v);
    }

    float getRate() const noexcept       { return rateFor (rateValue); }
    float getRateValue() const noexcept  { return rateValue; }
    float getIncrement() const noexcept  { return increment; }
    float getPhase() const noexcept      { return phase; }
    void setPhase (float p) noexcept     { phase = p; }

    float step() noexcept { return step (increment); }

    // One step by an increment of the caller's (the rate on its way across a tick).
    float step (float by) noexcept
    {
        phase += by;
        if (phase > 1.0f)
            phase -= 1.0f;
        return phase;
    }

    // The increment the last tick ended on, where the rate moves across each tick.
    float appliedIncrement = 0.0f;

private:
    void updateIncrement() noexcept { increment = rateFor (rateValue) / sampleRate; }

    float sampleRate = 44100.0f;
    float rateValue = 0.3f;
    float lowestRate = 0.05f, highestRate = 20.0f;
    float increment = rateFor (0.3f) / 44100.0f;
    float phase = 0.0f;
};

//==============================================================================
// A smooth single bump read by phase (0 at both ends, 1 in the middle),
// followed by a one-pole smoother that moves 5 % of the way per read.
class QvFxLib_WaveTableLfo
{
public:
    QvFxLib_WaveTableLfo() noexcept
    {
        for (int i = 0; i < 256; ++i)
            table[i] = 0.5f * (1.0f - std::cos (6.2831855f * (float) i / 256.0f))
                     * std::exp (-2.5f * (float) std::abs (256 - 2 * i) / 256.0f);
        table[256] = 0.0f;
    }

    float tableValue (float phase) const noexcept { return QvFxMod::tableRead (table, phase); }

    float getValue (float phase) noexcept
    {
        y = (19.0f * y + tableValue (phase)) * 0.05f;
        if (std::abs (y) <= 1.0e-8f)
            y = 0.0f;
        return y;
    }

    float getSmoothedOutput() const noexcept { return y; }

private:
    float table[257];
    float y = 0.0f;
};

//==============================================================================
// The frame of the LFO-driven effects: one phasor, a two-channel phase buffer
// whose right channel runs `widthOffset` of a cycle ahead while width is on,
// and a core per channel. A Core offers
//   Core (float sampleRate), setSampleRate (float), allocate (int maxBlock),
//   reset(), process (float* samples, const float* phases, int n).
// A core whose sound follows each sample's phase also offers
//   processLeaving (float* samples, const float* phases,
//                   const float* leavingPhases, int n, const QvSwitchFade& fade):
// process as the right channel's sweep moves (Width, or where its offset
// sits), its output crossfading from the sweep left to the one taken over
// the fade's first n samples.
template <typename Core>
class QvFxLib_LfoEffect : public QvFxLib_FxProcBase
{
public:
    QvFxLib_LfoEffect (float lowestRate, float highestRate, bool widthByDefault)
        : defaultWidth (widthByDefault)
    {
        phasor.setRange (lowestRate, highestRate);
        build();
    }

    void initialise() override
    {
        updateSampleRate();
        build();
    }

    QvFxLib_LfoPhasor& getPhasor() noexcept { return phasor; }
    Core& getCore (int channel) noexcept { return channel == 0 ? *left : *right; }
    bool isWidthOn() const noexcept { return width; }
    const float* getPhases (int channel) const noexcept { return phases.getReadPointer (channel); }

protected:
    void sampleRateChanged() override
    {
        left->setSampleRate (sampleRate);
        right->setSampleRate (sampleRate);
        phasor.setSampleRate (sampleRate);
        sweepFade.setSampleRate (sampleRate);
    }

    void allocateWorkBuffers (int numSamples) override
    {
        phases.setSize (3, numSamples);
        phases.clear();
        left->allocate (numSamples);
        right->allocate (numSamples);
    }

    void processPart (float* l, float* r, int n, bool) override
    {
        float* p0 = phases.getWritePointer (0);
        float* p1 = phases.getWritePointer (1);
        const int fading = followSweepSwitch (n);
        const TickMove rate = rateMovesAcrossTick ? tickMove (n, phasor.appliedIncrement, phasor.getIncrement())
                                                  : TickMove { phasor.getIncrement(), 0.0f, 0 };

        // The phasor runs on a copy in a local: the phase writes cannot
        // reach it, so its phase need not go back to memory every sample.
        QvFxLib_LfoPhasor running = phasor;
        const bool ownSweep = runningOffset != 0.0f;
        const auto writePhases = [&] (auto incrementAt)
        {
            if (ownSweep)
            {
                const float offset = runningOffset;
                for (int i = 0; i < n; ++i)
                {
                    const float p = running.step (incrementAt (i));
                    p0[i] = p;
                    const float q = p + offset;
                    p1[i] = q > 1.0f ? q - 1.0f : q;
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    p0[i] = running.step (incrementAt (i));
            }
        };
        if (rate.moves())
            writePhases ([rate] (int i) { return rate.at (i); });
        else
            writePhases ([increment = rate.from] (int) { return increment; });
        phasor = running;

        if (fading > 0)
        {
            // The right channel's phases as the sweep left would have run them.
            float* leaving = phases.getWritePointer (2);
            for (int i = 0; i < fading; ++i)
            {
                const float q = p0[i] + leavingOffset;
                leaving[i] = q > 1.0f ? q - 1.0f : q;
            }
        }

        const float* rightPhases = ownSweep ? p1 : p0;
        if (fading == 0)
        {
            runCores (l, r, p0, rightPhases, n);
            return;
        }

        // The fade's samples apart, the rest as a later part of the tick; both
        // pieces know the whole tick's length, so a ramp moving across the
        // tick keeps one course through them.
        partInTick = partInTick.partAt (0, n);
        left->followTick (*this);
        left->process (l, p0, fading);
        right->followTick (*this);
        if constexpr (fadesSweep<Core> (0))
            right->processLeaving (r, rightPhases, phases.getReadPointer (2), fading, sweepFade);
        sweepFade.advance (fading);
        if (fading < n)
        {
            const QvFxLib_TickSteps whole = *this;
            partInTick = partInTick.partAt (fading, n);
            settlesAtOnce = false;
            runCores (l + fading, r + fading, p0 + fading, rightPhases + fading, n - fading);
            static_cast<QvFxLib_TickSteps&> (*this) = whole;
        }
    }

    void resetEffect() override
    {
        left->reset();
        right->reset();
        phasor.setRateValue (0.3f);
        phasor.setPhase (0.0f);
        width = defaultWidth;
        sweepFade.end();
        runningOffset = rightOffset();
    }

    void setWidth (float v) noexcept { width = v > 0.0f; }

    // The controls most modulation effects share: "Rate" (knob1), "Gain"
    // (knob4, up to +12 dB), "D/W" (knob5) and "Width" (button1).
    void applySharedControl (int index, float value)
    {
        const float v = QvFxMod::knob (value);
        switch (index)
        {
            case 0: phasor.setRateValue (v); break;
            case 3: forBothCores ([g = QvFxMod::gainFor (v, 12.0f)] (auto& c) { c.gain = g; }); break;
            case 4: forBothCores ([v] (auto& c) { QvFxMod::setDryWet (c, v); }); break;
            case 5: setWidth (value); break;
            default: break;
        }
    }

    template <typename Fn>
    void forBothCores (Fn&& fn)
    {
        fn (*left);
        fn (*right);
    }

    QvFxLib_LfoPhasor phasor;
    juce::AudioBuffer<float> phases;
    std::unique_ptr<Core> left, right;
    bool defaultWidth = false;
    bool width = false;
    float widthOffset = 0.5f;

    // A carrier at audio rate (not a slow sweep) moves its rate across the
    // tick: a new rate taken at once bends the wave's phase into a corner
    // that a steady tone lets one hear.
    bool rateMovesAcrossTick = false;

private:
    // How far ahead of the left channel's sweep the right one runs.
    float rightOffset() const noexcept { return width ? widthOffset : 0.0f; }

    void runCores (float* l, float* r, const float* leftPhases, const float* rightPhases, int n) noexcept
    {
        left->followTick (*this);
        right->followTick (*this);
        if constexpr (runsInPairs<Core> (0))
        {
            Core::processPair (*left, *right, l, r, leftPhases, rightPhases, n);
        }
        else
        {
            left->process (l, leftPhases, n);
            right->process (r, rightPhases, n);
        }
    }

    // Settings are taken at a tick's start: a move of the right channel's
    // sweep found there starts a fade from the sweep it left (one found
    // while a fade runs waits for it). The samples of this part the fade
    // covers (0 for a core that follows its phase only from tick to tick,
    // whose sweep moves no faster than it does anyway, and takes a move at once).
    int followSweepSwitch (int n) noexcept
    {
        if constexpr (fadesSweep<Core> (0))
        {
            followSetting (sweepFade, runningOffset, leavingOffset, rightOffset());
            return sweepFade.samplesLeft (n);
        }
        else
        {
            if (! continuesTick())
                runningOffset = rightOffset();
            return 0;
        }
    }

    // Whether a core offers processLeaving.
    template <typename C>
    static constexpr auto fadesSweep (int)
        -> decltype (std::declval<C&>().processLeaving ((float*) nullptr, (const float*) nullptr, (const float*) nullptr,
                                                        0, std::declval<const QvSwitchFade&>()), true)
    {
        return true;
    }
    template <typename C>
    static constexpr bool fadesSweep (...) { return false; }

    QvSwitchFade sweepFade;
    float runningOffset = 0.0f, leavingOffset = 0.0f;

    // Whether a core offers processPair (left, right, l, r, leftPhases,
    // rightPhases, n): both channels in one loop, each exactly as process
    // would run it. A core whose loop is one long chain of dependent steps
    // runs about twice as fast with the other channel's chain beside it.
    template <typename C>
    static constexpr auto runsInPairs (int)
        -> decltype (C::processPair (std::declval<C&>(), std::declval<C&>(), (float*) nullptr, (float*) nullptr,
                                     (const float*) nullptr, (const float*) nullptr, 0), true)
    {
        return true;
    }
    template <typename C>
    static constexpr bool runsInPairs (...) { return false; }

    // Fresh cores for the current rate; not for the audio thread.
    void build()
    {
        left = std::make_unique<Core> (sampleRate);
        right = std::make_unique<Core> (sampleRate);
        phasor.setSampleRate (sampleRate);
        width = defaultWidth;
        sweepFade.setSampleRate (sampleRate);
        sweepFade.end();
        runningOffset = rightOffset();
        allocateWorkBuffers (getBlockCapacity());
    }
};

//==============================================================================
// The frame of the effects without an LFO: `numCores` cores (2: one per
// channel; 1: a stereo core) built for the current rate. A Core offers
//   Core (float sampleRate), setSampleRate (float), allocate (int maxBlock),
//   reset(), and process (float* samples, int n) for a per-channel core or
//   process (float* left, float* right, int n) for a stereo one.
template <typename Core, int numCores>
class QvFxLib_CoreEffect : public QvFxLib_FxProcBase
{
    static_assert (numCores == 1 || numCores == 2, "one stereo core or one core per channel");

public:
    QvFxLib_CoreEffect() { build(); }

    void initialise() override
    {
        updateSampleRate();
        build();
    }

    Core& getCore (int index = 0) noexcept { return *cores[index < numCores ? index : 0]; }

protected:
    void sampleRateChanged() override
    {
        for (auto& c : cores)
            c->setSampleRate (sampleRate);
    }

    void allocateWorkBuffers (int numSamples) override
    {
        for (auto& c : cores)
            c->allocate (numSamples);
    }

    void processPart (float* l, float* r, int n, bool) override
    {
        if constexpr (numCores == 1)
        {
            cores[0]->followTick (*this);
            cores[0]->process (l, r, n);
        }
        else if constexpr (processesAlone<Core> (0))
        {
            cores[0]->followTick (*this);
            cores[0]->process (l, n);
            cores[1]->followTick (*this);
            cores[1]->process (r, n);
        }
    }

    void resetEffect() override
    {
        for (auto& c : cores)
            c->reset();
    }

    template <typename Fn>
    void forEachCore (Fn&& fn)
    {
        for (auto& c : cores)
            fn (*c);
    }

    std::unique_ptr<Core> cores[(size_t) numCores];

private:
    // Whether a core runs on its channel alone (an effect whose cores need
    // more, such as a carrier, supplies its own processPart).
    template <typename C>
    static constexpr auto processesAlone (int) -> decltype (std::declval<C&>().process ((float*) nullptr, 0), true) { return true; }
    template <typename C>
    static constexpr bool processesAlone (...) { return false; }

    void build()
    {
        for (auto& c : cores)
        {
            c = std::make_unique<Core> (sampleRate);
            c->allocate (getBlockCapacity());
        }
    }
};
