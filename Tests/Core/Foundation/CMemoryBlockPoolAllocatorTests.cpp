#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Support/Watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using kor::CMemoryBlockPool;
using kor::CMemoryBlockPoolAllocator;

namespace {

#if defined(KOR_POOL_SYSTEM_HEAP) && KOR_POOL_SYSTEM_HEAP
constexpr bool kSystemHeap = true;
#else
constexpr bool kSystemHeap = false;
#endif

int chainLength(const CMemoryBlockPool& pool) {
    int length = 0;
    for (void* chunk = pool.chunkChain; chunk; std::memcpy(&chunk, chunk, sizeof chunk))
        ++length;
    return length;
}

} // namespace

TEST(CMemoryBlockPoolAllocator, SizeClassesAndHeaders) {
    struct Case {
        unsigned long request;
        int headerByte;
        std::size_t usable;
    };
    const Case cases[] = {
        {0, 0, 16},      {1, 0, 16},       {16, 0, 16},       {17, 1, 32},         {32, 1, 32},
        {33, 2, 48},     {2047, 127, 2048}, {4065, 254, 4080}, {4080, 254, 4080},   {4081, 255, 4081},
        {5000, 255, 5000}, {100000, 255, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(CMemoryBlockPoolAllocator::classOf(c.request), c.headerByte);
        void* block = CMemoryBlockPoolAllocator::allocmem(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(block), c.headerByte);
        EXPECT_EQ(CMemoryBlockPoolAllocator::blockSize(block), c.usable);
        if (c.headerByte == 255) {
            EXPECT_EQ(CMemoryBlockPoolAllocator::headerSize(block), c.request);
        }
        // The whole usable size is writable.
        std::memset(block, 0xA5, c.usable);
        CMemoryBlockPoolAllocator::freemem(block);
    }
}

TEST(CMemoryBlockPoolAllocator, PoolRecordsAreSetUpBeforeUse) {
    for (int i = 0; i < CMemoryBlockPoolAllocator::kClassCount; ++i) {
        const CMemoryBlockPool& pool = CMemoryBlockPoolAllocator::Pools[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(pool.index, i);
        EXPECT_EQ(pool.blockSize(), 16u * static_cast<unsigned>(i + 1));
        EXPECT_EQ(pool.stride, 16 * (i + 1) + 16);
        EXPECT_EQ(pool.maxBlocksPerChunk, i < 127 ? 128 : 64);
    }
}

TEST(CMemoryBlockPoolAllocator, EveryBlockIs16ByteAligned) {
    std::vector<void*> blocks;
    for (unsigned long size = 0; size < 5000; size += 7)
        for (int k = 0; k < 3; ++k)
            blocks.push_back(CMemoryBlockPoolAllocator::allocmem(size));
    for (void* block : blocks) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        CMemoryBlockPoolAllocator::freemem(block);
    }
}

TEST(CMemoryBlockPool, ChunksDoubleUpToTheMaximum) {
    if (kSystemHeap)
        GTEST_SKIP() << "every block is its own system allocation";
    for (int cls : {3, 126, 127, 254}) {
        SCOPED_TRACE(cls);
        CMemoryBlockPool pool(cls);
        const int maximum = pool.maxBlocksPerChunk;
        // Allocations that take a new chunk: after 1, 1+2, 1+2+4, ... blocks.
        std::vector<int> expectedChunkSizes;
        for (int size = 1; size < maximum; size *= 2)
            expectedChunkSizes.push_back(size);
        expectedChunkSizes.push_back(maximum);
        expectedChunkSizes.push_back(maximum);

        std::set<uintptr_t> seen;
        std::vector<void*> blocks;
        int chunks = 0;
        for (int chunkSize : expectedChunkSizes) {
            for (int k = 0; k < chunkSize; ++k) {
                void* block = pool.allocate();
                // Only the first block of a chunk calls the system heap.
                EXPECT_EQ(chainLength(pool), chunks + 1);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
                EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(block), cls);
                EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(block)).second);
                std::memset(block, cls, pool.blockSize()); // must not reach a neighbour's header
                blocks.push_back(block);
            }
            ++chunks;
            EXPECT_EQ(pool.freeList, nullptr);
        }
        for (void* block : blocks)
            EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(block), cls);
        for (void* block : blocks)
            pool.release(block);
        pool.releaseChunks();
        EXPECT_EQ(pool.chunkChain, nullptr);
        EXPECT_EQ(pool.freeList, nullptr);
        EXPECT_EQ(pool.nextChunkCount, 1);
    }
}

