#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_StereoCoreDelayProc.h"
#include "engine/QvSwitchFade.h"

// The stereo core of "PingPong": two lines that feed each other, so each echo
// crosses to the other side; the right line's time is the left one's times an
// offset factor, and a switchable band-pass colours the delayed signal.
class QvFxLib_PingPongDelayCore : public QvFxLib_TickSteps,
                                  public QvFxLib_DelayTimeSettings<QvFxLib_PingPongDelayCore>
{
public:
    explicit QvFxLib_PingPongDelayCore (float rate);

    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setOffset (float factor) noexcept;
    void setFeedback (float fb) noexcept    { feedbackRamp.setTargetValue (fb); }
    void setCentre (float hz) noexcept      { centreRamp.setTargetValue (hz); }
    void setBandPass (bool on) noexcept;
    void setLevel (float v) noexcept        { levelRamp.setTargetValue (v); }

    void reset (bool realWipe) noexcept;
    void clearLines (bool realWipe) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

private:
    // Topology-preserving state-variable band-pass of one channel.
    struct BandPass
    {
        float g = 0.0f, gd = 0.0f, h = 0.0f, s1 = 0.0f, s2 = 0.0f;

        void setCentre (float hz, float rate) noexcept;
        void process (float* x, int n) noexcept;
        void clear() noexcept { s1 = s2 = 0.0f; }
    };

    friend class QvFxLib_DelayTimeSettings<QvFxLib_PingPongDelayCore>;
    void updateTime() noexcept;
    void resetRamps() noexcept;
    void runBandPass (float* wL, float* wR, int n) noexcept;
    void allocateLines();

    float sampleRate = 44100.0f;
    bool bandPassOn = false;
    float appliedGain = 0.5f;
    float appliedLoopGain = 0.0f;   // the loop's gain where the last tick left it
    QvFxDelay::DcBlocker leftFeedback, rightFeedback;

    std::vector<float> wetLeft, wetRight, timesLeft, timesRight, leavingLeft, leavingRight;
    QvFxLib_ClearableRing leftLine, rightLine;
    QvFxDelay::TimeGlide leftGlide, rightGlide;
    double glideCoefficient = 0.0;
    QvGlidingReader leftReader, rightReader;
    BandPass leftBand, rightBand;
    QvSwitchFade bandPassFade;   // the wet signal as it was crossfades to its new colour
    QvLinearRamp timeRamp, feedbackRamp, centreRamp, offsetRamp, levelRamp, dipRamp;
};

// Effect type 3, "PingPong".
class QvFxLib_PingPongDelayProc : public QvFxLib_StereoCoreDelayProc<QvFxLib_PingPongDelayCore>
{
public:
    QvFxLib_PingPongDelayProc() { initialise(); }

    void clearBuffers() override;

protected:
    void applyParameter (int index, float value) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
};
