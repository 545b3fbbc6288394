/*
 * Holds a noise generator's seed in a four-byte engine block. Also provides helpers the
 * noise-drawing modules share: registering the noise kernels, running a noise kernel into an
 * output block, and handing a slot's block on with one more use.
 */
#include "Audio/Processes/CModNoiseSeed.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Graph/CAudioGraphKernels.h"
#include "Audio/Kernels/NUVAKDenorm.h"

#include <cstring>

namespace kor {

bool CModNoiseSeed::take(CNUVAKContext* context) {
    // A block already held is given back first, so taking again never holds two.
    release();
    if (context == nullptr)
        return false;
    const int32_t block = context->acquireBlock(static_cast<int32_t>(sizeof(uint32_t)));
    if (block == -1)
        return false;
    const uint32_t seed = CAudioEnv::takeNoiseSeed();
    // The seed is copied bytewise into the block's memory, so the block's alignment does not
    // matter.
    std::memcpy(context->blockData(block), &seed, sizeof seed);
    owner = context;
    ref = block;
    return true;
}

void CModNoiseSeed::release() {
    if (ref != -1 && owner != nullptr)
        owner->releaseBlock(ref);
    ref = -1;
    owner = nullptr;
}

uint32_t CModNoiseSeed::state() const {
    uint32_t s = 0;
    // With no block held the state stays 0.
    if (ref != -1 && owner != nullptr)
        std::memcpy(&s, owner->blockData(ref), sizeof s);
    return s;
}

int32_t registerNoiseKernel(CNUVAKContext& context) {
    return context.registerFunction("kor.nuvak.denormn", NUVAK_denormn, 2, 3, 0, 15);
}

int32_t registerNoiseAddKernel(CNUVAKContext& context) {
    return context.registerFunction("kor.nuvak.denorm", NUVAK_denorm, 3, 3, 0, 15);
}

bool produceNoise(CAudioModule& module, int k, int32_t kernel, const CModNoiseSeed& seed) {
    if (kernel == -1 || !seed.isHeld() || module.context == nullptr || module.context->entry(kernel) == nullptr)
        return false;
    const int32_t out = module.acquireOutput(k);
    if (out == -1)
        return false;
    // The kernel reads the seed block as its state input after the new output block.
    if (module.runKernel(kernel, 0.0, {out, seed.blockRef()}))
        return true;
    // A failed run gives the new block back and clears the slot, leaving output k empty for the
    // caller's fallback.
    module.context->releaseBlock(out);
    module.outputs[k].blockRef = -1;
    return false;
}

bool passSlot(CAudioModule& module, int k, CAudioBlockSlot slot) {
    const int32_t ref = slotBlockRef(slot);
    if (ref == -1 || module.context == nullptr || k < 0 || k >= CAudioModule::kMaxOutputs)
        return false;
    // The retained use belongs to output k; the slot keeps its own.
    module.context->retainBlock(ref);
    module.outputs[k].blockRef = ref;
    return true;
}

} // namespace kor
