#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/QvLinearRamp.h"
#include "engine/QvLofiReducers.h"
#include "engine/QvOnePoleCores.h"
#include "engine/QvTickPart.h"

// The degrading stage of the LOFI engine: divides the signal by a slow
// envelope, holds samples at a reduced rate, quantises them to a reduced word
// length and multiplies the same envelope back in, so apart from holding and
// quantising the stage has unity gain. Because the quantiser sees the
// normalised signal, quiet passages keep their grain instead of vanishing
// under a fixed grid.
//
// A plain audio-thread object: its owner writes bitAmount, the reducers'
// amount and the depth targets on the audio thread.
class QvLofiStage
{
public:
    QvLofiStage();

    // Prepares for a rate; envelopes, phases, held samples and amounts stay.
    void setSampleRate (float rate);

    // Sizes the work buffers for blocks of up to numSamples (at least 512).
    void setMaxBlockSize (int numSamples);

    void process (float* left, float* right, const float* mod1, const float* mod2,
                  bool mod1On, bool mod2On, int numSamples) noexcept;

    // Envelopes and held samples as built: nothing of the old signal stays.
    // Amounts, depths and the rate are kept.
    void reset() noexcept;

    void setRateAmount (float amount) noexcept
    {
        for (auto& reducer : reducers)
            reducer.setAmount (amount);
    }

    static constexpr float envelopeFloor = 0.00398107f;   // -48 dB

    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    QvSampleRateReducer reducers[2];
    float bitAmount = 1.0f;
    OnePoleLpCore envelopeFollowers[2];
    QvLinearRamp bitModDepth1, bitModDepth2, rateModDepth1, rateModDepth2;
    float envelope[2] = { 1.0f, 1.0f };
    QvTickPart tickPart;   // set by the owner before every call

private:
    // base, or base moved by the active modulation terms and kept in 0..1.
    void makeControl (float* out, float base, const float* mod1, const float* mod2,
                      bool active1, bool active2, float depth1, float depth2, int numSamples) noexcept;

    juce::AudioBuffer<float> normalizedSignal, envelopeSignal, bitSteps, rateIncrement;
};
