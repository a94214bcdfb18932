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
// signal 5 ms later (220 samples at 44.1 kHz, 960 at 192 kHz), so it has come
// down before a peak leaves the ring: the 5 ms attack covers 99 % of the way
// within the look-ahead, and the rest is taken at the peak itself, so no
// sample leaves above the ceiling. The owner reports the look-ahead to the
// host as latency while the limiter is on.
//
// While the engine has the limiter switched off only its look-ahead ring is
// fed, so that switching it on can crossfade from the undelayed signal to the
// limited one 5 ms behind it without a gap.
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

    // Holds 5 ms at rates up to 409.6 kHz.
    static constexpr int ringSize = 2048;
    static constexpr int initialBlockSize = 512;

    // 5 ms in whole samples, as far as the ring holds.
    static int lookAheadSamplesFor (double sampleRate) noexcept
    {
        return juce::jlimit (1, ringSize - 1, (int) ((float) sampleRate * 0.005f));
    }

    Limiter2();

    // New rate for both followers and the look-ahead that goes with it. The
    // ring, held peak and envelope stay while the look-ahead does; a new one
    // starts empty, as nothing in the ring lines up with it.
    void prepare (double newSampleRate, int maxBlock);

    // Empties the ring and lets the detector start over at the ceiling: for
    // switching the limiter on. Audio thread; no allocation.
    void restart() noexcept;

    // Switched on with the ring fed while off: the detector takes the peak of
    // what the ring is about to let out, so the first samples leave limited.
    // Audio thread; no allocation.
    void restartOnRing() noexcept;

    // While switched off: the ring takes the signal and nothing else runs.
    void feed (const float* left, const float* right, int numSamples) noexcept;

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
