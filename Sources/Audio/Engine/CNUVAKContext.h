#pragma once
// The vector-kernel engine of one effect instance: a registry of up to 512
// named kernels, a pool of 2048 reference-counted sample blocks and 512
// reusable schedules. Every schedule runs inline on the submitting thread.
// The engine takes no lock: one thread submits to a context at a time.
#include "Audio/Engine/CNUVAKSchedule.h"

#include <cstdint>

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
    static uint32_t hashChain(const char* id);

    // A block with use count 1 and room for at least `bytes` bytes, as a
    // reference with offset 0; -1 when the pool is exhausted or its buffer
    // cannot grow (nothing changes then). Buffers never shrink.
    int32_t acquireBlock(int32_t bytes);
    // The same as an error code: a block reference in ref, or an error (pool
    // exhausted, buffer cannot grow, negative size) with ref set to -1.
    unsigned long acquireBlock(int32_t bytes, int32_t& ref);
    void retainBlock(int32_t ref);
    void releaseBlock(int32_t ref);
    // The data of a block reference: the block's buffer plus the byte offset.
    double* blockData(int32_t ref) const;

    // The first free schedule, or nullptr when all 512 are in use.
    CNUVAKSchedule* allocSchedule();
    // Takes a hold of the block for argument `arg` of the schedule and resolves
    // its data pointer (step 5 of a call).
    void bindArg(CNUVAKSchedule& s, int arg, int32_t ref);
    // Runs the kernel, drops the schedule's hold on each argument (last first,
    // raising notify flags) and frees the schedule. A schedule without a kernel
    // entry (built on index -1) runs nothing and is freed.
    void executeSchedule(CNUVAKSchedule& s);
    // Returns at once: no worker is ever attached.
    void waitForCompletion() {}

    const CNUVAKFunctionEntry* entry(int32_t index) const {
        return index >= 0 && index < functionCount ? &functions[index] : nullptr;
    }
    int32_t getFunctionCount() const { return functionCount; }
    const CNUVAKBlock& block(int32_t index) const { return blocks[index]; }
    CNUVAKBlock& block(int32_t index) { return blocks[index]; }
    int32_t getFreeBlockHead() const { return freeBlockHead; }
    int32_t getWorkerCount() const { return workerCount; }

    // The registry indices of the 33 built-ins copy .. xfade.
    int32_t builtinIndex[kBuiltinIndexCount];
    // Per section type 0..23: init, update, process, process-with-gain kernel
    // indices and the state size in bytes. Row 21 (run by the convolver) is -1.
    int32_t filterKernelSet[kSectionTypeCount][5];

private:
    void registerBuiltins();

    CNUVAKBlock blocks[kBlockCount];
    int32_t freeBlockHead;
    CNUVAKFunctionEntry functions[kMaxFunctions];
    int32_t functionCount;
    int32_t chainHead[kHashChains];
    CNUVAKSchedule schedules[kScheduleCount];
    CNUVAKSchedule* freeScheduleHead;
    int32_t workerCount; // 0: every schedule runs inline
    void* dftObjects[kDftCacheSize];
};
