#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

// Common base of the four modulation generators. The modulation stage
// prepares and resets a generator through it without knowing its kind; each
// generator has its own non-virtual process operation.
//
// Every setter of a generator runs on the audio thread: the stage takes the
// parameter values over at the start of a block and hands them on, so rates
// and indexes are always derived from one consistent reading.
class QvEcho3_ModGenBase
{
public:
    virtual ~QvEcho3_ModGenBase() = default;
    virtual void setSampleRate (float) {}
    virtual void reset() {}

protected:
    float sampleRate = 44100.0f;
    float bpm = 120.0f;
    float denormalOffset = 1e-25f;
};

// A number the audio thread publishes for a juce::Value that only the message
// thread touches: setting a Value on the audio thread would race with its
// readers and post messages from there.
class QvDisplayNumber
{
public:
    // Audio thread.
    void publish (double x) noexcept
    {
        number.store (x, std::memory_order_relaxed);
        fresh.store (true, std::memory_order_release);
    }

    // Message thread: moves a number published since the last call into target.
    void moveTo (juce::Value& target)
    {
        if (fresh.exchange (false, std::memory_order_acquire))
            target = number.load (std::memory_order_relaxed);
    }

    // The same for a step index, which the panels read as an integer.
    void moveIndexTo (juce::Value& target)
    {
        if (fresh.exchange (false, std::memory_order_acquire))
            target = (int) number.load (std::memory_order_relaxed);
    }

    double getPublished() const noexcept { return number.load (std::memory_order_relaxed); }

private:
    std::atomic<double> number { 0.0 };
    std::atomic<bool> fresh { false };
};
