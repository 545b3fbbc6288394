// Latency alignment of a node's inputs: the per-channel delayers that hold the
// earlier channels back to the latest one, and the lead-ins that line a new
// route up with a source whose time runs ahead.
#include "Audio/Graph/CAudioProcessBase.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Graph/CModUtilDelay.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {

// The most samples a block reference can travel through its block.
constexpr long long kLeadInPiece = 65535;
// Lead-ins beyond this many samples (an hour at 192 kHz) are not queued.
constexpr double kMaxLeadIn = 192000.0 * 3600.0;

} // namespace

void CAudioProcessBase::insertInitialDelays() {
    CNUVAKContext& ctx = *context;
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int i = 0; i < record.inputs.getCount(); ++i) {
            CInputPortObject& object = *record.inputs[i];
            CAudioProcessPort& port = object.port;
            // timeOffset is in seconds: 0.01 s at 48000 Hz gives 480 lead-in samples.
            const double samples = std::min(port.currentSampleRate * object.timeOffset, kMaxLeadIn);
            const long long n = samples > 0.0 ? std::lround(samples) : 0;
            if (n <= 0)
                continue;
            CAudioBlockQueue* queue = port.firstQueue;
            for (int c = 0; c < port.currentChannelCount && queue != nullptr; ++c, queue = queue->nextQueue) {
                // held is the channel's current head, the block whose first sample fills the part
                // of the lead-in that is not silent.
                const int32_t channel = port.heads[c]->channel;
                const int32_t held = port.heads[c]->blockRef;
                long long queued = 0;
                // The silent part is limited to what the other inputs of the same port already
                // queue on this channel, and never exceeds n.
                for (int o = 0; o < record.inputs.getCount(); ++o)
                    if (o != i)
                        queued = std::max(queued, record.inputs[o]->port.queuedSamples(channel));
                const long long silent = std::min(queued, n);
                // Pieces of at most a block reference's reach, queued last first
                // in front of the head: silence first, then the held first sample.
                long long end = n;
                // Pieces are built from the end and each is pushed in front, so they come out in
                // order: n = 100000 gives [34465, 100000) first, then [0, 34465) in front of it.
                while (end > 0) {
                    const long long start = std::max(0LL, end - kLeadInPiece);
                    const int32_t length = static_cast<int32_t>(end - start);
                    const int32_t block = ctx.acquireBlock(length * static_cast<int32_t>(sizeof(double)));
                    if (block == -1)
                        break;
                    // Only the part of a piece below silent is zeroed: with silent 40000, the
                    // piece [34465, 100000) gets 5535 zeros and the rest holds the held sample.
                    const int32_t zeros = static_cast<int32_t>(std::clamp(silent - start, 0LL, (long long)length));
                    bool filled = true;
                    if (zeros > 0)
                        filled = runBuiltin(ctx, kGraphFill0, zeros, 0.0, {block});
                    if (filled && zeros < length)
                        filled = runBuiltin(ctx, kGraphFilld, length - zeros, 0.0,
                                            {nuvakBlockRefAt(block, zeros), held});
                    // On a failure this channel's lead-in stops short; the pieces already queued
                    // stay in front of the head.
                    if (!filled) {
                        ctx.releaseBlock(block);
                        break;
                    }
                    queue->pushFront(length, block);
                    end = start;
                }
            }
            // The queue fronts have changed, so the heads and the available count are read again;
            // the sign that marks a switch is dropped here.
            port.refreshHeads();
            int32_t count = port.availableCount();
            if (count < 0)
                count = -count;
            port.available = count;
            if (count > 0 && count < sampleCount)
                sampleCount = count;
            // Cleared so the same lead-in is never queued twice.
            object.timeOffset = 0.0;
        }
    }
}

void CAudioProcessBase::updateDelayers(bool rateChanged) {
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int i = 0; i < record.inputs.getCount(); ++i) {
            CInputPortObject& object = *record.inputs[i];
            CAudioProcessPort& port = object.port;
            // Mark and sweep: every delayer loses keep, channels that still lag set it again, and
            // the unmarked ones are deleted below.
            for (CInputPortObjectDelayer* d : port.delayers)
                if (d != nullptr)
                    d->keep = 0;
            for (int c = 0; c < port.currentChannelCount; ++c) {
                const CAudioBlock* rec = port.heads[c];
                // A channel lags by how far its latency falls short of the node's; channels that
                // do not fall short need no delayer.
                const int32_t lag = latency - rec->latency;
                if ((rec->channel >> 4) != object.sourcePort || lag <= 0)
                    continue;
                const int k = rec->channel & 15;
                CInputPortObjectDelayer*& delayer = port.delayers[k];
                if (delayer == nullptr) {
                    delayer = new CInputPortObjectDelayer;
                    delayer->line->setUp(context, 1024, 512, 0.0, true, 0);
                } else if (rateChanged) {
                    delayer->line->reset();
                }
                // The delayer holds the heads entry, not the head itself, so at each sub-block it
                // reads whatever block is current.
                delayer->slot = &port.heads[c];
                delayer->line->setDelay(lag);
                delayer->keep = 1;
            }
            for (CInputPortObjectDelayer*& d : port.delayers) {
                if (d != nullptr && !d->keep) {
                    delete d;
                    d = nullptr;
                }
            }
        }
    }
    // The list is rebuilt from all surviving delayers, and takeConfigAndEvents runs each of them
    // once per sub-block.
    activeDelayers.setItemCount(0);
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int i = 0; i < record.inputs.getCount(); ++i)
            for (CInputPortObjectDelayer* d : record.inputs[i]->port.delayers)
                if (d != nullptr)
                    activeDelayers.add(d);
    }
}

void CAudioProcessBase::processDelayer(CInputPortObjectDelayer& delayer) {
    CNUVAKContext& ctx = *context;
    const int32_t n = sampleCount;
    CAudioBlock* rec = *delayer.slot;
    const int32_t in = rec->blockRef;
    if (!isPoolBlock(in)) {
        blocksMissing = 1;
        return;
    }
    // A block with a single user is delayed in place; otherwise a fresh block takes the output, so
    // the other readers still see the undelayed samples.
    const bool inPlace = ctx.block(nuvakBlockIndex(in)).useCount == 1;
    int32_t out = in;
    if (!inPlace) {
        const int32_t offsetBytes = nuvakBlockByteOffset(in);
        const int32_t fresh = ctx.acquireBlock(offsetBytes + rec->count * static_cast<int32_t>(sizeof(double)));
        if (fresh == -1) {
            blocksMissing = 1;
            return;
        }
        // The output keeps the input's bits outside the index mask, so it points at the same byte
        // offset in the new block.
        out = fresh | (in & ~kNUVAKBlockIndexMask);
    }
    const bool ok = delayer.line->process(in, out, n);
    if (!inPlace) {
        // Only n samples pass through the line now; the rest of the head block is copied over
        // unchanged for the sub-blocks that follow.
        if (rec->count > n && !runBuiltin(ctx, kGraphCopy, rec->count - n, 0.0,
                                          {nuvakBlockRefAt(out, n), nuvakBlockRefAt(in, n)}))
            blocksMissing = 1;
        // The head now refers to the delayed block, and the node's use of the old one is given
        // back.
        ctx.releaseBlock(in);
        rec->blockRef = out;
    }
    if (!ok)
        blocksMissing = 1;
}

} // namespace kor
