#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QV_TEST_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QV_TEST_COUNTS_ALLOCATIONS 0
 #endif
#endif

#ifndef QV_TEST_COUNTS_ALLOCATIONS
 #define QV_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<std::size_t> allocationCount { 0 };
}

ScopedAllocationCounter::ScopedAllocationCounter()
    : countAtStart (allocationCount.load()), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingOnThisThread = wasCounting;
}

std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    return allocationCount.load() - countAtStart;
}

bool ScopedAllocationCounter::isAvailable() noexcept
{
    return QV_TEST_COUNTS_ALLOCATIONS != 0;
}

#if QV_TEST_COUNTS_ALLOCATIONS
namespace
{
void* allocate (std::size_t size, std::size_t alignment, bool mayThrow)
{
    if (countingOnThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);

    if (size == 0)
        size = 1;

    void* p = nullptr;
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size);
    else if (posix_memalign (&p, alignment, size) != 0)
        p = nullptr;

    if (p == nullptr && mayThrow)
        throw std::bad_alloc();
    return p;
}
}

void* operator new (std::size_t n) { return allocate (n, 0, true); }
void* operator new[] (std::size_t n) { return allocate (n, 0, true); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept { return allocate (n, 0, false); }
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept { return allocate (n, 0, false); }
void* operator new (std::size_t n, std::align_val_t a) { return allocate (n, (std::size_t) a, true); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocate (n, (std::size_t) a, true); }
void* operator new (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (n, (std::size_t) a, false); }
void* operator new[] (std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (n, (std::size_t) a, false); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
#endif
