// Replaces the global allocation functions of this test binary with ones that
// count per thread and otherwise behave as the system's. Under AddressSanitizer,
// whose runtime owns malloc and its kin, the runtime's allocation hook counts
// instead. The memory pools' own takes (chunks, large blocks, and the blocks of
// their own with KOR_POOL_SYSTEM_HEAP) come from the pools' per-thread count.
#include "Support/AllocationCounter.h"

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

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

#if defined(KOR_TEST_SANITIZED)
extern "C" {
// The sanitizer runtime's allocation hooks (declared here: GCC ships no header
// for them). The malloc hook runs on the allocating thread for every allocation.
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
}
#else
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

#if defined(KOR_POOL_SYSTEM_HEAP) && KOR_POOL_SYSTEM_HEAP
[[maybe_unused]] constexpr bool kPoolSystemHeap = true;
#else
[[maybe_unused]] constexpr bool kPoolSystemHeap = false;
#endif

#if defined(KOR_TEST_SANITIZED)
// Every allocation the runtime makes for this thread, whatever its form, comes
// through its hook (operator new calls malloc below, so it is not counted twice).
inline void noteAllocation() {}

void countingMallocHook(const volatile void*, std::size_t) {
    if (tDepth > 0)
        ++tCount;
}
void countingFreeHook(const volatile void*) {}

// Installed before main, so that the first counter already counts.
[[maybe_unused]] const int HooksInstalled = __sanitizer_install_malloc_and_free_hooks(countingMallocHook, countingFreeHook);
#else
inline void noteAllocation() {
    if (tDepth > 0)
        ++tCount;
}
#endif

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

namespace {

AllocationCounter::Marks marksNow() {
    const kor::CMemoryBlockPoolAllocator::ThreadSystemTakes pool = kor::CMemoryBlockPoolAllocator::threadSystemTakes();
    AllocationCounter::Marks marks;
    marks.counted = tCount;
    marks.aligned = tAligned;
    marks.chunks = static_cast<long>(pool.chunks);
    marks.largeBlocks = static_cast<long>(pool.largeBlocks);
    marks.ownBlocks = static_cast<long>(pool.ownBlocks);
    return marks;
}

} // namespace

AllocationCounter::AllocationCounter() : start_(marksNow()) { ++tDepth; }
AllocationCounter::~AllocationCounter() { --tDepth; }

// The pools' system calls are taken out of what the allocation functions
// counted and given as the pools' own: a chunk (carved, or with
// KOR_POOL_SYSTEM_HEAP one the pool would carve) and a large block count in
// alignedCount, a pool block of its own counts nowhere.
long AllocationCounter::count() const {
    const Marks now = marksNow();
    const long counted = now.counted - start_.counted;
#if defined(KOR_TEST_SANITIZED)
    // Every call of the pools reached the hook: blocks of their own, large blocks
    // and, without KOR_POOL_SYSTEM_HEAP, the chunks.
    const long pools = (now.ownBlocks - start_.ownBlocks) + (now.largeBlocks - start_.largeBlocks) +
                       (kPoolSystemHeap ? 0 : now.chunks - start_.chunks);
    return counted - pools;
#else
    return counted;
#endif
}

long AllocationCounter::alignedCount() const {
    const Marks now = marksNow();
#if defined(KOR_TEST_SANITIZED)
    return (now.chunks - start_.chunks) + (now.largeBlocks - start_.largeBlocks);
#else
    // The pools' calls are aligned-form calls: the blocks of their own are not
    // counted, and the chunks a system-heap pool would carve are.
    long aligned = (now.aligned - start_.aligned) - (now.ownBlocks - start_.ownBlocks);
    if (kPoolSystemHeap)
        aligned += now.chunks - start_.chunks;
    return aligned;
#endif
}

long AllocationCounter::poolChunks() const { return marksNow().chunks - start_.chunks; }

bool AllocationCounter::countsMalloc() { return true; }

} // namespace kortest
