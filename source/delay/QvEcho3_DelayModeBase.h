#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/QvTickPart.h"
#include "engine/QvDelayRing.h"
#include "engine/QvLanes.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvParamMailbox.h"
#include "engine/QvSwitchFade.h"
#include "engine/QvOnePoleCores.h"

// Tempo-synchronised note lengths, in seconds at 1 BPM (divide by the tempo),
// index 0 = 1/1 down to 21 = 1/128.
extern const float noteLengthTimes[22];

// Where a delay engine's loop stood at the start of a tick, for the tail's
// report, which must cover what the engine still plays of settings it is
// leaving: the time ramp's value and the two time smoothers' states (the
// longest line's, in seconds; the second holds the modulation), the reach
// of the time modulation at its depths then, the factor the right side's
// read stood at (an offset, a ping-pong side) and the largest feedback
// amount the modulation could give.
struct QvDelayLoopState
{
    // Each line's read on its own (one line reads for the whole engine but
    // in DUAL and PM): a line's longest read is its own time at its own
    // factor, never one line's time at another's.
    struct Line
    {
        float ramp = 0.0f, firstSmoother = 0.0f, secondSmoother = 0.0f;
        // Each modulation source's largest depth on the line's time
        // (seconds at the top of its swing; below 0 it only shortens the
        // line), -1 until a tick records it.
        float lengthen1 = -1.0f, lengthen2 = -1.0f;
        // How much longer than the line its far side reads (ping-pong, offset).
        float rightFactor = 1.0f;
    };
    Line lines[2];
    float feedback = 0.0f;
    // The most ticks a glide of a time or a fall of a feedback takes, from
    // the next tick on.
    float timeGlideTicks = 0.0f, feedbackGlideTicks = 0.0f;
    // Above what a hold's loop never reaches: a bound on the frozen copy it
    // plays, at the engine's own level. Infinite where no hold runs or
    // nothing is known of what it plays.
    float heldPeak = std::numeric_limits<float>::infinity();
    // Ticks a hold's loop may still sound once it is let go: its release
    // from here (the whole release while it still runs), 0 where none runs.
    float holdFadeTicks = 0.0f;
};

// Common base of the delay engines: the stereo delay memory with its
// all-pass-interpolated read, the delay-time and feedback control signals and
// the filtered, saturated feedback path.
//
// Threads: setParameter and requestClear may be called from any thread while
// the audio thread runs process. They only post values; the engine applies
// them on the audio thread at the start of its next tick. Everything else is
// called on the audio thread or while the engine is not processing.
class QvEcho3_DelayModeBase
{
public:
    QvEcho3_DelayModeBase();
    virtual ~QvEcho3_DelayModeBase() = default;

    // One block in place; the output is fully wet.
    virtual void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                          bool mod1On, bool mod2On, int numSamples, bool restart);
    virtual void setSampleRate (float newSampleRate);
    virtual void setBpm (float newBpm);
    virtual void reset();
    virtual void clearBuffers();

    // Thread-safe: the latest value of each index is applied at the next tick.
    virtual void setParameter (int index, float value);

    // Thread-safe: the delay memory is cleared at the start of the next tick.
    virtual void requestClear();

    // Sizes the per-block work buffers for blocks of up to numSamples
    // (never fewer than 512). Not for the audio thread.
    virtual void setMaxBlockSize (int numSamples);
    int getMaxBlockSize() const noexcept { return timeSignal.getNumSamples(); }

    float getSampleRate() const noexcept { return sampleRate; }

    // Which part of its tick the next process call covers. A tick comes in
    // parts wherever the host's blocks end (and a call beyond the work buffers
    // runs in parts too); the per-tick steps (ramps, smoothers, parameters,
    // clear and restart) happen on its first part only.
    void setTickPart (QvTickPart part) noexcept { tickPart = part; }

    // The time a line's time knob sets, in seconds: a note length at the
    // tempo when synced, else along the range's curve (0 for a range outside
    // 0..2); at most 4 s.
    static float delayTimeFor (bool sync, float value, int range, float tempo) noexcept;

    // The note a synced time knob picks: an index into noteLengthTimes.
    static int syncNoteIndexFor (float value) noexcept;

    // The right side's time as a factor of the left's, for a time offset value.
    static float timeOffsetFactorFor (float v) noexcept;

    // The feedback path's low cut and high cut, in Hz, for their knob values.
    static float lowCutFor (float v) noexcept;
    static float highCutFor (float v) noexcept;

    // A feedback modulation knob's depth: the amount one source at full
    // swing adds to (or takes from) the feedback.
    static float feedbackModDepthFor (float v) noexcept;

    // How far, in seconds, one time modulation source at full depth and full
    // swing moves a line's time.
    static constexpr float timeModulationReach = 0.6f;

    // The delay-time smoothers' corners: the plain time's, and the modulated
    // time's as the engine is built. Any later change of rate brings the
    // modulated time's to the plain one's as well.
    static constexpr float timeSmoothingHz = 1.0f, modulatedTimeSmoothingHzAsBuilt = 0.5f;

    static constexpr int maxParameters = 32;
    static constexpr int defaultBlockSize = 512;

    // Audio thread, after a tick's first part: the state it started from.
    // The next tick's first part records its own.
    QvDelayLoopState takeLoopState() noexcept
    {
        auto state = loopState;
        state.lines[0].rightFactor = readFactor (0);
        state.lines[1].rightFactor = readFactor (1);
        state.timeGlideTicks = (float) timeGlideTicks();
        state.feedbackGlideTicks = (float) feedbackGlideTicks();
        loopState = {};
        return state;
    }

