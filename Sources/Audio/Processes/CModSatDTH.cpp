#include "Audio/Processes/CModSatDTH.h"

#include "Audio/Kernels/NUVAKSaturator.h"

namespace kor {

namespace {

// The module's kernels, in the order of its kernel slots.
const CModuleKernelRow kKernels[CModSatDTHModule::kKernelCount] = {
    {"kor.nuvak.satdth", NUVAK_satdth, 3, 3},
    {"kor.nuvak.satdthi", NUVAK_satdthi, 1, 1},
    {"kor.nuvak.satdthc", NUVAK_satdthc, 1, 1},
};

// Values used for a parameter that holds none: mode, drive, phase frequency.
constexpr double kFallback[3] = {0.0, 1.0, 50.0};

} // namespace

void CModSatDTH::regNUVAKFunc0() { registerModuleKernels(context, kKernels, CModSatDTHModule::kKernelCount); }

void CModSatDTHModule::regParam0() {
    for (int k = 0; k < 3; ++k)
        registerParam(k, storages[k], changed[k]);
}

void CModSatDTHModule::getNUVAKFunc0() { findModuleKernels(context, kKernels, kKernelCount, kernels); }

int32_t CModSatDTHModule::modeOf(double value) { return moduleIndex(value, 0.0, 1.0, kFallback[0]); }

void CModSatDTHModule::update() {
    if (!state.acquire(context, static_cast<int32_t>(sizeof(CNUVAK_satdth))))
        return;
    auto* record = state.record<CNUVAK_satdth>();
    record->mode = modeOf(getParamValue(storages[0], kFallback[0]));
    // Drive and phase frequency are used as read (the product drives below the
    // parameter's own range); only a value that is not a number is replaced.
    record->drive = moduleNumberOr(getParamValue(storages[1], kFallback[1]), kFallback[1]);
    record->phaseFreq = moduleNumberOr(getParamValue(storages[2], kFallback[2]), kFallback[2]);
    if (!runGraphKernel(*context, kernels[kInit], 0, configuredSampleRate, {state.ref}))
        state.release();
}

void CModSatDTHModule::process() {
    const bool bound = storages[0] != nullptr && storages[1] != nullptr && storages[2] != nullptr;
    processStateKernel(*this, kernels[kProcess], state, bound);
}

void CModSatDTHModule::clear() {
    if (state.isHeld())
        runGraphKernel(*context, kernels[kClear], 0, 0.0, {state.ref});
}

// The terminal for this module (declared in CModSatDTH.h).
template class CAudioProcessTerminal<CModSatDTHModule>;

} // namespace kor
