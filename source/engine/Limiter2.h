#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Envelope follower interface of the limiter's attack and release stages.
class EnvDetectorForLimiter
{
public:
    virtual ~EnvDetectorForLimiter() = default;
    virtual void setTime (float ms) = 0;
    virtual float getTime() const = 0;
    virtual void setSampleRate (float hz) = 0;
    virtual float getSampleRate() const = 0;
    virtual void updateCoefficient() = 0;
};

// Look-ahead limiter at the very end of the engine: holds the stereo output at
// -0.29 dB. The gain is computed from the undelayed input and applied to the
// signal 220 samples later, so it has come down before a peak leaves the ring.
// The look-ahead is fixed in samples at every rate and is not reported to the
// host as latency; at 96 kHz and above it is shorter than the 5 ms attack, and
// a sudden peak overshoots the ceiling briefly.
//
// While the engine has the limiter switched off it is not run, so its ring
// keeps the last samples that entered; switching it on again plays those first.
class Limiter2
{
public:
    class FastEnvelope : public EnvDetectorForLimiter
    {
    public:
        void setTime (float ms) override          { timeMs = ms; updateCoefficient(); }
        float getTime() const override            { return timeMs; }
        void setSampleRate (float hz) override    { sampleRate = hz; updateCoefficient(); }
        float getSampleRate() const override      { return sampleRate; }

        // The follower covers 99 % of a step in timeMs.
        void updateCoefficient() override
        {
            coefficient = std::pow (0.01f, 1000.0f / (timeMs * sampleRate));
        }

        float getCoefficient() const noexcept     { return coefficient; }

    private:
        float sampleRate = 44100.0f;
        float timeMs = 1.0f;
        float coefficient = 0.0f;
    };

    static constexpr int ringSize = 1024;
    static constexpr int initialBlockSize = 512;

    Limiter2();

    // New rate for both followers; ring, look-ahead, held peak and envelope stay.
    void prepare (double newSampleRate, int maxBlock);

    // Sizes the work buffers for blocks of up to numSamples (never shrinks).
    // A longer block is limited in parts; the result is the same.
    void growBuffers (int numSamples);

    void process (float* left, float* right, int numSamples) noexcept;

    int getLookAheadSamples() const noexcept                 { return lookAheadSamples; }
    float getCeiling() const noexcept                        { return ceiling; }
    const FastEnvelope& getAttackEnvelope() const noexcept   { return attackEnvelope; }
    const FastEnvelope& getReleaseEnvelope() const noexcept  { return releaseEnvelope; }

private:
    void processPart (float* left, float* right, int numSamples) noexcept;

    float ceilingDb = -0.29f;
    float ceiling = 0.9671637f;
    int lookAheadSamples = 220;
    int holdCounter = 0;
    float heldPeak = 1.0f;
    FastEnvelope attackEnvelope, releaseEnvelope;
    // Kept in double: in single precision the release stalls about 1000 steps
    // of rounding above the ceiling, and a quiet signal would pass at
    // 0.99994 instead of unity gain.
    double envelope = 1.0;
    static constexpr int ringMask = ringSize - 1;
    int writeIndex = 0;
    juce::AudioBuffer<float> ringBuffer { 2, ringSize };
    juce::AudioBuffer<float> gainBuffer { 1, initialBlockSize };
    juce::AudioBuffer<float> peakBuffer { 1, initialBlockSize };
    juce::AudioBuffer<float> copyBuffer { 2, initialBlockSize };
    juce::AudioBuffer<float> magnitudeBuffer { 2, initialBlockSize };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Limiter2)
};
