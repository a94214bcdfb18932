#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QvLinearRamp.h"
#include "engine/QvOnePoleCores.h"
#include "engine/QvTickPart.h"

// Turns one channel into a vowel: three band-passes on the formants of the
// vowel run in parallel, and their weighted sum replaces the channel. The
// formant frequencies glide between vowels through slow one-pole smoothers.
//
// A plain audio-thread object; its owner sets baseVowel, the depth targets
// and the glide corner on the audio thread.
class QvFormantFilterUnit
{
public:
    static constexpr int numVowels = 5;
    static constexpr int numFormants = 3;

    // Hz by vowel (a e i o u) and formant.
    static constexpr float formantTable[numVowels][numFormants] = {
        { 700.0f, 1200.0f, 2600.0f },
        { 530.0f, 1500.0f, 2500.0f },
        { 375.0f, 1810.0f, 2500.0f },
        { 350.0f, 640.0f, 2550.0f },
        { 500.0f, 1200.0f, 2675.0f },
    };

    QvFormantFilterUnit();

    // Prepares for a rate on every call: the glides restart from 0 Hz.
    void setSampleRate (float rate);

    // Silences the band-passes; the formant glides and gains carry on.
    void resetFilters() noexcept;

    // Glide corner of all three formant smoothers, in Hz.
    void setGlideCorner (float hz) noexcept;

    void process (float* samples, const float* mod1, const float* mod2, bool mod1On, bool mod2On,
                  int numSamples) noexcept;

    // Exactly left.process on leftSamples and right.process on rightSamples,
    // in one pass: the two sides' chains overlap.
    static void processPair (QvFormantFilterUnit& left, QvFormantFilterUnit& right, float* leftSamples,
                             float* rightSamples, const float* mod1, const float* mod2, bool mod1On, bool mod2On,
                             int numSamples) noexcept;

    // The vowel index 0..4 a tick whose first modulation value is m (-1..1) selects.
    static int vowelFor (int baseVowel, float m) noexcept;

    int baseVowel = 0;
    int currentVowel = 0;
    QvTickPart tickPart;   // set by the owner before every call
    QvLinearRamp vowelModDepth1, vowelModDepth2;
    OnePoleLpCore freqSmoothers[numFormants];

private:
    struct BandPass
    {
        float sampleRate = 44100.0f, inverseSampleRate = 1.0f / 44100.0f;
        float k = 1.0f / 7.0f;
        float centre = 300.0f;
        float b0 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        int countdown = 0;

        void setSampleRate (float rate) noexcept;
        void updateCoefficients (float fc) noexcept;
    };

    // The tick's vowel and the three band gains (x4) of this tick.
    void beginBlock (const float* mod1, const float* mod2, bool mod1On, bool mod2On, int numSamples,
                     float* gains) noexcept;
    bool glidesSettled() const noexcept;

    template <int numSides, bool settled>
    static void run (QvFormantFilterUnit* const* units, float* const* io, const float (*gains)[numFormants],
                     int numSamples) noexcept;

    float sampleRate = 44100.0f;
    float formantFreq[numFormants] = { 700.0f, 1200.0f, 2600.0f };
    BandPass bandPass[numFormants];
    QvLinearRamp bandGain[numFormants];
};
