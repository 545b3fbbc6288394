#pragma once
// The router ("audio:modRouter"): maps channels between the host's numbering
// and the graph's internal channels and gives each output channel its group.
//
// Input router ("is-output" false): routing element c names the output channel
// (counted from 1, 0 = none) that input channel c feeds; an output fed by
// several inputs carries their average. Output router ("is-output" true):
// routing element i names the input channel (from 1) that output i carries.
// "grouping" element o gives output o its group. Single-source outputs pass the
// input block on by reference; merged ones run the weighted channel sum. When
// nothing is routed the router still puts out one silent channel 0 in group 0.
//
// Values are clamped to the parameters' ranges (routing 0..16, grouping 0..7;
// not a number counts as 0) before they name a channel or a group, and at most
// 32 routes with at most 32 sources each are made.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModRouter : public CAudioProcessBase {
public:
    static constexpr int kMaxRoutes = 32;
    static constexpr int kMaxSources = 32;
    static constexpr double kRoutingMax = 16.0;
    static constexpr double kGroupingMax = 7.0;

    struct CRoute {
        int32_t channel = 0;
        int32_t group = 0;
        int32_t sourceCount = 0;
        double weight = 1.0;
        // Main port channel slots of the sources.
        const CAudioBlock* const* sources[kMaxSources];
        // Position among the declared outputs (creation order).
        int32_t outputIndex = 0;
        CRoute* next = nullptr;
    };

    // Reads "is-output".
    unsigned long init() override;
    void regParam0() override;
    // Rebuilds the routes (and the output layout when it changed) at every call.
    void update() override;
    void process() override;

    // The channel an element of the routing list names (-1 for none), the group
    // of an output channel.
    int32_t routedChannel(int element) const;
    int32_t groupOf(int32_t channel) const;

    CAudioParamStorageP* routing = nullptr;
    int32_t routingMask = 0;
    CAudioParamStorageP* grouping = nullptr;
    int32_t groupingMask = 0;
    int32_t isOutput = 0;
    CRoute routes[kMaxRoutes];
    int32_t routeCount = 0;
    CRoute* singleHead = nullptr;
    CRoute* multiHead = nullptr;

private:
    CRoute* routeTo(int32_t channel);
    void buildRoutes();
};

using CModRouterDef = CAudioProcessDefOf<CModRouter>;

} // namespace kor
