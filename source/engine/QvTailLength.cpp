#include "engine/QvTailLength.h"

#include "delay/QvEcho3_DelayModeBase.h"
#include "delay/QvMTapDelayUnit.h"
#include "delay/QvPmDelayUnit3.h"
#include "engine/QvFastMath.h"
#include "engine/QvParamCurves.h"
#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxSlotUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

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

    // A modulation depth knob's reach either side (its curves stay within |2v - 1|).
    double depthReach (float v) { return std::abs (2.0 * (double) v - 1.0); }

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

    struct Reader
    {
        const std::function<float (const char*)>& plainValue;

        float operator() (const char* id) const { return plainValue (id); }

        float operator() (const char* prefix, const char* suffix) const
        {
            char id[64];
            std::snprintf (id, sizeof (id), "%s%s", prefix, suffix);
            return plainValue (id);
        }
    };

    // A line's longest pass: its time, as far as its two modulation depths
    // can stretch it.
    double stretchedSeconds (double seconds, float mod1, float mod2)
    {
        return std::min (4.0, seconds + 0.6 * (depthReach (mod1) + depthReach (mod2)));
    }

    double lineSeconds (const Reader& value, const char* prefix, const char* range, const char* time,
                        const char* sync, const char* mod1, const char* mod2, float tempo)
    {
        const float t = QvEcho3_DelayModeBase::delayTimeFor (value (prefix, sync) > 0.0f, value (prefix, time),
                                                             (int) value (prefix, range), tempo);
        return stretchedSeconds ((double) t, value (prefix, mod1), value (prefix, mod2));
    }

    // The delay's tail: its loop's decay, from a level raised by what the
    // engine adds up at its output (M-TAP's taps, PM's two lines at their mix).
    double delaySeconds (const Reader& value, float tempo, double rate, double headroomDb)
    {
        const int engine = std::clamp ((int) value ("delay_enginetype"), 0, 5);

        if (engine == 5)   // PM: two lines, each with its own time, feedback and high cut, and a hold that keeps them
        {
            if (value ("pm_hold") > 0.0f)
                return infinite;

            const double multiplier = (double) QvPmDelayUnit3::timeMultiplierFor (value ("pm_timemul"))
                                    * (double) QvPmDelayUnit3::timeAdjustFor (value ("pm_timeadjust"));
            const bool linked = value ("pm_timelink") > 0.0f;
            const auto lineTime = [&] (const char* time, const char* mod1, const char* mod2)
            {
                const double t = std::clamp (QvPmDelayUnit3::tableTimeFor (value (time)) * multiplier, 0.001, 4.0);
                return stretchedSeconds (t, value (mod1), value (mod2));
            };
            const double time1 = lineTime ("pm_delaytime1", "pm_time1mod1", "pm_time1mod2");
            const double time2 = linked ? time1 : lineTime ("pm_delaytime2", "pm_time2mod1", "pm_time2mod2");

            const auto lineGain = [&] (const char* fb, const char* mod1, const char* mod2, const char* highCut)
            {
                const double g = pmFeedbackAmount (value (fb)) + depthReach (value (mod1)) + depthReach (value (mod2));
                return std::min (1.1, g) * feedbackFilterPeak (QvPmDelayUnit3::feedbackLowCutHz, QvPmDelayUnit3::feedbackHighCutFor (value (highCut)), rate);
            };

            const double mixes = (double) QvPmDelayUnit3::mixGainFor (std::max (0.0f, value ("pm_mix1")))
                               + (double) QvPmDelayUnit3::mixGainFor (std::max (0.0f, value ("pm_mix2")));
            const double lineHeadroom = headroomDb + 20.0 * std::log10 (std::max (1.0, mixes));
            return std::max (decaySeconds ({ time1, lineGain ("pm_fb1", "pm_fb1mod1", "pm_fb1mod2", "pm_fbhicut1") }, lineHeadroom),
                             decaySeconds ({ time2, lineGain ("pm_fb2", "pm_fb2mod1", "pm_fb2mod2", "pm_fbhicut2") }, lineHeadroom));
        }

        Loop loop;
        double feedback = feedbackAmount (value ("delayshared_feedback"));
        double fedBack = 1.0;   // what of the feedback amount goes round, besides the cuts
        if (engine == 1)   // DUAL: the longer line, a ping-pong side at twice its time
        {
            loop.seconds = std::max (
                lineSeconds (value, "dual_", "timerange1", "delaytime1", "time1sync", "time1mod1", "time1mod2", tempo)
                    * (value ("dual_timepingpong") > 0.0f ? 2.0 : 1.0),
                lineSeconds (value, "dual_", "timerange2", "delaytime2", "time2sync", "time2mod1", "time2mod2", tempo)
                    * (value ("dual_timepingpong2") > 0.0f ? 2.0 : 1.0));
        }
        else if (engine == 2)   // M-TAP: the full-length tap feeds back; the taps on sum at the output
        {
            loop.seconds = lineSeconds (value, "mtap_", "timerange", "delaytime", "timesync", "timemod1", "timemod2", tempo);
            int tapsOn = 0;
            for (const char* tap : { "mtap_tap1", "mtap_tap2", "mtap_tap3", "mtap_tap4", "mtap_tap5", "mtap_tap6", "mtap_tap7", "mtap_tap8" })
                tapsOn += value (tap) > 0.0f ? 1 : 0;
            feedback = mTapFeedbackAmount (value ("delayshared_feedback"));
            fedBack = QvMTapDelayUnit::tapCountGainFor (tapsOn);
            headroomDb += 20.0 * std::log10 (std::max (1, tapsOn));
        }
        else   // SIMPLE, LOFI, FORMANT: ping-pong repeats the right side at twice the time, an offset at a little more
        {
            const char* prefix = engine == 0 ? "simple_" : engine == 3 ? "lofi_" : "formant_";
            const double rightSide = value (prefix, "timepingpong") > 0.0f
                                       ? 2.0
                                       : (double) QvEcho3_DelayModeBase::timeOffsetFactorFor (engine == 4 ? 0.0f : value (prefix, "timeoffset"));
            loop.seconds = lineSeconds (value, prefix, "timerange", "delaytime", "timesync", "timemod1", "timemod2", tempo)
                           * std::max (1.0, rightSide);
        }

        // Each side's feedback, g of the echo, passes the low and high cut;
        // cross-feedback c then sends g c of the other side on top of 1 - c
        // of its own.
        const double g = std::min (1.1, feedback + depthReach (value ("delayshared_fbmod1"))
                                                 + depthReach (value ("delayshared_fbmod2")));
        const double passed = g * fedBack
                            * feedbackFilterPeak (QvEcho3_DelayModeBase::lowCutFor (value ("delayshared_fbhp")),
                                                  QvEcho3_DelayModeBase::highCutFor (value ("delayshared_fblp")), rate);
        const double c = std::clamp ((double) value ("delayshared_xfeedback"), 0.0, 1.0);
        loop.gain = passed * std::max (1.0, 1.0 - c + g * c);
        return decaySeconds (loop, headroomDb);
    }

    double effectSeconds (const Reader& value, const char* slot, float tempo, double headroomDb)
    {
        if (! (value (slot, "onoff") > 0.0f))
            return 0.0;

        const auto knob = [&] (int k) { return value (slot, k == 1 ? "knob1" : k == 2 ? "knob2" : k == 3 ? "knob3" : k == 4 ? "knob4" : "knob5"); };
        const bool sync = value (slot, "button1") > 0.0f;
        const auto delayTime = [&] { return (double) QvFxDelay::time (sync, knob (1), tempo); };

        switch (QvFxLib_FxSlotUnit::runIndexOf ((int) value (slot, "fxtype")))
        {
            case 1:  return decaySeconds ({ delayTime(), 1.02 * knob (2) + 0.01 }, headroomDb);              // Delay
            case 2:  return decaySeconds ({ std::min (0.99, delayTime()), std::sqrt ((double) knob (3)) }, headroomDb);   // EnvDelay
            case 3:  return decaySeconds ({ 2.0 * delayTime(), (double) knob (3) }, headroomDb);            // PingPong
            case 4:  return decaySeconds ({ 2.2 * delayTime(), 0.97 * knob (2) }, headroomDb);             // RvrsDelay
            case 23: return decaySeconds ({ 2.0 * delayTime(), 0.01 + 0.9 * knob (3) }, headroomDb);       // M-Tap
            case 5:
            {
                // Reverb: the tank's figure of eight (21605 samples at 44.1 kHz)
                // scales by the decay factor four times a round, after the pre-delay.
                const double m = 0.3 + 0.68 * std::sqrt ((double) knob (2));
                const double preDelay = std::exp (6.214608 * knob (1) - 6.9077554);
                return preDelay + decaySeconds ({ 21605.0 / 44100.0, m * m * m * m }, headroomDb);
            }
            case 6: case 7: case 8: case 9: case 15:
                return 5.0;   // short lines (at most tens of ms) behind feedback below 1
            case 0:
                return 0.0;   // "None", and the menu's placeholders that run as it
            default:
                return 0.5;   // envelopes, filters and the like let go within this
        }
    }
}

double qvTailSeconds (const std::function<float (const char*)>& plainValue, float tempo, double sampleRate)
{
    const Reader value { plainValue };
    if (! (tempo > 0.0f))
        tempo = 120.0f;
    if (! (sampleRate > 0.0))
        sampleRate = 44100.0;

    // The wet path may start above full scale by the drive, the delay's
    // make-up gain and its output level 1.1; 6 dB more covers the filters'
    // resonances and the sum of both sides' echoes.
    const double headroomDb = inputDriveDecibels (value ("input_drive")) + delayGainDecibels (value ("delaymain_gain")) + 0.83 + 6.0;

    const double tail = delaySeconds (value, tempo, sampleRate, headroomDb)
                      + effectSeconds (value, "fxslot1_", tempo, headroomDb)
                      + effectSeconds (value, "fxslot2_", tempo, headroomDb);

    return tail > longestFiniteTail ? infinite : std::max (tail, 0.1);
}
