#pragma once
// The records of the vector-kernel engine that kernels and their callers share:
// one pooled sample block, one registry entry and one kernel call (schedule).
// Kernels see only the schedule: its sample count, its scalar argument and the
// resolved data pointers of its blocks, output first.
#include <cstdint>

struct CNUVAKSchedule;

// A kernel: processes one call record and returns nothing.
typedef void (*CNUVAKFunction)(const CNUVAKSchedule& schedule);
// The two-channel form of a kernel: runs two call records of the kernel (two
// channels, each with its own blocks, state and parameter) side by side and
// gives each exactly the result the kernel gives it alone.
typedef void (*CNUVAKPairFunction)(const CNUVAKSchedule& a, const CNUVAKSchedule& b);

// Block state flags.
enum : int32_t {
    kNUVAKBlockWrittenByQueued = 8,
    kNUVAKBlockReadByQueued = 16,
    kNUVAKBlockNotifyOnRelease = 32,
};

// A node of a block's wait queue (queued mode): a schedule waiting for the
// block, or, on the deferred-release list, a block whose release a worker left
// to the submitting thread.
struct CNUVAKWaitNode {
    CNUVAKSchedule* schedule;
    CNUVAKWaitNode* next;
    int32_t writes; // 1 when the schedule writes the block
    int32_t block;  // deferred release: the block index
};

// One entry of the block pool.
struct CNUVAKBlock {
    double* data;     // grows with the system's reallocation, never shrinks
    int32_t capacity; // bytes allocated for data
    // Holders while the block is in use; while it is free, the index of the
    // next free block (-1 ends the list).
    int32_t useCount;
    int32_t state; // kNUVAKBlock... flags; bits 8 and up count queued readers
    CNUVAKWaitNode* waitHead;
    CNUVAKWaitNode* waitTail;
    // Set to 1 (and flag 32 cleared) when a schedule using the block is
    // released while kNUVAKBlockNotifyOnRelease is set.
    int32_t* notifyFlag[2];
};

// One registry entry.
struct CNUVAKFunctionEntry {
    char name[65]; // id cut to 64 characters, always terminated
    CNUVAKFunction func;
    int32_t argCount;  // block arguments, output first
    int32_t writeMask; // bit i: the kernel writes block argument i
    int32_t chainNext; // next registry index in the same hash chain, -1 ends
    int32_t costBase;
    int32_t costPerSample;
    // The kernel's two-channel form, null when it has none (set at registration
    // from the kernels' own table, nuvakPairForm).
    CNUVAKPairFunction pairFunc;
};

// One kernel call over up to five blocks.
struct CNUVAKSchedule {
    const CNUVAKFunctionEntry* entry;
    int32_t sampleCount;
    double param;
    int32_t blockRef[5]; // block references, output first
    double* data[5];     // block data plus the reference's byte offset
    CNUVAKBlock* blockDesc[5];
    int32_t cost;
    CNUVAKSchedule* next;
};

// Block references: block index in bits 0..11, signed byte offset in bits 12..31.
constexpr int32_t kNUVAKBlockIndexMask = 4095;
constexpr int32_t kNUVAKBlockOffsetShift = 12;

constexpr int32_t nuvakBlockIndex(int32_t ref) { return ref & kNUVAKBlockIndexMask; }
constexpr int32_t nuvakBlockByteOffset(int32_t ref) { return ref >> kNUVAKBlockOffsetShift; }
// The reference to sample `sample` of the block that `ref` names (offset added).
constexpr int32_t nuvakBlockRefAt(int32_t ref, int32_t sample) {
    return static_cast<int32_t>(static_cast<uint32_t>(ref) + static_cast<uint32_t>(sample) * 32768u);
}
