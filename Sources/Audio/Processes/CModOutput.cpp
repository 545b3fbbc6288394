#include "Audio/Processes/CModOutput.h"

namespace kor {

void CModOutput::update() {
    if (configChanged && env != nullptr)
        env->latency = latency;
}

CAudioProcessBase* CModOutputDef::createProcessObject() const { return new CModOutput; }

CObject* CModOutput_create(const CObjectHandlers* handlers) {
    auto* def = new CModOutputDef;
    def->setHandlers(handlers);
    return def;
}

void CModOutput_registerHandlers(CObjectHandlers& table) {
    table.regEvent("release-child-bridged", &CObject::_onReleaseChildBridged);
}

} // namespace kor