TEST(CMemoryBlockPool, FirstFiveAllocationsTakeChunksOfOneTwoAndFour) {
    if (kSystemHeap)
        GTEST_SKIP() << "every block is its own system allocation";
    CMemoryBlockPool pool(9);
    const int expectedChains[] = {1, 2, 2, 3, 3};
    std::vector<void*> blocks;
    for (int expected : expectedChains) {
        blocks.push_back(pool.allocate());
        EXPECT_EQ(chainLength(pool), expected);
    }
    // The chunk of two handed out its first block, then its second; the chunk
    // of four hands out its other blocks last first, and lists none of them
    // before they are taken.
    auto* first4 = static_cast<uint8_t*>(blocks[3]);
    EXPECT_EQ(blocks[4], first4 + 3 * static_cast<std::size_t>(pool.stride));
    EXPECT_EQ(pool.freeList, nullptr);
    EXPECT_EQ(pool.carveLeft, 2);
    blocks.push_back(pool.allocate());
    EXPECT_EQ(blocks[5], first4 + 2 * static_cast<std::size_t>(pool.stride));
    EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(blocks[5]), 9);
    // A block released now is taken before the chunk's rest.
    pool.release(blocks[1]);
    EXPECT_EQ(pool.allocate(), blocks[1]);
    EXPECT_EQ(pool.allocate(), first4 + static_cast<std::size_t>(pool.stride));
    EXPECT_EQ(pool.carveLeft, 0);
    pool.releaseChunks();
}

TEST(CMemoryBlockPoolAllocator, ReleasedBlocksComeBackLastInFirstOut) {
    if (kSystemHeap)
        GTEST_SKIP() << "every block is its own system allocation";
    void* a = CMemoryBlockPoolAllocator::allocmem(200);
    void* b = CMemoryBlockPoolAllocator::allocmem(200);
    void* c = CMemoryBlockPoolAllocator::allocmem(200);
    CMemoryBlockPoolAllocator::freemem(a);
    CMemoryBlockPoolAllocator::freemem(c);
    CMemoryBlockPoolAllocator::freemem(b);
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(193), b);
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(208), c);
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(200), a);
    for (void* block : {a, b, c})
        CMemoryBlockPoolAllocator::freemem(block);
}

TEST(CMemoryBlockPoolAllocator, ReallocCopiesWhatBothBlocksHold) {
    struct Case {
        unsigned long from, to;
        std::size_t copied;
    };
    // A pool block's old size is its class size, not the size once requested.
    const Case cases[] = {{10, 100, 16}, {100, 10, 10}, {5000, 4100, 4100}, {4100, 5000, 4100},
                          {300, 6000, 304}, {6000, 300, 300}, {48, 48, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.to);
        auto* block = static_cast<uint8_t*>(CMemoryBlockPoolAllocator::allocmem(c.from));
        const std::size_t oldUsable = CMemoryBlockPoolAllocator::blockSize(block);
        for (std::size_t i = 0; i < oldUsable; ++i)
            block[i] = static_cast<uint8_t>(i * 7 + 3);
        auto* moved = static_cast<uint8_t*>(CMemoryBlockPoolAllocator::reallocmem(block, c.to));
        EXPECT_NE(moved, block) << "the block always moves";
        EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(moved), CMemoryBlockPoolAllocator::classOf(c.to));
        std::size_t same = 0;
        while (same < c.copied && moved[same] == static_cast<uint8_t>(same * 7 + 3))
            ++same;
        EXPECT_EQ(same, c.copied);
        CMemoryBlockPoolAllocator::freemem(moved);
    }
    void* fresh = CMemoryBlockPoolAllocator::reallocmem(nullptr, 70);
    EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(fresh), 4);
    CMemoryBlockPoolAllocator::freemem(fresh);
    CMemoryBlockPoolAllocator::freemem(nullptr);
}

