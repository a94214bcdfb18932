#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Hands numbered settings from the threads that change parameters to the
// audio thread: one atomic per setting plus a dirty mask that the audio thread
// takes with an exchange at the start of a block. A value posted while a block
// takes the mask is at worst applied twice, never lost.
template <int numSlots>
class QvSettingsMailbox
{
public:
    // Any thread. A slot outside 0..numSlots-1 is ignored.
    void post (int slot, float value) noexcept
    {
        if (slot < 0 || slot >= numSlots)
            return;

        values[(size_t) slot].store (value, std::memory_order_relaxed);
        dirty[(size_t) (slot / 64)].fetch_or (std::uint64_t (1) << (slot % 64), std::memory_order_release);
    }

    // Audio thread: calls apply (slot, value) for every slot posted since the
    // last call, in slot order.
    template <typename Apply>
    void take (Apply&& apply) noexcept
    {
        for (int word = 0; word < numWords; ++word)
        {
            auto mask = dirty[(size_t) word].exchange (0, std::memory_order_acquire);
            for (int bit = 0; mask != 0; ++bit, mask >>= 1)
                if ((mask & 1u) != 0)
                {
                    const int slot = word * 64 + bit;
                    apply (slot, values[(size_t) slot].load (std::memory_order_relaxed));
                }
        }
    }

private:
    static constexpr int numWords = (numSlots + 63) / 64;
    std::array<std::atomic<float>, (size_t) numSlots> values {};
    std::array<std::atomic<std::uint64_t>, (size_t) numWords> dirty {};
};
