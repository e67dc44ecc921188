#pragma once

#include <cstddef>

namespace qvl::test
{
/** Counts heap allocations made by this thread while it lives. The test binary
    replaces the global operator new to do the counting. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;
};
} // namespace qvl::test
