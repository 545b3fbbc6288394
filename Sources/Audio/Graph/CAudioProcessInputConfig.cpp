// The input configuration update of a process node: rebuilds the port records'
// channels from the input objects, the node's sample rate and latency, the
// configurations of the pass-through routes, the fast tables and the delayers.
#include "Audio/Graph/CAudioProcessBase.h"

namespace kor {

namespace {
constexpr int kChannelIndices = CAudioProcessBase::kChannelsPerSourcePort;
}

int32_t CAudioProcessBase::updateInputConfig() {
    // Lead-ins for newly timed routes are queued first, so the counts below already see the heads
    // they put in front of each queue.
    if (pendingTimeAlign > 0) {
        pendingTimeAlign = 0;
        insertInitialDelays();
    }
    const int32_t oldLatency = latency;
    const double oldRate = sampleRate;
    bool changed = false;
    bool allSingle = true;
    bool rateTaken = false;
    // Latency is rebuilt as the largest latency over every head of the node's source ports,
    // including heads later left out for their group.
    latency = 0;
    inputConfigChanges = 0;

    // No increment in the loop header: a removed port leaves p on the record that moved into its
    // place.
    for (int p = 0; p < ports.getCount();) {
        CInputPortData& record = *ports[p];
        for (int i = 0; i < record.inputs.getCount();) {
            CInputPortObject* object = record.inputs[i];
            // An input object goes only when its route was removed and it has nothing left queued;
            // an inactive object that still holds samples is kept until it drains.
            if (!object->isActive && object->port.available == 0) {
                delete object;
                record.inputs.removeAt(i);
            } else {
                ++i;
            }
        }
        if (record.routeCount == 0 && record.inputs.getCount() == 0)
            record.isConnected = 0;
        // The record at index 0 survives even when disconnected, so the node always keeps its
        // first port.
        if (!record.isConnected && record.index != 0) {
            delete &record;
            ports.removeAt(p);
            changed = true;
            continue;
        }

        // Sources of each channel index: a source whose group differs from the
        // first source's group on that index is left out.
        const int32_t oldCount = record.channelCount;
        // A head's channel byte holds the source port above bit 4 and the channel index below it:
        // 0x23 is index 3 of source port 2, and heads of any other source port are skipped.
        int32_t sources[kChannelIndices] = {};
        int32_t groups[kChannelIndices] = {};
        int32_t total = 0;
        for (int i = 0; i < record.inputs.getCount(); ++i) {
            CInputPortObject& object = *record.inputs[i];
            // The node's rate is the current rate of the first input object met; the rates of the
            // others are not compared.
            if (!rateTaken) {
                sampleRate = object.port.currentSampleRate;
                samplePeriod = 1.0 / sampleRate;
                rateTaken = true;
            }
            for (int c = 0; c < object.port.currentChannelCount; ++c) {
                const CAudioBlock* rec = object.port.heads[c];
                if ((rec->channel >> 4) != object.sourcePort)
                    continue;
                const int k = rec->channel & 15;
                if (rec->latency > latency)
                    latency = rec->latency;
                if (sources[k] == 0)
                    groups[k] = rec->group;
                else if (rec->group != groups[k])
                    continue;
                sources[k] += 1;
                total += 1;
            }
        }
        // A port with no sources leaves allSingle false, so the fast form is off for the whole
        // node.
        if (total == 0) {
            allSingle = false;
            record.channelCount = 0;
            record.mixInputs.setItemCount(0);
        } else {
            record.mixInputs.setItemCount(total);
            int32_t cursor[kChannelIndices];
            int32_t start = 0;
            int n = 0;
            // Channel records are packed in index order: sources on index 1 (one) and index 3
            // (two) give channels[0] for index 1 with mixStart 0, and channels[1] for index 3 with
            // mixStart 1 and count 2, three mix inputs in all.
            for (int k = 0; k < kChannelIndices; ++k) {
                if (sources[k] == 0)
                    continue;
                CAudioBlock& channel = record.channels[n];
                if (channel.channel != k || channel.group != groups[k])
                    changed = true;
                channel.channel = k;
                channel.group = groups[k];
                // Every channel is stamped with the node's latency, because the delayers hold the
                // earlier channels back to it.
                channel.latency = latency;
                channel.count = sources[k];
                channel.blockRef = -1;
                if (sources[k] >= 2)
                    allSingle = false;
                record.mixStart[n] = start;
                cursor[k] = start;
                start += sources[k];
                // Points at the port's own record for now; pointChannelBlocks repoints
                // single-source channels at their head at each acquire.
                record.channelBlocks[n] = &channel;
                ++n;
            }
            for (int i = 0; i < record.inputs.getCount(); ++i) {
                CInputPortObject& object = *record.inputs[i];
                for (int c = 0; c < object.port.currentChannelCount; ++c) {
                    const CAudioBlock* rec = object.port.heads[c];
                    if ((rec->channel >> 4) != object.sourcePort)
                        continue;
                    const int k = rec->channel & 15;
                    // The same sources as counted above: the first one fixed the group.
                    if (rec->group != groups[k])
                        continue;
                    // The address of the head entry is stored, not the head, so a later
                    // refreshHeads is seen through it without a rebuild.
                    record.mixInputs[cursor[k]++] = &object.port.heads[c];
                }
            }
            record.channelCount = n;
        }
        if (record.channelCount != oldCount) {
            changed = true;
            // Dropped records get channel -1, so if they come back their index always differs and
            // counts as a change.
            for (int i = record.channelCount; i < oldCount; ++i)
                record.channels[i].channel = -1;
        }
        ++p;
    }
    if (!rateTaken) {
        sampleRate = 44100.0;
        samplePeriod = 1.0 / 44100.0;
    }
    // Latency in seconds, by which processEvents shifts its horizon; 441 samples at 44100 Hz gives
    // 0.01 s.
    latencyTime = useTimeShift ? latency / sampleRate : 0.0;

    // Pass-through routes of a port whose input took a new configuration get a
    // fresh one, channel record k as queue k.
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        if (record.outputConfigDirty <= 0)
            continue;
        record.outputConfigDirty = 0;
        for (int r = 0; r < record.routeCount; ++r) {
            // Each dirty port's routes get a new configuration at the node's rate, listing the
            // channels in record order.
            CAudioConfig* config = record.routes[r].port->initConfig(sampleRate);
            record.routes[r].config = config;
            for (int k = 0; k < record.channelCount; ++k)
                config->addChannel(record.channels[k].channel, record.channels[k].group, record.channels[k].latency);
        }
    }

