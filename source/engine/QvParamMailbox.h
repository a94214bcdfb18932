#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Settings posted from any thread and taken over by the audio thread at its
// next tick: one atomic per index plus a dirty mask that the audio thread
// takes with one exchange per 32 indices, so no value is half written and
// none is lost.
// Takes a flag another thread raises: true once per raising. It looks
// before it exchanges: most calls find the flag down, and the exchange is a
// full barrier on every call otherwise.
inline bool takeRaisedFlag (std::atomic<bool>& flag, std::memory_order order = std::memory_order_acquire) noexcept
{
    return flag.load (std::memory_order_relaxed) && flag.exchange (false, order);
}

template <int NumIndices>
class QvParamMailbox
{
public:
    static_assert (NumIndices > 0, "a mailbox holds at least one index");

    // Any thread. An index outside 0..NumIndices-1 is ignored.
    void post (int index, float value) noexcept
    {
        if (index < 0 || index >= NumIndices)
            return;

        values[(size_t) index].store (value, std::memory_order_relaxed);
        dirty[(size_t) (index / 32)].fetch_or (std::uint32_t (1) << (index % 32), std::memory_order_release);
    }

    // Audio thread: hands every value posted since the last call to apply
    // (index, value), in index order.
    template <typename Apply>
    void take (Apply&& apply) noexcept
    {
        for (int word = 0; word < numWords; ++word)
        {
            // A plain load first: most blocks find nothing posted, and the
            // exchange is a full barrier on every block otherwise.
            if (dirty[(size_t) word].load (std::memory_order_relaxed) == 0)
                continue;

            auto mask = dirty[(size_t) word].exchange (0, std::memory_order_acquire);

            for (int index = word * 32; mask != 0; ++index, mask >>= 1)
                if ((mask & 1u) != 0)
                    apply (index, values[(size_t) index].load (std::memory_order_relaxed));
        }
    }

    bool hasPending() const noexcept
    {
        for (const auto& word : dirty)
            if (word.load (std::memory_order_acquire) != 0)
                return true;
        return false;
    }

private:
    // One dirty mask of 32 indices per word.
    static constexpr int numWords = (NumIndices + 31) / 32;
    std::array<std::atomic<float>, (size_t) NumIndices> values {};
    std::array<std::atomic<std::uint32_t>, (size_t) numWords> dirty {};
};

// A switch between alternatives (the delay stage's engines) posted from any
// thread. The current index and the one left behind, which the audio thread
// resets, are packed in one atomic, so a switch and the audio thread's taking
// of the index to reset never see half an update.
class QvSelectionMailbox
{
public:
    static constexpr std::int32_t none = -1;

    explicit QvSelectionMailbox (std::int32_t initial) noexcept : selection (pack (initial, none)) {}

    std::int32_t current() const noexcept { return currentOf (selection.load (std::memory_order_acquire)); }

    // Any thread: makes index current. leftFor (current) names the index left
    // behind that is to be reset, or none to drop the switch altogether.
    // Several switches before the next take leave only the last one's.
    template <typename LeftFor>
    void select (std::int32_t index, LeftFor&& leftFor) noexcept
    {
        auto s = selection.load (std::memory_order_acquire);
        for (;;)
        {
            const auto left = leftFor (currentOf (s));
            if (left == none)
                return;

            if (selection.compare_exchange_weak (s, pack (index, left), std::memory_order_acq_rel))
                return;
        }
    }

    // Audio thread: the index left behind by the last switch (none when no
    // switch has come since the last take); a switch made meanwhile is kept.
    std::int32_t takeLeft() noexcept
    {
        auto s = selection.load (std::memory_order_acquire);
        while (leftOf (s) != none
               && ! selection.compare_exchange_weak (s, pack (currentOf (s), none), std::memory_order_acq_rel))
        {
        }
        return leftOf (s);
    }

private:
    static std::uint64_t pack (std::int32_t current, std::int32_t left) noexcept
    {
        return (std::uint64_t) (std::uint32_t) current | ((std::uint64_t) (std::uint32_t) left << 32);
    }

    static std::int32_t currentOf (std::uint64_t s) noexcept { return (std::int32_t) (std::uint32_t) (s & 0xffffffffu); }
    static std::int32_t leftOf (std::uint64_t s) noexcept    { return (std::int32_t) (std::uint32_t) (s >> 32); }

    std::atomic<std::uint64_t> selection;
};
