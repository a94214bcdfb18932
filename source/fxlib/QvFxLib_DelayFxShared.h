#pragma once

#include "engine/QvDelayRing.h"
#include "engine/QvParamCurves.h"
#include "fxlib/QvFxLib_FxProcBase.h"
#include "engine/QvLinearRamp.h"
#include "engine/QvSwitchFade.h"

#include <algorithm>
#include <cmath>
#include <vector>

// What the delay-type effects ("Delay", "EnvDelay", "PingPong", "RvrsDelay",
// "M-Tap") share.

// Tempo-synchronised note lengths in seconds at 1 BPM (divide by the tempo).
// The triplets are voiced slightly short of their exact values.
inline constexpr float fxDelaySyncTimes[14] = {
    240.0f, 120.0f, 90.0f, 79.979996f, 60.0f, 45.0f, 39.96f, 30.0f, 22.5f, 19.98f, 15.0f, 11.25f, 9.96f, 7.5f
};

namespace QvFxDelay
{
    // A filter on the wet block w switched on or off (on: as it now stands):
    // for the samples the switch's fade covers, the block as it was (plain,
    // or through the filter running on) fades out under the new one. filter
    // (x, count) runs the filter in place; spare holds the fade's samples.
    // Returns how many samples the fade covered, for the caller to advance
    // it by once for all its channels.
    template <typename Filter>
    int runSwitchedFilter (const QvSwitchFade& fade, bool on, float* w, float* spare, int n, Filter&& filter) noexcept
    {
        const int fading = fade.samplesLeft (n);
        if (fading == 0)
        {
            if (on)
                filter (w, n);
            return 0;
        }

        std::copy (w, w + fading, spare);
        if (on)
            filter (w, n);
        else
            filter (spare, fading);
        for (int i = 0; i < fading; ++i)
            w[i] += fade.leftGain (i) * (spare[i] - w[i]);
        return fading;
    }

    // Synced delay time of a "Time" knob value: 1/32 at 0 (index 13), a half
    // note from 11/12 up (index 1), held to 0.03 .. 4 s.
    inline float syncedTime (float knob, float tempo) noexcept
    {
        const float n = 13.0f - 12.0f * knob;   // truncated toward zero
        float t = 0.0f;
        if (n > -1.0f && n < 14.0f && tempo > 0.0f)
            t = fxDelaySyncTimes[(int) n] / tempo;
        return std::clamp (t, 0.03f, 4.0f);
    }

    // Free delay time: 0.03 * (1 / 0.03)^knob seconds, at most 4 s.
    inline float freeTime (float knob) noexcept
    {
        return std::min (4.0f, std::exp (3.5065579f * knob - 3.5065579f));
    }

    inline float time (bool sync, float knob, float tempo) noexcept
    {
        return sync ? syncedTime (knob, tempo) : freeTime (knob);
    }

    // High-damp cut-off: top at 0, 300 Hz at 1, on a 20^x curve.
    inline float highDampCutoff (float top, float v) noexcept
    {
        return top - (top - 300.0f) * mirroredLevelSkew (v);
    }

    // Soft saturator of the feedback paths: close to tanh, tending to about 1.008.
    // Its input is held to +-1e4, where it has long reached that level, so the
    // squares stay finite and an absurdly loud sample cannot make it NaN.
    inline float delaySat (float f) noexcept
    {
        f = std::clamp (f, -1.0e4f, 1.0e4f);
        const float a = std::abs (f);
        const float f2 = f * f;
        return f * ((0.82122666f * a + 0.89322984f) * f2 + 2.4555075f * a + 2.4555075f)
             / (std::abs (f + 0.8146427f * f * a) * (f2 + 2.4450665f) + 2.4450665f);
    }

    // The largest gain a feedback knob gives one pass of a loop. The
    // saturator's small-signal slope (1.0043) and the DC blocker's treble
    // gain (1.0025) add to it, so a loop at the knob's end still loses about
    // 0.12 dB a pass: a long hold, but every tail dies.
    constexpr float maxLoopGain = 0.98f;

    // The most a pass gains on top of loopGain: the saturator's slope and the DC blocker's treble gain.
    constexpr double loopGainAbove = 1.0043 * 1.0025;

    inline float loopGain (float feedback) noexcept { return std::min (feedback, maxLoopGain); }

    // True when every sample is a finite number.
    inline bool allFinite (const float* x, int n) noexcept
    {
        float acc = 0.0f;
        for (int i = 0; i < n; ++i)
            acc += x[i] * 0.0f;
        return acc == 0.0f;
    }

    // DC blocker of a feedback path.
    struct DcBlocker
    {
        float previousInput = 0.0f, previousOutput = 0.0f;

        void reset() noexcept { previousInput = previousOutput = 0.0f; }

        float process (float h) noexcept
        {
            const float e = h - previousInput + 0.995f * previousOutput;
            previousInput = h;
            previousOutput = e;
            return e;
        }
    };

    // One tick's feedback multiplier: a time change dips it, then it
    // recovers to 1. Later parts of a split tick repeat the first part's
    // value; an effect just selected starts without a dip.
    inline float nextDip (QvLinearRamp& dip, const QvFxLib_TickSteps& steps) noexcept
    {
        if (steps.settlesAtOnce)
            dip.setCurrentAndTargetValue (1.0f);
        const float d = dip.getTickValue (steps.continuesTick());
        if (! dip.isSmoothing() && dip.getTargetValue() != 1.0f)
            dip.setTargetValue (1.0f);
        return d;
    }

