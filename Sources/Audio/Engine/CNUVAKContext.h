#pragma once
// The vector-kernel engine of one effect instance: a registry of up to 512
// named kernels, a pool of 2048 reference-counted sample blocks and 512
// reusable schedules. Without workers every schedule runs inline on the
// submitting thread and the engine takes no lock. With workers attached
// (queued mode) schedules run on the workers and on the submitting thread
// while it waits for completion, in the order their blocks impose: a reader
// after every earlier writer of its blocks, a writer after every earlier reader
// and writer. One thread submits to a context at a time.
#include "Audio/Kernels/CNUVAKSchedule.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdint>

class CNUVAKContext;
class CNUVAKWorker;

// A cached real-DFT record: the size, the scale 2/N that makes an inverse
// transform undo a forward one, the two work tables of the transform in pool
// blocks, and the indices of its five kernels.
struct CNUVAKDFTObject {
    enum { kForward = 0, kInverse = 1, kMultiply = 2, kMultiplyAdd = 3, kSquare = 4, kKernelCount = 5 };

    CNUVAKContext* context;
    int32_t n;    // log2 of the size
    int32_t size; // N = 2^n
    double scale; // 2 / N
    // Integer table: ceil(sqrt(N / 2) + 2) ints, the first set to 0 so that the
    // first transform builds both tables. Trigonometric table: N / 2 doubles.
    int32_t intTable;
    int32_t trigTable;
    int32_t kernel[kKernelCount]; // rdftf, rdfti, rdftm, rdftma, rdftsqr

    // A new record for 2^n points (n from 1 to 15): acquires its tables from the
    // context and registers the five kernels. Null when n is out of range, a
    // block cannot be had or a kernel cannot be registered (nothing is kept then).
    static CNUVAKDFTObject* create(CNUVAKContext* context, int n);
    // Releases the two table blocks and deletes the record.
    static void destroy(CNUVAKDFTObject* record);
};

class CNUVAKContext {
public:
    static constexpr int kMaxFunctions = 512;
    static constexpr int kBlockCount = 2048;
    static constexpr int kScheduleCount = 512;
    static constexpr int kHashChains = 1024;
    static constexpr int kMaxArgs = 5;
    static constexpr int kMaxNameLength = 64;
    static constexpr int kBuiltinCount = 102;
    static constexpr int kBuiltinIndexCount = 33;
    static constexpr int kSectionTypeCount = 24;
    static constexpr int kDftCacheSize = 15;
    static constexpr int kWaitNodeCount = 4096;
    static constexpr int kMaxWorkers = 7;

    // Columns of a filterKernelSet row.
    enum { kSetInit = 0, kSetUpdate = 1, kSetProcess = 2, kSetProcessGain = 3, kSetStateBytes = 4 };

    CNUVAKContext();
    ~CNUVAKContext();
    CNUVAKContext(const CNUVAKContext&) = delete;
    CNUVAKContext& operator=(const CNUVAKContext&) = delete;

    // The kernel's registry index, the index an earlier registration of the same
    // id (cut to 64 characters) received when function, argument count and write
    // mask agree, or -1 (table full, argCount above 5, or the id registered with
    // other values).
    int32_t registerFunction(const char* id, CNUVAKFunction func, int argCount, int writeMask, int costBase,
                             int costPerSample);
    // The index of a registered id (hashed and compared in full), or -1.
    int32_t findFunction(const char* id) const;
    // Names the two-channel form of a registered kernel (registration takes it
    // from the kernels' own table, nuvakPairForm); null removes it. Nothing
    // happens for an index that is not registered.
    void setPairFunction(int32_t index, CNUVAKPairFunction pair);
    static uint32_t hashChain(const char* id);

