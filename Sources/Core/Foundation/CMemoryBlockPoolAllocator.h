#pragma once
// The process-wide block-pool allocator. Small requests (up to 4080 bytes) are
// served from 255 size classes of 16-byte steps, each a pool of equal blocks on a
// spin-locked free list; larger requests go to the system heap with a header.
// Blocks that come back to a pool stay there until the pools are torn down at
// unload, so a warm pool serves the render thread without touching the system heap.
// A reserve sets blocks aside that only a real-time thread (one a
// RealTimeThreadMark names: the render thread) takes, once the free list is
// empty: what other threads take never eats into it.
//
// Every block handed out is 16-byte aligned and preceded by a header whose last
// byte names the size class (0 to 254) or 255 for a large block; in front of that
// byte the header holds the block size (pointer-sized). With KOR_POOL_SYSTEM_HEAP
// every block, pool class or large, is its own system allocation (so the
// sanitizers see overruns and leaks of single blocks); the header is the same,
// and each pool still counts the blocks it would hold in its chunks, so that a
// chunk it would have taken from the system heap is known (threadSystemTakes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Platform/SpinLock.h"

namespace kor {

// One size class: a pool of equal blocks carved from chunks of doubling size.
struct alignas(64) CMemoryBlockPool {
    static constexpr int kLargeClass = 255;
    // Bytes in front of every block: the pointer-sized size field, padding, and
    // the class byte immediately before the block.
    static constexpr std::size_t kHeaderSize = 16;
    static constexpr std::size_t kAlignment = 16;

    // Held by the one thread that is carving a new chunk for this class.
    OSSpinLock chunkLock = OS_SPINLOCK_INIT;
    // 128 blocks per chunk, 64 for blocks of 2048 bytes and more.
    int32_t maxBlocksPerChunk = 0;
    // Distance between two blocks of a chunk: block size + header.
    int32_t stride = 0;
    // This class's index, copied into the header byte of each of its blocks.
    uint8_t index = 0;
    // First free block; a free block's first pointer-sized word links the next.
    void* freeList = nullptr;
    // Held for a single push or pop of the free list.
    OSSpinLock freeListLock = OS_SPINLOCK_INIT;
    // Blocks in the next chunk: 1 at set-up, doubled after each chunk up to the maximum.
    int32_t nextChunkCount = 1;
    // Most recent chunk; a chunk's first word links the chunk allocated before it.
    void* chunkChain = nullptr;
    // The newest chunk's blocks not handed out yet, taken from the last one down
    // after the free list is empty (under the free-list lock): carveLeft blocks,
    // the next at carveNext. A block's header byte is written when it is handed
    // out, so that carving a chunk touches none of its memory but the first
    // block's.
    uint8_t* carveNext = nullptr;
    int32_t carveLeft = 0;
    // Blocks on the free list (under the free-list lock).
    int32_t freeCount = 0;
    // Blocks set aside by reserve for real-time threads, linked as the free list
    // is, and how many (under the free-list lock).
    void* reservedList = nullptr;
    int32_t reservedCount = 0;
    // With KOR_POOL_SYSTEM_HEAP, where no chunk is carved: the blocks the pool
    // would hold on its free list and in its newest chunk, and set aside (under
    // the free-list lock). A take finding none counts the chunk the pool would carve.
    int32_t heapFreeCount = 0;
    int32_t heapReservedCount = 0;

    constexpr CMemoryBlockPool() = default;
    // The set-up state of class i.
    explicit constexpr CMemoryBlockPool(int i)
        : maxBlocksPerChunk(blockSizeOf(i) >= 2048 ? 64 : 128),
          stride(static_cast<int32_t>(blockSizeOf(i) + kHeaderSize)),
          index(static_cast<uint8_t>(i)) {}

    static constexpr std::size_t blockSizeOf(int i) { return 16 * static_cast<std::size_t>(i + 1); }
    std::size_t blockSize() const { return blockSizeOf(index); }

