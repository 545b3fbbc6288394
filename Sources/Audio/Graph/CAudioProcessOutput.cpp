// Output routes of a process node: attachment, the output children of a
// composite, the output layout and the delivery of output blocks.
#include "Audio/Graph/CAudioProcessBase.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdio>

namespace kor {

// Error records raised in this file are reported under this source name, which is the same one
// used for the parameter code of the same class.
KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessBase")

namespace {

// Formats a number as an argument for error messages. Sixteen characters hold any 32-bit int, sign
// and terminator included.
CString decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return CString(text);
}
} // namespace

// Records a route from this process's output port srcPort to dest's input port destPort. Without
// an output of its own the route is forwarded: with no output children it goes through
// addInputRoute on input port 0, otherwise through every child in turn. With its own output the
// route opens a new input object on dest.
unsigned long CAudioProcessBase::attachProcessToOutput(CAudioProcessBase* dest, int destPort, int srcPort) {
    const CString& path = name ? *name : CString::EmptyString;
    // The limit is checked first because outputConfigs has one slot per route index.
    if (outputRouteCount >= kMaxOutputRoutes)
        return thisSource.at(path).raise("@korstr_CAudioProcessBase_attachProcessToOutput_TooManyRoutes "
                                         "A process has at most %1 output routes.",
                                         decimal(kMaxOutputRoutes));
    if (!hasOwnOutput) {
        // The route is recorded before forwarding so that a failed forward can remove it again and
        // leave the count and last index as they were.
        outputRoutes.add(COutputRoute{dest, destPort, srcPort, nullptr});
        outputRouteCount = outputRoutes.getCount();
        lastOutputRoute = outputRouteCount - 1;
        unsigned long error = 0;
        if (outputChildren.getCount() == 0) {
            error = addInputRoute(0, dest, destPort);
        } else {
            // Children are attached in order and the loop stops at the first error.
            for (int i = 0; i < outputChildren.getCount() && error == 0; ++i)
                error = outputChildren[i]->attachProcessToOutput(dest, destPort, srcPort);
        }
        if (error != 0) {
            outputRoutes.removeAt(lastOutputRoute);
            outputRouteCount = outputRoutes.getCount();
            lastOutputRoute = outputRouteCount - 1;
            return thisSource.at(path).passOn(error);
        }
        return 0;
    }
    // Every output channel is checked before anything is added, so a bad channel leaves no partial
    // route behind.
    for (int j = 0; j < outputChannelCount; ++j) {
        const int32_t channel = outputChannels[j].channel;
        if (channel < 0 || channel >= CAudioConfig::kMaxQueues)
            return thisSource.at(path).raise("@korstr_CAudioProcessBase_attachProcessToOutput_BadChannel "
                                             "Output channel %1 lies outside 0 to 31.",
                                             decimal(channel));
    }
    outputRoutes.add(COutputRoute{dest, destPort, srcPort, nullptr});
    outputRouteCount = outputRoutes.getCount();
    lastOutputRoute = outputRouteCount - 1;

    // The offset is how far this process's time lies from dest's. For example, 0.5 against 0.25
    // gives 0.25, and dest then has one more pending alignment. Offsets under kTimeEpsilon count
    // as none.
    const double offset = time - dest->time;
    if (std::fabs(offset) >= kTimeEpsilon)
        dest->pendingTimeAlign += 1;
    // The new input object's port is kept in the route, and detachProcessFromOutput later finds
    // the object by comparing this address.
    CInputPortData& record = dest->getInputPortData(destPort);
    record.isConnected = 1;
    CInputPortObject* object = dest->appendInputObject(record, srcPort, offset);
    outputRoutes[lastOutputRoute].port = &object->port;
    // The fresh configuration gets the output channels in their stored order, so queue j serves
    // output channel j. It is stored under the same index as the route.
    CAudioConfig* config = object->port.initConfig(outputSampleRate);
    for (int j = 0; j < outputChannelCount; ++j)
        config->addChannel(outputChannels[j].channel, outputChannels[j].group, outputChannels[j].latency);
    outputConfigs[lastOutputRoute] = config;
    return 0;
}

// Removes the first route that matches all three values. An unknown route is ignored. Forwarded
// routes are undone the same way they were made. A route of the process's own output only marks
// dest's input object inactive instead of removing it.
void CAudioProcessBase::detachProcessFromOutput(CAudioProcessBase* dest, int destPort, int srcPort) {
    int i = 0;
    while (i < outputRouteCount && !(outputRoutes[i].dest == dest && outputRoutes[i].destPort == destPort &&
                                     outputRoutes[i].srcPort == srcPort))
        ++i;
    if (i == outputRouteCount)
        return;
    if (!hasOwnOutput) {
        if (outputChildren.getCount() == 0) {
            removeInputRoute(0, dest, destPort);
        } else {
            for (int c = 0; c < outputChildren.getCount(); ++c)
                outputChildren[c]->detachProcessFromOutput(dest, destPort, srcPort);
        }
    } else {
        CInputPortData& record = dest->getInputPortData(destPort);
        for (int o = 0; o < record.inputs.getCount(); ++o) {
            if (&record.inputs[o]->port == outputRoutes[i].port) {
                record.inputs[o]->isActive = 0;
                break;
            }
        }
    }
    outputRoutes.removeAt(i);
    // Configurations move down one slot to stay aligned with route indices after the removal, and
    // the freed last slot is nulled.
    for (int j = i + 1; j < kMaxOutputRoutes; ++j)
        outputConfigs[j - 1] = outputConfigs[j];
    outputConfigs[kMaxOutputRoutes - 1] = nullptr;
    outputRouteCount = outputRoutes.getCount();
    lastOutputRoute = outputRouteCount - 1;
}

