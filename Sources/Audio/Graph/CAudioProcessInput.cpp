// The per-block input of a process node: acquire finds the sub-block, takes
// configuration changes and events, runs the delayers and mixes the channels that
// several routes feed; close forwards the sub-block along the pass-through routes
// and consumes it from the queues. The fast forms use the tables that the input
// configuration update builds while every channel has exactly one source; their
// common sub-block runs inline in each node (CAudioProcessBase.h: acquireSteady,
// closeSteady, forwardRoutes, consumeInput).
#include "Audio/Graph/CAudioProcessBase.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CAudioProcessDefBase.h"

#include <algorithm>

namespace kor {

namespace {

// Step 2 of acquire for one input object: its available count, a configuration
// switch taken, the sub-block length lowered. False when an active route has
// nothing queued (the node waits).
inline bool takeAvailable(CAudioProcessBase::CInputPortObject& object, int32_t& sampleCount,
                          int32_t& inputConfigChanges, bool refresh = true) {
    CAudioProcessPort& port = object.port;
    if (refresh)
        port.refreshHeads();
    int32_t count = port.availableCount();
    if (count < 0) {
        port.currentChannelCount = *port.firstChannelCount;
        port.currentSampleRate = port.configs[0]->sampleRate;
        inputConfigChanges += 1;
        *port.ownerDirty += 1;
        count = -count;
    }
    port.available = count;
    if (count == 0) {
        if (object.isActive)
            return false;
        // A removed route has drained: the update deletes it.
        inputConfigChanges += 1;
        *port.ownerDirty += 1;
        return true;
    }
    if (count < sampleCount)
        sampleCount = count;
    return true;
}

} // namespace

int32_t CAudioProcessBase::plainInputSteps = 0;
std::atomic<int64_t> CAudioProcessBase::plainSteadyAcquires{0};
std::atomic<int64_t> CAudioProcessBase::plainSteadyCloses{0};

int32_t CAudioProcessBase::acquirePlainSteady() {
    plainSteadyAcquires.fetch_add(1, std::memory_order_relaxed);
    return acquireInputDataFast();
}

int32_t CAudioProcessBase::closePlainSteady() {
    plainSteadyCloses.fetch_add(1, std::memory_order_relaxed);
    return closeInputDataFast();
}

bool CAudioProcessBase::isWeightedInput() const { return def != nullptr && def->isWeightedInput; }

int32_t CAudioProcessBase::mixSources(CAudioBlock* const* const* sources, int n) {
    CNUVAKContext& ctx = *context;
    const int32_t bytes = sampleCount * static_cast<int32_t>(sizeof(double));
    int32_t pending[3];
    int p = 0;
    int32_t intermediate = -1;
    for (int i = 0; i < n; ++i) {
        const int32_t ref = (*sources[i])->blockRef;
        if (p == 3) {
            const int32_t x = ctx.acquireBlock(bytes);
            if (x == -1 || !runBuiltin(ctx, kGraphAdd4, sampleCount, 0.0, {x, pending[0], pending[1], pending[2], ref})) {
                ctx.releaseBlock(x);
                ctx.releaseBlock(intermediate);
                return -1;
            }
            ctx.releaseBlock(intermediate);
            intermediate = x;
            pending[0] = x;
            p = 1;
        } else {
            pending[p++] = ref;
        }
    }
    const bool weighted = isWeightedInput();
    if (p == 1 && !weighted)
        return intermediate;
    const int32_t result = ctx.acquireBlock(bytes);
    bool ran = false;
    if (result != -1) {
        const double factor = 1.0 / static_cast<double>(n);
        if (!weighted)
            ran = p == 2 ? runBuiltin(ctx, kGraphAdd2, sampleCount, 0.0, {result, pending[0], pending[1]})
                         : runBuiltin(ctx, kGraphAdd3, sampleCount, 0.0, {result, pending[0], pending[1], pending[2]});
        else if (p == 1)
            ran = runBuiltin(ctx, kGraphMulc, sampleCount, factor, {result, pending[0]});
        else if (p == 2)
            ran = runBuiltin(ctx, kGraphAdd2Mul, sampleCount, factor, {result, pending[0], pending[1]});
        else
            ran = runBuiltin(ctx, kGraphAdd3Mul, sampleCount, factor, {result, pending[0], pending[1], pending[2]});
    }
    ctx.releaseBlock(intermediate);
    if (!ran) {
        ctx.releaseBlock(result);
        return -1;
    }
    return result;
}

void CAudioProcessBase::takeConfigAndEvents() {
    if (inputConfigChanges >= 1 && updateInputConfig()) {
        configChanged = 1;
        markAllParamsChanged();
        paramsChanged = 1;
        processEvents();
    } else if (eventsPending) {
        processEvents();
    }
    for (int i = 0; i < activeDelayers.getCount(); ++i)
        processDelayer(*activeDelayers[i]);
}

void CAudioProcessBase::pointChannelBlocks() {
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int k = 0; k < record.channelCount; ++k) {
            CAudioBlock& channel = record.channels[k];
            if (channel.count == 1) {
                record.channelBlocks[k] = *record.mixInputs[record.mixStart[k]];
            } else {
                channel.blockRef = mixSources(&record.mixInputs[record.mixStart[k]], channel.count);
                record.channelBlocks[k] = &channel;
                if (channel.blockRef == -1)
                    blocksMissing = 1;
            }
        }
    }
}

