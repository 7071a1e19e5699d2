#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

std::atomic<size_t> g_limit{SIZE_MAX};
thread_local size_t t_countdown = 0;

// True for the allocation that is to fail.
bool Refused(size_t size) noexcept {
    if (t_countdown > 0 && --t_countdown == 0) return true;
    return size > g_limit.load();
}

void* Allocate(size_t size) noexcept {
    if (Refused(size)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(size_t size, std::align_val_t alignment) noexcept {
    if (Refused(size)) return nullptr;
    const size_t align = static_cast<size_t>(alignment) < sizeof(void*) ? sizeof(void*) : static_cast<size_t>(alignment);
#if defined(_WIN32)
    return ::_aligned_malloc(size == 0 ? 1 : size, align);
#else
    void* block = nullptr;
    return ::posix_memalign(&block, align, size == 0 ? 1 : size) == 0 ? block : nullptr;
#endif
}

void FreeAligned(void* block) noexcept {
#if defined(_WIN32)
    ::_aligned_free(block);
#else
    std::free(block);
#endif
}

}  // namespace

void AllocationTest::SetLimit(size_t bytes) { g_limit = bytes; }
void AllocationTest::FailNth(size_t n) { t_countdown = n; }
bool AllocationTest::FailNthPending() { return t_countdown > 0; }

// These are the allocation functions of the whole program: the free below matches the malloc
// above and the aligned free matches the aligned allocation, whatever the compiler infers from the names.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t alignment) {
    if (void* block = AllocateAligned(size, alignment)) return block;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { FreeAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(block); }
