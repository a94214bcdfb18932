#pragma once

// Counts heap allocations made on the calling thread while a scope is alive:
// operator new in every build, and malloc, calloc and realloc as well where no
// sanitizer owns them.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    long count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    long startCount;
    bool wasCounting;
};