int32_t CAudioProcessBase::acquireInputDataFull() {
    sampleCount = kNoSampleCount;
    blocksMissing = 0;
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int i = 0; i < record.inputs.getCount(); ++i)
            if (!takeAvailable(*record.inputs[i], sampleCount, inputConfigChanges))
                return 0;
    }
    if (sampleCount == kNoSampleCount)
        return 0;
    takeConfigAndEvents();
    pointChannelBlocks();
    return 1;
}

int32_t CAudioProcessBase::acquireInputDataFast() {
    sampleCount = kNoSampleCount;
    blocksMissing = 0;
    const int inputs = fastInputs.getCount();
    const bool direct = fastQueueCopiesValid != 0;
    for (int i = 0; i < inputs; ++i)
        if (!takeAvailable(*fastInputs[i], sampleCount, inputConfigChanges, !direct))
            return 0;
    if (sampleCount == kNoSampleCount)
        return 0;
    // Most sub-blocks bring no switch, no event and no delay line: no call then,
    // and each channel slot reads its queue's head straight away. (A switch
    // changes the queues; it always comes through the update, which rebuilds
    // the tables.)
    if (inputConfigChanges < 1 && !eventsPending && activeDelayers.getCount() == 0 && direct) {
        const int copies = fastQueueCopies.getCount();
        for (int i = 0; i < copies; ++i)
            *fastQueueCopies[i].to = fastQueueCopies[i].queue->head;
        return 1;
    }
    // The update, the delayers and the copies below read the heads.
    if (direct)
        for (int i = 0; i < inputs; ++i)
            fastInputs[i]->port.refreshHeads();
    if (inputConfigChanges >= 1 || eventsPending || activeDelayers.getCount() > 0)
        takeConfigAndEvents();
    // The update may have changed the tables, or found the fast form no longer fits.
    if (!fastRoutesValid) {
        pointChannelBlocks();
        return 1;
    }
    const int copies = fastBlockCopies.getCount();
    for (int i = 0; i < copies; ++i)
        *fastBlockCopies[i].to = *fastBlockCopies[i].from;
    return 1;
}

int32_t CAudioProcessBase::closeInputDataFull() {
    int32_t result = 1;
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        if (!blocksMissing)
            for (int r = 0; r < record.routeCount; ++r)
                forwardRoutes(record.routes[r].config, record.channelBlocks, record.channelCount);
        for (int k = 0; k < record.channelCount; ++k) {
            CAudioBlock& channel = record.channels[k];
            if (channel.count > 1) {
                context->releaseBlock(channel.blockRef);
                channel.blockRef = -1;
            }
        }
        for (int i = 0; i < record.inputs.getCount(); ++i)
            if (!consumeInput(record.inputs[i]->port))
                result = 0;
    }
    return result;
}

int32_t CAudioProcessBase::closeInputDataFast() { return closeSteady(); }

} // namespace kor
