#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <thread>
#include <utility>

namespace kor {

namespace {

static_assert(CMemoryBlockPool::kHeaderSize % CMemoryBlockPool::kAlignment == 0);
static_assert(sizeof(std::size_t) <= CMemoryBlockPool::kHeaderSize - 1);

#if defined(KOR_POOL_SYSTEM_HEAP) && KOR_POOL_SYSTEM_HEAP
constexpr bool kSystemHeap = true;
#else
constexpr bool kSystemHeap = false;
#endif

// A free block's or a chunk's first word links the next one.
inline void* readLink(const void* at) {
    void* link;
    std::memcpy(&link, at, sizeof link);
    return link;
}

inline void writeLink(void* at, void* link) { std::memcpy(at, &link, sizeof link); }

// What this thread took from the system heap (threadSystemTakes).
constinit thread_local CMemoryBlockPoolAllocator::ThreadSystemTakes ThreadTakes{};

// The threads real-time marks name, one slot per mark (0: free, 1: held by a
// mark that names no thread yet), and how many marks there are, so that a take
// finds no real-time thread at once while there is none.
constexpr int kRealTimeSlots = 64;
constexpr uintptr_t kHeldSlot = 1;
constinit std::atomic<uintptr_t> RealTimeThreads[kRealTimeSlots] = {};
constinit std::atomic<int> RealTimeMarks{0};

inline uintptr_t currentThread() { return static_cast<uintptr_t>(pthread_self()); }

bool onRealTimeThread() {
    if (RealTimeMarks.load(std::memory_order_acquire) == 0)
        return false;
    const uintptr_t self = currentThread();
    for (const std::atomic<uintptr_t>& slot : RealTimeThreads)
        if (slot.load(std::memory_order_relaxed) == self)
            return true;
    return false;
}

inline void pushLink(void*& list, void* block) {
    writeLink(block, list);
    list = block;
}

// Bytes held from the system heap (chunks and blocks of their own), and the most
// held since the peak was last reset.
constinit std::atomic<std::size_t> SystemBytes{0};
constinit std::atomic<std::size_t> PeakSystemBytes{0};

void noteSystemBytesTaken(std::size_t size) {
    const std::size_t now = SystemBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = PeakSystemBytes.load(std::memory_order_relaxed);
    while (now > peak && !PeakSystemBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void noteSystemBytesReturned(std::size_t size) { SystemBytes.fetch_sub(size, std::memory_order_relaxed); }

// 16-byte aligned memory from the system heap; throws when the heap refuses.
void* systemAlloc(std::size_t size) {
    void* memory = nullptr;
    if (posix_memalign(&memory, CMemoryBlockPool::kAlignment, size) != 0 || memory == nullptr)
        throw std::bad_alloc();
    noteSystemBytesTaken(size);
    return memory;
}

// A block of its own on the system heap: a 16-byte header (size field first,
// class byte last) and then exactly usable bytes, so that the end of the block
// is the end of the system allocation.
void* systemBlock(std::size_t usable, uint8_t classByte) {
    if (usable > SIZE_MAX - CMemoryBlockPool::kHeaderSize)
        throw std::bad_alloc();
    auto* memory = static_cast<uint8_t*>(systemAlloc(usable + CMemoryBlockPool::kHeaderSize));
    uint8_t* block = memory + CMemoryBlockPool::kHeaderSize;
    std::memcpy(memory, &usable, sizeof usable);
    block[-1] = classByte;
    return block;
}

inline void freeSystemBlock(void* block) {
    uint8_t* memory = static_cast<uint8_t*>(block) - CMemoryBlockPool::kHeaderSize;
    std::size_t usable;
    std::memcpy(&usable, memory, sizeof usable);
    noteSystemBytesReturned(usable + CMemoryBlockPool::kHeaderSize);
    std::free(memory);
}

constexpr std::array<CMemoryBlockPool, CMemoryBlockPoolAllocator::kClassCount> makePools() {
    std::array<CMemoryBlockPool, CMemoryBlockPoolAllocator::kClassCount> pools{};
    for (int i = 0; i < CMemoryBlockPoolAllocator::kClassCount; ++i)
        pools[static_cast<std::size_t>(i)] = CMemoryBlockPool(i);
    return pools;
}

} // namespace

constinit std::array<CMemoryBlockPool, CMemoryBlockPoolAllocator::kClassCount> CMemoryBlockPoolAllocator::Pools =
    makePools();

// ---------------------------------------------------------------------------
// One size class

void* CMemoryBlockPool::allocate() {
    if constexpr (kSystemHeap) {
        countHeapTake(onRealTimeThread());
        ++ThreadTakes.ownBlocks;
        return systemBlock(blockSize(), index);
    }
    if (void* block = takeFree())
        return block;
    if (onRealTimeThread()) {
        if (void* block = takeAvailable(true))
            return block;
    }
    return allocateBlocks();
}

void* CMemoryBlockPool::takeAvailable(bool realTime) {
    if (void* block = takeFree())
        return block;
    if (!realTime)
        return nullptr;
    OSSpinLockLock(&freeListLock);
    void* block = reservedList;
    if (block) {
        reservedList = readLink(block);
        --reservedCount;
    }
    OSSpinLockUnlock(&freeListLock);
    return block;
}

void* CMemoryBlockPool::takeFree() {
    OSSpinLockLock(&freeListLock);
    void* block = freeList;
    if (block) {
        freeList = readLink(block);
        --freeCount;
        OSSpinLockUnlock(&freeListLock);
        return block;
    }
    uint8_t* carved = nullptr;
    if (carveLeft > 0) {
        carved = carveNext;
        carveNext -= stride;
        --carveLeft;
    }
    OSSpinLockUnlock(&freeListLock);
    if (carved)
        carved[-1] = index; // the block is this thread's alone from here
    return carved;
}

void CMemoryBlockPool::release(void* block) {
    if constexpr (kSystemHeap) {
        OSSpinLockLock(&freeListLock);
        ++heapFreeCount;
        OSSpinLockUnlock(&freeListLock);
        freeSystemBlock(block);
        return;
    }
    OSSpinLockLock(&freeListLock);
    writeLink(block, freeList);
    freeList = block;
    ++freeCount;
    OSSpinLockUnlock(&freeListLock);
}

int32_t CMemoryBlockPool::availableBlocks() {
    OSSpinLockLock(&freeListLock);
    const int32_t available = freeCount + carveLeft + reservedCount;
    OSSpinLockUnlock(&freeListLock);
    return available;
}

int32_t CMemoryBlockPool::reservedBlocks() {
    OSSpinLockLock(&freeListLock);
    const int32_t reserved = kSystemHeap ? heapReservedCount : reservedCount;
    OSSpinLockUnlock(&freeListLock);
    return reserved;
}

void CMemoryBlockPool::reserve(int32_t count) {
    if constexpr (kSystemHeap) {
        OSSpinLockLock(&freeListLock);
        while (heapReservedCount < count) {
            if (heapFreeCount == 0) {
                // The chunk the pool would carve.
                heapFreeCount = nextChunkCount;
                if (nextChunkCount < maxBlocksPerChunk)
                    nextChunkCount *= 2;
                ++ThreadTakes.chunks;
            }
            const int32_t moved = std::min(count - heapReservedCount, heapFreeCount);
            heapFreeCount -= moved;
            heapReservedCount += moved;
        }
        OSSpinLockUnlock(&freeListLock);
        return;
    }
    // Blocks from the free list (or the newest chunk), else new chunks, set
    // aside until count wait there.
    for (;;) {
        OSSpinLockLock(&freeListLock);
        const bool enough = reservedCount >= count;
        OSSpinLockUnlock(&freeListLock);
        if (enough)
            return;
        void* block = takeFree();
        if (block == nullptr) {
            addChunk();
            continue;
        }
        OSSpinLockLock(&freeListLock);
        pushLink(reservedList, block);
        ++reservedCount;
        OSSpinLockUnlock(&freeListLock);
    }
}

void CMemoryBlockPool::countHeapTake(bool realTime) {
    OSSpinLockLock(&freeListLock);
    if (heapFreeCount > 0) {
        --heapFreeCount;
    } else if (realTime && heapReservedCount > 0) {
        --heapReservedCount;
    } else {
        // The chunk the pool would carve: its blocks but the one taken now.
        const int32_t count = nextChunkCount;
        heapFreeCount += count - 1;
        if (count < maxBlocksPerChunk)
            nextChunkCount = count * 2;
        ++ThreadTakes.chunks;
    }
    OSSpinLockUnlock(&freeListLock);
}

void CMemoryBlockPool::addChunk() {
    OSSpinLockLock(&chunkLock);
    carveChunk(0);
    OSSpinLockUnlock(&chunkLock);
}

uint8_t* CMemoryBlockPool::carveChunk(int32_t taken) {
    const int32_t count = nextChunkCount;
    const std::size_t step = static_cast<std::size_t>(stride);
    uint8_t* chunk;
    try {
        chunk = static_cast<uint8_t*>(systemAlloc(step * static_cast<std::size_t>(count)));
    } catch (...) {
        OSSpinLockUnlock(&chunkLock);
        throw;
    }
    ++ThreadTakes.chunks;
    writeLink(chunk, chunkChain);
    chunkChain = chunk;
    // Block k starts at chunk + header + k * stride; the chunk link sits in the
    // first block's header, in front of its class byte. The blocks to hand out
    // go from the last one down, as a free list pushed from the first of them
    // to the last would give them, each written only when it is taken.
    uint8_t* first = chunk + kHeaderSize;
    // The previous chunk's blocks not handed out yet leave it, and the new
    // chunk's take their place, in one short hold of the free-list lock. They
    // are written (a page each in the larger classes, which the system may have
    // to map first) after it is let go, and join the free list in a second short
    // hold: a take or a release on another thread (the render thread's) never
    // waits for those writes.
    OSSpinLockLock(&freeListLock);
    uint8_t* leftNext = carveNext;
    const int32_t left = carveLeft;
    carveNext = first + static_cast<std::size_t>(count - 1) * step;
    carveLeft = count - taken;
    OSSpinLockUnlock(&freeListLock);
    if (left > 0) {
        // Linked as pushing them from leftNext down would link them: the lowest
        // block first, leftNext last, then what the free list holds by then.
        uint8_t* last = leftNext;
        last[-1] = index;
        uint8_t* head = last;
        for (int32_t k = 1; k < left; ++k) {
            uint8_t* block = leftNext - static_cast<std::size_t>(k) * step;
            block[-1] = index;
            writeLink(block, head);
            head = block;
        }
        OSSpinLockLock(&freeListLock);
        writeLink(last, freeList);
        freeList = head;
        freeCount += left;
        OSSpinLockUnlock(&freeListLock);
    }
    if (count < maxBlocksPerChunk)
        nextChunkCount = count * 2;
    return first;
}

void* CMemoryBlockPool::allocateBlocks() {
    // Another thread carving a chunk of this class: wait for a block to reach the
    // free list (from the carving or from any release) instead of carving a second
    // chunk; never hold the free-list lock while trying the chunk lock.
    const bool realTime = onRealTimeThread();
    while (!OSSpinLockTry(&chunkLock)) {
        if (void* block = takeAvailable(realTime))
            return block;
        std::this_thread::yield();
    }
    // A chunk carved since this thread found the pool empty serves it.
    if (void* block = takeAvailable(realTime)) {
        OSSpinLockUnlock(&chunkLock);
        return block;
    }

    // The new chunk's first block is this call's.
    uint8_t* first = carveChunk(1);
    first[-1] = index;
    OSSpinLockUnlock(&chunkLock);
    return first;
}

void CMemoryBlockPool::releaseChunks() {
    // Chunk k (the first one carved being 0) held min(2^k, maxBlocksPerChunk) blocks.
    int chunks = 0;
    void* chunk = chunkChain;
    while (chunk) {
        void* previous = readLink(chunk);
        std::free(chunk);
        chunk = previous;
        ++chunks;
    }
    std::size_t blocks = 0;
    for (int k = 0, count = 1; k < chunks; ++k) {
        blocks += static_cast<std::size_t>(count);
        if (count < maxBlocksPerChunk)
            count *= 2;
    }
    noteSystemBytesReturned(blocks * static_cast<std::size_t>(stride));
    *this = CMemoryBlockPool(index);
}

// ---------------------------------------------------------------------------
// The allocator

void* CMemoryBlockPoolAllocator::allocmem(unsigned long size) {
    const int cls = classOf(size);
    if (cls == CMemoryBlockPool::kLargeClass) {
        ++ThreadTakes.largeBlocks;
        return systemBlock(size, CMemoryBlockPool::kLargeClass);
    }
    return Pools[static_cast<std::size_t>(cls)].allocate();
}

void CMemoryBlockPoolAllocator::freemem(void* block) {
    if (!block)
        return;
    const uint8_t cls = headerClass(block);
    if (cls == CMemoryBlockPool::kLargeClass)
        freeSystemBlock(block);
    else
        Pools[cls].release(block);
}

void* CMemoryBlockPoolAllocator::reallocmem(void* block, unsigned long size) {
    if (!block)
        return allocmem(size);
    const std::size_t oldSize = blockSize(block);
    void* moved = allocmem(size);
    std::memcpy(moved, block, std::min<std::size_t>(oldSize, size));
    freemem(block);
    return moved;
}

std::size_t CMemoryBlockPoolAllocator::headerSize(const void* block) {
    const uint8_t cls = headerClass(block);
    if (cls != CMemoryBlockPool::kLargeClass && !kSystemHeap)
        return CMemoryBlockPool::blockSizeOf(cls); // pool blocks in chunks carry the class byte only
    std::size_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(block) - CMemoryBlockPool::kHeaderSize, sizeof size);
    return size;
}

std::size_t CMemoryBlockPoolAllocator::blockSize(const void* block) {
    const uint8_t cls = headerClass(block);
    return cls == CMemoryBlockPool::kLargeClass ? headerSize(block) : CMemoryBlockPool::blockSizeOf(cls);
}

void CMemoryBlockPoolAllocator::reserve(unsigned long size, int32_t count) {
    const int cls = classOf(size);
    if (cls != CMemoryBlockPool::kLargeClass)
        Pools[static_cast<std::size_t>(cls)].reserve(count);
}

int32_t CMemoryBlockPoolAllocator::availableBlocks(unsigned long size) {
    const int cls = classOf(size);
    return cls == CMemoryBlockPool::kLargeClass ? 0 : Pools[static_cast<std::size_t>(cls)].availableBlocks();
}

int32_t CMemoryBlockPoolAllocator::reservedBlocks(unsigned long size) {
    const int cls = classOf(size);
    return cls == CMemoryBlockPool::kLargeClass ? 0 : Pools[static_cast<std::size_t>(cls)].reservedBlocks();
}

std::size_t CMemoryBlockPoolAllocator::getSystemBytes() {
    return SystemBytes.load(std::memory_order_relaxed);
}

std::size_t CMemoryBlockPoolAllocator::getPeakSystemBytes() {
    return PeakSystemBytes.load(std::memory_order_relaxed);
}

CMemoryBlockPoolAllocator::RealTimeThreadMark::RealTimeThreadMark() {
    for (int i = 0; i < kRealTimeSlots; ++i) {
        uintptr_t expected = 0;
        if (RealTimeThreads[i].compare_exchange_strong(expected, kHeldSlot, std::memory_order_acq_rel)) {
            slot = i;
            RealTimeMarks.fetch_add(1, std::memory_order_release);
            return;
        }
    }
}

CMemoryBlockPoolAllocator::RealTimeThreadMark::~RealTimeThreadMark() {
    if (slot < 0)
        return;
    RealTimeMarks.fetch_sub(1, std::memory_order_release);
    RealTimeThreads[slot].store(0, std::memory_order_release);
}

bool CMemoryBlockPoolAllocator::RealTimeThreadMark::namesCallingThread() const {
    return slot >= 0 && RealTimeThreads[slot].load(std::memory_order_relaxed) == currentThread();
}

void CMemoryBlockPoolAllocator::RealTimeThreadMark::markCallingThread() {
    if (slot < 0)
        return;
    const uintptr_t self = currentThread();
    if (RealTimeThreads[slot].load(std::memory_order_relaxed) != self)
        RealTimeThreads[slot].store(self, std::memory_order_release);
}

bool CMemoryBlockPoolAllocator::isRealTimeThread() { return onRealTimeThread(); }

CMemoryBlockPoolAllocator::ThreadSystemTakes CMemoryBlockPoolAllocator::threadSystemTakes() {
    return ThreadTakes;
}

void CMemoryBlockPoolAllocator::resetPeakSystemBytes() {
    PeakSystemBytes.store(SystemBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void CMemoryBlockPoolAllocator::releasePools() {
    for (int i = kClassCount - 1; i >= 0; --i)
        Pools[static_cast<std::size_t>(i)].releaseChunks();
}

// ---------------------------------------------------------------------------
// Reserves

void CMemoryBlockReserve::add(std::size_t size, int32_t count) {
    const int cls = CMemoryBlockPoolAllocator::classOf(size);
    if (cls == CMemoryBlockPool::kLargeClass || count <= 0)
        return;
    int32_t& sum = counts[static_cast<std::size_t>(cls)];
    sum = count > INT32_MAX - sum ? INT32_MAX : sum + count;
}

void CMemoryBlockReserve::add(const CMemoryBlockReserve& other) {
    for (std::size_t cls = 0; cls < counts.size(); ++cls) {
        const int32_t count = other.counts[cls];
        int32_t& sum = counts[cls];
        sum = count > INT32_MAX - sum ? INT32_MAX : sum + count;
    }
}

int32_t CMemoryBlockReserve::countOf(std::size_t size) const {
    const int cls = CMemoryBlockPoolAllocator::classOf(size);
    return cls == CMemoryBlockPool::kLargeClass ? 0 : counts[static_cast<std::size_t>(cls)];
}

void CMemoryBlockReserve::apply(int32_t margin) const {
    for (std::size_t cls = 0; cls < counts.size(); ++cls) {
        const int32_t sum = counts[cls];
        if (sum <= 0)
            continue;
        const int32_t extra = sum / 4 > margin ? sum / 4 : margin;
        CMemoryBlockPoolAllocator::Pools[cls].reserve(sum > INT32_MAX - extra ? INT32_MAX : sum + extra);
    }
}

// ---------------------------------------------------------------------------

int getBitOccupancy(int value) {
    static constexpr auto OccupancyTable = [] {
        std::array<int32_t, 256> table{};
        table[0] = 1;
        for (int v = 1; v < 256; ++v) {
            int bits = 0;
            for (int rest = v; rest; rest >>= 1)
                ++bits;
            table[static_cast<std::size_t>(v)] = bits;
        }
        return table;
    }();
    const unsigned v = static_cast<unsigned>(value);
    if (v >> 24)
        return OccupancyTable[v >> 24] + 24;
    if (v >> 16)
        return OccupancyTable[(v >> 16) & 255] + 16;
    if (v >> 8)
        return OccupancyTable[v >> 8] + 8;
    return OccupancyTable[v];
}

} // namespace kor
