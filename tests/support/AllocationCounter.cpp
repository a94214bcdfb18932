/*
 * Replaces the global operator new and delete, and malloc, calloc and realloc where no sanitizer
 * is detected, so that heap requests pass through note(). An AllocationCounter switches counting
 * on for its own thread and reports how far the running total has moved since it was built.
 */
#include "support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    // Per thread, so allocations on other threads neither disturb a scope's result nor need
    // locking.
    thread_local bool counting = false;
    thread_local long allocations = 0;

    void note() noexcept
    {
        if (counting)
            ++allocations;
    }

    void* allocate (std::size_t size)
    {
        note();
        // malloc (0) may return null, which would be taken for exhaustion here, so an empty
        // request asks for one byte.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        note();
        const auto a = (std::size_t) alignment;
        // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 40 bytes at
        // alignment 32 become 64.
        if (void* p = std::aligned_alloc (a, ((size + a - 1) / a) * a))
            return p;
        throw std::bad_alloc();
    }
}

// The old flag is saved before it is set, so when a nested scope ends the outer one keeps
// counting, and its count includes the inner allocations.
AllocationCounter::AllocationCounter() : startCount (allocations), wasCounting (counting) { counting = true; }
AllocationCounter::~AllocationCounter() { counting = wasCounting; }
long AllocationCounter::count() const noexcept { return allocations - startCount; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Plain free suits all these forms, since both malloc and aligned_alloc memory is released by it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// The framework's buffers take memory with malloc directly. Where no
// sanitizer intercepts it, count those calls too.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
extern "C"
{
    // glibc's own entry points; calling malloc from its replacement would recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        note();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }
}
#endif
