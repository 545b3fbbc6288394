#include "Audio/Processes/CModCrunchRls.h"

#include "Audio/Kernels/NUVAKCrunch.h"

namespace kor {

namespace {

// The module's kernels, in the order of its kernel slots.
const CModuleKernelRow kKernels[CModCrunchRlsModule::kKernelCount] = {
    {"kor.nuvak.crunchrls", NUVAK_crunchrls, 3, 3},
    {"kor.nuvak.crunchrlsi", NUVAK_crunchrlsi, 1, 1},
    {"kor.nuvak.crunchrlsu", NUVAK_crunchrlsu, 2, 1},
    {"kor.nuvak.crunchrlsc", NUVAK_crunchrlsc, 1, 1},
};

// Values used for a parameter that holds none: release time, drive, inverse.
constexpr double kFallback[3] = {0.25, 1.0, 0.0};

} // namespace

void CModCrunchRls::regNUVAKFunc0() { registerModuleKernels(context, kKernels, CModCrunchRlsModule::kKernelCount); }

void CModCrunchRlsModule::regParam0() {
    for (int k = 0; k < 3; ++k)
        registerParam(k, storages[k], changed[k]);
}

void CModCrunchRlsModule::getNUVAKFunc0() { findModuleKernels(context, kKernels, kKernelCount, kernels); }

double CModCrunchRlsModule::releaseTimeOf(double value) { return moduleClamp(value, 0.001, 4.0, kFallback[0]); }

void CModCrunchRlsModule::update() {
    CModuleStateBlock previous;
    state.moveTo(previous);
    if (!state.acquire(context, static_cast<int32_t>(sizeof(CNUVAK_crunchrls))))
        return;
    auto* record = state.record<CNUVAK_crunchrls>();
    record->releaseTime = releaseTimeOf(getParamValue(storages[0], kFallback[0]));
    // The drive is used as read (the product drives below the parameter's own
    // range); only a value that is not a number is replaced.
    record->drive = moduleNumberOr(getParamValue(storages[1], kFallback[1]), kFallback[1]);
    record->inverse = getParamValue(storages[2], kFallback[2]) >= 0.5 ? 1 : 0;
    const bool ran = !resetFlag && previous.isHeld()
                         ? runGraphKernel(*context, kernels[kUpdate], 0, configuredSampleRate, {state.ref, previous.ref})
                         : runGraphKernel(*context, kernels[kInit], 0, configuredSampleRate, {state.ref});
    if (!ran)
        state.release();
}

void CModCrunchRlsModule::process() {
    const bool bound = storages[0] != nullptr && storages[1] != nullptr && storages[2] != nullptr;
    processStateKernel(*this, kernels[kProcess], state, bound);
}

void CModCrunchRlsModule::clear() {
    if (state.isHeld())
        runGraphKernel(*context, kernels[kClear], 0, 0.0, {state.ref});
}

// The terminal for this module (declared in CModCrunchRls.h).
template class CAudioProcessTerminal<CModCrunchRlsModule>;

} // namespace kor
