#pragma once
// Counts heap allocations made by the calling thread while an instance is alive:
// every form of operator new, malloc, calloc and realloc (under AddressSanitizer,
// whose runtime owns them, through its allocation hook), and apart from them
// what the memory pools take from the system heap (alignedCount): a new chunk
// and a large block. A chunk counts in every build: with KOR_POOL_SYSTEM_HEAP
// (the sanitizer build, where every pool block is a system allocation of its
// own) the pools count the chunks they would carve, and their blocks of their
// own count nowhere. Other threads and other tests are not affected: counting
// is per thread and only while a counter exists.
namespace kortest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations counted since this counter was made, but the pools' own takes.
    long count() const;
    // Whether malloc-family calls are counted too (in every build now: under the
    // sanitizers through their runtime's hook).
    static bool countsMalloc();
    // What the memory pools took from the system heap on this thread since this
    // counter was made: new chunks (see above) and large blocks; outside the
    // sanitizers also aligned-form calls (posix_memalign, aligned_alloc,
    // memalign) of other code, under them counted in count(). Not part of
    // count(). Outside the sanitizers, with KOR_TEST_ALLOCATION_TRACE set in the
    // environment each aligned-form call prints its size and calling stack to
    // stderr.
    long alignedCount() const;
    // New pool chunks alone (part of alignedCount).
    long poolChunks() const;
    // count() and alignedCount() together: every call this thread made to the
    // system heap, a memory pool's new chunk included. What the render-path
    // tests count.
    long total() const { return count() + alignedCount(); }

    // The per-thread marks a counter starts from.
    struct Marks {
        long counted = 0;
        long aligned = 0;
        long chunks = 0;
        long largeBlocks = 0;
        long ownBlocks = 0;
    };

private:
    Marks start_;
};

} // namespace kortest