TEST(CMemoryBlockPool, ReleaseChunksReturnsTheRecordToItsSetUpState) {
    CMemoryBlockPool pool(20);
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(pool.allocate());
    for (void* block : blocks)
        pool.release(block);
    pool.releaseChunks();
    const CMemoryBlockPool fresh(20);
    EXPECT_EQ(pool.chunkChain, nullptr);
    EXPECT_EQ(pool.freeList, nullptr);
    EXPECT_EQ(pool.nextChunkCount, fresh.nextChunkCount);
    EXPECT_EQ(pool.stride, fresh.stride);
    EXPECT_EQ(pool.index, 20);
    // Usable again afterwards.
    void* again = pool.allocate();
    EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(again), 20);
    pool.release(again);
    pool.releaseChunks();
}

// A reserve carves on the calling thread the blocks a real-time thread then
// takes without a new chunk: from a cold pool, from one whose newest chunk is
// partly handed out, from one with a block on its free list, and from one whose
// free list holds more blocks than the reserve misses (40 taken and given back);
// a reserve already met carves nothing. With every block on the system heap a
// reserve takes nothing.
TEST(CMemoryBlockPool, AReserveServesThatManyBlocksWithoutANewChunk) {
    for (int cls : {9, 254}) {
        for (int count : {1, 5, 80, 200}) {
            for (int before : {0, 2, 3, 40}) {
                SCOPED_TRACE(::testing::Message() << cls << " " << count << " " << before);
                CMemoryBlockPool pool(cls);
                std::vector<void*> held;
                for (int i = 0; i < before; ++i)
                    held.push_back(pool.allocate());
                if (before == 3) { // one back on the free list
                    pool.release(held.back());
                    held.pop_back();
                }
                if (before == 40) { // all back on the free list
                    for (void* block : held)
                        pool.release(block);
                    held.clear();
                }
                pool.reserve(count);
                if (kSystemHeap) {
                    EXPECT_EQ(pool.availableBlocks(), 0);
                    EXPECT_EQ(pool.chunkChain, nullptr);
                } else {
                    const int available = pool.availableBlocks();
                    EXPECT_GE(available, count);
                    const int chunks = chainLength(pool);
                    std::set<void*> taken;
                    const CMemoryBlockPoolAllocator::RealTimeScope realTime;
                    for (int i = 0; i < count; ++i) {
                        void* block = pool.allocate();
                        EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(block), cls);
                        EXPECT_TRUE(taken.insert(block).second);
                        EXPECT_EQ(std::count(held.begin(), held.end(), block), 0);
                    }
                    EXPECT_EQ(chainLength(pool), chunks);
                    EXPECT_EQ(pool.availableBlocks(), available - count);
                    for (void* block : taken)
                        pool.release(block);
                    EXPECT_EQ(pool.availableBlocks(), available);
                    pool.reserve(count);
                    EXPECT_EQ(chainLength(pool), chunks);
                }
                for (void* block : held)
                    pool.release(block);
                pool.releaseChunks();
            }
        }
    }
    // Large sizes have no pool to reserve in.
    CMemoryBlockPoolAllocator::reserve(CMemoryBlockPoolAllocator::kMaxPoolSize + 1, 4);
    EXPECT_EQ(CMemoryBlockPoolAllocator::availableBlocks(CMemoryBlockPoolAllocator::kMaxPoolSize + 1), 0);
}

