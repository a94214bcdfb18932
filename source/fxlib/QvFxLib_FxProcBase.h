#pragma once

#include "engine/QvFastMath.h"
#include "engine/QvFxProcessorBase.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvParamMailbox.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

//==============================================================================
// The effects' names for the engine's bit-trick square root (their pan and
// dry/wet gains are voiced with it) and three-term tangent series.
inline float fastSqrt (float x) noexcept { return approxSqrt (x); }
inline float tanS (float u) noexcept     { return tangentSeries (u); }

// A value that moves across the tick as a gain of
// QvFxLib_TickSteps::applyTickGain does: sample i of the part takes at (i),
// from where the previous tick left it to the tick's value on its last
// sample. A value that stands gives it exactly on every sample.
struct QvFxLib_TickMove
{
    float from, step;
    int first;

    float at (int i) const noexcept { return from + (float) (first + i) * step; }
    bool moves() const noexcept { return step != 0.0f; }
};

// One-pole low-pass / high-pass of the effects (zero-delay-feedback form).
struct QvFxLib_OnePole
{
    float sampleRate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    float state = 0.0f;
    float coefficient = 0.0f;
    float cutoff = 1000.0f;

    static float coefficientFor (float cutoffHz, float inverseSampleRate) noexcept
    {
        const float g = tanS (belowNyquist (6.283184f * cutoffHz * inverseSampleRate * 0.5f));
        return g / (1.0f + g);
    }

    void setCutoff (float hz) noexcept
    {
        cutoff = hz;
        coefficient = coefficientFor (hz, inverseRate);
    }

    void setSampleRate (float rate) noexcept
    {
        sampleRate = rate;
        inverseRate = 1.0f / rate;
        setCutoff (cutoff);
        state = 0.0f;
    }

    // One step on a state held elsewhere: loops keep the state in a local,
    // where the compiler need not store it back past every output write.
    static float lowPassStep (float u, float& s, float k) noexcept
    {
        const float v = (u - s) * k;
        const float lp = s + v;
        s = lp + v + 1.0e-25f;
        return lp;
    }

    float lowPass (float u) noexcept { return lowPassStep (u, state, coefficient); }

    float highPass (float u) noexcept { return u - lowPass (u); }

    void lowPass (float* samples, int numSamples) noexcept
    {
        lowPassAlong (samples, numSamples, [k = coefficient] (int) { return k; });
    }

    // Two filters over two blocks in one loop: each one's step waits on its
    // last, and the other's fills the wait. Each gives exactly what its own
    // lowPass (samples, n) would.
    static void lowPassStereo (QvFxLib_OnePole& left, QvFxLib_OnePole& right, float* l, float* r,
                               int numSamples) noexcept
    {
        float sl = left.state, sr = right.state;
        const float kl = left.coefficient, kr = right.coefficient;
        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = lowPassStep (l[i], sl, kl);
            r[i] = lowPassStep (r[i], sr, kr);
        }
        left.state = sl;
        right.state = sr;
    }

    void highPass (float* samples, int numSamples) noexcept
    {
        highPassAlong (samples, numSamples, [k = coefficient] (int) { return k; });
    }

    // The loops above while the cut-off moves across the tick (course.at (i)
    // Hz on sample i, from QvFxLib_TickSteps::cutoffMove): a cut-off taken
    // once per tick would step the coefficient at every tick's start, which
    // a steady tone lets one hear. The coefficient follows the cut-off
    // sample by sample, by setCutoff's own formula; a cut-off that stands
    // runs the plain loop on the coefficient set.
    void lowPass (float* samples, int numSamples, QvFxLib_TickMove course) noexcept
    {
        if (course.moves())
            lowPassAlong (samples, numSamples, CoefficientsOn { course, inverseRate });
        else
            lowPass (samples, numSamples);
    }

    void highPass (float* samples, int numSamples, QvFxLib_TickMove course) noexcept
    {
        if (course.moves())
            highPassAlong (samples, numSamples, CoefficientsOn { course, inverseRate });
        else
            highPass (samples, numSamples);
    }

    static void lowPassStereo (QvFxLib_OnePole& left, QvFxLib_OnePole& right, float* l, float* r, int numSamples,
                               QvFxLib_TickMove cutoffLeft, QvFxLib_TickMove cutoffRight) noexcept
    {
        if (! cutoffLeft.moves() && ! cutoffRight.moves())
            return lowPassStereo (left, right, l, r, numSamples);
        left.lowPass (l, numSamples, cutoffLeft);
        right.lowPass (r, numSamples, cutoffRight);
    }

private:
    // The loops, with sample i's coefficient k (i).
    template <typename Coefficient>
    void lowPassAlong (float* samples, int numSamples, Coefficient k) noexcept
    {
        float s = state;
        for (int i = 0; i < numSamples; ++i)
            samples[i] = lowPassStep (samples[i], s, k (i));
        state = s;
    }

    template <typename Coefficient>
    void highPassAlong (float* samples, int numSamples, Coefficient k) noexcept
    {
        float s = state;
        for (int i = 0; i < numSamples; ++i)
        {
            const float u = samples[i];
            samples[i] = u - lowPassStep (u, s, k (i));
        }
        state = s;
    }

    // Sample i's coefficient on a moving cut-off's course.
    struct CoefficientsOn
    {
        QvFxLib_TickMove course;
        float inverseRate;

        float operator() (int i) const noexcept { return coefficientFor (course.at (i), inverseRate); }
    };
};