    // A block with use count 1 and room for at least `bytes` bytes, as a
    // reference with offset 0; -1 when the pool is exhausted or its buffer
    // cannot grow (nothing changes then). Buffers never shrink. Inline while the
    // free block has the room: the graph takes a few dozen per render call.
    int32_t acquireBlock(int32_t bytes) {
        const int32_t index = freeBlockHead;
        if (index < 0 || bytes > blocks[index].capacity)
            return acquireGrownBlock(bytes);
        CNUVAKBlock& b = blocks[index];
        freeBlockHead = b.useCount;
        b.useCount = 1;
        b.waitHead = nullptr;
        if (++blocksInUse > peakBlocksInUse)
            peakBlocksInUse = blocksInUse;
        return index;
    }
    // The same as an error code: a block reference in ref, or an error (pool
    // exhausted, buffer cannot grow, negative size) with ref set to -1.
    unsigned long acquireBlock(int32_t bytes, int32_t& ref);
    // References whose index lies outside the pool (such as -1, "no block") are
    // ignored instead of touching memory beyond it. Both are inline: the graph
    // calls them a few hundred times per render call.
    void retainBlock(int32_t ref) {
        const int32_t index = nuvakBlockIndex(ref);
        if (index < kBlockCount)
            blocks[index].useCount += 1;
    }
    void releaseBlock(int32_t ref) {
        const int32_t index = nuvakBlockIndex(ref);
        if (index >= kBlockCount)
            return;
        if (blocks[index].useCount != 1) {
            blocks[index].useCount -= 1;
            return;
        }
        releaseLastUse(index);
    }
    // Gives the first `count` blocks of the free list (the ones the next
    // acquires take, head first) room for at least `bytes` bytes each, so that
    // acquiring them for up to that many bytes later allocates nothing. For the
    // thread that sets processing up, never the render thread. Buffers never
    // shrink; blocks in use are not touched; a count beyond the free list covers
    // all of it. An error for a negative count or size, or when a buffer cannot
    // grow (the blocks grown before it keep their room).
    unsigned long reserveBlocks(int32_t count, int32_t bytes);
    // Spare blocks: large blocks kept apart from the free list for state that a
    // section switched in while the host renders takes (a pitch shifter's delay
    // line, many times a sample block), so that taking it grows no buffer on the
    // render thread and the blocks never circulate as sample blocks. A spare
    // block's last release (releaseBlock, by any holder) puts it back among the
    // spares.
    // reserveSpareBlocks makes sure that at least `count` spare blocks have room
    // for `bytes` bytes: it grows spare blocks that lack it, then moves blocks
    // from the head of the free list to the spares and grows them. For the thread
    // that sets processing up, never the render thread. An error for a negative
    // count or size, when the free list runs out or a buffer cannot grow (the
    // spares made before it stay).
    unsigned long reserveSpareBlocks(int32_t count, int32_t bytes);
    // The first spare block with room for `bytes` bytes, taken as acquireBlock
    // takes a free one (use count 1); when no spare has that room, a block from
    // acquireBlock, which becomes a spare. Allocates nothing when a spare fits.
    int32_t acquireSpareBlock(int32_t bytes);
    // Spare blocks not in use, and how many of them have room for `bytes` bytes.
    int32_t getSpareBlockCount(int32_t bytes = 0) const;
    // Blocks taken by acquireSpareBlock and not yet back among the spares.
    int32_t getSpareBlocksInUse() const { return spareBlocksInUse; }

    // Blocks in use now, and the most in use at once since the last
    // resetPeakBlocksInUse (or since the context was made).
    int32_t getBlocksInUse() const { return blocksInUse; }
    int32_t getPeakBlocksInUse() const { return peakBlocksInUse; }
    void resetPeakBlocksInUse() { peakBlocksInUse = blocksInUse; }
    // The data of a block reference: the block's buffer plus the byte offset.
    double* blockData(int32_t ref) const {
        const int32_t index = nuvakBlockIndex(ref);
        if (index >= kBlockCount || blocks[index].data == nullptr)
            return nullptr;
        return reinterpret_cast<double*>(reinterpret_cast<char*>(blocks[index].data) + nuvakBlockByteOffset(ref));
    }

