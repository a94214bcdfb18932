#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_FxProcBase.h"

#include <memory>

// What the per-channel cores of "Delay" and "EnvDelay" share: a line read
// through a gliding time, the saturated, DC-blocked feedback, the time rule
// with its feedback dip, and the level x pan gain of the wet signal.
class QvFxLib_FeedbackDelayCore : public QvFxLib_TickSteps,
                                  public QvFxLib_DelayTimeSettings<QvFxLib_FeedbackDelayCore>
{
public:
    void allocateWorkBuffers (int numSamples)
    {
        wet.assign ((size_t) numSamples, 0.0f);
        times.assign ((size_t) numSamples, 0.0f);
    }

    void setFeedback (float fb) noexcept    { feedbackRamp.setTargetValue (fb); }
    void setPanGain (float g) noexcept      { panRamp.setTargetValue (g); }
    void setLevel (float v) noexcept        { levelRamp.setTargetValue (v); }

    // Empties the loop: the line, the interpolator and the DC blocker, whose
    // state would otherwise feed a ghost back into the emptied line.
    void clearLine (bool realWipe) noexcept
    {
        line.clearOrWipe (realWipe);
        reader.reset();
        dcBlocker.reset();
        writtenSinceEmptied = 0;
    }

    // What reset forgets besides the settings: the loop and the time glide,
    // which glides in from 0 as after construction.
    void clearState (bool realWipe) noexcept
    {
        clearLine (realWipe);
        glide.state = 0.0;
    }

protected:
    // longestTime: the longest delay the owner's settings can reach, in seconds.
    QvFxLib_FeedbackDelayCore (float rate, bool isLeftChannel, float initialTimeKnob, float longestTime)
        : QvFxLib_DelayTimeSettings (initialTimeKnob), sampleRate (rate > 0.0f ? rate : 44100.0f),
          isLeft (isLeftChannel), longestSeconds (longestTime)
    {
        allocateWorkBuffers (QvFxLib_FxProcBase::defaultBlockSize);
        allocateLine();
    }

    // A new rate: the line is reallocated empty, the glide starts from 0.
    void allocateLine()
    {
        line.allocate (QvDelayRing::lengthToReach (sampleRate, longestSeconds));
        reader.reset();
        glide.state = 0.0;
        glideCoefficient = 0.693147 / std::max (1.0, 0.08 * (double) sampleRate);
    }

    friend class QvFxLib_DelayTimeSettings<QvFxLib_FeedbackDelayCore>;
    void updateTime() noexcept
    {
        QvFxDelay::moveTime (timeRamp, dipRamp, QvFxDelay::time (sync, timeKnob, tempo), 0.5f);
    }

    // Glides to blockTime, then runs the line with feedback fb x dip; the
    // delayed signal is left in wet.
    float* runLine (const float* x, int n, float blockTime, float feedback) noexcept
    {
        const bool inputFinite = QvFxDelay::allFinite (x, n);
        if (settlesAtOnce)
            glide.state = (double) blockTime;
        glide.run (times.data(), n, blockTime, glideCoefficient);
        // The loop's gain moves across the tick: a step at the tick's start
        // would repeat with every echo. A standing gain is the same on every sample.
        QvFxDelay::runFeedbackLine (line, reader, dcBlocker, times.data(), sampleRate,
                                    tickMove (n, appliedLoopGain, QvFxDelay::loopGain (feedback)), x, wet.data(), n);

        writtenSinceEmptied = std::min (writtenSinceEmptied + n, line.getLength());

        // A NaN or infinity would circle in the loop for good: the memory is
        // forgotten, so it costs this block only.
        if (! inputFinite || ! std::isfinite (wet[(size_t) n - 1] + dcBlocker.previousOutput))
            clearLine (false);
        return wet.data();
    }

    // Whether a whole tick read at time seconds, from this part's tick on,
    // reads only what lies before the first sample written since the line
    // was emptied: a time that moves there bends nothing anyone hears.
    bool tickReadsBeforeTheLine (float time, int n) const noexcept
    {
        return (double) (writtenSinceEmptied + wholeTickLength (n) + 2) < (double) time * (double) sampleRate;
    }

    float sampleRate = 44100.0f;
    bool isLeft = true;
    float longestSeconds = 4.0f;
    float appliedGain = 0.5f;
    float appliedLoopGain = 0.0f;   // the loop's gain where the last tick left it
    int writtenSinceEmptied = 0;     // samples, up to the line's length
    QvFxDelay::DcBlocker dcBlocker;
    std::vector<float> wet, times;
    QvFxLib_ClearableRing line;
    QvFxDelay::TimeGlide glide;
    double glideCoefficient = 0.0;
    QvGlidingReader reader;
    QvLinearRamp timeRamp, feedbackRamp, panRamp, levelRamp, dipRamp;
};

// The frame of a delay-type effect with one core per channel ("Delay",
// "EnvDelay"): both cores get the same settings and tempo, the host's tempo
// at every tick. Core needs (rate, isLeft) construction, setSampleRate,
// allocateWorkBuffers, setTempo, reset (realWipe) and clearLine (realWipe).
template <typename Core>
class QvFxLib_DualCoreDelayProc : public QvFxLib_FxProcBase
{
public:
    void initialise() override
    {
        updateSampleRate();
        leftCore = std::make_unique<Core> (sampleRate, true);
        rightCore = std::make_unique<Core> (sampleRate, false);
        tempoChanged();
        if (blockCapacity != defaultBlockSize)
            allocateWorkBuffers (blockCapacity);
    }

    void clearBuffers() override { both ([this] (Core& c) { c.clearLine (realWipeForChecks); }); }

protected:
    QvFxLib_DualCoreDelayProc() { followsHostTempo = true; }

    void resetEffect() override                 { both ([this] (Core& c) { c.reset (realWipeForChecks); }); }
    void sampleRateChanged() override           { both ([this] (Core& c) { c.setSampleRate (sampleRate); }); }
    void allocateWorkBuffers (int n) override   { both ([n] (Core& c) { c.allocateWorkBuffers (n); }); }
    void tempoChanged() override                { both ([this] (Core& c) { c.setTempo (bpm); }); }

    template <typename Apply>
    void both (Apply&& apply)
    {
        apply (*leftCore);
        apply (*rightCore);
    }

    std::unique_ptr<Core> leftCore, rightCore;
};