//==============================================================================
// A ramp that steps once per tick, with the value the samples got at the end
// of the last tick: the step is spread across the tick's samples rather than
// taken at its boundary (a gain, or a delay a line is read at).
struct QvFxLib_GainRamp : QvLinearRamp
{
    using QvLinearRamp::QvLinearRamp;

    // Sets the step count and jumps, as the plain ramp does; the samples follow.
    void reset (double sampleRate, QvControlClock::RampLength length) noexcept
    {
        QvLinearRamp::reset (sampleRate, length);
        applied = getTargetValue();
    }

    void reset (int numSteps) noexcept
    {
        QvLinearRamp::reset (numSteps);
        applied = getTargetValue();
    }

    float applied = 0.0f;
};

//==============================================================================
// Ramps step once per 512-sample control tick, which reaches an effect, and
// through it its cores, in parts wherever the host's blocks end (as does a
// call longer than the prepared size, when an effect runs alone). The owner
// sets the part's place in its tick (partInTick), and the parts after the
// first repeat the values the first part took. Gains that change from tick
// to tick move linearly across the whole tick, so a split tick sounds as one
// and a gain change makes no step at its boundary.
struct QvFxLib_TickSteps
{
    QvTickPart partInTick;

    // The first tick after the slot selected the effect: every ramp stands
    // at its target at once, so the effect sounds its knobs from the start.
    bool settlesAtOnce = false;

    bool continuesTick() const noexcept { return partInTick.continuesTick(); }
    bool endsTick (int partLength) const noexcept { return partInTick.endsTick (partLength); }
    int wholeTickLength (int partLength) const noexcept { return partInTick.wholeTickLength (partLength); }

    // A silence check over a part shorter than its tick must not forget
    // state its tick would keep (the rest of the tick may sound): an effect
    // skips such a part only when the state it would drop is already as
    // small as the silence.
    bool isWholeTick (int partLength) const noexcept { return partInTick.isWholeTick (partLength); }

    float tickValue (QvLinearRamp& ramp) const noexcept
    {
        if (settlesAtOnce)
            ramp.setCurrentAndTargetValue (ramp.getTargetValue());
        return ramp.getTickValue (continuesTick());
    }

    // A switched setting that fades from the value it leaves: on the tick
    // that settles at once it takes the wanted value without a fade, at any
    // other tick's start the fade follows it (see QvSwitchFade::follow).
    template <typename Fade, typename T>
    void followSetting (Fade& fade, T& running, T& leaving, const T& wanted) const noexcept
    {
        if (settlesAtOnce)
        {
            fade.end();
            running = wanted;
        }
        else if (! continuesTick())
        {
            fade.follow (running, leaving, wanted);
        }
    }

    // A core takes over its owner's position in the tick.
    void followTick (const QvFxLib_TickSteps& owner) noexcept { *this = owner; }

    using TickMove = QvFxLib_TickMove;

    // Where value moves in this part; applied takes value when the tick ends.
    TickMove tickMove (int n, float& applied, float value) const noexcept
    {
        if (settlesAtOnce)
            applied = value;
        const TickMove move { applied, (value - applied) / (float) wholeTickLength (n), partInTick.offset + 1 };
        if (endsTick (n))
            applied = value;
        return move;
    }

    // The ramp's value for this tick and where it moves in this part.
    TickMove tickMove (int n, QvFxLib_GainRamp& ramp) const noexcept
    {
        return tickMove (n, ramp.applied, tickValue (ramp));
    }

    // Where a one-pole filter's cut-off moves in this part, toward hz, the
    // tick's value of its ramp: from the cut-off the filter holds, which is
    // where the previous tick left it. The filter takes hz (its coefficient
    // once) when the tick ends, so a cut-off that stands costs nothing more.
    TickMove cutoffMove (int n, QvFxLib_OnePole& filter, float hz) const noexcept
    {
        float applied = filter.cutoff;
        const TickMove move = tickMove (n, applied, hz);
        if (applied != filter.cutoff)
            filter.setCutoff (applied);
        return move;
    }

    // x *= a gain that moves linearly from the gain the previous tick ended
    // with (applied) to gain across the whole tick, reaching it on the
    // tick's last sample. Each sample's gain comes from its place in the
    // tick and applied holds the tick's starting gain until its last part,
    // so a tick cut into parts of any size gives the values of a whole one,
    // bit for bit. A standing gain is a plain multiply.
    void applyTickGain (float* x, int n, float& applied, float gain) const noexcept
    {
        if (settlesAtOnce)
            applied = gain;

        if (gain != applied)
        {
            const TickMove move = tickMove (n, applied, gain);
            for (int i = 0; i < n; ++i)
                x[i] *= move.at (i);
        }
        else if (gain == 0.0f)
        {
            std::fill (x, x + n, 0.0f);
        }
        else if (gain != 1.0f)
        {
            for (int i = 0; i < n; ++i)
                x[i] *= gain;
        }
    }

