/*
 * Life cycle, clear and disconnect of the base graph node. A port record starts with every channel
 * unset (-1) and no routes. The destructor hands subscriptions and remap references back to the
 * collector, then frees local key pages, timed pages and port records. clear empties queues but
 * keeps routes. disconnect takes down the node's output routes and its pass-through routes.
 */
#include "Audio/Graph/CAudioProcessBase.h"

#include "Audio/Graph/CModUtilDelay.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"

namespace kor {

CAudioProcessBase::CInputPortData::CInputPortData(int32_t portIndex) : index(portIndex) {
    for (int i = 0; i < kMaxChannels; ++i) {
        channelBlocks[i] = nullptr;
        channels[i].channel = -1;
        mixStart[i] = 0;
    }
    for (CPortRoute& r : routes)
        r = CPortRoute{nullptr, 0, nullptr, nullptr};
}

CAudioProcessBase::CInputPortData::~CInputPortData() {
    for (int i = inputs.getCount() - 1; i >= 0; --i)
        delete inputs[i];
}

CAudioProcessBase::CAudioProcessBase() {
    for (CAudioConfig*& c : outputConfigs)
        c = nullptr;
}

CAudioProcessBase::~CAudioProcessBase() {
    // Without an environment or collector, subscriptions and remaps are not handed back; only the
    // node's own memory is freed.
    CAudioParamCollector* collector = env != nullptr ? env->collector : nullptr;
    // The subscriptions go back to their parameters (one that is no longer in
    // its parameter's list is left alone).
    for (CAudioParamSubscriber* record = subscribers; record != nullptr;) {
        // The next link is read before unregistering, so the walk never reads a record after it
        // has been handed back.
        CAudioParamSubscriber* next = record->nextInOwner;
        if (collector != nullptr)
            collector->unregisterSubscriber(record);
        record = next;
    }
    subscribers = nullptr;
    // One reference of each remap this node entered.
    if (collector != nullptr)
        for (int i = 0; i < remapKeys.getCount(); ++i)
            collector->leaveRemap(remapKeys[i]);
    while (localKeyPages != nullptr) {
        CLocalKeyPage* page = localKeyPages;
        localKeyPages = page->nextPage;
        delete page;
    }
    // Each releaseTimedPage call has to take one page off timedPages, or this loop never ends.
    while (timedPages != nullptr)
        releaseTimedPage();
    for (int i = ports.getCount() - 1; i >= 0; --i)
        delete ports[i];
}

unsigned long CAudioProcessBase::init() { return 0; }

void CAudioProcessBase::update() {}

void CAudioProcessBase::process() {}

void CAudioProcessBase::regParam0() {}

void CAudioProcessBase::regNUVAKFunc0() {}

void CAudioProcessBase::getNUVAKFunc0() {}

// Only queued input and delay lines are reset; routes, configurations and parameters stay as they
// are.
void CAudioProcessBase::clear() {
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int i = 0; i < record.inputs.getCount(); ++i)
            record.inputs[i]->port.clearQueues();
    }
    for (int i = 0; i < activeDelayers.getCount(); ++i)
        activeDelayers[i]->line->reset();
}

void CAudioProcessBase::disconnect() {
    while (outputRouteCount > 0) {
        // The route is copied because detaching rewrites outputRoutes; each detach must lower
        // outputRouteCount for the loop to end.
        const COutputRoute route = outputRoutes[0];
        detachProcessFromOutput(route.dest, route.destPort, route.srcPort);
    }
    outputChildren.setItemCount(0);
    for (int p = 0; p < ports.getCount(); ++p) {
        CInputPortData& record = *ports[p];
        for (int r = 0; r < record.routeCount; ++r) {
            const CPortRoute& route = record.routes[r];
            CInputPortData& dest = route.dest->getInputPortData(route.destPort);
            for (int i = 0; i < dest.inputs.getCount(); ++i) {
                // The input object is found by its port's address and only marked inactive, so it
                // still delivers what it holds before it goes.
                if (&dest.inputs[i]->port == route.port) {
                    dest.inputs[i]->isActive = 0;
                    break;
                }
            }
        }
        record.routeCount = 0;
    }
}

} // namespace kor
