#pragma once

#include <cstddef>

// Counts the heap allocations (malloc and operator new alike) made on the
// calling thread while a ScopedAllocationCounter lives, through a replacement
// of the C allocator's entry points in the test program. Sanitizer builds
// keep their own allocator and count nothing: isAvailable() says whether the
// count means anything.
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
