#pragma once
// The mono module ("audio:modMono"): every output channel carries the average
// of all input channels, one block shared by reference. The output keeps the
// input's channel indexes and groups. With no input channel it hands nothing on.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModMono : public CAudioProcessBase {
public:
    // At a configuration change: one output channel per input channel.
    void update() override;
    void process() override;

    const CAudioBlock* const* slots = nullptr;
    int32_t slotCount = 0;
    double weight = 1.0;
};

using CModMonoDef = CAudioProcessDefOf<CModMono>;

} // namespace kor
