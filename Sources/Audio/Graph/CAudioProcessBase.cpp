#include "Audio/Graph/CAudioProcessBase.h"

#include "Audio/Graph/CModUtilDelay.h"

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
