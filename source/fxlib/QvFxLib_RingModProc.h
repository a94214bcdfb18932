#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the ring modulator: in x (1 + carrier), mixed with the dry signal.
class QvFxLib_RingModCore : public QvFxLib_TickSteps
{
public:
    explicit QvFxLib_RingModCore (float rate);

    void setSampleRate (float rate) { dryRamp.reset (rate, QvControlClock::gainGlide); }
    void allocate (int maxBlock) { work.assign ((size_t) maxBlock, 0.0f); }
    void reset() noexcept;
    void process (float* in, const float* carrier, int n) noexcept;

    float gain = 1.0f, wet = 0.707f, appliedGain = 0.707f;
    QvFxLib_GainRamp dryRamp;

private:
    std::vector<float> work;
};

// "Ring Mod": an audio-rate carrier of 10 Hz to 1 kHz whose shape morphs from
// a sine toward a softly clipped square; with "Width" on the right carrier
// runs half a cycle behind the left one.
class QvFxLib_RingModProc : public QvFxLib_CoreEffect<QvFxLib_RingModCore, 2>
{
public:
    QvFxLib_RingModProc();

    void initialise() override;

    // The carrier value of a phase at a shape factor h.
    static float shaped (float phase, float h) noexcept;

    float getCarrierFrequency() const noexcept { return oscillatorFrequency; }

protected:
    void applyParameter (int index, float value) override;
    void sampleRateChanged() override;
    void allocateWorkBuffers (int numSamples) override;
    void processPart (float* l, float* r, int n, bool) override;
    void resetEffect() override;

private:
    void setUpOscillator();

    QvLinearRamp frequencyRamp, shapeRamp;
    float phase = 0.0f, increment = 0.0f, oscillatorFrequency = 100.0f;
    bool width = false;

    // Each tick's new shape crossfades from the last one's; Width fades the
    // right carrier from the one it leaves.
    QvSwitchFade shapeFade, widthFade;
    float runningShape = 1.0f, leavingShape = 1.0f;
    bool runningWidth = false;
    juce::AudioBuffer<float> carriers;
};
