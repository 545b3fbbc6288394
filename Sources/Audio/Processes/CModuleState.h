#pragma once
// Shared pieces of the dynamics and synthesis modules: the rules by which a
// module turns a parameter value into a setting, and the engine block that holds
// an instance's kernel state.
//
// Editor changes and host automation reach a module unclamped, and a value that
// is not a number passes any clamp. So a module keeps every value it turns into
// a length, an index, a time or a mode within its parameter's range, and takes
// the parameter's fallback for a value that is not a number.
#include "Audio/Engine/CNUVAKContext.h"
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioGraphKernels.h"

#include <cmath>
#include <cstdint>

namespace kor {

// The value, or the fallback when it is not a number.
inline double moduleNumberOr(double value, double fallback) { return value == value ? value : fallback; }

// The value kept within [low, high]; the fallback when it is not a number.
inline double moduleClamp(double value, double low, double high, double fallback) {
    if (!(value == value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}

// A mode or index value: kept within [low, high] (the fallback when not a
// number), then rounded to the nearest integer, halves away from zero.
inline int32_t moduleIndex(double value, double low, double high, double fallback) {
    return static_cast<int32_t>(std::lround(moduleClamp(value, low, high, fallback)));
}

// One kernel a module registers: its id, function, operand count and write mask
// (cost 0 per call and 15 per sample, as for every module kernel here).
struct CModuleKernelRow {
    const char* id;
    CNUVAKFunction function;
    int argCount;
    int writeMask;
};

// Registers a module's kernels in table order; stops once the engine's table is
// full. An id registered before with the same function keeps its entry.
inline void registerModuleKernels(CNUVAKContext* context, const CModuleKernelRow* rows, int count) {
    if (context == nullptr)
        return;
    for (int k = 0; k < count; ++k)
        if (context->registerFunction(rows[k].id, rows[k].function, rows[k].argCount, rows[k].writeMask, 0, 15) ==
                -1 &&
            context->getFunctionCount() >= CNUVAKContext::kMaxFunctions)
            return;
}

// The engine's index of each kernel of the table (-1 for one it does not know,
// or for all without an engine).
inline void findModuleKernels(const CNUVAKContext* context, const CModuleKernelRow* rows, int count,
                              int32_t* indices) {
    for (int k = 0; k < count; ++k)
        indices[k] = context != nullptr ? context->findFunction(rows[k].id) : -1;
}

// One engine block an instance keeps its kernel state in. It holds one use of
// the block from acquire until release (or destruction).
class CModuleStateBlock {
public:
    CModuleStateBlock() = default;
    ~CModuleStateBlock() { release(); }
    CModuleStateBlock(const CModuleStateBlock&) = delete;
    CModuleStateBlock& operator=(const CModuleStateBlock&) = delete;

    // A new block of at least `bytes` bytes, after releasing the one held; false
    // (nothing held) when the engine has none.
    bool acquire(CNUVAKContext* engine, int32_t bytes) {
        release();
        if (engine == nullptr)
            return false;
        const int32_t block = engine->acquireBlock(bytes);
        if (block == -1)
            return false;
        context = engine;
        ref = block;
        return true;
    }
    // The same for large state: a spare block of the engine (one that is free and
    // has the room already, else a block from its free list), which goes back to
    // the spares when released.
    bool acquireSpare(CNUVAKContext* engine, int32_t bytes) {
        release();
        if (engine == nullptr)
            return false;
        const int32_t block = engine->acquireSpareBlock(bytes);
        if (block == -1)
            return false;
        context = engine;
        ref = block;
        return true;
    }
    void release() {
        if (ref != -1 && context != nullptr)
            context->releaseBlock(ref);
        ref = -1;
    }
    // Hands the block held over to `other` (which releases its own first).
    void moveTo(CModuleStateBlock& other) {
        other.release();
        other.context = context;
        other.ref = ref;
        ref = -1;
    }
    bool isHeld() const { return ref != -1; }
    template <class T>
    T* record() const {
        return ref == -1 ? nullptr : reinterpret_cast<T*>(context->blockData(ref));
    }

    CNUVAKContext* context = nullptr;
    int32_t ref = -1;
};

// The block step of a module with one state kernel (operands: output, state,
// input 0): output 0 comes from the kernel; every other output, and output 0
// when the kernel cannot run (a slot unbound, no state, no block), passes its
// input through.
inline void processStateKernel(CAudioModule& module, int32_t kernel, const CModuleStateBlock& state, bool bound) {
    for (int k = 0; k < module.outputCount; ++k) {
        if (k == 0 && bound && state.isHeld()) {
            const int32_t in = module.inputRef(0);
            const int32_t out = in != -1 ? module.acquireOutput(0) : -1;
            if (out != -1 && module.runKernel(kernel, 0.0, {out, state.ref, in}))
                continue;
            if (out != -1)
                module.context->releaseBlock(out);
            module.outputs[0].blockRef = -1;
        }
        module.passThrough(k);
    }
}

} // namespace kor
