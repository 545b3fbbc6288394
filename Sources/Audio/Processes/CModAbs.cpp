#include "Audio/Processes/CModAbs.h"

namespace kor {

void CModAbsModule::process() {
    // Where no block can be had the input passes through, so the channel keeps
    // its place in the stream.
    const int32_t abs = context->builtinIndex[kGraphAbs];
    for (int k = 0; k < outputCount; ++k)
        processOrPass(k, abs, 0.0);
}

// The terminal for this module (declared in CModAbs.h).
template class CAudioProcessTerminal<CModAbsModule>;

} // namespace kor