    // The first free schedule. In queued mode an empty free list is refilled by
    // waiting for the queued schedules to complete. Without workers, nullptr
    // when all 512 are in use.
    CNUVAKSchedule* allocSchedule() {
        CNUVAKSchedule* s = freeScheduleHead;
        if (s == nullptr)
            return allocScheduleWaiting();
        freeScheduleHead = s->next;
        return s;
    }
    // Takes a hold of the block for argument `arg` of the schedule and resolves
    // its data pointer (step 5 of a call).
    void bindArg(CNUVAKSchedule& s, int arg, int32_t ref) {
        retainBlock(ref);
        s.blockRef[arg] = ref;
        s.data[arg] = blockData(ref);
    }
    // Runs the kernel, drops the schedule's hold on each argument (last first,
    // raising notify flags) and frees the schedule. A schedule without a kernel
    // entry (built on index -1) runs nothing and is freed. In queued mode the
    // schedule is handed to executeScheduleMain instead.
    void executeSchedule(CNUVAKSchedule& s);
    // Returns when every queued schedule has run; at once without workers.
    void waitForCompletion();
    // True while a schedule submitted now runs at once on this thread: no worker
    // is attached and no recording is open.
    bool runsInline() const { return workerCount == 0 && recording == nullptr; }
    // Runs a schedule at once and frees it, while the caller holds every block
    // it names: what executeSchedule does inline for a schedule built with
    // bindArg, without the hold of each block that bindArg takes and the run
    // drops, which the caller's own holds make needless (its data pointers are
    // set from blockData). The notify flags of its blocks are raised as that
    // run raises them. Only while runsInline(), with a registered kernel.
    // Inline: the graph runs most of its kernels through it.
    void runHeld(CNUVAKSchedule& s) {
        const CNUVAKFunctionEntry* e = s.entry;
        e->func(s);
        // The same flags, in the same order, as finishInline raises them.
        for (int i = e->argCount - 1; i >= 0; --i)
            notifyRelease(s.blockRef[i]);
        s.next = freeScheduleHead;
        freeScheduleHead = &s;
    }
    // The notify flags that dropping a hold of the block raises, for a caller
    // that runs a kernel directly over blocks it holds.
    void notifyHeld(int32_t ref) { notifyRelease(ref); }

    // --- Channels side by side ---
    // The schedules one caller submitted while a recording was open, first to
    // last (linked by `next`), not yet run.
    struct CRecording {
        CNUVAKSchedule* head = nullptr;
        CNUVAKSchedule* tail = nullptr;
    };
    // Opens a recording: until stopRecording, executeSchedule appends each
    // schedule to `list` instead of running it (the schedule keeps its holds).
    // Only inline: false, and nothing recorded, while workers are attached.
    bool startRecording(CRecording& list);
    void stopRecording();
    // Runs two recordings made one after the other (two channels of one module,
    // say) as running `a` and then `b` would, and empties both. When neither
    // writes a block the other one uses, their schedules run in step, and a pair
    // of the same kernel over the same sample count runs through the kernel's
    // two-channel form; otherwise `a` runs whole, then `b`.
    void runRecordings(CRecording& a, CRecording& b);
    // Runs two chains of calls (linked by `next`, each entry registered) in step
    // as runRecordings runs recordings that meet nowhere: for a caller that
    // holds every block they name, builds the calls itself and knows that
    // neither chain writes a block the other one uses (two channels of one
    // module). A chain is a run of sections: each call after the first reads
    // (argument 2) the block the one before writes (argument 0), and each has a
    // record (argument 1) of its own, apart from every sample block of the
    // chain. Nothing is held, dropped or freed; the notify flags of the calls'
    // blocks are raised as runHeld raises them. Only while runsInline().
    void runChainsHeld(CNUVAKSchedule* a, CNUVAKSchedule* b);

    // Queued mode. The submitting thread is the main slot, numbered workerCount.
    void executeScheduleMain(CNUVAKSchedule& s);
    // Chooses a slot for a ready schedule, queues it there and marks its blocks;
    // sets bit w of signalMask when worker w must be woken. Lock held.
    void assignScheduleToWorker(CNUVAKSchedule& s, int callerSlot, int& signalMask);
    // Queues a ready schedule on the given slot and marks its blocks. Lock held.
    void assignScheduleToWorkerFixed(CNUVAKSchedule& s, int slot);
    // Completes a schedule that ran on `slot`: clears its marks, releases or
    // defers the release of its blocks, starts the waiting schedules that became
    // ready and frees or defers the schedule. Lock held.
    void freeSchedule(CNUVAKSchedule& s, int slot, int& signalMask);

