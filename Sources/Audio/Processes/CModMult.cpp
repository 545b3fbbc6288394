/*
 * Multiplies the main input by the port-1 side input, sample by sample. update finds the side slot
 * after a reset. process runs the multiply kernel into a new output block, and hands main on
 * whenever an input, the output block or the kernel run is missing.
 */
#include "Audio/Processes/CModMult.h"

#include "Audio/Processes/CModNoiseSeed.h"

namespace kor {

void CModMultModule::getNUVAKFunc0() { mulKernel = context != nullptr ? context->builtinIndex[kGraphMul2] : -1; }

void CModMultModule::update() {
    if (resetFlag && inputCount > 0)
        owner->findBlockPtrs(&side, inputs, 1, 1);
}

void CModMultModule::process() {
    if (outputCount < 1)
        return;
    const int32_t mainRef = inputRef(0);
    const int32_t sideRef = slotBlockRef(side);
    if (mainRef != -1 && sideRef != -1) {
        const int32_t out = acquireOutput(0);
        if (out != -1) {
            if (runKernel(mulKernel, 0.0, {out, mainRef, sideRef}))
                return;
            // The unused output block goes back to the pool and the slot is cleared before main is
            // handed on.
            context->releaseBlock(out);
            outputs[0].blockRef = -1;
        }
    }
    passThrough(0);
}

// The terminal for this module (declared in CModMult.h).
template class CAudioProcessTerminal<CModMultModule>;

} // namespace kor
