#pragma once

#include <atomic>
#include <optional>

// Common base of the four modulation generators. The modulation stage
// prepares and resets a generator through it without knowing its kind; each
// generator has its own non-virtual process operation.
//
// Every setter of a generator runs on the audio thread: the stage takes the
// parameter values over at the start of a tick and hands them on, so rates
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

// A number the audio thread publishes for a display that only the message
// thread touches: the editor's Values must not be set on the audio thread,
// where that would race with their readers and post messages. The shell's
// display hand-over takes the number over on the message thread.
class QvDisplayNumber
{
public:
    // Audio thread.
    void publish (double x) noexcept
    {
        number.store (x, std::memory_order_relaxed);
        fresh.store (true, std::memory_order_release);
    }

    // Message thread: the number published since the last call, if any.
    std::optional<double> take() noexcept
    {
        if (fresh.exchange (false, std::memory_order_acquire))
            return number.load (std::memory_order_relaxed);
        return std::nullopt;
    }

    double getPublished() const noexcept { return number.load (std::memory_order_relaxed); }

private:
    std::atomic<double> number { 0.0 };
    std::atomic<bool> fresh { false };
};