    // The fast form needs a single source on every channel of every port, at least one port, and
    // an input on the first port.
    fastRoutesValid = allSingle && ports.getCount() > 0 && ports[0]->inputs.getCount() > 0 ? 1 : 0;
    if (fastRoutesValid) {
        fastInputs.setItemCount(0);
        fastBlockCopies.setItemCount(0);
        for (int p = 0; p < ports.getCount(); ++p) {
            CInputPortData& record = *ports[p];
            for (int i = 0; i < record.inputs.getCount(); ++i)
                fastInputs.add(record.inputs[i]);
            for (int k = 0; k < record.channelCount; ++k)
                fastBlockCopies.add(CBlockCopy{record.mixInputs[record.mixStart[k]], &record.channelBlocks[k]});
        }
        buildFastQueueCopies();
        updateFastRouteConfigs();
    }

    // A non-zero return makes takeConfigAndEvents mark the configuration and all parameters as
    // changed.
    if (sampleRate == oldRate) {
        updateDelayers(false);
        return latency != oldLatency ? 1 : (changed ? 1 : 0);
    }
    // With a new rate the existing delay lines are also reset.
    updateDelayers(true);
    return 1;
}

void CAudioProcessBase::buildFastQueueCopies() {
    // The table is only marked valid once every block copy has found its queue.
    fastQueueCopies.setItemCount(0);
    fastQueueCopiesValid = 0;
    for (int i = 0; i < fastBlockCopies.getCount(); ++i) {
        // The source place is entry c of an input object's heads, which the
        // acquire points at the head of the c-th queue of its oldest configuration.
        const CAudioBlockQueue* queue = nullptr;
        bool found = false;
        for (int f = 0; f < fastInputs.getCount() && !found; ++f) {
            CAudioProcessPort& port = fastInputs[f]->port;
            // The copy's source is matched by address against each heads entry; entry c takes the
            // c-th queue along the chain from firstQueue.
            for (int c = 0; c < CAudioProcessPort::kMaxChannels && !found; ++c) {
                if (&port.heads[c] != fastBlockCopies[i].from)
                    continue;
                found = true;
                queue = port.firstQueue;
                for (int step = 0; step < c && queue != nullptr; ++step)
                    queue = queue->nextQueue;
            }
        }
        // One unmatched copy drops the whole table, and acquireInputDataFast then refreshes the
        // heads itself.
        if (queue == nullptr) {
            fastQueueCopies.setItemCount(0);
            return;
        }
        fastQueueCopies.add(CQueueCopy{queue, fastBlockCopies[i].to});
    }
    fastQueueCopiesValid = 1;
}

} // namespace kor
