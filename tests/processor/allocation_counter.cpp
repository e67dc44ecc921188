/*
 * Replaces every global operator new and delete for the test binary, so each thread's calls can be
 * counted and one call can be made to fail on demand. All state is thread_local, so an
 * AllocationCounter or AllocationFailure on one thread ignores heap traffic on other threads. The
 * C allocator hooks report through noteCAllocatorCall into a third per-thread counter.
 */
#include "tests/processor/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace
{
// Plain thread-local integers of the executable: static TLS, which reading
// inside malloc never allocates.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;
thread_local std::size_t cCalls = 0;
// Armed with n, each operator new counts it down, and the call that reaches 0 throws. It then
// stays at 0, so only one call fails.
thread_local std::size_t callsBeforeFailure = 0;  // 0: no failure armed

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    if (callsBeforeFailure > 0 && --callsBeforeFailure == 0)
        throw std::bad_alloc();
    // A zero-byte request asks malloc for 1 byte, since malloc (0) may return null, which would be
    // taken as a failure.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto align = (std::size_t) alignment;
    // aligned_alloc needs a size that is a multiple of the alignment, so 10 bytes at an alignment
    // of 64 round up to 64.
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (counting && p != nullptr)
        ++releases;
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn an injected or real failure into a null result.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace qvl::test
{
AllocationCounter::AllocationCounter()
{
    allocations = 0;
    ::releases = 0;
    cCalls = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

std::size_t AllocationCounter::count() const { return allocations; }
// The :: reaches the file's counter, which the member function's own name would otherwise hide.
std::size_t AllocationCounter::releases() const { return ::releases; }
std::size_t AllocationCounter::cAllocatorCalls() const { return cCalls; }

AllocationFailure::AllocationFailure (std::size_t nth) { callsBeforeFailure = nth; }
AllocationFailure::~AllocationFailure() { callsBeforeFailure = 0; }
bool AllocationFailure::struck() const { return callsBeforeFailure == 0; }

void noteCAllocatorCall() noexcept
{
    if (counting)
        ++cCalls;
}
} // namespace qvl::test
