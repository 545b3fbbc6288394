// Replaces the global allocation functions of this test binary with ones that
// count per thread and otherwise behave as the system's.
#include "Support/AllocationCounter.h"

#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <execinfo.h>
#include <unistd.h>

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
void* __libc_memalign(std::size_t, std::size_t);
}
#endif

namespace {

thread_local int tDepth = 0;     // live counters on this thread
thread_local long tCount = 0;    // allocations counted on this thread
thread_local long tAligned = 0;  // aligned-form calls counted on this thread

inline void noteAllocation() {
    if (tDepth > 0)
        ++tCount;
}

#if !defined(KOR_TEST_SANITIZED)
// With KOR_TEST_ALLOCATION_TRACE set, every aligned-form call counted prints the
// calling stack to stderr (addresses; addr2line names them), which is how a pool
// growing on the render thread is traced to its caller.
thread_local bool tTracing = false;
void traceAligned(std::size_t size) {
    if (tTracing)
        return;
    static const bool enabled = std::getenv("KOR_TEST_ALLOCATION_TRACE") != nullptr;
    if (!enabled)
        return;
    tTracing = true;
    void* frames[48];
    const int n = backtrace(frames, 48);
    char head[80];
    const int length = std::snprintf(head, sizeof head, "--- counted aligned allocation of %zu bytes\n", size);
    (void)!write(2, head, static_cast<std::size_t>(length));
    backtrace_symbols_fd(frames, n, 2);
    tTracing = false;
}

// The aligned forms (posix_memalign, aligned_alloc, memalign) are counted apart:
// the memory pools take their chunks and large blocks from them, so this count
// shows a pool growing.
inline void noteAlignedAllocation(std::size_t size) {
    if (tDepth == 0)
        return;
    ++tAligned;
    traceAligned(size);
}
#endif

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
#if defined(KOR_TEST_SANITIZED)
    void* p = nullptr;
    if (posix_memalign(&p, a, size ? size : 1) != 0)
        return nullptr;
    return p;
#else
    return __libc_memalign(a, size ? size : 1);
#endif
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
// The aligned forms, counted apart (see noteAlignedAllocation).
int posix_memalign(void** out, std::size_t align, std::size_t size) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0)
        return EINVAL;
    noteAlignedAllocation(size);
    void* p = __libc_memalign(align, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void* aligned_alloc(std::size_t align, std::size_t size) {
    noteAlignedAllocation(size);
    return __libc_memalign(align, size);
}
void* memalign(std::size_t align, std::size_t size) {
    noteAlignedAllocation(size);
    return __libc_memalign(align, size);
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

AllocationCounter::AllocationCounter() : start_(tCount), alignedStart_(tAligned) { ++tDepth; }
AllocationCounter::~AllocationCounter() { --tDepth; }
long AllocationCounter::count() const { return tCount - start_; }
long AllocationCounter::alignedCount() const { return tAligned - alignedStart_; }

bool AllocationCounter::countsMalloc() {
#if defined(KOR_TEST_SANITIZED)
    return false;
#else
    return true;
#endif
}

} // namespace kortest
