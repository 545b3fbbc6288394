#pragma once
// kor::CAudioProcessPort, the receiving end of one route inside a node's input
// object: its configurations in stream order (the source writes only into the
// newest, the node reads only from the oldest), the marker of a pending
// configuration switch and the reading state of the current sub-block.
#include "Audio/Graph/CAudioBlock.h"
#include "Core/Foundation/CArray.h"

#include <cstdint>

namespace kor {

class CModUtilDelay;

// The delay line of one delayed input channel (latency alignment).
struct CInputPortObjectDelayer : CCheckedObject {
    // Set while the delayers are brought up to date; a delayer left unmarked goes.
    int32_t keep = 0;
    // The entry of the port's heads for the delayed channel.
    CAudioBlock** slot = nullptr;
    CModUtilDelay* line = nullptr;

    CInputPortObjectDelayer();
    ~CInputPortObjectDelayer();
    CInputPortObjectDelayer(const CInputPortObjectDelayer&) = delete;
    CInputPortObjectDelayer& operator=(const CInputPortObjectDelayer&) = delete;
};

class CAudioProcessPort {
public:
    static constexpr int kMaxChannels = 32;

    // One configuration without queues (44100 Hz) and the switch marker set, so
    // that the first data to arrive is taken as a configuration switch.
    CAudioProcessPort(CNUVAKContext* ctx, int32_t* dirty);
    // Destroys the delayers (last slot first), then the configurations (newest first).
    ~CAudioProcessPort();
    CAudioProcessPort(const CAudioProcessPort&) = delete;
    CAudioProcessPort& operator=(const CAudioProcessPort&) = delete;

    // Begins a new configuration at the rate and returns it; the caller adds the
    // channels. Newest configurations that hold no complete data are dropped
    // first (their blocks released); when none is left the new one is read at
    // once, behind a pending switch.
    CAudioConfig* initConfig(double sampleRate);
    // Drops the oldest configuration (draining it) and reads the next one behind a
    // pending switch. Only while there are two or more.
    void retireOldestConfig();
    // Drops every configuration but the newest, empties its queues and sets the
    // switch marker (a node's clear()).
    void clearQueues();
    // Points heads at the head record of each queue of the oldest configuration.
    void refreshHeads() {
        int c = 0;
        for (CAudioBlockQueue* q = firstQueue; q != nullptr && c < kMaxChannels; q = q->nextQueue)
            heads[c++] = q->head;
    }
    // Samples at the heads: negative while a switch is pending and the new
    // configuration has data, 0 when there is none.
    int32_t availableCount() const { return (firstQueue->head->count - switchBias) ^ switchMask; }
    // Samples queued for one channel value over every configuration.
    long long queuedSamples(int32_t channel) const;
    int configCount() const { return configs.getCount(); }

    CNUVAKContext* context;
    // Owned, oldest first.
    CArray<CAudioConfig*, 8 * static_cast<int>(sizeof(void*))> configs;
    int32_t* firstChannelCount;
    CAudioBlockQueue* firstQueue;
    CAudioConfig* lastConfig;
    int32_t switchBias = 1;
    int32_t switchMask = -1;
    CAudioBlock* heads[kMaxChannels];
    int32_t available = 0;
    int32_t currentChannelCount = 0;
    double currentSampleRate = 44100.0;
    int32_t* ownerDirty;
    CInputPortObjectDelayer* delayers[kMaxChannels];

private:
    void readFromOldest();
};

} // namespace kor
