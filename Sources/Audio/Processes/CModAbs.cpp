#include "Audio/Processes/CModAbs.h"

namespace kor {

void CModAbsModule::process() {
    // Where no block can be had the input passes through, so the channel keeps
    // its place in the stream.
    const int32_t abs = context->builtinIndex[kGraphAbs];
    for (int k = 0; k < outputCount; ++k)
        processOrPass(k, abs, 0.0);
}

CAudioProcessBase* CModAbsDef::createProcessObject() const { return new CModAbs; }

CObject* CModAbs_create(const CObjectHandlers* handlers) {
    auto* def = new CModAbsDef;
    def->setHandlers(handlers);
    return def;
}

void CModAbs_registerHandlers(CObjectHandlers& table) {
    table.regEvent("release-child-bridged", &CObject::_onReleaseChildBridged);
}

} // namespace kor