// Blocks a reserve sets aside serve real-time threads alone: other threads'
// takes leave them (and carve a chunk of their own once the free list is
// empty), so a burst on another thread between the reserve and the real-time
// thread's takes costs that thread no chunk. A real-time thread takes the free
// list's blocks first, then the ones set aside; blocks given back go to the
// free list, and a reserve sets aside again what was taken. With every block on
// the system heap the pool counts what it would hold: the chunks it would carve
// come out the same (threadSystemTakes).
TEST(CMemoryBlockPool, BlocksSetAsideServeOnlyRealTimeThreads) {
    for (int count : {1, 20, 200}) {
        SCOPED_TRACE(count);
        CMemoryBlockPool pool(30);
        pool.reserve(count);
        EXPECT_EQ(pool.reservedBlocks(), count);
        // Another thread takes everything the free list and the newest chunk
        // hold, and more.
        std::vector<void*> other;
        uint64_t otherChunks = 0;
        std::thread([&] {
            const uint64_t before = CMemoryBlockPoolAllocator::threadSystemTakes().chunks;
            for (int i = 0; i < count + 5; ++i)
                other.push_back(pool.allocate());
            otherChunks = CMemoryBlockPoolAllocator::threadSystemTakes().chunks - before;
        }).join();
        EXPECT_EQ(pool.reservedBlocks(), count);
        EXPECT_GE(otherChunks, 1u);
        // The real-time thread takes the blocks set aside, none of the other's.
        std::vector<void*> own;
        uint64_t ownChunks = 0;
        std::thread([&] {
            const CMemoryBlockPoolAllocator::RealTimeScope realTime;
            EXPECT_TRUE(CMemoryBlockPoolAllocator::isRealTimeThread());
            const uint64_t before = CMemoryBlockPoolAllocator::threadSystemTakes().chunks;
            // What is left on the free list or in the newest chunk comes first,
            // then the blocks set aside.
            for (int i = 0; i < 100000 && pool.reservedBlocks() > 0; ++i)
                own.push_back(pool.allocate());
            ownChunks = CMemoryBlockPoolAllocator::threadSystemTakes().chunks - before;
        }).join();
        EXPECT_FALSE(CMemoryBlockPoolAllocator::isRealTimeThread());
        EXPECT_EQ(ownChunks, 0u);
        EXPECT_EQ(pool.reservedBlocks(), 0);
        EXPECT_GE(own.size(), static_cast<size_t>(count));
        if (!kSystemHeap) {
            std::set<void*> all(other.begin(), other.end());
            all.insert(own.begin(), own.end());
            EXPECT_EQ(all.size(), other.size() + own.size());
        }
        // Given back, they go to the free list; a reserve sets them aside again
        // without a new chunk.
        for (void* block : own)
            pool.release(block);
        const uint64_t before = CMemoryBlockPoolAllocator::threadSystemTakes().chunks;
        pool.reserve(count);
        EXPECT_EQ(CMemoryBlockPoolAllocator::threadSystemTakes().chunks - before, 0u);
        EXPECT_EQ(pool.reservedBlocks(), count);
        for (void* block : other)
            pool.release(block);
        pool.releaseChunks();
        EXPECT_EQ(pool.reservedBlocks(), 0);
    }
}

namespace {

// Memory whose pages stop the first thread that touches them until released: a
// user-fault descriptor registered on a range whose pages are dropped first.
class StallingPages {
public:
    // False (with the reason) when the system gives no user-fault descriptor.
    bool open(std::string& reason) {
        fd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC));
        if (fd < 0) {
            reason = std::string("no user-fault descriptor: ") + std::strerror(errno);
            return false;
        }
        uffdio_api api{};
        api.api = UFFD_API;
        if (ioctl(fd, UFFDIO_API, &api) != 0) {
            reason = std::string("user-fault API refused: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    // The whole pages inside [from, to) stop their first toucher.
    bool stall(uint8_t* from, uint8_t* to) {
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        start = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
        length = ((reinterpret_cast<uintptr_t>(to) & ~(page - 1)) - start);
        if (madvise(reinterpret_cast<void*>(start), length, MADV_DONTNEED) != 0)
            return false;
        uffdio_register reg{};
        reg.range = {start, length};
        reg.mode = UFFDIO_REGISTER_MODE_MISSING;
        return ioctl(fd, UFFDIO_REGISTER, &reg) == 0;
    }
    // Waits until a thread touches one of the pages and is stopped there.
    bool waitForToucher() {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, -1) != 1)
            return false;
        uffd_msg message{};
        return read(fd, &message, sizeof message) == static_cast<ssize_t>(sizeof message) &&
               message.event == UFFD_EVENT_PAGEFAULT;
    }
    // Maps every page of the range (zero-filled) and lets the stopped thread go.
    void release() {
        uffdio_zeropage zero{};
        zero.range = {start, length};
        ioctl(fd, UFFDIO_ZEROPAGE, &zero);
        uffdio_range range{start, length};
        ioctl(fd, UFFDIO_UNREGISTER, &range);
    }
    ~StallingPages() {
        if (fd >= 0)
            close(fd);
    }

private:
    int fd = -1;
    uintptr_t start = 0;
    std::size_t length = 0;
};

} // namespace

