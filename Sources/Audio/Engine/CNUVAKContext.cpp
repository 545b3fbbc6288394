/*
 * Runs the engine's kernel calls (schedules) over a fixed pool of sample blocks. Blocks carry use
 * counts and sit on a free list or a spare list, both linked through useCount. Kernels are
 * registered by name in a hashed registry, and later contexts copy the built-ins from a static
 * record. A schedule runs inline, is recorded so that two channels' recordings can run side by
 * side, or, once workers are attached, is queued. In queued mode, per-block read and write flags
 * and wait queues, kept under one spinlock, order the calls, and waitForCompletion drains every
 * queue on the main thread.
 */
#include "Audio/Engine/CNUVAKContext.h"

#include "Audio/Engine/CNUVAKBlockCache.h"
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKConvolution.h"
#include "Audio/Kernels/NUVAKCrossfade.h"
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Audio/Kernels/NUVAKHalfBand.h"
#include "Audio/Kernels/NUVAKLanes.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/Multiprocessing.h"
#include "Platform/RealFFT.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// Counts the signals sent to attached workers; waitForCompletion resets it to 0 once all work is
// done.
std::atomic<int32_t> CNUVAKContext::signalcount{0};

KOR_ERROR_SOURCE("Sources/Audio/CNUVAKContext")

CNUVAKContext::CNUVAKContext() {
    for (int i = 0; i < kBlockCount; ++i) {
        CNUVAKBlock& b = blocks[i];
        b.data = nullptr;
        b.capacity = 0;
        // While a block is free, its useCount holds the index of the next free block, with -1 at
        // the end, so the free list starts as 0, 1, 2 and so on in index order.
        b.useCount = i + 1 < kBlockCount ? i + 1 : -1;
        b.state = 0;
        b.waitHead = nullptr;
        b.waitTail = nullptr;
        b.notifyFlag[0] = nullptr;
        b.notifyFlag[1] = nullptr;
        spareBlock[i] = false;
    }
    freeBlockHead = 0;
    spareBlockHead = -1;
    spareBlocksInUse = 0;
    blocksInUse = 0;
    peakBlocksInUse = 0;
    freeWaitNode = nullptr;
    freshWaitNodes = 0;
    freeScheduleHead = nullptr;
    freshSchedules = 0;
    functionCount = 0;
    for (int32_t& head : chainHead)
        head = -1;
    lock = OS_SPINLOCK_INIT;
    for (CNUVAKWorker*& w : workers)
        w = nullptr;
    for (int64_t& l : load)
        l = 0;
    workerCount = 0;
    mainQueueHead = nullptr;
    mainQueueTail = nullptr;
    deferredReleases = nullptr;
    deferredFrees = nullptr;
    mainParticipates = 0;
    for (CNUVAKDFTObject*& d : dftObjects)
        d = nullptr;
    for (auto& row : filterKernelSet)
        for (int32_t& v : row)
            v = -1;
    for (int32_t& v : builtinIndex)
        v = -1;
    recording = nullptr;
    // Marks start at epoch 0, and recordingsMeet raises the epoch by 4 before it first uses one,
    // so these zeroed marks never count as current.
    std::memset(blockMarks, 0, sizeof blockMarks);
    markEpoch = 0;
    // Last, after functionCount and chainHead are reset, because the copy path of registerBuiltins
    // needs an empty registry.
    registerBuiltins();
}

CNUVAKContext::~CNUVAKContext() {
    // The large buffers go to the process's cache, whose pages the next
    // engine's reserves take warm.
    for (CNUVAKBlock& b : blocks) {
        // give ignores null data (a block never grown) and frees any buffer the cache cannot keep,
        // so every buffer leaves its block here either way.
        CNUVAKBlockCache::give(b.data, b.capacity);
        b.data = nullptr;
        b.capacity = 0;
    }
    for (CNUVAKDFTObject*& d : dftObjects) {
        // destroy releases the record's two table blocks through this context and then deletes the
        // record.
        if (d != nullptr)
            CNUVAKDFTObject::destroy(d);
        d = nullptr;
    }
}

uint32_t CNUVAKContext::hashChain(const char* id) {
    // A multiply-by-33 string hash. Each char is sign-extended, so a byte above 127 adds a
    // negative value that wraps modulo 2^32.
    uint32_t h = 5555u;
    for (const char* p = id; *p; ++p)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    // The mask keeps the result below kHashChains only when kHashChains is a power of two.
    return h & (kHashChains - 1);
}

int32_t CNUVAKContext::registerFunction(const char* id, CNUVAKFunction func, int argCount, int writeMask,
                                        int costBase, int costPerSample) {
    // Returns -1 when the registry is full, when the kernel takes more than kMaxArgs arguments, or
    // when the id is null.
    if (functionCount >= kMaxFunctions || argCount > kMaxArgs || id == nullptr)
        return -1;
    // The next free slot holds the truncated name while the chains are searched. A failed or
    // repeated registration leaves functionCount unchanged, so the slot stays free for the next
    // registration.
    CNUVAKFunctionEntry& slot = functions[functionCount];
    // strncpy leaves the copy unterminated when id has kMaxNameLength chars or more, hence the
    // explicit terminator. A longer id is stored and matched by its first kMaxNameLength chars.
    std::strncpy(slot.name, id, kMaxNameLength);
    slot.name[kMaxNameLength] = '\0';
    const uint32_t chain = hashChain(slot.name);
    for (int32_t i = chainHead[chain]; i != -1; i = functions[i].chainNext) {
        const CNUVAKFunctionEntry& e = functions[i];
        // A name registered again returns its existing index when function, argument count and
        // write mask agree; costs are not compared, and the first ones stay. It returns -1 when
        // any of the three differs. kFilters relies on this for its repeated fltheq.
        if (std::strcmp(e.name, slot.name) == 0) {
            if (e.func == func && e.argCount == argCount && e.writeMask == writeMask)
                return i;
            return -1;
        }
    }
    slot.func = func;
    slot.argCount = argCount;
    slot.writeMask = writeMask;
    slot.costBase = costBase;
    slot.costPerSample = costPerSample;
    // The pair form that runInStep calls to run this kernel on two channels at once;
    // setPairFunction can replace it.
    slot.pairFunc = nuvakPairForm(func);
    slot.chainNext = chainHead[chain];
    // The new entry is pushed on the front of its chain, so lookups find the newest entry of a
    // chain first.
    chainHead[chain] = functionCount;
    return functionCount++;
}

int32_t CNUVAKContext::findFunction(const char* id) const {
    if (id == nullptr)
        return -1;
    // The id is looked up on its chain as given, without the truncation that registration applies.
    for (int32_t i = chainHead[hashChain(id)]; i != -1; i = functions[i].chainNext)
        if (std::strcmp(functions[i].name, id) == 0)
            return i;
    return -1;
}

void CNUVAKContext::setPairFunction(int32_t index, CNUVAKPairFunction pair) {
    // Indices outside the registry are ignored.
    if (index >= 0 && index < functionCount)
        functions[index].pairFunc = pair;
}

int32_t CNUVAKContext::acquireGrownBlock(int32_t bytes) {
    const int32_t index = freeBlockHead;
    // Only the free list's head is grown, since the inline take that follows takes that head.
    if (index < 0)
        return -1;
    CNUVAKBlock& b = blocks[index];
    // realloc keeps the old bytes. On failure it leaves b.data as it was, and the block stays free
    // with its old room.
    if (bytes > b.capacity) {
        void* grown = std::realloc(b.data, static_cast<size_t>(bytes));
        if (grown == nullptr)
            return -1;
        b.data = static_cast<double*>(grown);
        b.capacity = bytes;
    }
    // The head has the room now: the inline take.
    return acquireBlock(bytes);
}

