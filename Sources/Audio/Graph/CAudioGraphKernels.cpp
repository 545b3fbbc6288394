#include "Audio/Graph/CAudioGraphKernels.h"

namespace kor {

bool runGraphKernel(CNUVAKContext& context, int32_t kernelIndex, int32_t sampleCount, double param,
                    std::initializer_list<int32_t> blocks) {
    const CNUVAKFunctionEntry* entry = context.entry(kernelIndex);
    const int n = static_cast<int>(blocks.size());
    if (entry == nullptr || n != entry->argCount)
        return false;
    // One pass resolves every reference and refuses the call at the first that
    // names no block (an argument count is at most kMaxArgs).
    const int32_t* refs = blocks.begin();
    double* data[CNUVAKContext::kMaxArgs];
    for (int i = 0; i < n; ++i) {
        data[i] = context.blockData(refs[i]);
        if (data[i] == nullptr)
            return false;
    }
    CNUVAKSchedule* s = context.allocSchedule();
    if (s == nullptr)
        return false;
    s->entry = entry;
    s->sampleCount = sampleCount;
    s->param = param;
    for (int i = 0; i < n; ++i) {
        s->blockRef[i] = refs[i];
        s->data[i] = data[i];
    }
    if (context.runsInline()) {
        // The kernel runs now, while the caller holds every block: no hold of
        // its own is taken and dropped around the call.
        context.runHeld(*s);
        return true;
    }
    for (int i = 0; i < n; ++i)
        context.retainBlock(refs[i]);
    context.executeSchedule(*s);
    return true;
}

} // namespace kor
