#pragma once

#include "fxlib/QvFxLib_ModFrame.h"

// One channel of the formant filter: three parallel band-passes (Q 7) tuned
// to a vowel's formants, weighted by their amplitudes and summed. The vowel
// is the knob's plus an LFO-driven offset read once per tick; frequencies
// and amplitudes glide to each new vowel.
class QvFxLib_VowelCore : public QvFxLib_TickSteps
{
public:
    static constexpr int numBands = 3;
    static constexpr int numVowels = 5;
    static const float formantTable[numVowels][numBands];
    static const float amplitudeTable[numVowels][numBands];

    explicit QvFxLib_VowelCore (float rate);

    void setSampleRate (float rate);
    void allocate (int maxBlock);
    void reset() noexcept;
    void process (float* in, const float* phases, int n) noexcept;

    float getCentre (int band) const noexcept { return bands[band].centre; }

    int vowel = 0;
    float gain = 1.0f, wet = 1.0f, appliedGain = 1.0f;
    QvLinearRamp modRamp;
    QvFxLib_GainRamp dryRamp;

private:
    struct Band
    {
        float centre = 0.0f;
        float b0 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    void updateBand (Band& b, float centre) noexcept;
    void clearMemory() noexcept;

    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    int currentVowel = -1;
    Band bands[numBands];
    QvLinearRamp centreRamps[numBands];
    QvFxLib_GainRamp gainRamps[numBands];
    QvFxLib_WaveTableLfo lfo;
    juce::AudioBuffer<float> work;
};

// "Formant": gives the signal a vowel colour; the LFO scaled by "Mod" steps
// the vowel onward block by block. Width is off by default.
class QvFxLib_VowelProc : public QvFxLib_LfoEffect<QvFxLib_VowelCore>
{
public:
    QvFxLib_VowelProc() : QvFxLib_LfoEffect (0.05f, 8.0f, false) {}

protected:
    void applyParameter (int index, float value) override;
};
