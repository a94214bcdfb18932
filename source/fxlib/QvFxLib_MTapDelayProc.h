#pragma once

#include "fxlib/QvFxLib_DelayFxShared.h"
#include "fxlib/QvFxLib_StereoCoreDelayProc.h"
#include "engine/QvSwitchFade.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

// The stereo core of "M-Tap": four taps at a quarter, a half, three quarters
// and the whole of the delay time, picked by one of twelve patterns, spread
// across the stereo field on demand; the whole-time tap feeds back.
class QvFxLib_MTapDelayCore : public QvFxLib_TickSteps,
                              public QvFxLib_DelayTimeSettings<QvFxLib_MTapDelayCore>
{
public:
    static constexpr int numTaps = 4;
    static constexpr int numModes = 12;

    explicit QvFxLib_MTapDelayCore (float rate);

    // Not for the audio thread.
    void setSampleRate (float rate);
    void allocateWorkBuffers (int numSamples);

    void setMode (int newMode) noexcept     { mode = newMode; updateTaps(); }
    void setSpread (bool on) noexcept;
    void setFeedback (float fb) noexcept    { feedbackRamp.setTargetValue (fb); }
    void setCutoff (float hz) noexcept      { cutoffRamp.setTargetValue (hz); }
    void setLevel (float v) noexcept        { levelRamp.setTargetValue (v); }

    void reset (bool realWipe) noexcept;

    void process (float* left, float* right, int numSamples) noexcept;

private:
    struct Tap
    {
        QvStereoGlidingReader reader;
        QvFxLib_GainRamp gain[2];
        bool read = true;   // read on the last block: its reader's state is current
    };

    friend class QvFxLib_DelayTimeSettings<QvFxLib_MTapDelayCore>;
    void updateTime() noexcept;
    void updateTaps() noexcept;
    void allocateLines();
    void prepareInputFilter (int blockSize);
    void forgetMemory() noexcept;

    float sampleRate = 44100.0f;
    float lastGain = 0.5f;
    float appliedFeedback = 0.0f;   // the loop's gain where the last tick left it
    std::array<Tap, numTaps> taps;
    std::vector<float> wetLeft, wetRight, times, lineInputLeft, lineInputRight;
    QvLinearRamp timeRamp, feedbackRamp, cutoffRamp, dipRamp, levelRamp;
    QvFxDelay::TimeGlide timeSmoother;
    double timeSmootherCoefficient = 0.0;
    QvFxLib_OnePole leftDamping, rightDamping;
    float tickCutoffs[2] = { 17000.0f, 17000.0f };   // where each side's cut-off ends the tick
    QvFxDelay::DcBlocker leftFeedback, rightFeedback;
    QvFxLib_ClearableRing lines[2];
    bool spread = false;
    QvSwitchFade spreadFade;   // the feedback's way across, as it was, fades out
    int mode = 0;

    // The 12 kHz low-pass of what enters the lines.
    using InputFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    InputFilter inputLowPass;
    int inputFilterBlockSize = 0;

};

// Effect type 23, "M-Tap". Its memory is cleared only by a reset and a rate change.
class QvFxLib_MTapDelayProc : public QvFxLib_StereoCoreDelayProc<QvFxLib_MTapDelayCore>
{
public:
    QvFxLib_MTapDelayProc() { initialise(); }

protected:
    void applyParameter (int index, float value) override;
    void processPart (float* left, float* right, int numSamples, bool transportRestart) override;
};
