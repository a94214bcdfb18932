#pragma once

// Word-length and sample-rate reduction of the lo-fi sound.

// Quantises samples in place to per-sample step counts s (and their
// reciprocals 1/s, which the caller computes): x -> nearest(x s) / s, halves
// rounded up. The levels lie 1/s apart with zero among them, also for a step
// count that is no whole number, so silence stays silence; for a whole s,
// -1..1 lands on 2s + 1 even levels. Samples outside -1..1 are quantised by
// the same rule, not clipped.
void bitReduce (float* samples, const float* steps, const float* inverseSteps, int numSamples) noexcept;

// A phase accumulator.
class QvPhasor
{
public:
    virtual ~QvPhasor() = default;

    void setSampleRate (float newSampleRate) noexcept { sampleRate = newSampleRate; }

    float sampleRate = 44100.0f;
    float phase = 0.0f;
};

// Sample-and-hold of one channel: a new sample is taken whenever the
// accumulated per-sample increments cross a whole number, and held between.
// An increment of 1 passes every sample; 0.01 keeps every hundredth.
class QvSampleRateReducer : public QvPhasor
{
public:
    QvSampleRateReducer() noexcept { phase = 1.0f; }
    ~QvSampleRateReducer() override = default;

    void setAmount (float newAmount) noexcept { amount = newAmount; }

    // alongside, when given, is held at the same instants as samples (with
    // heldAlongside), so a value that belongs to each sample stays with it.
    void process (float* samples, const float* increments, int numSamples, float* alongside = nullptr) noexcept;

    float amount = 1.0f;
    float heldSample = 0.0f;
    float heldAlongside = 0.0f;
};
