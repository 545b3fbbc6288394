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

// The terminal for this module (declared in CModDenorm.h).
template class CAudioProcessTerminal<CModDenormModule>;

} // namespace kor