    // Starts a dip toward depth unless one toward it is already set.
    inline void startDip (QvLinearRamp& dip, float depth) noexcept
    {
        if (dip.getTargetValue() != depth)
            dip.setTargetValue (depth);
    }

    // A time (or a factor on it) that moves by more than this share of
    // itself jumps, and dips the feedback while it glides; smaller moves,
    // such as a host tempo that ramps or wavers, only glide.
    constexpr float largeTimeMove = 0.05f;

    // Sets the time's new target; a jump also starts a dip toward depth. An
    // unchanged time changes nothing.
    inline void moveTime (QvLinearRamp& time, QvLinearRamp& dip, float target, float depth) noexcept
    {
        const float current = time.getTargetValue();
        if (target == current)
            return;
        time.setTargetValue (target);
        if (! (std::abs (target - current) <= largeTimeMove * std::abs (current)))
            startDip (dip, depth);
    }

    // The end of a wet path: the wet block is made up by a fixed factor,
    // takes its gain ramp across the tick from the previous tick's
    // gain, and is added to the dry input.
    inline void addWet (const QvFxLib_TickSteps& steps, float* x, float* wet, int n, float makeUp,
                        float& applied, float gain) noexcept
    {
        for (int i = 0; i < n; ++i)
            wet[i] *= makeUp;
        steps.applyTickGain (wet, n, applied, gain);
        for (int i = 0; i < n; ++i)
            x[i] += wet[i];
    }

    // Both channels with one gain ramp.
    inline void addWetStereo (const QvFxLib_TickSteps& steps, float* left, float* right, float* wetLeft,
                              float* wetRight, int n, float makeUp, float& applied, float gain) noexcept
    {
        float rightApplied = applied;
        addWet (steps, left, wetLeft, n, makeUp, applied, gain);
        addWet (steps, right, wetRight, n, makeUp, rightApplied, gain);
    }

    inline float peak (const float* x, int n) noexcept
    {
        float m = 0.0f;
        for (int i = 0; i < n; ++i)
            m = std::max (m, std::abs (x[i]));
        return m;
    }

    // Per-sample glide of a delay time toward the tick's target. The state
    // runs in double precision and lands exactly on the target: in single
    // precision the last steps round away and a synced echo stalls samples
    // early.
    struct TimeGlide
    {
        double state = 0.0;

        // y = s + c (target - s); the output is y.
        void run (float* out, int n, float target, double c) noexcept
        {
            glide (out, n, target, [c] (double& s, double t) { s += c * (t - s); return s; });
        }

        // The effects' one-pole low-pass over a constant input: the output is
        // s + G (target - s), the state moves twice as far.
        void runOnePole (float* out, int n, float target, double g) noexcept
        {
            glide (out, n, target, [g] (double& s, double t)
            {
                const double v = (t - s) * g;
                const double y = s + v;
                s = y + v;
                return y;
            });
        }

        template <typename Step>
        void glide (float* out, int n, float target, Step&& step) noexcept
        {
            const double t = (double) target;
            if (state == t)
            {
                std::fill (out, out + n, target);
                return;
            }
            for (int i = 0; i < n; ++i)
            {
                const double y = step (state, t);
                settle (t);
                out[i] = (float) y;
            }
        }

        void settle (double t) noexcept
        {
            if (std::abs (t - state) <= 1.0e-12 || ! std::isfinite (state))
                state = t;
        }
    };

    // One channel's feedback delay over a block: the line is read at
    // times[i] seconds, the saturated, DC-blocked feedback (at the gain's
    // course through the tick) written back with the input, and the delayed
    // signal left in wet.
    inline void runFeedbackLine (QvDelayRing& line, QvGlidingReader& reader, DcBlocker& dc, const float* times,
                                 float rate, QvFxLib_TickSteps::TickMove feedback, const float* x, float* wet,
                                 int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float y = reader.read (line, times[i] * rate, 1.0e-25f);
            line.write (x[i] + dc.process (delaySat (feedback.at (i) * y)));
            wet[i] = y;
        }
    }


}

// A delay ring whose clear can, for checks, be a real wipe of the memory.
struct QvFxLib_ClearableRing : QvDelayRing
{
    void clearOrWipe (bool realWipe) noexcept
    {
        if (realWipe)
            wipe();
        else
            clear();
    }
};

// The time settings every delay-effect core follows: the "Time" knob, the
// sync switch and the host tempo. A knob or switch change moves the core's
// time; a new tempo moves it only while synced. Core works its time out from
// these in its own updateTime().
template <typename Core>
class QvFxLib_DelayTimeSettings
{
public:
    void setTempo (float newTempo) noexcept
    {
        tempo = newTempo;
        if (sync)
            static_cast<Core&> (*this).updateTime();
    }

    void setTimeKnob (float v) noexcept { timeKnob = v; static_cast<Core&> (*this).updateTime(); }
    void setSync (bool on) noexcept     { sync = on; static_cast<Core&> (*this).updateTime(); }

protected:
    explicit QvFxLib_DelayTimeSettings (float initialTimeKnob) noexcept : timeKnob (initialTimeKnob) {}

    float tempo = 120.0f;
    float timeKnob;
    bool sync = false;
};
