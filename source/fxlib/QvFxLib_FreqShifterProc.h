#pragma once

#include "fxlib/QvFxLib_ModFrame.h"
#include "engine/QvFastMath.h"

// One channel of the frequency shifter: a quadrature network of second-order
// all-passes splits the signal into two paths 90 degrees apart; multiplied by
// a sine and its quarter-cycle-ahead copy and subtracted, they leave one
// sideband, every partial moved up by the oscillator frequency. The result
// feeds back into the network after a fixed time. The network is designed at
// 44.1 kHz and carried to other rates through its analogue prototype, so the
// shift sounds the same at every rate.
class QvFxLib_FreqShifterCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_FreqShifterCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock);
    void reset() noexcept;

    // The network and the feedback line at rest.
    void clearMemory() noexcept;

    void process (float* in, const float* phases, int n) noexcept;
    void processLeaving (float* in, const float* phases, const float* leavingPhases, int n,
                         const QvSwitchFade& fade) noexcept;
    static void processPair (QvFxLib_FreqShifterCore& left, QvFxLib_FreqShifterCore& right, float* inLeft,
                             float* inRight, const float* phasesLeft, const float* phasesRight, int n) noexcept;

    bool active = false;
    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;

    // While the shift fades in or out, what its next risingSamples samples
    // feed back follows it (rise's gain, risen samples on; the gain left
    // when it falls), so the line, empty while off, fills without a step
    // that would come back a loop later, and a fade turned round midway
    // feeds back from where it stood.
    const QvSwitchFade* rise = nullptr;
    int risingSamples = 0, risen = 0;
    bool riseFalls = false;
    QvLinearRamp feedbackRamp;
    QvFxLib_GainRamp dryRamp;

    // The feedback gain at "FB" knob v; what is fed back is the shifted
    // signal after its make-up, and returns after feedbackSeconds.
    static float feedbackFor (float v) noexcept { return 0.5f * fastSqrt (v); }
    static constexpr float makeUp = 1.2f;
    static constexpr double feedbackSeconds = 512.0 / 44100.0;

private:
    struct Section
    {
        float c = 0.0f, d = 0.0f, s1 = 0.0f, s2 = 0.0f;

        float process (float u) noexcept
        {
            const float y = c * u + s1;
            s1 = d * u + s2 - d * y;
            s2 = u - c * y;
            qvFlushTinyPair (s1, s2);
            return y;
        }
    };

    // The loop of process for numChannels sounding cores side by side, their
    // state in locals, with the oscillator worked out beforehand: each
    // sample's all-pass chains wait on the last sample's, and a second
    // channel fills those waits.
    template <int numChannels>
    static void run (QvFxLib_FreqShifterCore* const* cores, float* const* ins, const float* const* phases,
                     const float* feedback, int n) noexcept;

    // Takes the tick's feedback gain; false, with the feedback forgotten,
    // while the shift is off and the core leaves the signal alone.
    bool startBlock (float& feedback) noexcept;

    void designSections() noexcept;

    float sampleRate = 44100.0f;
    Section sections[4];

    // processLeaving's carrier left, for the loop to fade out.
    const float* leavingPhases = nullptr;
    const QvSwitchFade* leavingFade = nullptr;
    std::vector<float> work, sineWork, cosineWork, feedbackWork;
    QvDelayRing feedbackLine;
    int feedbackDelay = 512;
};

// "Freq Shift": moves every partial up by 10 to 200 Hz ("Shift"); at 0 it
// passes the signal untouched. "Offset" sets the right oscillator up to half a
// cycle ahead of the left one.
class QvFxLib_FreqShifterProc : public QvFxLib_LfoEffect<QvFxLib_FreqShifterCore>
{
public:
    QvFxLib_FreqShifterProc() : QvFxLib_LfoEffect (10.0f, 200.0f, false)
    {
        widthOffset = 0.0f;
        rateMovesAcrossTick = true;
        shiftFade.setSampleRate (sampleRate);
        untouched.setSize (2, getBlockCapacity());
    }

protected:
    void applyParameter (int index, float value) override;
    void resetEffect() override;
    void sampleRateChanged() override;
    void allocateWorkBuffers (int numSamples) override;
    void processPart (float* l, float* r, int n, bool transportRestart) override;

private:
    // "Shift" at 0 and back: the signal untouched crossfades with the
    // shifted one; the cores run on until the fade is over.
    void setShifting (bool on) noexcept;

    bool shifting = false;
    QvSwitchFade shiftFade;
    juce::AudioBuffer<float> untouched;
};