protected:
    // The most steps of the ramps a time or a feedback glides on: a glide
    // starting at the next tick takes that many ticks.
    virtual int timeGlideTicks() const noexcept { return delayTimeRamp.getNumSteps(); }
    virtual int feedbackGlideTicks() const noexcept { return std::max (feedbackRamp.getNumSteps(), crossFeedbackRamp.getNumSteps()); }

    // Applies one posted parameter value, on the audio thread.
    virtual void applyParameter (int index, float value);

    // Applies everything posted since the last call, in index order.
    void takePendingParameters() noexcept;
    // Settings change between ticks only: the later parts of a tick run on
    // what its first part took.
    void takeTickStartParameters() noexcept { if (! continuesTick()) takePendingParameters(); }

    // Tick start: a pending clear request, then the transport restart. Either
    // also empties the feedback filters and the all-pass reads, so whatever
    // they held (even a non-finite value) is gone with the memory.
    void handleClearAndRestart (bool restart);

    // Zeroes the feedback filter states and the all-pass read states; an
    // engine with more filters or reads of its own zeroes those as well, so a
    // clear or reset leaves nothing of the old signal anywhere.
    virtual void resetFeedbackAndReadStates() noexcept;

    bool continuesTick() const noexcept { return tickPart.continuesTick(); }

    // A ramp's value for the tick the current part belongs to.
    float tickValue (QvLinearRamp& ramp) noexcept { return ramp.getTickValue (continuesTick()); }

    // A time-modulation depth ramp's value for this tick, as the seconds a
    // source at full swing moves the delay time by.
    float timeModulationDepth (QvLinearRamp& depth) noexcept { return tickValue (depth) * timeModulationReach; }

    // Common part of every engine's sample-rate change; false when the rate is
    // unchanged and nothing was done. The engine allocates its memory after it.
    bool setCommonSampleRate (float newSampleRate);

    void updateDelayTime();

    // The same for any line's switches, value, range and time ramp.
    void updateDelayTimeOf (QvLinearRamp& ramp, bool sync, float value, int range);

    void makeDelayTimeSignal (float* out, bool mod1On, bool mod2On, const float* mod1, const float* mod2,
                              float baseTime, float depth1, float depth2, int numSamples) noexcept
    {
        makeDelayTimeSignalForLine (out, mod1On, mod2On, mod1, mod2, baseTime, depth1, depth2, numSamples, 0);
    }

    void makeDelayTimeSignalForLine (float* out, bool mod1On, bool mod2On, const float* mod1, const float* mod2,
                                     float baseTime, float depth1, float depth2, int numSamples, int line) noexcept;

    void makeFeedbackSignal (float* out, bool mod1On, bool mod2On, const float* mod1, const float* mod2,
                             float baseFeedback, float depth1, float depth2, int numSamples) noexcept;

    // The scaled sum of the active modulation sources, in modScratch.
    const float* modulationTerms (bool active1, bool active2, const float* mod1, const float* mod2,
                                  float depth1, float depth2, int numSamples) noexcept;

    // Construction common to the engines: work buffers (timeChannels and
    // feedbackChannels wide), cut-offs 20 Hz and 18 kHz, and the ramps set to
    // glide from 0 to their first targets.
    void setUpEngine (int timeChannels, int feedbackChannels);

    // Feedback filter memories, read states and delay memory to silence.
    void resetFeedbackAndLines() noexcept;

    // The parameters every engine but PM shares, in the delay stage's order:
    // 0 feedback, 1 and 2 its modulation depths, 3 cross-feedback, 4 low cut, 5 high cut.
    enum SharedParameter { sharedFeedback, sharedFeedbackMod1, sharedFeedbackMod2, sharedCrossFeedback,
                           sharedLowCut, sharedHighCut };
    void applySharedParameter (int shared, float value);

    // This tick's feedback values, in the order the ramps step: the dip, the
    // amount g and the cross-feedback c; feedbackSignal channel 0 is filled.
    struct FeedbackTick { float dip, amount, cross; };
    FeedbackTick nextFeedbackTick (bool mod1On, bool mod2On, const float* mod1, const float* mod2,
                                   int numSamples) noexcept;

    // Ramp lengths for the current sample rate; each ramp jumps to its target.
    void resetRampLengths() noexcept;

    // The feedback multiplier of this tick: follows a dip, then recovers to 1.
    float nextFeedbackDip() noexcept;

    // Steps the cut-off ramps and moves the feedback filters while they run.
    void stepFeedbackCutoffs() noexcept;

    // Steps the offset smoother and derives channel 1 of timeSignal from channel 0.
    void applyTimeOffset (int numSamples) noexcept;

    static float feedbackAmountFor (float v) noexcept;

    // 0 at v = 0.5, (2v - 1)^exponent above, -(1 - 2v)^exponent below.
    static float signedPower (float v, float exponent) noexcept
    {
        if (v == 0.5f)
            return 0.0f;
        return v > 0.5f ? std::pow (2.0f * v - 1.0f, exponent) : -std::pow (1.0f - 2.0f * v, exponent);
    }

    //==========================================================================
    // Delay memory: one QvDelayRing per channel, read through one all-pass
    // reader per side.
    void allocateRings (int numChannels, int length);
    int ringLengthFor (float seconds) const noexcept { return QvDelayRing::lengthToReach (sampleRate, seconds); }
    void clearRings() noexcept;

    // The delayed sample of a channel at t seconds through the all-pass
    // interpolator of the given side; reads come before the sample's write.
    float readDelay (int channel, int side, float t) noexcept
    {
        return readers[side].read (rings[channel], t * sampleRate, denormalOffset);
    }

    void writeDelay (int channel, float x) noexcept { rings[channel].write (x); }

    // Low cut, high cut and saturation of one side's feedback input.
    float feedbackPath (int side, float f) noexcept
    {
        return feedbackStep (feedbackLowCut.state[side], feedbackHighCut.state[side], feedbackLowCut.coefficient,
                             feedbackHighCut.coefficient, denormalOffset, f);
    }

    static float feedbackStep (float& zl, float& zh, float lowCut, float highCut, float offset, float f) noexcept
    {
        return saturate (feedbackCuts (zl, zh, lowCut, highCut, offset, f));
    }

    // The low and high cut of feedbackStep without the saturation, on floats
    // or on lanes (each lane one side).
    template <typename Sample>
    static Sample feedbackCuts (Sample& zl, Sample& zh, Sample lowCut, Sample highCut, Sample offset, Sample f) noexcept
    {
        return feedbackCutsSettling (zl, zh, lowCut, highCut, f, [offset] (Sample state) noexcept { return state + offset; });
    }

    // feedbackCuts with each state's denormal offset left to `settle`, which
    // adds it or checks that it would change nothing (see settleState).
    template <typename Sample, typename Settle>
    static Sample feedbackCutsSettling (Sample& zl, Sample& zh, Sample lowCut, Sample highCut, Sample f,
                                        Settle&& settle) noexcept
    {
        Sample v = (f - zl) * lowCut;
        const Sample l = zl + v;
        zl = settle (l + v);
        const Sample h = f - l;

        v = (h - zh) * highCut;
        const Sample y = zh + v;
        zh = settle (y + v);
        return y;
    }

    // The feedback saturator. Past a few units the rational tanh exceeds 1 and
    // is clamped anyway; holding its input to +-1e4 keeps its powers finite,
    // so an absurdly loud sample saturates instead of turning into NaN.
    static float saturate (float x) noexcept
    {
        // Each bound as jlimit's comparisons (a NaN passes through), written
        // so that a loop over many samples runs without branches.
        const auto limit = [] (float v, float bound) noexcept { return std::min (std::max (v, -bound), bound); };
        return limit (juce::dsp::FastMathApproximations::tanh (limit (x, 1.0e4f)), 1.0f);
    }

    // The same on each lane.
    static QvLanes saturate (QvLanes x) noexcept
    {
        const QvLanes bounded = qvLimit (-1.0e4f, 1.0e4f, x);
        return qvLimit (-1.0f, 1.0f, juce::dsp::FastMathApproximations::tanh (bounded));
    }

    // saturate() of every value of a block, in place, four lanes at a time:
    // each value comes out exactly as saturate() gives it.
    static void saturateBlock (float* values, int numValues) noexcept
    {
        int i = 0;
        for (; i + 4 <= numValues; i += 4)
        {
            QvLanes x;
            std::memcpy (&x, values + i, sizeof (QvLanes));
            x = saturate (x);
            std::memcpy (values + i, &x, sizeof (QvLanes));
        }
        for (; i < numValues; ++i)
            values[i] = saturate (values[i]);
    }

    // Both sides' readers (of rings 0 and 1) and feedback filters, copied into
    // locals for one loop and written back when it ends: in the members, every
    // store to the audio could alias them and they would go through memory on
    // every sample.
    struct StereoLoop
    {
        explicit StereoLoop (QvEcho3_DelayModeBase& e) noexcept
            : engine (e), readerL (e.readers[0]), readerR (e.readers[1]),
              lowL (e.feedbackLowCut.state[0]), lowR (e.feedbackLowCut.state[1]),
              highL (e.feedbackHighCut.state[0]), highR (e.feedbackHighCut.state[1]),
              lowCut (e.feedbackLowCut.coefficient), highCut (e.feedbackHighCut.coefficient),
              offset (e.denormalOffset), rate (e.sampleRate) {}

        ~StereoLoop()
        {
            engine.readers[0] = readerL;
            engine.readers[1] = readerR;
            engine.feedbackLowCut.state[0] = lowL;
            engine.feedbackLowCut.state[1] = lowR;
            engine.feedbackHighCut.state[0] = highL;
            engine.feedbackHighCut.state[1] = highR;
        }

        QvEcho3_DelayModeBase& engine;
        QvAllpassReader readerL, readerR;
        float lowL, lowR, highL, highR;
        const float lowCut, highCut, offset, rate;
    };

    // Read positions that move every sample, worked out ahead for a part of
    // a block: a loop can then read the whole part first and write it after
    // (short passes the processor overlaps, instead of one long chain from
    // read to write per sample). The caller fills delays (in frames) for
    // each read; prepare cuts the part short where a read would reach into
    // the part itself, so every read lands on frames written before the
    // part, exactly where the sample-by-sample loop would have read.
    template <int numReads>
    struct MovingReads
    {
        static constexpr int maxPart = 64;

        // The part length to use, 1 .. n (n at most maxPart).
        int prepare (const QvDelayRing* const* ringOfRead, int n) noexcept
        {
            for (int r = 0; r < numReads; ++r)
                QvAllpassReader::positions (*ringOfRead[r], delays[r], wholes[r], coefficients[r], n);
            for (int r = 0; r < numReads; ++r)
            {
                // Usually every read reaches past the part: one plain pass
                // (run several at once) shows it, the search only follows
                // when one does not.
                int margin = wholes[r][0];
                for (int j = 1; j < n; ++j)
                    margin = std::min (margin, wholes[r][j] - j);
                if (margin > 0)
                    continue;
                for (int j = 1; j < n; ++j)
                    if (wholes[r][j] <= j)
                    {
                        n = j;
                        break;
                    }
            }
            return n;
        }

        // Read r at sample j of the part, with the ring not yet written in the part.
        float read (QvAllpassReader& reader, const QvDelayRing& ring, int r, int j, float offset) noexcept
        {
            return reader.readAt (ring, delays[r][j], wholes[r][j], coefficients[r][j], offset, j);
        }

        float delays[(size_t) numReads][(size_t) maxPart];
        int wholes[(size_t) numReads][(size_t) maxPart];
        float coefficients[(size_t) numReads][(size_t) maxPart];
    };

    //==========================================================================
    // A ping-pong switch moves a line's right-side read to another time and
    // changes what its lines take in. For 5 ms both reads run, the one left
    // on the reader in use and the one taken on a reader of its own, and the
    // two routings mix by the ping-pong amount; the reader taken carries on.
    // Outside a fade a line runs its own loop on the switch as it stands.
    struct PingPongSwitch
    {
        // At a tick's first part. `live` is the line's right-side reader.
        void follow (bool wanted, QvAllpassReader& live) noexcept
        {
            if (switchTaken && wanted != running)
            {
                if (fade.isActive())
                    std::swap (live, taken);   // each reader keeps following its own time
                else
                    startPending = true;
                fade.turn();
            }
            switchTaken = true;
            running = wanted;
        }

        // The samples of a part of numSamples the fade covers.
        int begin (int numSamples) noexcept { return fading = fade.samplesLeft (numSamples); }

        // The right side at sample j of the part, read at the plain and the
        // ping-pong delay (in frames) by the switch's state.
        float read (QvAllpassReader& live, const QvDelayRing& ring, float plainDelay, float pingPongDelay, int j,
                    float offset) noexcept
        {
            const float runningDelay = running ? pingPongDelay : plainDelay;
            if (j >= fading)
                return live.read (ring, runningDelay, offset);

            if (startPending)
            {
                taken.startAt (ring, runningDelay);
                startPending = false;
            }
            const float left = live.read (ring, running ? plainDelay : pingPongDelay, offset);
            const float next = taken.read (ring, runningDelay, offset);
            return next + fade.leftGain (j) * (left - next);
        }

        // How much of the ping-pong routing sample j of the part takes, 0 .. 1.
        float amount (int j) const noexcept
        {
            if (j >= fading)
                return running ? 1.0f : 0.0f;
            const float g = fade.leftGain (j);
            return running ? 1.0f - g : g;
        }

        void end (QvAllpassReader& live) noexcept
        {
            fade.advance (fading);
            if (fading > 0 && ! fade.isActive())
                live = taken;
            fading = 0;
        }

        // A clear ends a fade: the reads start over on an empty line.
        void stop() noexcept
        {
            fade.end();
            taken.reset();
            startPending = false;
        }

        QvSwitchFade fade;
        QvAllpassReader taken;
        int fading = 0;
        bool running = false, switchTaken = false, startPending = false;
    };

    PingPongSwitch pingPongSwitch[2];

    //==========================================================================
    // The delay time's glide; double precision keeps synced echoes on the beat.
    using TimeSmoother = OnePoleLpSmoother;

    // Tick-stepped one-pole smoother of the time-offset factor.
    struct OffsetSmoother
    {
        float b = 1.0f, a = 0.0f, bTimesTarget = 0.0f, state = 0.0f, target = 0.0f;

        void setTarget (float t) noexcept { target = t; bTimesTarget = b * t; }
        void setCorner (float hz, float rate) noexcept;
        float step() noexcept { state = a * state + bTimesTarget; return state; }
    };

    // The longest the right side's read may stand at against the left's.
    // A line's far side: twice the line while its ping-pong runs (the
    // offset is not read then), either while it fades, else the offset.
    float readFactor (int line) const noexcept
    {
        const float offset = std::max (1.0f, std::max (previousOffsetFactor, offsetSmoother.target));
        const auto& pingPong = pingPongSwitch[line];
        if (pingPong.fade.isActive())
            return std::max (2.0f, offset);
        return pingPong.running ? 2.0f : offset;
    }

    QvDelayLoopState loopState;

    float sampleRate = 44100.0f;
    float bpm = 120.0f;
    float denormalOffset = 1e-25f;
    juce::AudioBuffer<float> timeSignal;
    juce::AudioBuffer<float> modScratch;
    juce::AudioBuffer<float> feedbackSignal;
    TimeSmoother timeSmoothers[4];
    bool timeSmoothersStarted[2] = { false, false };   // per line: set by its first block
    bool timeModulationLeaving[2] = { false, false };  // per line: modulated, or gliding back from it
    OnePoleHpCore feedbackLowCut;
    OnePoleLpCore feedbackHighCut;
    OffsetSmoother offsetSmoother;
    QvLinearRamp delayTimeRamp, feedbackRamp, crossFeedbackRamp, feedbackDip, lowCutRamp, highCutRamp;
    QvLinearRamp timeModDepth1, timeModDepth2, feedbackModDepth1, feedbackModDepth2;
    static constexpr QvControlClock::RampLength timeGlide = QvControlClock::slowGlide;
    int timeRange = 1;
    bool syncOn = false;
    bool pingPongOn = false;
    float timeValue = 0.5f;
    float previousOffsetFactor = 1.0f;
    float offsetTickFrom = 1.0f, offsetTickTo = 1.0f, offsetGain = 1.0f, offsetGainStep = 0.0f;
    static constexpr int maxDelayChannels = 4;
    QvDelayRing rings[maxDelayChannels];
    QvAllpassReader readers[maxDelayChannels];
    std::atomic<bool> clearRequested { false };
    bool feedbackModArmed = false;
    QvTickPart tickPart;

private:
    QvParamMailbox<maxParameters> postedValues;

    JUCE_DECLARE_NON_COPYABLE (QvEcho3_DelayModeBase)
};
