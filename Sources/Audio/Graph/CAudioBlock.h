#pragma once
// What carries samples between process nodes: the block record, the per-channel
// queue of records, and the configuration of a route (sample rate plus one queue
// per channel). Samples travel by block reference only, one holder per queued
// record; nothing here copies a sample.
#include "Audio/Engine/CNUVAKContext.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"

#include <cstddef>
#include <cstdint>

namespace kor {

// One block record. In a queue: the channel it carries (the source's output port
// x 16 + the channel index), its group and latency, the block and the samples it
// holds from the reference on. In a port's channel list: the channel index (-1 =
// none) and, in count, the number of the channel's sources.
struct CAudioBlock {
    int32_t channel = -1;
    int32_t group = 0;
    int32_t latency = 0;
    int32_t blockRef = -1;
    int32_t count = 0;
    CAudioBlock* next = nullptr;
};

// One channel's queue: a ring of records holding those from head up to, not
// including, tail. A producer that finds the ring full splices another ring of 16
// records in behind the tail, so no queued record is ever overwritten.
class CAudioBlockQueue : public CCheckedObject {
public:
    static constexpr int kRingSize = 16;

    CAudioBlockQueue();
    // Frees the rings spliced in; the blocks of queued records are the caller's
    // to release first (drain).
    ~CAudioBlockQueue();
    CAudioBlockQueue(const CAudioBlockQueue&) = delete;
    CAudioBlockQueue& operator=(const CAudioBlockQueue&) = delete;

    // Gives every record (of every ring) the channel, group and latency.
    void preset(int32_t channel, int32_t group, int32_t latency);
    bool isEmpty() const { return head == tail; }
    // Queues count samples of the block; the queue takes over the caller's holder.
    void push(int32_t count, int32_t blockRef) {
        if (tail->next == head)
            grow();
        tail->count = count;
        tail->blockRef = blockRef;
        tail = tail->next;
    }
    // A free record made the new head, in front of what is queued (a lead-in).
    CAudioBlock* pushFront(int32_t count, int32_t blockRef);
    // Releases the block of every queued record and empties the queue.
    void drain(CNUVAKContext* context);
    // Samples queued from head up to tail.
    long long queuedSamples() const;
    // Bytes of the ring of 16 records that a full ring splices in (grow), a pool block.
    static std::size_t extraRingSize();
    // Records the ring holds in all (16 per ring).
    int32_t ringCapacity() const { return kRingSize * (1 + extraRingCount); }

    CAudioBlock* head;
    CAudioBlock* tail;
    CAudioBlock records[kRingSize];
    CAudioBlockQueue* nextQueue = nullptr;

private:
    struct CExtraRing;
    // Splices 16 fresh records in after tail.
    void grow();

    CExtraRing* extraRings = nullptr;
    int32_t extraRingCount = 0;
};

// One configuration of a route's receiving port: the layout and sample rate of the
// data a source sends from one moment on, with one queue per channel.
class CAudioConfig : public CCheckedObject {
public:
    static constexpr int kMaxQueues = 32;

    // No queue in use; queue object 0 is already made.
    CAudioConfig(double rate, CNUVAKContext* ctx);
    // Releases the blocks of every queue in use (the last queue first) and frees
    // the queues.
    ~CAudioConfig();
    CAudioConfig(const CAudioConfig&) = delete;
    CAudioConfig& operator=(const CAudioConfig&) = delete;

    // Adds the queue of one channel (channel value, group, latency). False, with
    // nothing added, for a channel value outside 0..31 or a 33rd queue.
    bool addChannel(int32_t channel, int32_t group, int32_t latency);
    // Every queue in use holds at least one record (and there is one).
    bool hasCompleteData() const;
    // Releases every queued block and empties each queue.
    void drain();

    double sampleRate;
    CAudioBlockQueue* queues[kMaxQueues];
    int32_t queueCount = 0;
    CNUVAKContext* context;
    int32_t channelSlotCount = 0;
    CAudioBlockQueue* channelQueues[kMaxQueues];
};

} // namespace kor