// A thread carving a new chunk writes the blocks its previous chunk has not
// handed out yet (a page each for blocks of 4 KB) to put them on the free list;
// while a page it writes is still to be mapped, another thread takes and gives
// back a block of the class without waiting for it, and the written blocks all
// come to the free list.
TEST(CMemoryBlockPool, ATakeDoesNotWaitForTheBlocksOfTheLastChunkBeingWritten) {
    if (kSystemHeap)
        GTEST_SKIP() << "every block is its own system allocation";
    StallingPages pages;
    std::string reason;
    if (!pages.open(reason))
        GTEST_SKIP() << reason;
    const int cls = 254; // 4080-byte blocks, a 4 KB stride
    CMemoryBlockPool pool(cls);
    pool.nextChunkCount = pool.maxBlocksPerChunk;
    pool.addChunk();
    const int perChunk = pool.maxBlocksPerChunk;
    // One block handed out (the chunk's last); the others' pages are dropped and
    // stop the first thread that writes to them.
    void* taken = pool.allocate();
    auto* first = static_cast<uint8_t*>(pool.chunkChain) + CMemoryBlockPool::kHeaderSize;
    ASSERT_TRUE(pages.stall(first + pool.stride, first + static_cast<std::size_t>(perChunk - 2) * pool.stride));
    std::thread carver([&] { pool.addChunk(); });
    bool reached = false;
    {
        kortest::Watchdog watchdog("the carving thread reaching a stopped page", std::chrono::seconds(20));
        reached = pages.waitForToucher();
    }
    if (!reached) {
        // The carving thread is joined before the test ends, in either case.
        pages.release();
        carver.join();
        FAIL() << "the carving thread did not reach a stopped page";
    }
    void* other = nullptr;
    {
        kortest::Watchdog watchdog("a take and a release while the carving thread is stopped",
                                   std::chrono::seconds(20));
        other = pool.allocate();
        pool.release(other);
    }
    pages.release();
    carver.join();
    EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(other), cls);
    // The first chunk's other blocks and all of the second's.
    EXPECT_EQ(pool.availableBlocks(), (perChunk - 1) + perChunk);
    std::set<void*> all;
    for (int i = 0; i < (perChunk - 1) + perChunk; ++i) {
        void* block = pool.allocate();
        EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(block), cls);
        EXPECT_TRUE(all.insert(block).second);
    }
    EXPECT_EQ(all.count(taken), 0u);
    EXPECT_EQ(chainLength(pool), 2);
    for (void* block : all)
        pool.release(block);
    pool.release(taken);
    pool.releaseChunks();
}

namespace {

struct Pooled : kor::CCheckedObject {
    char payload[40];
    int value = 7;
};

} // namespace

TEST(CCheckedObject, DescendantsLiveInPoolBlocks) {
    Pooled* object = new Pooled();
    EXPECT_EQ(CMemoryBlockPoolAllocator::headerClass(object), CMemoryBlockPoolAllocator::classOf(sizeof(Pooled)));
    EXPECT_EQ(object->value, 7);
    delete object;

    alignas(Pooled) unsigned char place[sizeof(Pooled)];
    Pooled* inPlace = new (place) Pooled();
    EXPECT_EQ(static_cast<void*>(inPlace), static_cast<void*>(place));
    inPlace->~Pooled();
}

