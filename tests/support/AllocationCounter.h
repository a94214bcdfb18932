#pragma once

#include <cstddef>

// Counts the heap allocations made on the calling thread while a
// ScopedAllocationCounter lives, through a replacement of the global operator
// new in the test program. Sanitizer builds keep their own allocator (which
// checks new/delete pairing) and count nothing: isAvailable() says whether
// the count means anything.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const noexcept;

    static bool isAvailable() noexcept;

private:
    std::size_t countAtStart;
    bool wasCounting;
};
