#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Settings handed from the parameter threads to the audio thread. Each slot
// is one atomic value; a dirty mask marks the slots posted since the audio
// thread last looked, and the audio thread takes the mask with one exchange
// at the start of its next block. Only posted slots are applied, so a stage's
// own start values stand until their parameter arrives.
//
// A value posted while the audio thread takes the mask may be applied in this
// block and once more in the next; applying a setting twice changes nothing.
template <int numSlots>
class QvSettingsMailbox
{
    static_assert (numSlots > 0 && numSlots <= 64, "one dirty bit per slot");

public:
    void post (int slot, float value) noexcept
    {
        values[(size_t) slot].store (value, std::memory_order_relaxed);
        dirty.fetch_or (std::uint64_t { 1 } << slot, std::memory_order_release);
    }

    // Calls apply (slot, value) for every slot posted since the last take.
    template <typename Apply>
    void take (Apply&& apply) noexcept
    {
        auto mask = dirty.exchange (0, std::memory_order_acquire);
        for (int slot = 0; mask != 0; ++slot, mask >>= 1)
            if ((mask & 1u) != 0)
                apply (slot, values[(size_t) slot].load (std::memory_order_relaxed));
    }

private:
    std::array<std::atomic<float>, (size_t) numSlots> values {};
    std::atomic<std::uint64_t> dirty { 0 };
};
