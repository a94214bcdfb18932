#pragma once

#include <cmath>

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

    // One sample's step of the phase: true when the sample is taken (the
    // phase crossed a whole number, and is wrapped), false when the held
    // one stays.
    static bool advance (float& phase, float increment) noexcept
    {
        const float p = phase + increment;

        // Below 2 the wrap is p - 1, exactly p - floor (p). Beyond (only for
        // increments past 1), one subtraction per whole period would loop for
        // ever on an infinite phase and for ages on a huge one; floor wraps
        // any finite phase at once.
        float wrapped = p - 1.0f;
        if (! (p < 2.0f))
        {
            wrapped = p - std::floor (p);
            if (! std::isfinite (wrapped))
                wrapped = 0.0f;
        }

        // Both outcomes are worked out and the wrap picks one, without a
        // branch on a phase that crosses 1 at irregular intervals.
        const bool take = ! (p < 1.0f);
        phase = take ? wrapped : p;
        return take;
    }

    float amount = 1.0f;
    float heldSample = 0.0f;
    float heldAlongside = 0.0f;
};