    // Where applyTickGain would leave applied, for a part that skips its
    // samples: a silent part keeps the gain on its tick's course.
    void advanceTickGain (int n, float& applied, float gain) const noexcept
    {
        if (settlesAtOnce || endsTick (n))
            applied = gain;
    }

    // Both channels with one gain ramp.
    void applyTickGainStereo (float* left, float* right, int n, float& applied, float gain) const noexcept
    {
        float rightApplied = applied;
        applyTickGain (left, n, applied, gain);
        applyTickGain (right, n, rightApplied, gain);
    }

    // x *= the ramp's value for this tick, spread across its samples.
    void applyTickGain (float* x, int n, QvFxLib_GainRamp& ramp) const noexcept
    {
        applyTickGain (x, n, ramp.applied, tickValue (ramp));
    }
};

//==============================================================================
// The frame of every effect an effect slot runs, and of the slot itself. No
// host sees these processors; the framework base serves for its rate, block
// size and play head.
//
// Threads: setParameter and requestClear may come from any thread while the
// audio thread processes. setParameter only posts the value; the effect
// applies everything posted at the start of its next tick or reset, in the
// order of the indices. process, reset and clearBuffers run on the audio
// thread; prepareToPlay and initialise while the effect does not process.
class QvFxLib_FxProcBase : public QvFxProcessorBase,
                           protected QvFxLib_TickSteps
{
public:
    // fxParamIndex 0..4 are knob1..knob5, 5..8 button1..button4.
    static constexpr int numParamIndices = 20;
    static constexpr int defaultBlockSize = 512;

    QvFxLib_FxProcBase() = default;
    ~QvFxLib_FxProcBase() override = default;


    // Rate and work-buffer size; a call longer than the prepared size (never
    // fewer than 512 samples, so never through the engine) is processed in parts. Not for the audio thread.
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    // The slot calls it on the effect it leaves: what the user set is
    // forgotten, except where an effect keeps it on purpose.
    void reset() override;

    // Builds the effect's state for the current rate (44100 Hz before the
    // first prepare); each effect's constructor runs it.
    void initialise() override {}

    // The first numSamples samples of channels 0 and 1, in place.
    // transportRestart: the host transport has just started.
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numSamples,
                          bool transportRestart);

    // Empties the effect's delay memory (the slot calls it when switched off).
    virtual void clearBuffers() {}

    // Any thread; index is an fxParamIndex, others are ignored.
    void setParameter (int index, float value) { mailbox.post (index, value); }

    // Any thread; only the "Delay" effect acts on it.
    virtual void requestClear() { clearRequested.store (true, std::memory_order_release); }

    // Applies posted settings now (audio thread, or while not processing).
    void takePendingParameters() noexcept;

    // The slot selects this effect after handing it its current values: the
    // effect takes them now and its ramps stand at them from its next tick.
    void enter() noexcept;

    float getTempo() const noexcept { return bpm; }

    // Clears become real wipes of the memory, for checks that the cheap
    // clear sounds exactly the same.
    void setRealWipeForChecks (bool on) noexcept { realWipeForChecks = on; }
    int getBlockCapacity() const noexcept { return blockCapacity; }

protected:
    // Per effect: a posted setting, applied on the audio thread.
    virtual void applyParameter (int index, float value) { juce::ignoreUnused (index, value); }

    // Per effect: the part of reset after the posted settings were applied.
    virtual void resetEffect() {}

    // Per effect: a new sample rate (the stored one has changed).
    virtual void sampleRateChanged() {}

    // Per effect: work buffers for blocks of up to numSamples (at least 512).
    virtual void allocateWorkBuffers (int numSamples) { juce::ignoreUnused (numSamples); }

    // Per effect: one part of a tick, at most getBlockCapacity() samples;
    // continuesTick() tells whether an earlier part of the tick ran.
    virtual void processPart (float* left, float* right, int numSamples, bool transportRestart)
    {
        juce::ignoreUnused (left, right, numSamples, transportRestart);
    }

    // Per delay-type effect: the host reported a new tempo (stored in bpm).
    virtual void tempoChanged() {}

    // Delay-type effects follow the host tempo, read at every tick.
    bool followsHostTempo = false;

    // The one-shot clear request, taken at most once.
    bool takeClearRequest() noexcept { return takeRaisedFlag (clearRequested, std::memory_order_acq_rel); }

    int blockCapacity = defaultBlockSize;
    bool realWipeForChecks = false;
    bool settlePending = false;

private:
    QvParamMailbox<numParamIndices> mailbox;
    std::atomic<bool> clearRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvFxLib_FxProcBase)
};

//==============================================================================
// Type 0, "None" (also run for the menu placeholders 24..28): leaves the audio untouched.
class QvFxLib_BlankProc : public QvFxLib_FxProcBase
{
};
