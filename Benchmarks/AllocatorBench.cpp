// The block-pool allocator against the C library's malloc/free for small blocks,
// on one thread and on four at once. Each iteration allocates a batch of blocks,
// touches them and releases them in reverse order (the pattern of short-lived
// framework objects), so the pools run warm after the first iterations.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBatch = 64;

struct PoolHeap {
    static void* alloc(std::size_t size) { return kor::CMemoryBlockPoolAllocator::allocmem(size); }
    static void release(void* block) { kor::CMemoryBlockPoolAllocator::freemem(block); }
};

struct SystemHeap {
    static void* alloc(std::size_t size) { return std::malloc(size); }
    static void release(void* block) { std::free(block); }
};

template <class Heap>
void BM_AllocFree(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = Heap::alloc(size);
            static_cast<char*>(blocks[i])[0] = static_cast<char>(i);
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = kBatch - 1; i >= 0; --i)
            Heap::release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Interleaved sizes with releases out of allocation order.
template <class Heap>
void BM_MixedSizes(benchmark::State& state) {
    static constexpr std::size_t sizes[] = {16, 24, 64, 100, 256, 40, 1024, 48};
    void* blocks[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = Heap::alloc(sizes[i % 8]);
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; i += 2)
            Heap::release(blocks[i]);
        for (int i = 1; i < kBatch; i += 2)
            Heap::release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

} // namespace

BENCHMARK_TEMPLATE(BM_AllocFree, PoolHeap)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_TEMPLATE(BM_AllocFree, SystemHeap)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK_TEMPLATE(BM_AllocFree, PoolHeap)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_AllocFree, SystemHeap)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MixedSizes, PoolHeap);
BENCHMARK_TEMPLATE(BM_MixedSizes, SystemHeap);
BENCHMARK_TEMPLATE(BM_MixedSizes, PoolHeap)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MixedSizes, SystemHeap)->Threads(4)->UseRealTime();
