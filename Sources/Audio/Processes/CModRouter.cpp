/*
 * Maps the main port's channels to output channels for the graph. buildRoutes reads the routing
 * and grouping parameters into a fixed array of routes and links them into two lists: routes with
 * one source and routes merged from several. update declares the output layout from those routes,
 * but only when it differs from the current one or the configuration changed. process then walks
 * the two lists for each input block: single sources are passed on by reference, and merged routes
 * are averaged with the weighted channel sum. When there are no routes, one silent block is put
 * out instead.
 */
#include "Audio/Processes/CModRouter.h"

#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Processes/CModChannelSum.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cmath>

namespace kor {

namespace {

// lround of the value clamped to 0..max; not a number counts as 0.
int32_t clampedIndex(double value, double max) {
    // Written as !(value >= 0.0) so that NaN and negative values both give 0. Example: 2.6 gives
    // 3, and 20 with max 16 gives 16.
    if (!(value >= 0.0))
        return 0;
    if (value > max)
        value = max;
    return static_cast<int32_t>(std::lround(value));
}

// Element e of group 0 of a storage, when the storage has one.
bool elementOfGroup0(const CAudioParamStorageP* storage, int e, double& value) {
    if (storage == nullptr || !storage->infoSet || storage->getGroupCount() < 1 || e < 0 ||
        storage->getElementCount(0) <= e)
        return false;
    const double* values = storage->getGroupValues(0);
    if (values == nullptr)
        return false;
    // Elements are elementSize values apart; only the first value of element e is read.
    value = values[static_cast<long long>(e) * storage->info.elementSize];
    return true;
}
} // namespace

unsigned long CModRouter::init() {
    isOutput = def != nullptr && def->getBoolAttribute("is-output", false) ? 1 : 0;
    return 0;
}

void CModRouter::regParam0() {
    CErrorCodeInfo::release(allocateParam(0, routing, &routingMask));
    CErrorCodeInfo::release(allocateParam(1, grouping, &groupingMask));
}

int32_t CModRouter::routedChannel(int element) const {
    double value = 0.0;
    if (!elementOfGroup0(routing, element, value))
        return -1;
    // Subtracting 1 makes 0 mean "no channel" (-1). Example: a routing value of 3 names channel 2.
    return clampedIndex(value, kRoutingMax) - 1;
}

int32_t CModRouter::groupOf(int32_t channel) const {
    double value = 0.0;
    if (!elementOfGroup0(grouping, channel, value)) {
        // Without a stored element, the channel's default element is used, and without that the
        // group is 0.
        const double* fallback =
            grouping != nullptr && grouping->infoSet ? grouping->getDefElement(channel) : nullptr;
        value = fallback != nullptr ? fallback[0] : 0.0;
    }
    return clampedIndex(value, kGroupingMax);
}

CModRouter::CRoute* CModRouter::routeTo(int32_t channel) {
    // An existing route to the channel is reused, which is how several inputs end up merged into
    // one output.
    for (int i = 0; i < routeCount; ++i)
        if (routes[i].channel == channel)
            return &routes[i];
    // When all 32 routes are taken, nullptr is returned and the caller drops that source.
    if (routeCount == kMaxRoutes)
        return nullptr;
    CRoute& made = routes[routeCount];
    made.channel = channel;
    made.sourceCount = 0;
    made.outputIndex = routeCount;
    routeCount += 1;
    return &made;
}

void CModRouter::buildRoutes() {
    routeCount = 0;
    singleHead = nullptr;
    multiHead = nullptr;
    const CInputPortData* port = mainPort;
    const int channels = port != nullptr ? port->channelCount : 0;
    // For an input router, the routing element is picked by the port channel's own number, not by
    // its position k in the port.
    if (!isOutput) {
        for (int k = 0; k < channels; ++k) {
            const int32_t target = routedChannel(port->channels[k].channel);
            if (target < 0)
                continue;
            CRoute* route = routeTo(target);
            if (route == nullptr || route->sourceCount == kMaxSources)
                continue;
            route->sources[route->sourceCount++] = &port->channelBlocks[k];
        }
    } else if (routing != nullptr && routing->infoSet && routing->getGroupCount() >= 1) {
        const int elements = routing->getElementCount(0);
        // Output channels beyond 31 cannot be carried.
        for (int i = 0; i < elements && i < CAudioConfig::kMaxQueues && routeCount < kMaxRoutes; ++i) {
            const int32_t source = routedChannel(i);
            if (source < 0)
                continue;
            for (int k = 0; k < channels; ++k) {
                if (port->channels[k].channel != source)
                    continue;
                CRoute& made = routes[routeCount];
                made.channel = i;
                made.sourceCount = 1;
                made.sources[0] = &port->channelBlocks[k];
                made.outputIndex = routeCount;
                routeCount += 1;
                break;
            }
        }
    }
    for (int i = 0; i < routeCount; ++i) {
        CRoute& route = routes[i];
        // Merged outputs average their sources. Example: 3 sources give a weight of 1/3 each.
        route.weight = 1.0 / route.sourceCount;
        route.group = groupOf(route.channel);
        // Routes are pushed onto the front of their list, so each list runs in the reverse of
        // creation order. Outputs are addressed by outputIndex, not by list position.
        CRoute*& head = route.sourceCount == 1 ? singleHead : multiHead;
        route.next = head;
        head = &route;
    }
}

void CModRouter::update() {
    buildRoutes();
    CAudioBlock layout[kMaxRoutes];
    // With no routes, one layout entry is still declared (channel 0, group 0), and process feeds
    // it silence.
    const int count = routeCount > 0 ? routeCount : 1;
    if (routeCount == 0) {
        layout[0].channel = 0;
        layout[0].group = 0;
        layout[0].latency = latency;
    }
    for (int i = 0; i < routeCount; ++i) {
        layout[i].channel = routes[i].channel;
        layout[i].group = routes[i].group;
        layout[i].latency = latency;
    }
    // An unchanged layout is not declared again, so the consumers keep their
    // configuration (and their state) across parameter changes that move nothing.
    if (!configChanged && outputLayoutEquals(*this, layout, count))
        return;
    outputSampleRate = sampleRate;
    // Outputs are declared again from zero, in layout order, so output j is routes[j]. This is the
    // outputIndex that process delivers to.
    outputChannelCount = 0;
    for (int j = 0; j < count; ++j)
        CErrorCodeInfo::release(addOutputChannel(layout[j].channel, layout[j].group, layout[j].latency));
    renewOutputConfigs();
}

void CModRouter::process() {
    for (;;) {
        if (!acquireInputData())
            return;
        const int32_t n = sampleCount;
        // While input blocks are missing, nothing is delivered, but time still advances and the
        // input is still closed.
        if (!blocksMissing) {
            if (routeCount == 0) {
                // A silent block holds n doubles and is filled by the builtin zero kernel. If the
                // fill fails, the block is released rather than delivered.
                const int32_t silent = context->acquireBlock(n * static_cast<int32_t>(sizeof(double)));
                if (silent != -1) {
                    if (runBuiltin(*context, kGraphFill0, n, 0.0, {silent}))
                        deliverOutputBlock(0, silent, n, true);
                    else
                        context->releaseBlock(silent);
                }
            } else {
                for (const CRoute* route = singleHead; route != nullptr; route = route->next)
                    deliverOutputBlock(route->outputIndex, (*route->sources[0])->blockRef, n, false);
                for (const CRoute* route = multiHead; route != nullptr; route = route->next) {
                    int32_t refs[kMaxSources];
                    for (int s = 0; s < route->sourceCount; ++s)
                        refs[s] = (*route->sources[s])->blockRef;
                    const int32_t sum = CModWeightedSum::run(*context, refs, route->sourceCount, route->weight, n);
                    // A sum that could not be made leaves that output without a block for this
                    // round.
                    if (sum != -1)
                        deliverOutputBlock(route->outputIndex, sum, n, true);
                }
            }
        }
        time += n / sampleRate;
        if (closeInputData())
            return;
    }
}

} // namespace kor