TEST(GetBitOccupancy, CountsBitsAndZeroNeedsOne) {
    const std::pair<int, int> cases[] = {{0, 1},       {1, 1},       {2, 2},        {3, 2},          {4, 3},
                                         {7, 3},       {255, 8},     {256, 9},      {65535, 16},     {65536, 17},
                                         {16777215, 24}, {16777216, 25}, {2147483647, 31}};
    for (auto [value, bits] : cases)
        EXPECT_EQ(kor::getBitOccupancy(value), bits) << value;
    std::mt19937 random(5);
    for (int i = 0; i < 100000; ++i) {
        const unsigned value = random() >> (random() % 32);
        const int expected = value == 0 ? 1 : static_cast<int>(std::bit_width(value));
        ASSERT_EQ(kor::getBitOccupancy(static_cast<int>(value)), expected) << value;
    }
    // The smallest power of two above n.
    EXPECT_EQ(1 << kor::getBitOccupancy(100), 128);
    EXPECT_EQ(1 << kor::getBitOccupancy(128), 256);
}

namespace {

// Each live block is filled with its owner's token; a block handed out twice is
// overwritten by its second owner and fails the check when the first releases it.
template <class Allocate, class Release>
void hammer(int threadCount, int rounds, Allocate allocate, Release release, const std::vector<std::size_t>& sizes) {
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t + 1));
            struct Live {
                uint64_t* block;
                std::size_t words;
                uint64_t token;
            };
            std::vector<Live> live;
            auto check = [&](const Live& item) {
                for (std::size_t w = 0; w < item.words; ++w)
                    if (item.block[w] != item.token)
                        failed = true;
            };
            ready.fetch_add(1);
            while (ready.load() < threadCount) {
            }
            for (int round = 0; round < rounds; ++round) {
                const bool grow = live.size() < 8 || (live.size() < 200 && random() % 2 == 0);
                if (grow) {
                    const std::size_t size = sizes[random() % sizes.size()];
                    auto* block = static_cast<uint64_t*>(allocate(size));
                    const uint64_t token = (static_cast<uint64_t>(t) << 48) | static_cast<uint64_t>(round);
                    const std::size_t words = std::max<std::size_t>(size / 8, 1);
                    for (std::size_t w = 0; w < words; ++w)
                        block[w] = token;
                    live.push_back({block, words, token});
                } else {
                    const std::size_t pick = random() % live.size();
                    check(live[pick]);
                    release(live[pick].block);
                    live[pick] = live.back();
                    live.pop_back();
                }
            }
            for (const Live& item : live) {
                check(item);
                release(item.block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed.load());
}

} // namespace

TEST(CMemoryBlockPoolAllocator, FourThreadsAllocateAndReleaseConcurrently) {
    hammer(
        4, 200000, [](std::size_t size) { return CMemoryBlockPoolAllocator::allocmem(size); },
        [](void* block) { CMemoryBlockPoolAllocator::freemem(block); }, {8, 16, 24, 64, 100, 256, 1024, 4080, 5000});
}

