#pragma once
// The multiply module ("audio:modMult"): per channel the main input times the
// matching channel of port 1, sample by sample; a channel without a port-1
// block hands its main input on by reference.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModMultModule : public CAudioModule {
public:
    void getNUVAKFunc0() override;
    void update();
    void process();

    CAudioBlockSlot side = nullptr;
    int32_t mulKernel = -1;
};

// The terminal for this module is compiled once, in CModMult.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModMultModule>;

class CModMult : public CAudioProcessTerminal<CModMultModule> {};

using CModMultDef = CAudioProcessDefOf<CModMult>;

} // namespace kor