    // Attaches a worker as slot workerCount (at most 7), while nothing is queued;
    // false when all slots are taken. The worker's thread must be running.
    bool attachWorker(CNUVAKWorker* worker);
    // Waits for completion and detaches every worker (their owners stop them).
    void detachWorkers();
    CNUVAKWorker* getWorker(int slot) const { return slot >= 0 && slot < workerCount ? workers[slot] : nullptr; }
    int64_t getLoad(int slot) const { return load[slot]; }
    int32_t getFreeWaitNodeCount() const;
    bool isMainParticipating() const { return mainParticipates != 0; }
    // The schedules queued on the main slot, first to last (for inspection).
    const CNUVAKSchedule* getMainQueue() const { return mainQueueHead; }

    // The cached real-DFT record for 2^n points, made and its kernels registered
    // on first request; null for n outside 1 to 15 or when it cannot be made.
    CNUVAKDFTObject* getDFTObject(int n);

    // Signals sent to workers since the last completed wait.
    static std::atomic<int32_t> signalcount;

    const CNUVAKFunctionEntry* entry(int32_t index) const {
        return index >= 0 && index < functionCount ? &functions[index] : nullptr;
    }
    int32_t getFunctionCount() const { return functionCount; }
    const CNUVAKBlock& block(int32_t index) const { return blocks[index]; }
    CNUVAKBlock& block(int32_t index) { return blocks[index]; }
    int32_t getFreeBlockHead() const { return freeBlockHead; }
    // A schedule of the pool by index (for inspection).
    const CNUVAKSchedule& schedule(int32_t index) const { return schedules[index]; }
    // Schedules handed out at least once: those below this index (the others
    // were never written).
    int32_t getSchedulesTouched() const { return freshSchedules; }
    int32_t getWorkerCount() const { return workerCount; }

    // The registry indices of the 33 built-ins copy .. xfade.
    int32_t builtinIndex[kBuiltinIndexCount];
    // Per section type 0..23: init, update, process, process-with-gain kernel
    // indices and the state size in bytes. Row 21 (run by the convolver) is -1.
    int32_t filterKernelSet[kSectionTypeCount][5];

private:
    friend class CNUVAKWorker;

    void registerBuiltins();
    // allocSchedule when the free list is empty: a schedule never handed out
    // yet while there is one, else in queued mode it waits for the queued
    // schedules to complete first.
    CNUVAKSchedule* allocScheduleWaiting();
    // acquireBlock when the free list is empty or its head must grow first: the
    // head grows, then acquireBlock takes it.
    int32_t acquireGrownBlock(int32_t bytes);
    // Gives a block room for `bytes` bytes (more than it has) for a reserve,
    // keeping its bytes: from a buffer of CNUVAKBlockCache when it has one,
    // else from the system heap, whose new pages it writes once each so that
    // they are mapped now and not in a render call. False when the heap refuses
    // (nothing changes).
    bool growReserved(CNUVAKBlock& b, int32_t bytes);
    // The step of those writes: no larger than a page of any system we run on.
    static constexpr int32_t kTouchStride = 4096;
    // The last release of block `index`: back to the spares or the free list.
    // Inline: the graph frees a few dozen blocks per render call.
    void releaseLastUse(int32_t index) {
        // The last use, whoever holds it (a schedule may outlive its module's
        // hold): a spare block goes back among the spares.
        CNUVAKBlock& b = blocks[index];
        if (spareBlock[index]) {
            b.useCount = spareBlockHead;
            spareBlockHead = index;
            --spareBlocksInUse;
        } else {
            b.useCount = freeBlockHead;
            freeBlockHead = index;
        }
        --blocksInUse;
    }
    void runInline(CNUVAKSchedule& s);
    // What runInline does after the kernel: drops the schedule's holds and
    // frees it.
    void finishInline(CNUVAKSchedule& s);
    // Raises and clears the notify-on-release flags of the pool block of a
    // reference (none for a reference outside the pool).
    void notifyRelease(int32_t ref) {
        const int32_t index = nuvakBlockIndex(ref);
        if (index >= kBlockCount)
            return;
        CNUVAKBlock& b = blocks[index];
        if (b.state & kNUVAKBlockNotifyOnRelease) {
            if (b.notifyFlag[0])
                *b.notifyFlag[0] = 1;
            if (b.notifyFlag[1])
                *b.notifyFlag[1] = 1;
            b.state &= ~kNUVAKBlockNotifyOnRelease;
        }
    }
    void runList(CNUVAKSchedule* first);
    // Runs two lists of calls in step: a pair of the same kernel over the same
    // sample count through its two-channel form (two such pairs in series
    // through their cascade form where there is one and the calls fit it), the
    // rest one by one. `chained`: the caller vouches that the lists are chains
    // of sections as runChainsHeld takes them, whose blocks fit a cascade form.
    void runInStep(CNUVAKSchedule* sa, CNUVAKSchedule* sb, bool chained);
    // True when a and b share a block that one of them writes.
    bool recordingsMeet(const CRecording& a, const CRecording& b);
    bool isReady(const CNUVAKSchedule& s, bool waiting) const;
    void markBlocks(const CNUVAKSchedule& s);
    void appendToSlot(CNUVAKSchedule& s, int slot);
    void removeWaitingNodes(CNUVAKSchedule& s);
    CNUVAKWaitNode* takeWaitNode();
    void returnWaitNodes(CNUVAKWaitNode* first);
    void signalWorkers(int mask);
    static int32_t scheduleCost(const CNUVAKSchedule& s);