    // One block of this class: from the free list, else the newest chunk's next
    // block not yet handed out, else (on a real-time thread) a block set aside,
    // else from a new chunk.
    void* allocate();
    // Pushes a block of this class onto the free list.
    void release(void* block);
    // Called when the free list and the newest chunk are empty: carves a new
    // chunk (or, while another thread carves one, waits for a block to reach the
    // free list or the chunk); returns a block.
    void* allocateBlocks();
    // A block from the free list or the newest chunk, or null; takes the
    // free-list lock.
    void* takeFree();
    // takeFree, and on a real-time thread then a block set aside, or null.
    void* takeAvailable(bool realTime);
    // Blocks this class hands out to a real-time thread without a new chunk: the
    // free list's, the newest chunk's not yet handed out, and those set aside.
    int32_t availableBlocks();
    // Blocks set aside for real-time threads (with KOR_POOL_SYSTEM_HEAP, those
    // counted as set aside).
    int32_t reservedBlocks();
    // Sets blocks aside until at least count wait for real-time threads, on the
    // calling thread (from the free list, else from new chunks), so that a thread
    // that must not call the system heap (the render thread) can then take that
    // many whatever other threads take meanwhile. With KOR_POOL_SYSTEM_HEAP only
    // counted (the chunks the pool would carve, see heapFreeCount).
    void reserve(int32_t count);
    // Carves the next chunk on the calling thread and leaves all its blocks to
    // hand out; the blocks of the chunk before that were not handed out go onto
    // the free list.
    void addChunk();
    // With the chunk lock held: a new chunk from the system heap, linked into the
    // chain; the previous chunk's blocks not handed out yet go onto the free
    // list (written outside the free-list lock: until they are on it, the pool
    // counts them nowhere), the new chunk's blocks from index `taken` on are left
    // to hand out (those before it are the caller's). Gives the chunk's first block; lets
    // the chunk lock go and throws when the system heap has no room.
    uint8_t* carveChunk(int32_t taken);
    // With KOR_POOL_SYSTEM_HEAP: counts a take against heapFreeCount (on a
    // real-time thread then heapReservedCount), counting the chunk the pool
    // would carve when it holds no block.
    void countHeapTake(bool realTime);
    // Gives every chunk back to the system heap, the most recent first, and
    // returns the record to its set-up state. Every block of the class becomes
    // invalid; only safe when no block of the class is in use any more.
    void releaseChunks();
};

class CMemoryBlockPoolAllocator {
public:
    static constexpr int kClassCount = 255;
    static constexpr std::size_t kMaxPoolSize = 16 * kClassCount; // 4080

    CMemoryBlockPoolAllocator() = delete;

    // At least size bytes (exactly the class's block size for a pool block),
    // 16-byte aligned; never null (throws std::bad_alloc if the system heap refuses).
    static void* allocmem(unsigned long size);
    // Returns a block from allocmem or reallocmem; null is ignored.
    static void freemem(void* block);
    // A new block of size bytes holding the old contents as far as both reach; the
    // old block is released. The block always moves. Null behaves as allocmem.
    static void* reallocmem(void* block, unsigned long size);

    // The size class a request goes to, or 255 for a large block.
    static constexpr int classOf(unsigned long size) {
        if (size == 0)
            return 0;
        if (size > kMaxPoolSize)
            return CMemoryBlockPool::kLargeClass;
        return static_cast<int>((size + 15) / 16) - 1;
    }
    // The header byte of a block handed out by this allocator.
    static uint8_t headerClass(const void* block) { return static_cast<const uint8_t*>(block)[-1]; }
    // The size field of the header: the requested size of a large block, the class size otherwise.
    static std::size_t headerSize(const void* block);
    // The usable size of a block: the class size, or the requested size of a large block.
    static std::size_t blockSize(const void* block);

    // Sets at least count blocks of the class of size aside for real-time threads
    // (see CMemoryBlockPool::reserve); large sizes are ignored. How many a
    // real-time thread can take now.
    static void reserve(unsigned long size, int32_t count);
    static int32_t availableBlocks(unsigned long size);
    // The blocks of the class of size set aside for real-time threads (with
    // KOR_POOL_SYSTEM_HEAP, those the pool counts as set aside); 0 for a large size.
    static int32_t reservedBlocks(unsigned long size);