TEST(CMemoryBlockPool, FourThreadsCarveChunksOfAColdPoolConcurrently) {
    // A fresh record, so the threads meet while chunks are being carved.
    for (int repeat = 0; repeat < 20; ++repeat) {
        CMemoryBlockPool pool(2);
        hammer(
            4, 5000, [&](std::size_t) { return pool.allocate(); }, [&](void* block) { pool.release(block); }, {48});
        if (!kSystemHeap) {
            // Every block handed out is back on the free list exactly once, and
            // with the newest chunk's blocks not handed out yet they make up
            // every block carved.
            std::set<void*> listed;
            for (void* block = pool.freeList; block; std::memcpy(&block, block, sizeof block))
                ASSERT_TRUE(listed.insert(block).second);
            int carved = 0;
            for (int chunk = 0, size = 1; chunk < chainLength(pool); ++chunk, size = std::min(size * 2, 128))
                carved += size;
            EXPECT_EQ(static_cast<int>(listed.size()) + pool.carveLeft, carved);
        }
        pool.releaseChunks();
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define KOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOR_TEST_ASAN 1
#endif
#endif

TEST(CMemoryBlockPoolAllocatorDeathTest, SystemHeapModeLetsTheSanitizerSeeOverruns) {
#if defined(KOR_TEST_ASAN)
    if (!kSystemHeap)
        GTEST_SKIP() << "pool blocks share chunks";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One byte past a 32-byte class block, and past a large block.
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(CMemoryBlockPoolAllocator::allocmem(20));
            block[32] = 1;
        },
        "heap-buffer-overflow");
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(CMemoryBlockPoolAllocator::allocmem(5000));
            block[5000] = 1;
        },
        "heap-buffer-overflow");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

// A reserve sums blocks per size class (sizes of one class add up, a large size
// counts nowhere) and applying it leaves each class it names with its sum plus
// a quarter, or the margin when that is more, available in the process-wide
// pools; a second apply takes no new chunk.
TEST(CMemoryBlockReserve, SumsPerClassAndMakesSumPlusMarginAvailable) {
    kor::CMemoryBlockReserve reserve;
    reserve.add(1000, 30);   // class 62 (993 .. 1008 bytes)
    reserve.add(1008, 10);   // the same class
    reserve.add(1009, 3);    // class 63
    reserve.add(4081, 100);  // a large block: no class
    reserve.add(1009, 0);    // nothing
    EXPECT_EQ(reserve.countOf(993), 40);
    EXPECT_EQ(reserve.countOf(1024), 3);
    EXPECT_EQ(reserve.countOf(4081), 0);
    EXPECT_EQ(reserve.countOf(16), 0);
    reserve.apply(8);
    if (kSystemHeap) {
        EXPECT_EQ(CMemoryBlockPoolAllocator::availableBlocks(1000), 0);
        return;
    }
    EXPECT_GE(CMemoryBlockPoolAllocator::availableBlocks(1000), 50); // 40 + 40 / 4
    EXPECT_GE(CMemoryBlockPoolAllocator::availableBlocks(1009), 11); // 3 + the margin
    const std::size_t held = CMemoryBlockPoolAllocator::getSystemBytes();
    reserve.apply(8);
    EXPECT_EQ(CMemoryBlockPoolAllocator::getSystemBytes(), held);
    // The blocks are set aside for a real-time thread to take without the system heap.
    EXPECT_GE(CMemoryBlockPoolAllocator::reservedBlocks(1000), 50);
    std::vector<void*> taken;
    {
        const CMemoryBlockPoolAllocator::RealTimeScope realTime;
        for (int i = 0; i < 50; ++i)
            taken.push_back(CMemoryBlockPoolAllocator::allocmem(1000));
    }
    EXPECT_EQ(CMemoryBlockPoolAllocator::getSystemBytes(), held);
    for (void* block : taken)
        CMemoryBlockPoolAllocator::freemem(block);
}

// Adding a reserve adds its count in every class, stopping at the largest count.
TEST(CMemoryBlockReserve, AddingAReserveSumsEachClassAndSaturates) {
    kor::CMemoryBlockReserve sum;
    sum.add(16, 5);
    sum.add(4080, INT32_MAX - 1);
    kor::CMemoryBlockReserve other;
    other.add(16, 7);
    other.add(272, 2);
    other.add(4080, 9);
    sum.add(other);
    sum.add(other);
    EXPECT_EQ(sum.countOf(16), 19);
    EXPECT_EQ(sum.countOf(272), 4);
    EXPECT_EQ(sum.countOf(4080), INT32_MAX);
    EXPECT_EQ(sum.countOf(32), 0);
    EXPECT_EQ(other.countOf(16), 7);
}
