/*
 * Replaces the global allocation and deallocation functions so that each form of new takes memory
 * from malloc or posix_memalign and each form of delete hands it back with free. Throwing forms
 * raise CNewException when the heap refuses, while nothrow forms return null instead. Zero-byte
 * requests are rounded up to one byte, so a successful new never returns null.
 */
#include "NewException.h"

#include <cstdlib>

// Every form of the global allocation functions is replaced together, so that
// memory from any form goes back through the matching delete to the same heap.

extern "C" const char LauncherAllocationRule[] = "CNewException";

const char* CNewException::what() const noexcept
{
    return "CNewException: out of memory";
}

namespace {

void* Allocate(std::size_t size)
{
    // malloc(0) may return null; asking for one byte keeps the rule that new returns a non-null
    // pointer, so null here can only mean the heap is exhausted.
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) throw CNewException();
    return p;
}

void* AllocateAlignedOrNull(std::size_t size, std::align_val_t alignment) noexcept
{
    std::size_t align = static_cast<std::size_t>(alignment);
    // posix_memalign needs a power-of-two multiple of sizeof(void*), so a requested alignment of 4
    // on a 64-bit build is raised to 8.
    if (align < sizeof(void*)) align = sizeof(void*);
    void* p = nullptr;
    // A nonzero result (EINVAL or ENOMEM) is failure, and p is not used then.
    if (posix_memalign(&p, align, size != 0 ? size : 1) != 0) return nullptr;
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    void* p = AllocateAlignedOrNull(size, alignment);
    if (p == nullptr) throw CNewException();
    return p;
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Nothrow form: a failed malloc hands null to the caller instead of throwing.
    return std::malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAlignedOrNull(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAlignedOrNull(size, alignment);
}

void operator delete(void* p) noexcept
{
    // free releases posix_memalign memory as well, so one call serves aligned and plain blocks
    // alike; free(nullptr) does nothing.
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

// The size and alignment arguments are not needed, because free finds the block's size itself.
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
