#include "tests/processor/allocation_counter.h"

#include <sanitizer/allocator_interface.h>

// In a sanitizer build the sanitizer owns malloc and free; its allocation hooks
// see every call of the process instead.

namespace
{
void onAllocate (const volatile void*, std::size_t) { qvl::test::noteCAllocatorCall(); }
void onFree (const volatile void*) { qvl::test::noteCAllocatorCall(); }

const int installed = __sanitizer_install_malloc_and_free_hooks (onAllocate, onFree);
} // namespace
