#pragma once

#include "delay/QvEcho3_DelayModeBase.h"
#include "engine/QvSwitchFade.h"

// Delay engine "M-TAP": one stereo line read by eight taps per side at
// eighths of the delay time, each switchable, placed across the stereo image
// by a pattern that depends on how many taps are on. The full-length tap
// feeds the feedback path whether it sounds or not.
class QvMTapDelayUnit : public QvEcho3_DelayModeBase
{
public:
    static constexpr int numTaps = 8;

    QvMTapDelayUnit();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples, bool restart) override;
    void setSampleRate (float newSampleRate) override;
    void setBpm (float newBpm) override;
    void reset() override;
    void clearBuffers() override;

    enum ParameterIndex
    {
        timeRangeIndex, delayTimeIndex, timeMod1Index, timeMod2Index, timeSyncIndex, pingPongIndex,
        spreadIndex, feedbackIndex, feedbackMod1Index, feedbackMod2Index, feedbackLowCutIndex,
        feedbackHighCutIndex, tap1Index, crossFeedbackIndex = tap1Index + numTaps
    };

    // Pan positions (0 left, 1 right) of the active taps in tap order, by
    // the number of taps on; row 0 serves no tap.
    static constexpr float tapPanTables[numTaps + 1][numTaps] = {
        { 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0.5f, 0, 0, 0, 0, 0, 0, 0 },
        { 0.0f, 1.0f, 0, 0, 0, 0, 0, 0 },
        { 0.0f, 0.5f, 1.0f, 0, 0, 0, 0, 0 },
        { 0.0f, 0.33f, 0.66f, 1.0f, 0, 0, 0, 0 },
        { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0, 0, 0 },
        { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0, 0 },
        { 0.0f, 0.166f, 0.32f, 0.5f, 0.6666f, 0.832f, 1.0f, 0 },
        { 0.0f, 0.143f, 0.286f, 0.429f, 0.572f, 0.715f, 0.858f, 1.0f },
    };

    // Targets of the tap gains and of the feedback factor, for inspection.
    float getTapGainTarget (int tap, int side) const noexcept
    {
        return side == 0 ? taps[tap].gainLeft.getTargetValue() : taps[tap].gainRight.getTargetValue();
    }
    float getTapCountGain() const noexcept { return tapCountGain.getCurrentValue(); }

    // More taps recirculate more energy: the feedback's factor is 1.0 with
    // one tap on (or none) down to 0.9 with eight.
    static float tapCountGainFor (int tapsOn) noexcept
    {
        return tapsOn >= 1 ? 1.0f + (float) (tapsOn - 1) * (0.9f - 1.0f) / 7.0f : 1.0f;
    }

protected:
    void applyParameter (int index, float value) override;
    void resetFeedbackAndReadStates() noexcept override;

private:
    void allocateDelayBuffer();
    void updateTapGains();
    void setTapOn (int tap, float value);

    struct Tap
    {
        bool on = true;
        float stateL = 0.0f, stateR = 0.0f;   // its all-pass interpolators, one per side
        bool read = true;   // read on the last block: its interpolators are current
        QvLinearRamp gainLeft, gainRight;
    };

    // Taps switched on or off move every tap's gains (the pattern follows
    // the count): they crossfade from the gains heard to the new ones; the
    // first block takes the switches as they stand.
    void startTapFade() noexcept;
    QvSwitchFade tapFade;
    float fadeFromL[numTaps] = {}, fadeFromR[numTaps] = {};
    bool tapsSwitched = false, tapSwitchTaken = false;

    QvLinearRamp tapCountGain;
    int delayLength = 0;
    Tap taps[numTaps];
    float tapSpread = 0.5f;
};
