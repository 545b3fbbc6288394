#pragma once
// The rectifier ("audio:modAbs"): every output sample is the magnitude of the
// input sample at the same position. It has no parameters and no state; the
// module terminal template does everything else. This is the smallest complete
// module and the example to copy (see Audio/Graph/CAudioProcessTerminal.h).
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

// One instance per channel (the product's definitions leave "is-grouped" and
// "is-terminal-whole" clear). Nothing to do at init, update or clear.
class CModAbsModule : public CAudioModule {
public:
    // Output k = |input k| for every input the instance has.
    void process();
};

// The terminal for this module is compiled once, in CModAbs.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModAbsModule>;

// The process: the template for the rectifier's module, with nothing added.
class CModAbs : public CAudioProcessTerminal<CModAbsModule> {};

// The definition: the process-definition attributes and "xfade-length" apply.
// Its row in this folder's table (Creators.h) enters "audio:modAbs" in the
// product's creator table.
using CModAbsDef = CAudioProcessDefOf<CModAbs>;

} // namespace kor