// The first child takes over every existing route, so the input-port-0 routes that carried them
// are removed first. Attach errors here are released, not returned.
void CAudioProcessBase::attachChildOutput(CAudioProcessBase* child) {
    outputChildren.add(child);
    const bool first = outputChildren.getCount() == 1;
    for (int r = 0; r < outputRouteCount; ++r) {
        const COutputRoute route = outputRoutes[r];
        if (first)
            removeInputRoute(0, route.dest, route.destPort);
        CErrorCodeInfo::release(child->attachProcessToOutput(route.dest, route.destPort, route.srcPort));
    }
}

// An unknown child is ignored. When the last child goes, every route falls back to an input route
// on port 0, as in attachProcessToOutput.
void CAudioProcessBase::detachChildOutput(CAudioProcessBase* child) {
    int c = 0;
    while (c < outputChildren.getCount() && outputChildren[c] != child)
        ++c;
    if (c == outputChildren.getCount())
        return;
    for (int r = 0; r < outputRouteCount; ++r) {
        const COutputRoute route = outputRoutes[r];
        child->detachProcessFromOutput(route.dest, route.destPort, route.srcPort);
    }
    outputChildren.removeAt(c);
    if (outputChildren.getCount() == 0)
        for (int r = 0; r < outputRouteCount; ++r)
            CErrorCodeInfo::release(addInputRoute(0, outputRoutes[r].dest, outputRoutes[r].destPort));
}

// Appends one output channel. The count limit is checked before the channel range, which is 0 up
// to kMaxQueues (exclusive). Existing route configurations only pick up the new channel when
// renewOutputConfigs runs.
unsigned long CAudioProcessBase::addOutputChannel(int32_t channel, int32_t group, int32_t latencySamples) {
    const CString& path = name ? *name : CString::EmptyString;
    if (outputChannelCount >= kMaxChannels)
        return thisSource.at(path).raise("@korstr_CAudioProcessBase_addOutputChannel_TooManyChannels "
                                         "A process has at most %1 output channels.",
                                         decimal(kMaxChannels));
    if (channel < 0 || channel >= CAudioConfig::kMaxQueues)
        return thisSource.at(path).raise("@korstr_CAudioProcessBase_attachProcessToOutput_BadChannel "
                                         "Output channel %1 lies outside 0 to 31.",
                                         decimal(channel));
    CAudioBlock& d = outputChannels[outputChannelCount++];
    d.channel = channel;
    d.group = group;
    d.latency = latencySamples;
    return 0;
}

// Gives each route that has an input port a new configuration at the current sample rate with the
// current channel list. Forwarded routes have a null port and are skipped.
void CAudioProcessBase::renewOutputConfigs() {
    for (int i = 0; i < outputRouteCount; ++i) {
        CAudioProcessPort* port = outputRoutes[i].port;
        if (port == nullptr)
            continue;
        CAudioConfig* config = port->initConfig(outputSampleRate);
        for (int j = 0; j < outputChannelCount; ++j)
            config->addChannel(outputChannels[j].channel, outputChannels[j].group, outputChannels[j].latency);
        outputConfigs[i] = config;
    }
}

// Sends block blockRef on output channel j to every route. Each route consumes one reference,
// either by pushing it into its queue or by releasing it. When owned, the caller's own reference
// counts as one of them.
void CAudioProcessBase::deliverToRoutes(int j, int32_t blockRef, int32_t count, bool owned) {
    const int k = outputRouteCount;
    if (k == 0) {
        if (owned)
            context->releaseBlock(blockRef);
        return;
    }
    if (k == 1 && owned) {
        // The one route takes over the caller's hold, or has no queue for it.
        CAudioConfig* config = outputConfigs[0];
        if (config != nullptr && j < config->queueCount)
            config->queues[j]->push(count, blockRef);
        else
            context->releaseBlock(blockRef);
        return;
    }
    // Example: with three routes and owned set, two retains are added, so three references cover
    // three routes. When not owned, three retains are added.
    const int extra = owned ? k - 1 : k;
    for (int h = 0; h < extra; ++h)
        context->retainBlock(blockRef);
    for (int i = 0; i < k; ++i) {
        CAudioConfig* config = outputConfigs[i];
        // The queue of output channel j is the j-th one its configuration was given.
        if (config != nullptr && j < config->queueCount)
            config->queues[j]->push(count, blockRef);
        else
            context->releaseBlock(blockRef);
    }
}

} // namespace kor
