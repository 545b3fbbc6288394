// Port records, input objects and pass-through routes of a process node.
#include "Audio/Graph/CAudioProcessBase.h"

#include "Core/System/CErrorCodeInfo.h"

#include <cmath>
#include <cstdio>

namespace kor {

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessBase")

CAudioProcessBase::CInputPortData* CAudioProcessBase::findInputPortData(int port) const {
    for (int i = 0; i < ports.getCount(); ++i)
        if (ports[i]->index == port)
            return ports[i];
    return nullptr;
}

CAudioProcessBase::CInputPortData& CAudioProcessBase::getInputPortData(int port) {
    if (CInputPortData* found = findInputPortData(port))
        return *found;
    CInputPortData* made = new CInputPortData(port);
    ports.add(made);
    fastRoutesValid = 0;
    return *made;
}

CAudioProcessBase::CInputPortObject* CAudioProcessBase::appendInputObject(CInputPortData& record, int sourcePort,
                                                                          double offset) {
    CInputPortObject* object = new CInputPortObject(context, &record.outputConfigDirty);
    object->sourcePort = sourcePort;
    object->timeOffset = offset;
    record.inputs.add(object);
    fastRoutesValid = 0;
    return object;
}

unsigned long CAudioProcessBase::addInputRoute(int port, CAudioProcessBase* dest, int destPort) {
    CInputPortData& record = getInputPortData(port);
    if (record.routeCount >= kMaxPortRoutes) {
        char limit[16];
        std::snprintf(limit, sizeof limit, "%d", kMaxPortRoutes);
        return thisSource.at(name ? *name : CString::EmptyString)
            .raise("@korstr_CAudioProcessBase_addInputRoute_TooManyRoutes "
                   "An input port passes through at most %1 routes.",
                   limit);
    }
    record.isConnected = 1;
    CPortRoute& route = record.routes[record.routeCount++];
    route = CPortRoute{dest, destPort, nullptr, nullptr};

    const double offset = time - dest->time;
    if (std::fabs(offset) >= kTimeEpsilon)
        dest->pendingTimeAlign += 1;
    CInputPortData& destRecord = dest->getInputPortData(destPort);
    destRecord.isConnected = 1;
    CInputPortObject* object = dest->appendInputObject(destRecord, 0, offset);
    route.port = &object->port;

    if (inputConfigChanges == 0) {
        CAudioConfig* config = object->port.initConfig(sampleRate);
        for (int k = 0; k < record.channelCount; ++k)
            config->addChannel(record.channels[k].channel, record.channels[k].group, record.channels[k].latency);
        route.config = config;
        if (fastRoutesValid)
            updateFastRouteConfigs();
    } else {
        // The source has configuration changes it has not taken yet: the route
        // gets its configuration from the next input configuration update.
        record.outputConfigDirty += 1;
    }
    return 0;
}

void CAudioProcessBase::removeInputRoute(int port, CAudioProcessBase* dest, int destPort) {
    CInputPortData* record = findInputPortData(port);
    if (record == nullptr)
        return;
    int i = 0;
    while (i < record->routeCount && !(record->routes[i].dest == dest && record->routes[i].destPort == destPort))
        ++i;
    if (i == record->routeCount)
        return;
    CInputPortData& destRecord = dest->getInputPortData(destPort);
    for (int o = 0; o < destRecord.inputs.getCount(); ++o) {
        if (&destRecord.inputs[o]->port == record->routes[i].port) {
            destRecord.inputs[o]->isActive = 0;
            break;
        }
    }
    for (int j = i + 1; j < record->routeCount; ++j)
        record->routes[j - 1] = record->routes[j];
    record->routeCount -= 1;
    if (inputConfigChanges == 0 && fastRoutesValid)
        updateFastRouteConfigs();
}

void CAudioProcessBase::updateFastRouteConfigs() {
    fastRoutes.setItemCount(0);
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int r = 0; r < record.routeCount; ++r) {
            // A route still waiting for its configuration is left out; the update
            // that gives it one rebuilds this table.
            if (record.routes[r].config == nullptr)
                continue;
            fastRoutes.add(CFastRoute{record.routes[r].config, record.channelBlocks, record.channelCount});
        }
    }
}

int32_t CAudioProcessBase::acquireInputSampleCount(const CInputPortData& record, int channel,
                                                   const CInputPortObject* except) const {
    long long most = 0;
    for (int i = 0; i < record.inputs.getCount(); ++i) {
        const CInputPortObject* object = record.inputs[i];
        if (object == except)
            continue;
        const long long total = object->port.queuedSamples(channel);
        if (total > most)
            most = total;
    }
    return most > 2147483647LL ? 2147483647 : static_cast<int32_t>(most);
}

CAudioProcessPort* CAudioProcessBase::connectInputPort(int port, int sourcePort, double sourceTime) {
    CInputPortData& record = getInputPortData(port);
    record.isConnected = 1;
    const double offset = sourceTime - time;
    if (std::fabs(offset) >= kTimeEpsilon)
        pendingTimeAlign += 1;
    return &appendInputObject(record, sourcePort, offset)->port;
}

} // namespace kor
