#include "Audio/Processes/CModTrans.h"

#include "Audio/Kernels/NUVAKTransient.h"

#include <cmath>

namespace kor {

namespace {

// The module's kernels, in the order of its kernel slots.
const CModuleKernelRow kKernels[CModTransModule::kKernelCount] = {
    {"kor.nuvak.transvh", NUVAK_transvh, 3, 3},
    {"kor.nuvak.transh", NUVAK_transh, 3, 3},
    {"kor.nuvak.transm", NUVAK_transm, 3, 3},
    {"kor.nuvak.transl", NUVAK_transl, 3, 3},
    {"kor.nuvak.transvl", NUVAK_transvl, 3, 3},
    {"kor.nuvak.transdecay", NUVAK_transdecay, 2, 3},
    {"kor.nuvak.transi", NUVAK_transi, 1, 1},
    {"kor.nuvak.transc", NUVAK_transc, 1, 1},
    {"kor.nuvak.transvhd", NUVAK_transvhd, 3, 3},
    {"kor.nuvak.transhd", NUVAK_transhd, 3, 3},
    {"kor.nuvak.transmd", NUVAK_transmd, 3, 3},
    {"kor.nuvak.transld", NUVAK_transld, 3, 3},
    {"kor.nuvak.transvld", NUVAK_transvld, 3, 3},
};

// Values used for a parameter that holds none: sensefunc, sense, scale, time, decay time.
constexpr double kFallback[5] = {0.0, 0.5, 1.0, 0.005, 0.005};

} // namespace

void CModTrans::regNUVAKFunc0() { registerModuleKernels(context, kKernels, CModTransModule::kKernelCount); }

void CModTransModule::regParam0() {
    for (int k = 0; k < 5; ++k)
        registerParam(k, storages[k], changed[k]);
}

void CModTransModule::getNUVAKFunc0() { findModuleKernels(context, kKernels, kKernelCount, kernels); }

int CModTransModule::sensitivityOf(double sensefunc) {
    // Only 1..4 select a kernel of their own: compare before rounding so that
    // huge values and values that are not a number never reach lround.
    if (!(sensefunc >= 0.5 && sensefunc < 4.5))
        return kVeryHigh;
    return static_cast<int>(std::lround(sensefunc));
}

void CModTransModule::settingsOf(double sense, double scale, double time, double decay, double out[4]) {
    out[0] = moduleNumberOr(sense, kFallback[1]);
    out[1] = moduleNumberOr(scale, kFallback[2]);
    out[2] = moduleClamp(time, 0.001, 0.1, kFallback[3]);
    out[3] = moduleClamp(decay, 0.001, 1.0, kFallback[4]);
}

void CModTransModule::update() {
    sensitivityKernel = -1;
    processKernel = -1;
    if (!state.acquire(context, static_cast<int32_t>(sizeof(CNUVAK_trans))))
        return;
    double values[5];
    for (int k = 0; k < 5; ++k)
        values[k] = getParamValue(storages[k], kFallback[k]);
    auto* record = state.record<CNUVAK_trans>();
    double settings[4];
    settingsOf(values[1], values[2], values[3], values[4], settings);
    record->sense = settings[0];
    record->scale = settings[1];
    record->time = settings[2];
    record->decay = settings[3];
    if (!runGraphKernel(*context, kernels[kInit], 0, configuredSampleRate, {state.ref})) {
        state.release();
        return;
    }
    sensitivityKernel = kernels[sensitivityOf(values[0])];
    processKernel = kernels[kVeryHighDecay + sensitivityOf(values[0])];
}

void CModTransModule::process() {
    // Without a state block, a kernel or a bound slot the level passes through.
    bool bound = true;
    for (const CAudioParamStorageP* s : storages)
        bound = bound && s != nullptr;
    for (int k = 0; k < outputCount; ++k) {
        const int32_t in = inputRef(k);
        if (k == 0 && bound && state.isHeld() && processKernel != -1 && in != -1) {
            // The detector and the decay follower over its output, in one loop.
            const int32_t out = acquireOutput(0);
            if (out != -1 && runKernel(processKernel, 0.0, {out, state.ref, in}))
                continue;
            if (out != -1)
                context->releaseBlock(out);
            outputs[0].blockRef = -1;
        }
        passThrough(k);
    }
}

void CModTransModule::clear() {
    if (state.isHeld())
        runGraphKernel(*context, kernels[kClear], 0, 0.0, {state.ref});
}

// The terminal for this module (declared in CModTrans.h).
template class CAudioProcessTerminal<CModTransModule>;

} // namespace kor
