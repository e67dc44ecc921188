#pragma once

#include <cstddef>

namespace qvl::test
{
/** Counts this thread's heap calls while it lives: operator new and delete, and
    the C allocator's calls (malloc, calloc, realloc, free, the aligned forms).
    The test binary replaces operator new and delete, and hooks the C allocator:
    by interposing it in a plain build, through the sanitizer's allocation hooks
    in a sanitizer build. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;       // operator new
    std::size_t releases() const;    // operator delete
    std::size_t cAllocatorCalls() const;
};

/** While it lives, this thread's operator new fails (throws std::bad_alloc) at
    its nth call from now on, once. */
class AllocationFailure
{
public:
    explicit AllocationFailure (std::size_t nth);
    ~AllocationFailure();

    bool struck() const;  // the failure has happened
};

/** Called by the C allocator hooks on every call, from any thread. */
void noteCAllocatorCall() noexcept;
} // namespace qvl::test