unsigned long CNUVAKContext::acquireBlock(int32_t bytes, int32_t& ref) {
    // ref is -1 on every failure. The two checks before the take give each cause its own message;
    // after them, a failed take is reported as a growth failure. Returns 0 on success, otherwise
    // the code that raise gives.
    ref = -1;
    char count[32];
    if (bytes < 0) {
        std::snprintf(count, sizeof count, "%d", static_cast<int>(bytes));
        return thisSource.raise(
            "@korstr_CNUVAKContext_acquireBlock_InvalidSize Invalid sample block size %1.", count);
    }
    if (freeBlockHead < 0) {
        std::snprintf(count, sizeof count, "%d", kBlockCount);
        return thisSource.raise(
            "@korstr_CNUVAKContext_acquireBlock_PoolExhausted All %1 sample blocks are in use.", count);
    }
    ref = acquireBlock(bytes);
    if (ref < 0) {
        std::snprintf(count, sizeof count, "%d", static_cast<int>(bytes));
        return thisSource.raise(
            "@korstr_CNUVAKContext_acquireBlock_NoMemory Unable to grow a sample block to %1 bytes.", count);
    }
    return 0;
}

bool CNUVAKContext::growReserved(CNUVAKBlock& b, int32_t bytes) {
    // A kept buffer, when the cache has one of about that size, in place of new
    // memory: it keeps the block's bytes as growing the block in place would.
    int32_t kept = 0;
    // A cached buffer has room for bytes and less than twice that. growReserved is only called
    // when bytes exceeds the block's capacity, so copying the old capacity always fits into the
    // new buffer.
    void* grown = CNUVAKBlockCache::take(bytes, kept);
    if (grown != nullptr) {
        if (b.data != nullptr) {
            std::memcpy(grown, b.data, static_cast<size_t>(b.capacity));
            std::free(b.data);
        }
    } else {
        // Without a cached buffer, realloc grows the block in place or moves it. On failure the
        // block keeps its old buffer and room.
        grown = std::realloc(b.data, static_cast<size_t>(bytes));
        if (grown == nullptr)
            return false;
    }
    // The system maps new pages only when they are first written: written here,
    // on the thread that reserves, they are mapped before the render thread
    // fills the block (a sample block at a higher oversampling factor, a pitch
    // shifter's delay line cleared as its section is switched in), which would
    // otherwise take a page fault per page in its render call. A byte per page
    // (and the last one, on the page the steps may have passed) is enough: the
    // bytes past the old room are scratch until written.
    auto* bytesOf = static_cast<volatile unsigned char*>(grown);
    // volatile keeps these writes from being dropped. With a stride of 4096, growing from 0 to
    // 10000 bytes writes bytes 0, 4096 and 8192, and then byte 9999 below.
    for (int32_t at = b.capacity; at < bytes; at += kTouchStride)
        bytesOf[at] = 0;
    if (bytes > b.capacity)
        bytesOf[bytes - 1] = 0;
    b.data = static_cast<double*>(grown);
    // The room recorded is bytes, even when the cached buffer is larger.
    b.capacity = bytes;
    return true;
}

unsigned long CNUVAKContext::reserveBlocks(int32_t count, int32_t bytes) {
    char text[32];
    if (count < 0 || bytes < 0) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(count < 0 ? count : bytes));
        return thisSource.raise(
            "@korstr_CNUVAKContext_reserveBlocks_InvalidSize Invalid sample block count or size %1.", text);
    }
    // Walks the free list from its head without taking any block. The blocks grown are therefore
    // the ones the next takes from the head get, as long as the free list does not change in
    // between. A free list shorter than count is not an error: the walk stops at its end and 0 is
    // returned. After a failed growth, the blocks grown before it stay grown.
    int32_t index = freeBlockHead;
    for (int32_t n = 0; n < count && index >= 0; ++n) {
        CNUVAKBlock& b = blocks[index];
        if (bytes > b.capacity && !growReserved(b, bytes)) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(bytes));
            return thisSource.raise(
                "@korstr_CNUVAKContext_reserveBlocks_NoMemory Unable to grow a sample block to %1 bytes.", text);
        }
        index = b.useCount; // a free block's use count links to the next free one
    }
    return 0;
}

unsigned long CNUVAKContext::reserveSpareBlocks(int32_t count, int32_t bytes) {
    char text[32];
    if (count < 0 || bytes < 0) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(count < 0 ? count : bytes));
        return thisSource.raise(
            "@korstr_CNUVAKContext_reserveSpareBlocks_InvalidSize Invalid spare block count or size %1.", text);
    }
    const auto grow = [&](CNUVAKBlock& b) { return growReserved(b, bytes); };
    // The spares first: those with room count, the others grow while too few do.
    int32_t fitting = 0;
    // A spare that is too small is grown, and after growing it counts too, so the walk stops after
    // count spares. A growth failure only ends this walk, and the free list makes up the rest.
    // Example: with count 3 and two spares, one of them too small, the small one is grown, fitting
    // reaches 2, and one block moves over from the free list.
    for (int32_t index = spareBlockHead; index >= 0 && fitting < count; index = blocks[index].useCount) {
        CNUVAKBlock& b = blocks[index];
        if (b.capacity < bytes && !grow(b))
            break;
        fitting += b.capacity >= bytes ? 1 : 0;
    }
    // Then blocks from the head of the free list.
    while (fitting < count) {
        const int32_t index = freeBlockHead;
        if (index < 0) {
            std::snprintf(text, sizeof text, "%d", kBlockCount);
            return thisSource.raise(
                "@korstr_CNUVAKContext_acquireBlock_PoolExhausted All %1 sample blocks are in use.", text);
        }
        CNUVAKBlock& b = blocks[index];
        if (b.capacity < bytes && !grow(b)) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(bytes));
            return thisSource.raise(
                "@korstr_CNUVAKContext_reserveBlocks_NoMemory Unable to grow a sample block to %1 bytes.", text);
        }
        // The free head moves to the front of the spare list and is marked spare. It is not in
        // use, so blocksInUse is unchanged.
        freeBlockHead = b.useCount;
        b.useCount = spareBlockHead;
        spareBlockHead = index;
        spareBlock[index] = true;
        ++fitting;
    }
    return 0;
}

int32_t CNUVAKContext::acquireSpareBlock(int32_t bytes) {
    int32_t previous = -1;
    // First fit: the first spare with room, in list order, is unlinked and given its first use.
    for (int32_t index = spareBlockHead; index >= 0; previous = index, index = blocks[index].useCount) {
        CNUVAKBlock& b = blocks[index];
        if (b.capacity < bytes)
            continue;
        if (previous < 0)
            spareBlockHead = b.useCount;
        else
            blocks[previous].useCount = b.useCount;
        // useCount turns from a list link into a use count of 1.
        b.useCount = 1;
        b.waitHead = nullptr;
        if (++blocksInUse > peakBlocksInUse)
            peakBlocksInUse = blocksInUse;
        ++spareBlocksInUse;
        return index;
    }
    // None fits: a free block joins the spares.
    const int32_t index = acquireBlock(bytes);
    if (index != -1) {
        spareBlock[index] = true;
        ++spareBlocksInUse;
    }
    return index;
}

int32_t CNUVAKContext::getSpareBlockCount(int32_t bytes) const {
    // Counts only spares still on the spare list (not in use) that have room for bytes.
    int32_t count = 0;
    for (int32_t index = spareBlockHead; index >= 0; index = blocks[index].useCount)
        count += blocks[index].capacity >= bytes ? 1 : 0;
    return count;
}

CNUVAKSchedule* CNUVAKContext::allocScheduleWaiting() {
    // Never-used schedules are handed out first, zeroed, in array order; after that only the free
    // list serves.
    if (freeScheduleHead == nullptr && freshSchedules < kScheduleCount) {
        CNUVAKSchedule* s = &schedules[freshSchedules++];
        std::memset(s, 0, sizeof(CNUVAKSchedule));
        return s;
    }
    if (freeScheduleHead == nullptr && workerCount > 0)
        waitForCompletion(); // every queued schedule returns to the free list
    // Null when the free list is empty and either no worker is attached to wait for or waiting
    // returned none.
    CNUVAKSchedule* s = freeScheduleHead;
    if (s != nullptr)
        freeScheduleHead = s->next;
    return s;
}

