/*
 * Per-channel sample queues built as linked rings of block records, and a route configuration that
 * owns up to 32 of them. A queue keeps one free record between tail and head, so head == tail
 * means empty and tail->next == head means full. A full queue grows by splicing a fresh 16-record
 * ring in after tail, so no queued record is overwritten. CAudioConfig makes queue 0 up front and
 * gives it to the first channel added; later channels get new queues chained through nextQueue.
 */
#include "Audio/Graph/CAudioBlock.h"

namespace kor {

struct CAudioBlockQueue::CExtraRing : CCheckedObject {
    CAudioBlock records[kRingSize];
    CExtraRing* nextRing = nullptr;
};

// Links the 16 records into a circle with head == tail, so the queue starts empty and takes 15
// records before the 16th push grows it.
CAudioBlockQueue::CAudioBlockQueue() {
    for (int i = 0; i < kRingSize; ++i)
        records[i].next = &records[(i + 1) % kRingSize];
    head = tail = &records[0];
}

CAudioBlockQueue::~CAudioBlockQueue() {
    while (extraRings != nullptr) {
        CExtraRing* ring = extraRings;
        extraRings = ring->nextRing;
        delete ring;
    }
}

void CAudioBlockQueue::preset(int32_t channel, int32_t group, int32_t latency) {
    for (CAudioBlock& r : records) {
        r.channel = channel;
        r.group = group;
        r.latency = latency;
    }
    for (CExtraRing* ring = extraRings; ring != nullptr; ring = ring->nextRing)
        for (CAudioBlock& r : ring->records) {
            r.channel = channel;
            r.group = group;
            r.latency = latency;
        }
}

std::size_t CAudioBlockQueue::extraRingSize() { return sizeof(CExtraRing); }

// The new ring goes between tail and the record after it (head, when full), so queued order is
// kept. Its records copy channel, group and latency from records[0], matching what preset gave.
// One grow turns 16 records into 32.
void CAudioBlockQueue::grow() {
    CExtraRing* ring = new CExtraRing;
    ring->nextRing = extraRings;
    extraRings = ring;
    ++extraRingCount;
    for (int i = 0; i < kRingSize; ++i) {
        CAudioBlock& r = ring->records[i];
        r.channel = records[0].channel;
        r.group = records[0].group;
        r.latency = records[0].latency;
        r.next = i + 1 < kRingSize ? &ring->records[i + 1] : tail->next;
    }
    tail->next = &ring->records[0];
}

// Walks the whole ring to find head's predecessor. Growing first makes that a free record other
// than tail; writing into tail would set head equal to tail, and the queue would look empty.
CAudioBlock* CAudioBlockQueue::pushFront(int32_t count, int32_t blockRef) {
    if (tail->next == head)
        grow();
    CAudioBlock* before = head;
    while (before->next != head)
        before = before->next;
    before->count = count;
    before->blockRef = blockRef;
    head = before;
    return before;
}

void CAudioBlockQueue::drain(CNUVAKContext* context) {
    while (head != tail) {
        context->releaseBlock(head->blockRef);
        head->count = 0;
        head = head->next;
    }
}

long long CAudioBlockQueue::queuedSamples() const {
    long long total = 0;
    for (const CAudioBlock* r = head; r != tail; r = r->next)
        total += r->count;
    return total;
}

CAudioConfig::CAudioConfig(double rate, CNUVAKContext* ctx) : sampleRate(rate), context(ctx) {
    for (int i = 0; i < kMaxQueues; ++i) {
        queues[i] = nullptr;
        channelQueues[i] = nullptr;
    }
    queues[0] = new CAudioBlockQueue;
}

CAudioConfig::~CAudioConfig() {
    // With no channel added, queue 0 holds nothing to release, so it is only freed.
    if (queueCount == 0) {
        delete queues[0];
        return;
    }
    for (int i = queueCount - 1; i >= 0; --i) {
        queues[i]->drain(context);
        delete queues[i];
    }
}

bool CAudioConfig::addChannel(int32_t channel, int32_t group, int32_t latency) {
    if (channel < 0 || channel >= kMaxQueues || queueCount >= kMaxQueues)
        return false;
    if (channelSlotCount <= channel) {
        for (int i = channelSlotCount; i <= channel; ++i)
            channelQueues[i] = nullptr;
        channelSlotCount = channel + 1;
    }
    CAudioBlockQueue* queue;
    if (queueCount == 0) {
        queue = queues[0];
    } else {
        queue = new CAudioBlockQueue;
        queues[queueCount - 1]->nextQueue = queue;
        queues[queueCount] = queue;
    }
    queue->preset(channel, group, latency);
    channelQueues[channel] = queue;
    ++queueCount;
    return true;
}

bool CAudioConfig::hasCompleteData() const {
    if (queueCount == 0)
        return false;
    for (int i = 0; i < queueCount; ++i)
        if (queues[i]->isEmpty())
            return false;
    return true;
}

void CAudioConfig::drain() {
    for (int i = 0; i < queueCount; ++i)
        queues[i]->drain(context);
}

} // namespace kor
