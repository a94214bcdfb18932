#pragma once

#include "engine/QvLinearRamp.h"
#include "engine/QvOnePoleCores.h"
#include "engine/QvSvfCore.h"
#include "engine/QvTickPart.h"

#include <juce_audio_basics/juce_audio_basics.h>

// One filter type of the post filter. The stage runs only the selected unit;
// the others keep their memories and stand still, while their parameter
// targets follow every change. All calls come from the audio thread (the
// stage takes parameter changes from its mailbox at the start of a tick) or
// from preparation, never concurrently.
class PostFilterProcBase
{
public:
    virtual ~PostFilterProcBase() = default;

    virtual void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                          bool mod1On, bool mod2On, int numSamples) noexcept = 0;
    virtual void setSampleRate (float newRate) = 0;

    // Sizes work buffers for blocks of up to numSamples, off the audio thread.
    virtual void ensureBlockSize (int) {}
    virtual void reset() noexcept {}

    // The parameter's plain value under the unit's own index; others are ignored.
    virtual void setParameter (int index, float value) noexcept = 0;

    float getUnitSampleRate() const noexcept { return unitSampleRate; }

    // Set by the stage before every call: a later part of a tick repeats
    // the ramp values the first one took, so a tick split into parts sounds
    // as one call would.
    QvTickPart tickPart;

protected:
    bool continuesTick() const noexcept { return tickPart.continuesTick(); }
    float tickValue (QvLinearRamp& ramp) const noexcept { return ramp.getTickValue (continuesTick()); }

    float unitSampleRate = 44100.0f;
};

// Type 0: a first-order low cut and high cut per channel.
class PostFilterHpLpUnit : public PostFilterProcBase
{
public:
    // The unit's place among the filter types and its settings' indices.
    static constexpr int type = 0;
    enum Param { lowCutParam, highCutParam };

    PostFilterHpLpUnit();

    void process (float* left, float* right, const juce::AudioBuffer<float>&, bool, bool, int numSamples) noexcept override;
    void setSampleRate (float newRate) override;
    void setParameter (int index, float value) noexcept override;

    float getLowCut() const noexcept  { return lowCutLeft.cutoff; }
    float getHighCut() const noexcept { return highCutLeft.cutoff; }

private:
    OnePoleHpCore lowCutLeft, lowCutRight;
    OnePoleLpCore highCutLeft, highCutRight;
    QvLinearRamp lowCutRamp, highCutRamp;
};

// One channel of one equaliser band: a trapezoidal state-variable section
// adding a weighted band-pass to its input. The mid band is a bell of the full
// gain; the low and high bands are peaks of half the decibel setting whose
// centre moves away from the set frequency with the gain.
class EqSection
{
public:
    enum Mode { bell, low, high };

    explicit EqSection (Mode sectionMode);

    // The gain ramp's value for a band gain in dB: 10 to its power is the
    // square root of the bell's gain.
    static float gainExponentFor (float decibels) noexcept { return decibels / 40.0f; }

    // A section's integrator gain g, damping k and band-pass weight for its
    // centre, gain exponent and q.
    struct Shape { float g, k, bandWeight; };
    static Shape shapeFor (Mode mode, float cutoffHz, float gainExponent, float q, float inverseRate) noexcept;

    void setSampleRate (float newRate) noexcept;
    // continuesTick: a later part of a tick, which keeps the coefficients.
    void process (float* samples, int numSamples, bool continuesTick) noexcept;

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    float cutoff = 4000.0f;
    static constexpr float bandQ = 0.707f;
    float q = bandQ;
    float gainExponent = 0.0f;
    bool coefficientDirty = true;
    Mode mode;
    float denormalOffset = 1e-25f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float m1 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;
    QvLinearRamp cutoffRamp, gainRamp;
};

// Type 1: low, mid and high band in series on each channel.
class PostFilter3BandEq : public PostFilterProcBase
{
public:
    static constexpr int type = 1;
    enum Param { lowGainParam, lowFreqParam, midGainParam, midFreqParam, highGainParam, highFreqParam };

    PostFilter3BandEq();

    void process (float* left, float* right, const juce::AudioBuffer<float>&, bool, bool, int numSamples) noexcept override;
    void setSampleRate (float newRate) override;
    void reset() noexcept override;
    void setParameter (int index, float value) noexcept override;

    // Band 0 low, 1 mid, 2 high; channel 0 left, 1 right.
    const EqSection& getSection (int band, int channel) const noexcept;

private:
    EqSection highLeft { EqSection::high }, highRight { EqSection::high };
    EqSection midLeft { EqSection::bell }, midRight { EqSection::bell };
    EqSection lowLeft { EqSection::low }, lowRight { EqSection::low };
};

// Type 2: the resonant morphing filter, whose cut-off both sources can move.
class PostFilterSvf : public PostFilterProcBase
{
public:
    static constexpr int type = 2;
    enum Param { cutoffParam, cutoffMod1Param, cutoffMod2Param, resonanceParam, morphParam };

    PostFilterSvf();

    void process (float* left, float* right, const juce::AudioBuffer<float>& modSignals,
                  bool mod1On, bool mod2On, int numSamples) noexcept override;
    void setSampleRate (float newRate) override;
    void ensureBlockSize (int numSamples) override;
    void setParameter (int index, float value) noexcept override;

    int getScratchSize() const noexcept { return modScratch.getNumSamples(); }

    SvfCore coreLeft, coreRight;

private:
    QvLinearRamp cfMod1Ramp, cfMod2Ramp;
    juce::AudioBuffer<float> modScratch;
};

// Type 3: splits each channel at a crossover and weights low against high.
class PostFilterTilt : public PostFilterProcBase
{
public:
    static constexpr int type = 3;
    enum Param { tiltParam, crossoverParam };

    // The side opposite the lifted one is lowered by the same number of
    // decibels: the tilt pivots around the crossover, and the far side of the
    // spectrum reaches (1 + 0.5) / 2 = 0.75 at the ends of the range.
    static constexpr float oppositeFactor = 1.0f;

    PostFilterTilt();

    void process (float* left, float* right, const juce::AudioBuffer<float>&, bool, bool, int numSamples) noexcept override;
    void setSampleRate (float newRate) override;
    void setParameter (int index, float value) noexcept override;

    // The pole of the low-pass that splits the signal at crossoverHz.
    static float lowPassPoleFor (float crossoverHz, float sampleRate) noexcept;

    float getCrossover() const noexcept { return crossoverRamp.getCurrentValue(); }
    float getLowGain() const noexcept   { return lowGain; }
    float getHighGain() const noexcept  { return highGain; }

private:
    void updateGains (float position) noexcept;
    void updateCoefficients (float crossoverHz) noexcept;

    float tiltSampleRate = 44100.0f;
    float tripleSampleRate = 132300.0f;
    float tiltAmount = 0.0f;
    float lowGain = 1.0f, highGain = 1.0f;
    const float gainDivisor = 8.65617f;  // 6 / ln 2
    float crossoverOmega = 0.0f, lpNorm = 0.0f, lpInputGain = 0.0f, lpFeedback = 0.0f;
    float lpMemoryLeft = 0.0f, lpMemoryRight = 0.0f;
    QvLinearRamp crossoverRamp { 3500.0f }, tiltRamp { 0.5f };
};