void CNUVAKContext::executeSchedule(CNUVAKSchedule& s) {
    // While recording, the schedule is only appended. It runs, and its holds are dropped, when
    // runRecordings runs the recording.
    if (recording != nullptr) {
        s.next = nullptr;
        if (recording->tail != nullptr)
            recording->tail->next = &s;
        else
            recording->head = &s;
        recording->tail = &s;
        return;
    }
    // A schedule on an unregistered kernel (no entry) takes the inline path even with workers
    // attached, and finishInline returns it to the free list at once.
    if (workerCount > 0 && s.entry != nullptr) {
        executeScheduleMain(s);
        return;
    }
    runInline(s);
}

void CNUVAKContext::runInline(CNUVAKSchedule& s) {
    if (s.entry != nullptr)
        s.entry->func(s);
    finishInline(s);
}

void CNUVAKContext::finishInline(CNUVAKSchedule& s) {
    const CNUVAKFunctionEntry* e = s.entry;
    if (e == nullptr) {
        // A schedule built on an unregistered kernel (index -1) runs nothing;
        // its argument count is unknown, so the holds it took stay with the caller.
        s.next = freeScheduleHead;
        freeScheduleHead = &s;
        return;
    }
    // Holds are dropped from the last argument to the first. Refs whose index falls outside the
    // pool, such as -1, hold nothing and are skipped.
    for (int i = e->argCount - 1; i >= 0; --i) {
        // notifyRelease and releaseBlock, the block looked up once.
        const int32_t index = nuvakBlockIndex(s.blockRef[i]);
        if (index >= kBlockCount)
            continue;
        CNUVAKBlock& b = blocks[index];
        // Each notify flag is raised at most once, because the bit is cleared after the flags are
        // set.
        if (b.state & kNUVAKBlockNotifyOnRelease) {
            if (b.notifyFlag[0])
                *b.notifyFlag[0] = 1;
            if (b.notifyFlag[1])
                *b.notifyFlag[1] = 1;
            b.state &= ~kNUVAKBlockNotifyOnRelease;
        }
        // A use count above 1 is just lowered; the last use goes to releaseLastUse.
        if (b.useCount != 1)
            b.useCount -= 1;
        else
            releaseLastUse(index);
    }
    // The schedule goes to the front of the free list, so allocScheduleWaiting hands it out next.
    s.next = freeScheduleHead;
    freeScheduleHead = &s;
}

// --- Channels side by side ---

bool CNUVAKContext::startRecording(CRecording& list) {
    // Refused while workers are attached, because recorded schedules are run inline, through
    // runRecordings and finishInline.
    if (workerCount > 0)
        return false;
    list.head = list.tail = nullptr;
    recording = &list;
    return true;
}

void CNUVAKContext::stopRecording() { recording = nullptr; }

void CNUVAKContext::runList(CNUVAKSchedule* first) {
    while (first != nullptr) {
        // The next link is read first, because finishInline puts the schedule on the free list and
        // overwrites that link.
        CNUVAKSchedule* following = first->next;
        runInline(*first);
        first = following;
    }
}

bool CNUVAKContext::recordingsMeet(const CRecording& a, const CRecording& b) {
    // Each call uses a new epoch in steps of 4, leaving the low two bits of a mark for this call:
    // bit 0 for a block b uses, bit 1 for a block b writes. Marks from an older epoch read as 0.
    markEpoch += 4;
    if (markEpoch == 0) {
        // The epochs wrapped: no mark left may pass for a current one.
        std::memset(blockMarks, 0, sizeof blockMarks);
        markEpoch = 4;
    }
    const uint32_t epoch = markEpoch;
    for (const CNUVAKSchedule* s = b.head; s != nullptr; s = s->next) {
        if (s->entry == nullptr)
            continue;
        const int32_t writeMask = s->entry->writeMask;
        for (int i = 0; i < s->entry->argCount; ++i) {
            const int32_t index = nuvakBlockIndex(s->blockRef[i]);
            if (index >= kBlockCount)
                continue;
            const uint32_t mark = blockMarks[index];
            const uint32_t bits = (mark & ~3u) == epoch ? (mark & 3u) : 0u;
            // A write sets both bits and a read only bit 0, added to whatever b's earlier calls
            // marked in this epoch.
            blockMarks[index] = epoch | bits | (((writeMask >> i) & 1) != 0 ? 3u : 1u);
        }
    }
    for (const CNUVAKSchedule* s = a.head; s != nullptr; s = s->next) {
        if (s->entry == nullptr)
            continue;
        const int32_t writeMask = s->entry->writeMask;
        for (int i = 0; i < s->entry->argCount; ++i) {
            const int32_t index = nuvakBlockIndex(s->blockRef[i]);
            if (index >= kBlockCount)
                continue;
            // Example: b reads block 7, so its mark is epoch|1. If a writes block 7, it tests bit
            // 0 and the recordings meet; if a only reads it, it tests bit 1 and they do not.
            const uint32_t mark = blockMarks[index];
            // a writes a block b uses, or reads one b writes.
            if ((mark & ~3u) == epoch && (mark & (((writeMask >> i) & 1) != 0 ? 1u : 2u)) != 0)
                return true;
        }
    }
    return false;
}

namespace {

// Block index of argument `arg` of a schedule.
inline int32_t blockOf(const CNUVAKSchedule& s, int arg) { return nuvakBlockIndex(s.blockRef[arg]); }

// True when s2 follows s1 as the second kernel of a cascade form expects: s2's
// input (argument 2) is s1's output (argument 0), the same reference, and the
// two state records (argument 1) are blocks of their own, apart from each other
// and from every sample block of the two calls.
bool followsInCascade(const CNUVAKSchedule& s1, const CNUVAKSchedule& s2) {
    // s2 must read exactly the reference s1 writes, over the same number of samples.
    if (s2.blockRef[2] != s1.blockRef[0] || s1.sampleCount != s2.sampleCount)
        return false;
    const int32_t st1 = blockOf(s1, 1), st2 = blockOf(s2, 1);
    if (st1 == st2)
        return false;
    // s2's input is s1's output, so these three cover every sample block of the two calls.
    for (int32_t sample : {blockOf(s1, 0), blockOf(s1, 2), blockOf(s2, 0)})
        if (sample == st1 || sample == st2)
            return false;
    return true;
}

// The cascade form that runs x, its successor and y, its successor (the same
// kernel on two channels of recordings that meet nowhere), when there is one
// and the calls fit it; null otherwise.
CNUVAKCascadePairFunction cascadeOf(const CNUVAKSchedule& x, const CNUVAKSchedule& y, bool chained) {
    const CNUVAKSchedule* x2 = x.next;
    const CNUVAKSchedule* y2 = y.next;
    // Both successors must exist and run one kernel, with equal sample counts on x and y.
    // runInStep checks that x and y share a kernel before it calls this.
    if (x2 == nullptr || y2 == nullptr || x2->entry == nullptr || x2->entry != y2->entry ||
        x.sampleCount != y.sampleCount)
        return nullptr;
    // A chained run, from runChainsHeld, compares only the sample counts of each pair. Otherwise,
    // both channels must have the cascade shape that followsInCascade checks.
    if (chained ? x2->sampleCount != x.sampleCount || y2->sampleCount != y.sampleCount
                : !followsInCascade(x, *x2) || !followsInCascade(y, *y2))
        return nullptr;
    // The caller tests the result for null and then falls back to a pair call or single calls.
    return nuvakCascadePairForm(x.entry->func, x2->entry->func);
}

} // namespace

