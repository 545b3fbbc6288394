#include "Audio/Graph/CAudioGraphKernels.h"

namespace kor {

bool runGraphKernel(CNUVAKContext& context, int32_t kernelIndex, int32_t sampleCount, double param,
                    std::initializer_list<int32_t> blocks) {
    const CNUVAKFunctionEntry* entry = context.entry(kernelIndex);
    if (entry == nullptr || static_cast<int>(blocks.size()) != entry->argCount)
        return false;
    for (int32_t ref : blocks)
        if (!isPoolBlock(ref) || context.block(nuvakBlockIndex(ref)).data == nullptr)
            return false;
    CNUVAKSchedule* s = context.allocSchedule();
    if (s == nullptr)
        return false;
    s->entry = entry;
    s->sampleCount = sampleCount;
    s->param = param;
    int arg = 0;
    if (context.runsInline()) {
        // The kernel runs now, while the caller holds every block: no hold of
        // its own is taken and dropped around the call.
        for (int32_t ref : blocks) {
            s->blockRef[arg] = ref;
            s->data[arg++] = context.blockData(ref);
        }
        context.runHeld(*s);
        return true;
    }
    for (int32_t ref : blocks)
        context.bindArg(*s, arg++, ref);
    context.executeSchedule(*s);
    return true;
}

} // namespace kor