    CNUVAKBlock blocks[kBlockCount];
    int32_t freeBlockHead;
    // The spare blocks not in use, linked through their use counts as the free
    // list is; -1 for none. spareBlock marks the blocks that are spares.
    int32_t spareBlockHead;
    bool spareBlock[kBlockCount];
    int32_t spareBlocksInUse;
    int32_t blocksInUse;
    int32_t peakBlocksInUse;
    // Wait nodes and schedules are handed out from their free lists, and while
    // those are empty from the records never handed out yet, in index order
    // (freshWaitNodes and freshSchedules of them have been): a new context
    // touches none of them.
    CNUVAKWaitNode waitNodes[kWaitNodeCount];
    CNUVAKWaitNode* freeWaitNode;
    int32_t freshWaitNodes;
    CNUVAKFunctionEntry functions[kMaxFunctions];
    int32_t functionCount;
    int32_t chainHead[kHashChains];
    CNUVAKSchedule schedules[kScheduleCount];
    CNUVAKSchedule* freeScheduleHead;
    int32_t freshSchedules;

    // Queued mode; everything below up to dftObjects is guarded by `lock` while
    // workers run.
    OSSpinLock lock;
    CNUVAKWorker* workers[kMaxWorkers];
    // Accumulated cost per slot; slot workerCount is the main slot. 64 bits wide
    // so that long runs of large costs cannot overflow before the next reset.
    int64_t load[kMaxWorkers + 1];
    int32_t workerCount; // 0: every schedule runs inline
    CNUVAKSchedule* mainQueueHead;
    CNUVAKSchedule* mainQueueTail;
    CNUVAKWaitNode* deferredReleases;
    CNUVAKSchedule* deferredFrees;
    int32_t mainParticipates;

    CNUVAKDFTObject* dftObjects[kDftCacheSize];

    // The open recording, null when none is.
    CRecording* recording;
    // Scratch of recordingsMeet: a mark counts only while its bits above the
    // lowest two equal markEpoch, which each check moves on (so no pass clears
    // them); bit 0, a block one recording uses; bit 1, a block it writes.
    uint32_t blockMarks[kBlockCount];
    uint32_t markEpoch;
};

// A worker of the queued mode: a thread that runs the schedules of its slot's
// queue. The engine reads and writes its idle flag and queue under the
// context's lock.
class CNUVAKWorker {
public:
    CNUVAKWorker() = default;
    virtual ~CNUVAKWorker() = default;
    CNUVAKWorker(const CNUVAKWorker&) = delete;
    CNUVAKWorker& operator=(const CNUVAKWorker&) = delete;

    // Wakes the worker's thread.
    virtual void signal() = 0;
    // The thread's body: waits for a signal, then runs its queue until it is
    // empty (completing each schedule under the lock), and waits again; returns
    // when waitForSignal reports that the worker is to stop.
    virtual void execute();

    int32_t idle = 1;
    CNUVAKSchedule* queueHead = nullptr;
    CNUVAKSchedule* queueTail = nullptr;
    // Set by attachWorker.
    CNUVAKContext* context = nullptr;
    int32_t slot = -1;

protected:
    // Blocks until signalled: true to run, false to stop.
    virtual bool waitForSignal() = 0;
};