void CNUVAKContext::runInStep(CNUVAKSchedule* sa, CNUVAKSchedule* sb, bool chained) {
    // Both lists are walked in step; once one ends, the rest of the other runs alone, call by
    // call. No hold is dropped here; the callers do that.
    for (CNUVAKSchedule *x = sa, *y = sb; x != nullptr || y != nullptr;) {
        const CNUVAKFunctionEntry* e = x != nullptr ? x->entry : nullptr;
        if (e != nullptr && y != nullptr && e == y->entry) {
            // Two kernels in series on both channels, with a cascade form: the
            // four calls in one loop.
            if (const CNUVAKCascadePairFunction cascade = cascadeOf(*x, *y, chained)) {
                // cascadeOf has checked that both successors exist, so each list can move on by
                // two.
                cascade(*x, *x->next, *y, *y->next);
                x = x->next->next;
                y = y->next->next;
                continue;
            }
        }
        // A pair call needs the same kernel, a pair form and equal sample counts. Otherwise each
        // side runs on its own, x before y, and a schedule without an entry runs nothing.
        if (x != nullptr && y != nullptr && e != nullptr && e == y->entry && e->pairFunc != nullptr &&
            x->sampleCount == y->sampleCount) {
            e->pairFunc(*x, *y);
        } else {
            if (e != nullptr)
                e->func(*x);
            if (y != nullptr && y->entry != nullptr)
                y->entry->func(*y);
        }
        x = x != nullptr ? x->next : nullptr;
        y = y != nullptr ? y->next : nullptr;
    }
}

void CNUVAKContext::runChainsHeld(CNUVAKSchedule* a, CNUVAKSchedule* b) {
    // Unlike runRecordings, nothing is released and no schedule returns to the free list; holds
    // and schedules stay with the caller, and only the notify flags are raised. Every schedule
    // here must have an entry, because the loop below reads its argument count.
    runInStep(a, b, true);
    // The same flags as dropping the calls' holds raises.
    for (const CNUVAKSchedule* list : {a, b})
        for (const CNUVAKSchedule* s = list; s != nullptr; s = s->next)
            for (int i = s->entry->argCount - 1; i >= 0; --i)
                notifyRelease(s->blockRef[i]);
}

void CNUVAKContext::runRecordings(CRecording& a, CRecording& b) {
    CNUVAKSchedule* sa = a.head;
    CNUVAKSchedule* sb = b.head;
    // Both recordings are emptied before anything runs, so schedules that return to the free list
    // can no longer be reached through them.
    a.head = a.tail = b.head = b.tail = nullptr;
    // Copies of the two heads for recordingsMeet; their tails are not read.
    CRecording lists[2] = {{sa, nullptr}, {sb, nullptr}};
    // When either side is empty, or a and b conflict over a block, a runs completely and then b
    // does, each schedule releasing its holds as it finishes.
    if (sa == nullptr || sb == nullptr || recordingsMeet(lists[0], lists[1])) {
        runList(sa);
        runList(sb);
        return;
    }
    runInStep(sa, sb, false);
    // Then the holds are dropped from the last schedule back to the first, b's
    // before a's: the blocks come back to the pool's free list in the reverse
    // order of their taking, so that the next call takes the same blocks for the
    // same uses.
    CNUVAKSchedule* reversed = nullptr;
    for (CNUVAKSchedule* list : {sa, sb})
        while (list != nullptr) {
            CNUVAKSchedule* following = list->next;
            list->next = reversed;
            reversed = list;
            list = following;
        }
    // Example: a = a1, a2 and b = b1, b2 are finished in the order b2, b1, a2, a1.
    while (reversed != nullptr) {
        CNUVAKSchedule* following = reversed->next;
        finishInline(*reversed);
        reversed = following;
    }
}

// --- Queued mode ---

namespace {

// markBlocks adds one unit to a block's state for each queued reader and freeSchedule takes it
// away, clearing the read flag once the state falls below one unit.
constexpr int32_t kReaderUnit = 256;
// Load accounting of the queued mode, in the units of the kernels' costs.
constexpr int64_t kSubmitCost = 80;
constexpr int64_t kWaitCost = 235;
constexpr int64_t kAssignCost = 310;
// Added to a schedule's cost when a slot is chosen, and charged to the caller when a schedule goes
// to a worker.
constexpr int64_t kSwitchCost = 5500;
constexpr int64_t kFixedAssignCost = 160;
constexpr int64_t kFreeCost = 650;
constexpr int64_t kWakeCost = 140;

// Bit i of the kernel's write mask. With mask 3 (xfade, the process kernels), arguments 0 and 1
// are written and the rest are only read.
inline bool writesArg(const CNUVAKSchedule& s, int i) { return (s.entry->writeMask >> i) & 1; }

} // namespace

