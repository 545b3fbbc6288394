#pragma once
// Counts heap allocations made by the calling thread while an instance is alive:
// every form of operator new, and (outside sanitizer builds, whose runtime owns
// them) malloc, calloc and realloc. Outside sanitizer builds the aligned forms
// (posix_memalign, aligned_alloc, memalign), which the memory pools take chunks
// and large blocks from, are counted apart (alignedCount). Other threads and
// other tests are not affected: counting is per thread and only while a counter exists.
namespace kortest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations counted since this counter was made.
    long count() const;
    // Whether malloc-family calls are counted too (not under the sanitizers).
    static bool countsMalloc();
    // Calls of the aligned forms since this counter was made: a memory pool that
    // grows, or a large pool block, on this thread. Not part of count(); always 0
    // under the sanitizers (see countsMalloc). With
    // KOR_TEST_ALLOCATION_TRACE set in the environment each one prints its
    // size and calling stack to stderr.
    long alignedCount() const;
    // count() and alignedCount() together: every call this thread made to the
    // system heap, a memory pool's new chunk included. What the render-path
    // tests count.
    long total() const { return count() + alignedCount(); }

private:
    long start_;
    long alignedStart_;
};

} // namespace kortest
