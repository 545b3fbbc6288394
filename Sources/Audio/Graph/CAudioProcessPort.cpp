/*
 * Keeps a port's incoming audio as a list of configurations, oldest first, each holding its own
 * channel queues. Reading always uses the oldest: readFromOldest points firstQueue and
 * firstChannelCount at it and refreshes the heads. initConfig appends a newer configuration,
 * retireOldestConfig and clearQueues drop old ones, and the list never becomes empty after
 * construction. The port owns its configurations and per-channel delayers.
 */
#include "Audio/Graph/CAudioProcessPort.h"

#include "Audio/Graph/CModUtilDelay.h"

namespace kor {

CInputPortObjectDelayer::CInputPortObjectDelayer() : line(new CModUtilDelay) {}

CInputPortObjectDelayer::~CInputPortObjectDelayer() { delete line; }

CAudioProcessPort::CAudioProcessPort(CNUVAKContext* ctx, int32_t* dirty) : context(ctx), ownerDirty(dirty) {
    for (int i = 0; i < kMaxChannels; ++i) {
        heads[i] = nullptr;
        delayers[i] = nullptr;
    }
    // A starting configuration at 44100 Hz exists so readFromOldest always has a configs[0].
    lastConfig = new CAudioConfig(44100.0, context);
    configs.add(lastConfig);
    readFromOldest();
}

CAudioProcessPort::~CAudioProcessPort() {
    for (int i = kMaxChannels - 1; i >= 0; --i) {
        delete delayers[i];
        delayers[i] = nullptr;
    }
    for (int i = configs.getCount() - 1; i >= 0; --i)
        delete configs[i];
}

void CAudioProcessPort::readFromOldest() {
    CAudioConfig* oldest = configs[0];
    firstChannelCount = &oldest->queueCount;
    firstQueue = oldest->queues[0];
    refreshHeads();
}

// Dropped configurations go newest first, and dropping can empty the list. In that case the new
// configuration becomes the one read from, with the switch state reset.
CAudioConfig* CAudioProcessPort::initConfig(double sampleRate) {
    // A newest configuration with an empty queue (or none) has nothing left to
    // deliver: the queues of a configuration fill and drain together.
    while (configs.getCount() > 0 && !configs[configs.getCount() - 1]->hasCompleteData()) {
        delete configs[configs.getCount() - 1];
        configs.setItemCount(configs.getCount() - 1);
    }
    CAudioConfig* made = new CAudioConfig(sampleRate, context);
    configs.add(made);
    lastConfig = made;
    if (configs.getCount() == 1) {
        switchBias = 1;
        switchMask = -1;
        readFromOldest();
    }
    return made;
}

// Keeps at least one configuration, so with fewer than two this does nothing.
void CAudioProcessPort::retireOldestConfig() {
    if (configs.getCount() < 2)
        return;
    delete configs[0];
    configs.removeAt(0);
    switchBias = 1;
    switchMask = -1;
    readFromOldest();
}

void CAudioProcessPort::clearQueues() {
    if (configs.getCount() > 1) {
        while (configs.getCount() > 1) {
            delete configs[0];
            configs.removeAt(0);
        }
        switchBias = 1;
        switchMask = -1;
        readFromOldest();
    }
    configs[0]->drain();
}

// Adds, over every configuration, the queued samples of the first queue in its chain whose first
// record carries the channel. Configurations without queues are skipped.
long long CAudioProcessPort::queuedSamples(int32_t channel) const {
    long long total = 0;
    for (int i = 0; i < configs.getCount(); ++i) {
        const CAudioConfig* config = configs[i];
        if (config->queueCount == 0)
            continue;
        for (const CAudioBlockQueue* q = config->queues[0]; q != nullptr; q = q->nextQueue) {
            if (q->records[0].channel == channel) {
                total += q->queuedSamples();
                break;
            }
        }
    }
    return total;
}

} // namespace kor
