#include "Audio/Processes/CModDenorm.h"

namespace kor {

void CModDenormModule::init() {
    kernel = context != nullptr ? registerNoiseAddKernel(*context) : -1;
    seed.take(context);
}

void CModDenormModule::process() {
    for (int k = 0; k < outputCount; ++k) {
        const int32_t in = inputRef(k);
        // Without its kernel or seed the input is handed on unchanged.
        if (in != -1 && kernel != -1 && seed.isHeld() && context->entry(kernel) != nullptr) {
            const int32_t out = acquireOutput(k);
            if (out != -1) {
                if (runKernel(kernel, 0.0, {out, seed.blockRef(), in}))
                    continue;
                context->releaseBlock(out);
                outputs[k].blockRef = -1;
            }
        }
        passThrough(k);
    }
}

CAudioProcessBase* CModDenormDef::createProcessObject() const { return new CModDenorm; }

CObject* CModDenorm_create(const CObjectHandlers* handlers) {
    auto* def = new CModDenormDef;
    def->setHandlers(handlers);
    return def;
}

void CModDenorm_registerHandlers(CObjectHandlers& table) {
    table.regEvent("release-child-bridged", &CObject::_onReleaseChildBridged);
}

} // namespace kor
