#pragma once
// Counts heap allocations made by the calling thread while an instance is alive:
// every form of operator new, and (outside sanitizer builds, whose runtime owns
// them) malloc, calloc and realloc. Other threads and other tests are not
// affected: counting is per thread and only while a counter exists.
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

private:
    long start_;
};

} // namespace kortest