int32_t CNUVAKContext::scheduleCost(const CNUVAKSchedule& s) {
    // Packed counts make sampleCount large; the cost saturates instead of wrapping.
    const int64_t cost = static_cast<int64_t>(s.entry->costBase) +
                         static_cast<int64_t>(s.entry->costPerSample) * static_cast<int64_t>(s.sampleCount);
    // Example: copy, at 200 plus 6 per sample, costs 3272 on 512 samples. A total above the int32
    // range gives its maximum, and a negative one gives 0.
    if (cost > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (cost < 0)
        return 0;
    return static_cast<int32_t>(cost);
}

CNUVAKWaitNode* CNUVAKContext::takeWaitNode() {
    // Waiting and finished schedules hold at most 5 nodes each and there are 512
    // schedules, so the 4096 nodes never run out.
    CNUVAKWaitNode* node = freeWaitNode;
    if (node == nullptr) {
        // Fresh nodes from the array are cleared. Reused ones keep their old writes and block
        // values, which each caller sets for its own use.
        node = &waitNodes[freshWaitNodes++];
        node->schedule = nullptr;
        node->writes = 0;
        node->block = -1;
    } else {
        freeWaitNode = node->next;
    }
    node->next = nullptr;
    return node;
}

void CNUVAKContext::returnWaitNodes(CNUVAKWaitNode* first) {
    while (first != nullptr) {
        CNUVAKWaitNode* next = first->next;
        // Only the schedule link is cleared; writes and block stay as they were.
        first->schedule = nullptr;
        first->next = freeWaitNode;
        freeWaitNode = first;
        first = next;
    }
}

int32_t CNUVAKContext::getFreeWaitNodeCount() const {
    // Never-used nodes plus those on the free list.
    int32_t count = kWaitNodeCount - freshWaitNodes;
    for (const CNUVAKWaitNode* n = freeWaitNode; n != nullptr; n = n->next)
        ++count;
    return count;
}

bool CNUVAKContext::isReady(const CNUVAKSchedule& s, bool waiting) const {
    const int argCount = s.entry->argCount;
    for (int i = 0; i < argCount; ++i) {
        // Arguments outside the pool take no part in the ordering.
        if (s.blockDesc[i] == nullptr)
            continue;
        const CNUVAKBlock& b = *s.blockDesc[i];
        // A block that a queued schedule writes holds back every other schedule, reader or writer.
        if (b.state & kNUVAKBlockWrittenByQueued)
            return false;
        if (writesArg(s, i)) {
            if (b.state & kNUVAKBlockReadByQueued)
                return false;
            // A writer also waits for queued readers and for any waiter ahead of it. When it is
            // itself waiting, it may start only as the first node in the block's queue.
            if (b.waitHead != nullptr && !(waiting && b.waitHead->schedule == &s))
                return false;
        } else {
            // Only the nodes before the schedule's own count for a waiting one.
            for (const CNUVAKWaitNode* n = b.waitHead; n != nullptr; n = n->next) {
                if (waiting && n->schedule == &s)
                    break;
                if (n->writes)
                    return false;
            }
        }
    }
    return true;
}

void CNUVAKContext::markBlocks(const CNUVAKSchedule& s) {
    const int argCount = s.entry->argCount;
    for (int i = 0; i < argCount; ++i) {
        if (s.blockDesc[i] == nullptr)
            continue;
        CNUVAKBlock& b = *s.blockDesc[i];
        // A reader sets the read flag and adds one reader unit, so several readers can share a
        // block; a writer only sets its flag.
        if (writesArg(s, i))
            b.state |= kNUVAKBlockWrittenByQueued;
        else
            b.state = (b.state | kNUVAKBlockReadByQueued) + kReaderUnit;
    }
}

void CNUVAKContext::appendToSlot(CNUVAKSchedule& s, int slot) {
    s.next = nullptr;
    CNUVAKSchedule** head;
    CNUVAKSchedule** tail;
    // Slot workerCount is the main thread's queue, which waitForCompletion runs; the lower slots
    // are workers.
    if (slot == workerCount) {
        head = &mainQueueHead;
        tail = &mainQueueTail;
    } else {
        head = &workers[slot]->queueHead;
        tail = &workers[slot]->queueTail;
    }
    if (*tail != nullptr)
        (*tail)->next = &s;
    else
        *head = &s;
    *tail = &s;
}

void CNUVAKContext::signalWorkers(int mask) {
    // Bits of slots with no attached worker are dropped. Masks are built under the lock and
    // signalled after it is released.
    for (int w = 0; mask != 0 && w < kMaxWorkers; ++w) {
        if (mask & (1 << w)) {
            mask &= ~(1 << w);
            if (workers[w] != nullptr) {
                workers[w]->signal();
                signalcount.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
}

void CNUVAKContext::executeScheduleMain(CNUVAKSchedule& s) {
    const int argCount = s.entry->argCount;
    // An argument outside the pool (such as -1, "no block") takes no part in the
    // ordering, as the inline path ignores it.
    for (int i = 0; i < argCount; ++i) {
        const int32_t index = nuvakBlockIndex(s.blockRef[i]);
        s.blockDesc[i] = index < kBlockCount ? &blocks[index] : nullptr;
    }
    // The cost is computed once here and reused in every load update for this schedule.
    s.cost = scheduleCost(s);
    const int mainSlot = workerCount;
    int mask = 0;
    OSSpinLockLock(&lock);
    load[mainSlot] += kSubmitCost;
    // When the schedule is not ready, a wait node goes onto the queue of each in-pool argument, in
    // argument order, and the schedule waits. freeSchedule starts it when a schedule it waits on
    // finishes.
    if (!isReady(s, false)) {
        load[mainSlot] += kWaitCost;
        for (int i = 0; i < argCount; ++i) {
            if (s.blockDesc[i] == nullptr)
                continue;
            CNUVAKWaitNode* node = takeWaitNode();
            node->schedule = &s;
            node->writes = writesArg(s, i) ? 1 : 0;
            CNUVAKBlock& b = *s.blockDesc[i];
            // A tail without a head is stale, since acquireSpareBlock clears only waitHead, so in
            // that case the node starts a new queue.
            if (b.waitTail != nullptr && b.waitHead != nullptr)
                b.waitTail->next = node;
            else
                b.waitHead = node;
            b.waitTail = node;
        }
        OSSpinLockUnlock(&lock);
        return;
    }
    assignScheduleToWorker(s, mainSlot, mask);
    OSSpinLockUnlock(&lock);
    // Workers are signalled only after the unlock.
    signalWorkers(mask);
}

void CNUVAKContext::assignScheduleToWorker(CNUVAKSchedule& s, int callerSlot, int& signalMask) {
    load[callerSlot] += kAssignCost;
    const int mainSlot = workerCount;
    // The main slot is a candidate only while waitForCompletion runs, since that is where
    // mainParticipates is set.
    const int lastCandidate = mainParticipates ? mainSlot : mainSlot - 1;
    // t is the schedule's cost plus a switch. Another slot replaces the current least only when
    // its load is lower by more than t.
    const int64_t t = static_cast<int64_t>(s.cost) + kSwitchCost;
    int64_t highest = load[0];
    int least = 0;
    // Only the main slot counts as available, and only while it waits for
    // completion: it runs its queue then. Every other slot is woken by a signal.
    int available = -1;
    for (int slot = 0; slot <= lastCandidate; ++slot) {
        if (load[slot] > highest)
            highest = load[slot];
        if (load[slot] + t < load[least])
            least = slot;
        if (slot == mainSlot && (available < 0 || load[slot] + t < load[available]))
            available = slot;
    }
    // Example: a cost of 3272 gives t = 8772. With loads of 20000 and 5000 on workers 0 and 1 and
    // 15000 on main, worker 1 is least; 13772 < 20000 and 8772 < 10000, so worker 1 takes the
    // schedule. With main at 12000, the test 8772 < 7000 fails and main keeps it.
    bool tookLeast = available < 0 || (load[least] + t < highest && t < load[available] - load[least]);
    const int chosen = tookLeast ? least : available;
    // Loads only grow until waitForCompletion, attachWorker or detachWorkers resets them.
    load[chosen] += s.cost;
    appendToSlot(s, chosen);
    if (tookLeast && chosen != mainSlot) {
        // A worker that is not idle looks at its queue again under the lock
        // before it goes idle, so only an idle one needs waking.
        if (workers[chosen]->idle != 0)
            signalMask |= 1 << chosen;
        workers[chosen]->idle = 0;
        // The caller pays for handing the schedule to another thread.
        load[callerSlot] += kSwitchCost;
    }
    // The block flags are set right after the schedule is queued; both happen under the caller's
    // lock.
    markBlocks(s);
}

void CNUVAKContext::assignScheduleToWorkerFixed(CNUVAKSchedule& s, int slot) {
    // Unlike assignScheduleToWorker, there is no readiness check and no signal bit: the schedule
    // is queued on the given slot and its blocks are marked.
    load[slot] += kFixedAssignCost + s.cost;
    appendToSlot(s, slot);
    markBlocks(s);
}

void CNUVAKContext::removeWaitingNodes(CNUVAKSchedule& s) {
    const int argCount = s.entry->argCount;
    for (int i = 0; i < argCount; ++i) {
        if (s.blockDesc[i] == nullptr)
            continue;
        CNUVAKBlock& b = *s.blockDesc[i];
        CNUVAKWaitNode* previous = nullptr;
        CNUVAKWaitNode* node = b.waitHead;
        // Every node of s is removed, so when a schedule names one block in two arguments, the
        // first pass clears both nodes and the later pass for that block finds none.
        while (node != nullptr) {
            CNUVAKWaitNode* next = node->next;
            if (node->schedule == &s) {
                if (previous != nullptr)
                    previous->next = next;
                else
                    b.waitHead = next;
                // When the last node goes, the tail moves back to the node before it, or to null
                // once the queue is empty.
                if (b.waitTail == node)
                    b.waitTail = previous;
                node->next = nullptr;
                returnWaitNodes(node);
            } else {
                previous = node;
            }
            node = next;
        }
    }
}

void CNUVAKContext::freeSchedule(CNUVAKSchedule& s, int slot, int& signalMask) {
    const int mainSlot = workerCount;
    // Runs under the lock, either on the main slot or on the worker that ran s.
    load[slot] += kFreeCost;
    const int argCount = s.entry->argCount;
    for (int i = 0; i < argCount; ++i) {
        if (s.blockDesc[i] == nullptr)
            continue;
        CNUVAKBlock& b = *s.blockDesc[i];
        // The flags markBlocks set are undone: a writer clears its flag, and a reader takes its
        // unit back.
        if (writesArg(s, i)) {
            b.state &= ~kNUVAKBlockWrittenByQueued;
        } else {
            b.state -= kReaderUnit;
            if (b.state < kReaderUnit)
                b.state &= ~kNUVAKBlockReadByQueued;
        }
        if (b.state & kNUVAKBlockNotifyOnRelease) {
            if (b.notifyFlag[0])
                *b.notifyFlag[0] = 1;
            if (b.notifyFlag[1])
                *b.notifyFlag[1] = 1;
            b.state &= ~kNUVAKBlockNotifyOnRelease;
        }
        const int32_t index = nuvakBlockIndex(s.blockRef[i]);
        // The main thread releases the hold at once. A worker hands the block index to the main
        // thread through deferredReleases, and waitForCompletion releases it outside the lock.
        if (slot == mainSlot) {
            releaseBlock(s.blockRef[i]);
            // A block found at the head of the free or spare list right after the release has just
            // been freed.
            if (freeBlockHead == index || spareBlockHead == index)
                s.blockRef[i] = -1; // freed: nothing can wait on it
        } else {
            CNUVAKWaitNode* node = takeWaitNode();
            node->block = index;
            node->next = deferredReleases;
            deferredReleases = node;
        }
    }
    // Then each block's waiters are woken in queue order.
    for (int i = 0; i < argCount; ++i) {
        if (s.blockRef[i] == -1 || s.blockDesc[i] == nullptr)
            continue;
        CNUVAKBlock& b = *s.blockDesc[i];
        CNUVAKWaitNode* node = b.waitHead;
        while (node != nullptr) {
            CNUVAKSchedule* waiting = node->schedule;
            if (isReady(*waiting, true)) {
                load[slot] += kWakeCost;
                removeWaitingNodes(*waiting);
                assignScheduleToWorker(*waiting, slot, signalMask);
                node = b.waitHead; // the queue changed: walk it again
            } else if (node->writes) {
                // Nothing behind a writer that cannot start can start: a later
                // reader waits for it, and a later writer is not first.
                break;
            } else {
                node = node->next;
            }
        }
    }
    // A worker's finished schedule goes to deferredFrees; only the main thread puts schedules on
    // freeScheduleHead.
    if (slot == mainSlot) {
        s.next = freeScheduleHead;
        freeScheduleHead = &s;
    } else {
        s.next = deferredFrees;
        deferredFrees = &s;
    }
}

void CNUVAKContext::waitForCompletion() {
    if (workerCount == 0)
        return;
    const int mainSlot = workerCount;
    // ran and handled carry the schedule run in one pass, and the release nodes it used, into the
    // next pass, where they are given back under the lock.
    CNUVAKSchedule* ran = nullptr;
    CNUVAKWaitNode* handled = nullptr;
    for (;;) {
        int mask = 0;
        OSSpinLockLock(&lock);
        // While this loop runs, the main slot takes part in assignments.
        mainParticipates = 1;
        returnWaitNodes(handled);
        handled = nullptr;
        if (ran != nullptr) {
            // Finishing the schedule main ran last may start waiters, on main or on workers, whose
            // signals go out after the unlock.
            freeSchedule(*ran, mainSlot, mask);
            ran = nullptr;
        }
        bool busy = false;
        // busy is sampled under the lock, and a worker sets idle only under the lock once its
        // queue is empty.
        for (int w = 0; w < workerCount; ++w)
            if (workers[w]->idle == 0)
                busy = true;
        CNUVAKSchedule* next = mainQueueHead;
        if (next != nullptr) {
            mainQueueHead = next->next;
            if (mainQueueHead == nullptr)
                mainQueueTail = nullptr;
        }
        CNUVAKSchedule* frees = deferredFrees;
        deferredFrees = nullptr;
        CNUVAKWaitNode* releases = deferredReleases;
        deferredReleases = nullptr;
        OSSpinLockUnlock(&lock);

        signalWorkers(mask);
        // Here, on the main thread, schedules that workers finished go back to the free list and
        // the blocks they held are released.
        while (frees != nullptr) {
            CNUVAKSchedule* following = frees->next;
            frees->next = freeScheduleHead;
            freeScheduleHead = frees;
            frees = following;
        }
        for (CNUVAKWaitNode* n = releases; n != nullptr; n = n->next)
            releaseBlock(n->block);
        handled = releases;

        // The main queue runs one schedule per pass; the next pass frees it under the lock.
        if (next != nullptr) {
            next->entry->func(*next);
            ran = next;
            continue;
        }
        // While workers still run, their finishes can queue work for main, so the loop yields and
        // looks again.
        if (busy) {
            MPYield();
            continue;
        }
        // Nothing runs and nothing is queued: nothing can become ready any more.
        OSSpinLockLock(&lock);
        returnWaitNodes(handled);
        while (deferredFrees != nullptr) {
            CNUVAKSchedule* following = deferredFrees->next;
            deferredFrees->next = freeScheduleHead;
            freeScheduleHead = deferredFrees;
            deferredFrees = following;
        }
        // With every queue empty, the loads, the signal count and main's part in assignments are
        // reset for the next round.
        for (int slot = 0; slot <= workerCount; ++slot)
            load[slot] = 0;
        signalcount.store(0, std::memory_order_relaxed);
        mainParticipates = 0;
        OSSpinLockUnlock(&lock);
        return;
    }
}

bool CNUVAKContext::attachWorker(CNUVAKWorker* worker) {
    if (worker == nullptr || workerCount >= kMaxWorkers)
        return false;
    // All queued work is drained first, because adding a worker moves the main slot from
    // workerCount to workerCount + 1.
    waitForCompletion();
    OSSpinLockLock(&lock);
    worker->context = this;
    worker->slot = workerCount;
    // The worker starts idle, so the first schedule assigned to it sets its signal bit.
    worker->idle = 1;
    worker->queueHead = nullptr;
    worker->queueTail = nullptr;
    workers[workerCount] = worker;
    workerCount += 1;
    // Loads are reset because the slot numbers now refer to other threads.
    for (int64_t& l : load)
        l = 0;
    OSSpinLockUnlock(&lock);
    return true;
}

void CNUVAKContext::detachWorkers() {
    // Drained first, so no queue holds schedules when the workers leave. A worker's loop ends once
    // it sees its context is null.
    waitForCompletion();
    OSSpinLockLock(&lock);
    for (int w = 0; w < workerCount; ++w) {
        workers[w]->context = nullptr;
        workers[w] = nullptr;
    }
    workerCount = 0;
    for (int64_t& l : load)
        l = 0;
    OSSpinLockUnlock(&lock);
}

void CNUVAKWorker::execute() {
    CNUVAKSchedule* ran = nullptr;
    // Each signal drains the worker's queue, one schedule per pass, and the worker waits again
    // once the queue is empty.
    while (waitForSignal()) {
        for (;;) {
            CNUVAKContext* c = context;
            if (c == nullptr)
                break;
            int mask = 0;
            OSSpinLockLock(&c->lock);
            // The schedule run in the last pass is finished under the lock, which may queue
            // waiters for this worker or for others.
            if (ran != nullptr) {
                c->freeSchedule(*ran, slot, mask);
                ran = nullptr;
            }
            CNUVAKSchedule* s = queueHead;
            if (s == nullptr) {
                // idle is set under the lock, before the worker waits, so any assignment made
                // after this sets its signal bit.
                idle = 1;
                OSSpinLockUnlock(&c->lock);
                c->signalWorkers(mask);
                break;
            }
            queueHead = s->next;
            if (queueHead == nullptr)
                queueTail = nullptr;
            OSSpinLockUnlock(&c->lock);
            c->signalWorkers(mask);
            // The kernel runs outside the lock.
            s->entry->func(*s);
            ran = s;
        }
    }
}

// --- Real-DFT records ---

CNUVAKDFTObject* CNUVAKDFTObject::create(CNUVAKContext* context, int n) {
    // n is the log2 of the transform size: n = 10 gives 1024 points and a scale of 2/1024.
    if (context == nullptr || n < 1 || n > CNUVAKContext::kDftCacheSize)
        return nullptr;
    struct Kernel {
        const char* id;
        CNUVAKFunction func;
        int argCount, writeMask, costBase, costPerSample;
    };
    static const Kernel kKernels[kKernelCount] = {
        {"kor.nuvak.rdftf", NUVAK_rdftf, 3, 7, 200, 55},  {"kor.nuvak.rdfti", NUVAK_rdfti, 3, 7, 200, 55},
        {"kor.nuvak.rdftm", NUVAK_rdftm, 3, 1, 0, 15},    {"kor.nuvak.rdftma", NUVAK_rdftma, 3, 1, 0, 15},
        {"kor.nuvak.rdftsqr", NUVAK_rdftsqr, 1, 1, 0, 15},
    };
    int32_t kernel[kKernelCount];
    // Registering is idempotent, so a second record in the same context gets the same kernel
    // indices back.
    for (int k = 0; k < kKernelCount; ++k) {
        const Kernel& d = kKernels[k];
        kernel[k] = context->registerFunction(d.id, d.func, d.argCount, d.writeMask, d.costBase, d.costPerSample);
        if (kernel[k] < 0)
            return nullptr;
    }
    const int size = 1 << n;
    const int32_t intTable = context->acquireBlock(static_cast<int32_t>(sizeof(int32_t)) * rdftIntTableSize(size));
    if (intTable < 0)
        return nullptr;
    const int32_t trigTable = context->acquireBlock(static_cast<int32_t>(sizeof(double)) * rdftTrigTableSize(size));
    // The first table is released when the second cannot be had, so a failed create holds no
    // block.
    if (trigTable < 0) {
        context->releaseBlock(intTable);
        return nullptr;
    }
    reinterpret_cast<int32_t*>(context->blockData(intTable))[0] = 0;
    CNUVAKDFTObject* record = new CNUVAKDFTObject;
    record->context = context;
    record->n = n;
    record->size = size;
    record->scale = 2.0 / size;
    record->intTable = intTable;
    record->trigTable = trigTable;
    for (int k = 0; k < kKernelCount; ++k)
        record->kernel[k] = kernel[k];
    return record;
}

void CNUVAKDFTObject::destroy(CNUVAKDFTObject* record) {
    if (record == nullptr)
        return;
    // A table of -1 holds no block and is skipped.
    if (record->intTable != -1)
        record->context->releaseBlock(record->intTable);
    if (record->trigTable != -1)
        record->context->releaseBlock(record->trigTable);
    delete record;
}

CNUVAKDFTObject* CNUVAKContext::getDFTObject(int n) {
    if (n < 1 || n > kDftCacheSize)
        return nullptr;
    // A record is created on first request and kept per n until the destructor. A failed create
    // leaves null, so the next request tries again.
    if (dftObjects[n - 1] == nullptr)
        dftObjects[n - 1] = CNUVAKDFTObject::create(this, n);
    return dftObjects[n - 1];
}

namespace {

struct Builtin {
    const char* name;
    CNUVAKFunction func;
    int argCount;
    int writeMask;
    int costBase;
    int costPerSample;
};

// Registry indices 0..32, in order; they fill builtinIndex.
const Builtin kArithmetic[] = {
    {"kor.nuvak.copy", NUVAK_copy, 2, 1, 200, 6},
    {"kor.nuvak.addc", NUVAK_addc, 2, 1, 200, 4},
    {"kor.nuvak.addcid", NUVAK_addcid, 2, 1, 0, 15},
    {"kor.nuvak.add2", NUVAK_add2, 3, 1, 200, 6},
    {"kor.nuvak.add2i", NUVAK_add2i, 2, 1, 0, 15},
    {"kor.nuvak.add3", NUVAK_add3, 4, 1, 0, 15},
    {"kor.nuvak.add4", NUVAK_add4, 5, 1, 200, 12},
    {"kor.nuvak.sub2", NUVAK_sub2, 3, 1, 200, 7},
    {"kor.nuvak.max2", NUVAK_max2, 3, 1, 200, 12},
    {"kor.nuvak.max2i", NUVAK_max2i, 2, 1, 0, 15},
    {"kor.nuvak.max3", NUVAK_max3, 4, 1, 0, 15},
    {"kor.nuvak.max4", NUVAK_max4, 5, 1, 0, 15},
    {"kor.nuvak.min2", NUVAK_min2, 3, 1, 0, 15},
    {"kor.nuvak.min3", NUVAK_min3, 4, 1, 0, 15},
    {"kor.nuvak.min4", NUVAK_min4, 5, 1, 0, 15},
    {"kor.nuvak.mix", NUVAK_mix, 3, 1, 200, 8},
    {"kor.nuvak.mix2", NUVAK_mix2, 4, 1, 0, 15},
    {"kor.nuvak.mixb", NUVAK_mixb, 4, 1, 200, 9},
    {"kor.nuvak.mixbc", NUVAK_mixbc, 4, 1, 0, 15},
    {"kor.nuvak.add2mul", NUVAK_add2mul, 3, 1, 0, 15},
    {"kor.nuvak.add3mul", NUVAK_add3mul, 4, 1, 0, 15},
    {"kor.nuvak.mulc", NUVAK_mulc, 2, 1, 200, 4},
    {"kor.nuvak.mulci", NUVAK_mulci, 1, 1, 0, 15},
    {"kor.nuvak.mul2", NUVAK_mul2, 3, 1, 200, 5},
    {"kor.nuvak.mul2i", NUVAK_mul2i, 2, 1, 0, 15},
    {"kor.nuvak.mul2addi", NUVAK_mul2addi, 3, 1, 0, 15},
    {"kor.nuvak.abs", NUVAK_abs, 2, 1, 200, 4},
    {"kor.nuvak.sqrt", NUVAK_sqrt, 2, 1, 200, 26},
    {"kor.nuvak.fill0", NUVAK_fill0, 1, 1, 0, 15},
    {"kor.nuvak.fillc", NUVAK_fillc, 1, 1, 0, 15},
    {"kor.nuvak.filld", NUVAK_filld, 2, 1, 0, 15},
    {"kor.nuvak.xfadei", NUVAK_xfadei, 1, 1, 2200, 0},
    {"kor.nuvak.xfade", NUVAK_xfade, 4, 3, 200, 11},
};
// Ties the arithmetic table to builtinIndex: entry k fills builtinIndex[k].
static_assert(sizeof(kArithmetic) / sizeof(kArithmetic[0]) == CNUVAKContext::kBuiltinIndexCount);

// Init kernels: 2 arguments, write mask 1; update: 3, 1; process and gain: 3, 3.
#define NUVAK_INIT(name, c0, c1) {"kor.nuvak." #name, NUVAK_##name, 2, 1, c0, c1}
#define NUVAK_UPDATE(name, c0, c1) {"kor.nuvak." #name, NUVAK_##name, 3, 1, c0, c1}
#define NUVAK_PROCESS(name, c0, c1) {"kor.nuvak." #name, NUVAK_##name, 3, 3, c0, c1}
#define NUVAK_HALFBAND(N, i0, i1, p0, p1, g0, g1)                                                  \
    NUVAK_INIT(flthbf##N##i, i0, i1), NUVAK_UPDATE(flthbf##N##u, 0, 15), NUVAK_PROCESS(flthbf##N, p0, p1), \
        NUVAK_PROCESS(flthbf##N##g, g0, g1)

// Registry indices 33..101, in order (fltheq is registered twice in a row).
const Builtin kFilters[] = {
    NUVAK_INIT(fltbiqi, 190, 0),
    NUVAK_UPDATE(fltbiqu, 0, 15),
    NUVAK_PROCESS(fltbiqcommon, 200, 13),
    NUVAK_PROCESS(fltbiqcommong, 200, 14),
    NUVAK_PROCESS(fltbiqlp, 200, 14),
    NUVAK_PROCESS(fltbiqlpg, 200, 15),
    NUVAK_PROCESS(fltbiqhp, 200, 14),
    NUVAK_PROCESS(fltbiqhpg, 200, 15),
    NUVAK_PROCESS(fltbiqbp, 200, 12),
    NUVAK_PROCESS(fltbiqbpg, 200, 13),
    NUVAK_PROCESS(fltbiqnotch, 200, 12),
    NUVAK_PROCESS(fltbiqnotchg, 200, 14),
    NUVAK_INIT(fltlphp1i, 280, 0),
    NUVAK_UPDATE(fltlphp1u, 0, 15),
    NUVAK_PROCESS(fltlp1a, 200, 11),
    NUVAK_PROCESS(fltlp1ag, 200, 12),
    NUVAK_PROCESS(fltlp1b, 0, 15),
    NUVAK_PROCESS(fltlp1bg, 0, 15),
    NUVAK_PROCESS(fltlp1c, 0, 15),
    NUVAK_PROCESS(fltlp1cg, 0, 15),
    NUVAK_PROCESS(fltlp1d, 0, 15),
    NUVAK_PROCESS(fltlp1dg, 0, 15),
    NUVAK_PROCESS(flthp1a, 200, 14),
    NUVAK_PROCESS(flthp1ag, 200, 15),
    NUVAK_PROCESS(flthp1b, 0, 15),
    NUVAK_PROCESS(flthp1bg, 0, 15),
    NUVAK_PROCESS(flthp1c, 0, 15),
    NUVAK_PROCESS(flthp1cg, 0, 15),
    NUVAK_PROCESS(flthp1d, 0, 15),
    NUVAK_PROCESS(flthp1dg, 0, 15),
    NUVAK_HALFBAND(2, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(4, 480, 0, 200, 22, 200, 23),
    NUVAK_HALFBAND(6, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(8, 1700, 0, 200, 45, 200, 46),
    NUVAK_HALFBAND(10, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(12, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(14, 0, 15, 0, 15, 0, 15),
    NUVAK_HALFBAND(16, 0, 15, 0, 15, 0, 15),
    NUVAK_INIT(fltheqi, 0, 15),
    NUVAK_UPDATE(flthequ, 0, 15),
    NUVAK_PROCESS(fltheq, 0, 15),
    NUVAK_PROCESS(fltheq, 0, 15),
    NUVAK_INIT(fltapf1_6i, 0, 15),
    NUVAK_UPDATE(fltapf1_6u, 0, 15),
    NUVAK_PROCESS(fltapf1_6, 0, 15),
    NUVAK_PROCESS(fltapf1_6g, 0, 15),
};
static_assert(sizeof(kFilters) / sizeof(kFilters[0]) == 70); // 69 entries and the repeated fltheq

#undef NUVAK_INIT
#undef NUVAK_UPDATE
#undef NUVAK_PROCESS
#undef NUVAK_HALFBAND

// Registers every built-in in a new context, one by one.
void registerEachBuiltin(CNUVAKContext& context) {
    int k = 0;
    for (const Builtin& b : kArithmetic)
        context.builtinIndex[k++] =
            context.registerFunction(b.name, b.func, b.argCount, b.writeMask, b.costBase, b.costPerSample);
    // filterIndex[k] is the registry index of kFilters[k]. Both fltheq positions get the same
    // index, because the second registration returns the first one's index.
    int32_t filterIndex[70];
    k = 0;
    for (const Builtin& b : kFilters)
        filterIndex[k++] =
            context.registerFunction(b.name, b.func, b.argCount, b.writeMask, b.costBase, b.costPerSample);

    // Positions in kFilters.
    enum { biqi = 0, biqu = 1, biqProcess = 2, lphp1i = 12, lphp1u = 13, lp1Process = 14, hp1Process = 22,
           hbfFirst = 30, heqi = 62, hequ = 63, heq = 64, heqAgain = 65, apfi = 66, apfu = 67, apf = 68,
           apfg = 69 };
    // A row names the init, update, process and process-with-gain kernels of a section type, and
    // the number of bytes in its state.
    auto setRow = [&](int type, int init, int update, int process, int processGain, int bytes) {
        context.filterKernelSet[type][CNUVAKContext::kSetInit] = filterIndex[init];
        context.filterKernelSet[type][CNUVAKContext::kSetUpdate] = filterIndex[update];
        context.filterKernelSet[type][CNUVAKContext::kSetProcess] = filterIndex[process];
        context.filterKernelSet[type][CNUVAKContext::kSetProcessGain] = filterIndex[processGain];
        context.filterKernelSet[type][CNUVAKContext::kSetStateBytes] = bytes;
    };
    // Biquad types 0 to 4 share one init and one update. Type t takes the process pair at 2 + 2t,
    // so type 0 gets positions 2 and 3 and type 4 gets 10 and 11.
    for (int t = 0; t <= 4; ++t)
        setRow(t, biqi, biqu, biqProcess + 2 * t, biqProcess + 2 * t + 1, 48);
    for (int m = 0; m < 4; ++m) {
        // Types 5 to 8 take the first-order lowpass variants and types 9 to 12 the highpass ones,
        // all on one shared init and update.
        setRow(5 + m, lphp1i, lphp1u, lp1Process + 2 * m, lp1Process + 2 * m + 1, 40);
        setRow(9 + m, lphp1i, lphp1u, hp1Process + 2 * m, hp1Process + 2 * m + 1, 40);
    }
    for (int j = 0; j < 8; ++j) {
        const int first = hbfFirst + 4 * j;
        // Half-band type 13 + j takes the four kernels starting at position 30 + 4j, with 80(j +
        // 1) + 80 state bytes: 160 for the first and 720 for the eighth.
        setRow(13 + j, first, first + 1, first + 2, first + 3, 80 * (j + 1) + 80);
    }
    // Both process kernels of type 22 are the same single fltheq entry.
    setRow(22, heqi, hequ, heq, heqAgain, 160);
    setRow(23, apfi, apfu, apf, apfg, 144);
}

// The registry, built-in indices and filter kernel sets that registering the
// built-ins gives a new context: the same for every context, so the first one
// records them and the next ones copy them.
struct CBuiltinRecord {
    CNUVAKFunctionEntry functions[CNUVAKContext::kBuiltinCount];
    int32_t functionCount;
    int32_t chainHead[CNUVAKContext::kHashChains];
    int32_t builtinIndex[CNUVAKContext::kBuiltinIndexCount];
    int32_t filterKernelSet[CNUVAKContext::kSectionTypeCount][5];
};

// Written once, by the first context that registers every built-in, in static
// storage: nothing on the heap outlives the module when a host unloads it.
CBuiltinRecord BuiltinRecord;
// 0: not written; 1: being written; 2: ready to copy.
constinit std::atomic<int> BuiltinRecordState{0};

} // namespace

void CNUVAKContext::registerBuiltins() {
    // Copies only into a context that has registered nothing. Chain links are registry indices, so
    // the copied chains stay valid in the new arrays.
    if (BuiltinRecordState.load(std::memory_order_acquire) == 2 && functionCount == 0) {
        const CBuiltinRecord& record = BuiltinRecord;
        std::memcpy(functions, record.functions, sizeof record.functions);
        functionCount = record.functionCount;
        std::memcpy(chainHead, record.chainHead, sizeof chainHead);
        std::memcpy(builtinIndex, record.builtinIndex, sizeof builtinIndex);
        std::memcpy(filterKernelSet, record.filterKernelSet, sizeof filterKernelSet);
        return;
    }
    registerEachBuiltin(*this);
    // Only a complete registration of every built-in is recorded.
    if (functionCount != kBuiltinCount)
        return;
    // Only the context that wins the state writes the record; the others keep
    // registering one by one until it is ready.
    int none = 0;
    // A compare-and-swap from 0 to 1 lets exactly one context write the record. The release store
    // of 2 below pairs with the acquire load above, so a context that sees 2 sees the whole
    // record.
    if (!BuiltinRecordState.compare_exchange_strong(none, 1, std::memory_order_acq_rel))
        return;
    CBuiltinRecord& record = BuiltinRecord;
    std::memcpy(record.functions, functions, sizeof record.functions);
    record.functionCount = functionCount;
    std::memcpy(record.chainHead, chainHead, sizeof chainHead);
    std::memcpy(record.builtinIndex, builtinIndex, sizeof builtinIndex);
    std::memcpy(record.filterKernelSet, filterKernelSet, sizeof filterKernelSet);
    BuiltinRecordState.store(2, std::memory_order_release);
}

