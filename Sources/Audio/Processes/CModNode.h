#pragma once
// The node ("audio:modNode"): a junction. Each channel of its main input goes
// on to every consumer of its output as the very block that arrived (several
// links into the node are summed by the graph before it runs). No kernel runs
// and no sample is copied.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModNode : public CAudioProcessBase {
public:
    // At a configuration change: one output channel per input channel, with its
    // channel index and group and the node's latency.
    void update() override;
    void process() override;

    // Main port channel slots and their count, taken at the last configuration change.
    const CAudioBlock* const* slots = nullptr;
    int32_t slotCount = 0;
};

using CModNodeDef = CAudioProcessDefOf<CModNode>;

} // namespace kor
