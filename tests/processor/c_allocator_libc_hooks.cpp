#include "tests/processor/allocation_counter.h"

#include <cerrno>
#include <cstddef>

// The C allocator, interposed: the executable's definitions come before the C
// library's, so every malloc of the process (the JUCE code and the C++ library
// included) passes here, is noted and goes on to glibc's own allocator.

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        qvl::test::noteCAllocatorCall();
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_memalign (alignment, size);
}

void* valloc (std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    qvl::test::noteCAllocatorCall();
    return __libc_pvalloc (size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    qvl::test::noteCAllocatorCall();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr && size != 0)
        return ENOMEM;
    *result = p;
    return 0;
}
}