    // A real-time thread's mark: a slot of a process-wide table of 64 (no
    // thread-local storage, which a library loaded at run time may have to
    // allocate on a thread's first use) that names one thread at a time, whose
    // takes may use the blocks reserves set aside. The plug-in core holds one and
    // names the thread of its latest render call, so that the host's calls on
    // that thread between render calls count too. With every slot taken a mark
    // names nothing.
    class RealTimeThreadMark {
    public:
        RealTimeThreadMark();
        ~RealTimeThreadMark();
        RealTimeThreadMark(const RealTimeThreadMark&) = delete;
        RealTimeThreadMark& operator=(const RealTimeThreadMark&) = delete;
        // Names the calling thread from now on (the one named before no more);
        // a load and a compare when it is named already.
        void markCallingThread();
        // Whether this mark names the calling thread (false without a slot).
        bool namesCallingThread() const;

    private:
        int slot = -1;
    };
    // Names the calling thread while it lives.
    class RealTimeScope : public RealTimeThreadMark {
    public:
        RealTimeScope() { markCallingThread(); }
    };
    // Whether a mark names the calling thread.
    static bool isRealTimeThread();

    // Bytes the allocator holds from the system heap now (pool chunks and blocks of
    // their own, headers included), and the most it has held since the last
    // resetPeakSystemBytes: lets a test bound the memory one operation takes.
    static std::size_t getSystemBytes();
    static std::size_t getPeakSystemBytes();
    static void resetPeakSystemBytes();

    // What the calling thread took from the system heap through the allocator
    // since it started: pool chunks (with KOR_POOL_SYSTEM_HEAP the chunks the
    // pools would have carved, which are no system calls there), large blocks,
    // and with KOR_POOL_SYSTEM_HEAP the pool blocks given a system allocation of
    // their own. A thread that must not call the system heap (the render thread)
    // is tested with these: a chunk counts the same in both builds.
    struct ThreadSystemTakes {
        uint64_t chunks = 0;
        uint64_t largeBlocks = 0;
        uint64_t ownBlocks = 0;
    };
    static ThreadSystemTakes threadSystemTakes();

    // Gives every chunk of every pool back to the system heap, class 254 down to 0.
    // Called once at unload, after every other static object is gone: every pool
    // block still in use becomes invalid. Large blocks are not tracked.
    static void releasePools();

    // The 255 pool records. Constant-initialised, so they are ready before any
    // static object of any translation unit allocates.
    static std::array<CMemoryBlockPool, kClassCount> Pools;
};

// A sum of pool blocks, per size class, that a thread which must not call the
// system heap (the render thread) may take: parts add what they may take, and
// apply sets that many (plus a margin) aside for real-time threads in each class
// at once. Other threads never take blocks set aside; a real-time thread takes
// them only when a class's free list is empty, so apply again at each point
// after which the render thread may have used them (its blocks given back go to
// the free list). Large sizes (above 4080 bytes) are not pool blocks and are
// ignored.
class CMemoryBlockReserve {
public:
    // count blocks of the class of size.
    void add(std::size_t size, int32_t count);
    // Every class's blocks of other.
    void add(const CMemoryBlockReserve& other);
    // Blocks summed for the class of size.
    int32_t countOf(std::size_t size) const;
    // Every class that has blocks summed: at least its sum plus a quarter (and
    // at least margin) set aside, carving chunks on the calling thread.
    void apply(int32_t margin) const;

private:
    std::array<int32_t, 255> counts{};
};

// The root of the framework's classes: their objects live in pool blocks.
class CCheckedObject {
public:
    static void* operator new(std::size_t size) { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void operator delete(void* block) noexcept { CMemoryBlockPoolAllocator::freemem(block); }
    // In-place construction (the init arrays) must stay available to descendants.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// The number of bits needed to write value in base 2, 0 counting as 1 bit.
// value >= 0.
int getBitOccupancy(int value);

} // namespace kor
