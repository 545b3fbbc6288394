// Replaces the global allocation functions of this test binary with ones that
// count per thread and otherwise behave as the system's.
#include "Support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KOR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOR_TEST_SANITIZED 1
#endif
#endif

#if !defined(KOR_TEST_SANITIZED)
extern "C" {
// glibc's allocator under its internal names; the counting wrappers forward to it.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}
#endif

namespace {

thread_local int tDepth = 0;   // live counters on this thread
thread_local long tCount = 0;  // allocations counted on this thread

inline void noteAllocation() {
    if (tDepth > 0)
        ++tCount;
}

// The system allocator without counting: operator new counts itself once.
inline void* rawMalloc(std::size_t size) {
#if defined(KOR_TEST_SANITIZED)
    return std::malloc(size);
#else
    return __libc_malloc(size);
#endif
}

void* allocateOrThrow(std::size_t size) {
    noteAllocation();
    if (void* p = rawMalloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    noteAllocation();
    std::size_t a = static_cast<std::size_t>(align);
    if (a < sizeof(void*))
        a = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, a, size ? size : 1) != 0)
        return nullptr;
    return p;
}

} // namespace

#if !defined(KOR_TEST_SANITIZED)
extern "C" {
void* malloc(std::size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    noteAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    noteAllocation();
    return __libc_realloc(p, size);
}
}
#endif

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return rawMalloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return rawMalloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = allocateAligned(size, align))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = allocateAligned(size, align))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace kortest {

AllocationCounter::AllocationCounter() : start_(tCount) { ++tDepth; }
AllocationCounter::~AllocationCounter() { --tDepth; }
long AllocationCounter::count() const { return tCount - start_; }

bool AllocationCounter::countsMalloc() {
#if defined(KOR_TEST_SANITIZED)
    return false;
#else
    return true;
#endif
}

} // namespace kortest
