#pragma once
// Kernel calls made by the process graph itself (mixing, delay lines, lead-ins),
// over the engine's built-in kernels. A call checks what the engine leaves to its
// callers: it never runs a kernel on a missing block (-1) or without a free
// schedule, and reports that instead.
#include "Audio/Engine/CNUVAKContext.h"

#include <cstdint>
#include <initializer_list>

namespace kor {

// Positions in CNUVAKContext::builtinIndex of the built-ins the graph runs.
enum CAudioGraphBuiltin : int {
    kGraphCopy = 0,
    kGraphAdd2 = 3,
    kGraphAdd3 = 5,
    kGraphAdd4 = 6,
    kGraphMix = 15,
    kGraphMixb = 17,
    kGraphMixbc = 18,
    kGraphAdd2Mul = 19,
    kGraphAdd3Mul = 20,
    kGraphMulc = 21,
    kGraphMul2 = 23,
    kGraphAbs = 26,
    kGraphFill0 = 28,
    kGraphFillc = 29,
    kGraphFilld = 30,
    kGraphXfadei = 31,
    kGraphXfade = 32,
};

// Runs one kernel over the block references given (output first), each resolved
// with its offset. False, with nothing run and no hold changed, when the kernel is
// not registered, a reference names no block, or no schedule is free. While the
// context runs schedules inline the kernel runs at once on the caller's holds;
// with workers or a recording open its schedule takes holds of its own.
// Inline: the graph and its modules make most of their kernel calls through it.
inline bool runGraphKernel(CNUVAKContext& context, int32_t kernelIndex, int32_t sampleCount, double param,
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

// The same for one of the built-ins above.
inline bool runBuiltin(CNUVAKContext& context, CAudioGraphBuiltin which, int32_t sampleCount, double param,
                       std::initializer_list<int32_t> blocks) {
    return runGraphKernel(context, context.builtinIndex[which], sampleCount, param, blocks);
}

// True when the reference names a block of the pool (not -1).
inline bool isPoolBlock(int32_t ref) { return nuvakBlockIndex(ref) < CNUVAKContext::kBlockCount; }

} // namespace kor
