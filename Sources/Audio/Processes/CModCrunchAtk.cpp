#include "Audio/Processes/CModCrunchAtk.h"

#include "Audio/Kernels/NUVAKCrunch.h"

namespace kor {

namespace {

// The module's kernels, in the order of its kernel slots.
const CModuleKernelRow kKernels[CModCrunchAtkModule::kKernelCount] = {
    {"kor.nuvak.crunchatk", NUVAK_crunchatk, 3, 3},
    {"kor.nuvak.crunchatki", NUVAK_crunchatki, 1, 1},
    {"kor.nuvak.crunchatku", NUVAK_crunchatku, 2, 1},
    {"kor.nuvak.crunchatkc", NUVAK_crunchatkc, 1, 1},
};

// Values used for a parameter that holds none: attack time, attack type, inverse.
constexpr double kFallback[3] = {0.01, 0.0, 0.0};

} // namespace

void CModCrunchAtk::regNUVAKFunc0() { registerModuleKernels(context, kKernels, CModCrunchAtkModule::kKernelCount); }

void CModCrunchAtkModule::regParam0() {
    for (int k = 0; k < 3; ++k)
        registerParam(k, storages[k], changed[k]);
}

void CModCrunchAtkModule::getNUVAKFunc0() { findModuleKernels(context, kKernels, kKernelCount, kernels); }

double CModCrunchAtkModule::attackTimeOf(double value) { return moduleClamp(value, 0.0005, 0.4, kFallback[0]); }

int32_t CModCrunchAtkModule::attackTypeOf(double value) { return moduleIndex(value, 0.0, 2.0, kFallback[1]); }

void CModCrunchAtkModule::init() {
    // The definition stays the same for the instance's life: read it once, not
    // at every configuration on the render thread.
    if (ratioRead)
        return;
    ratioRead = 1;
    ratioOutput = definition != nullptr && definition->getBoolAttribute("is-ratio", false) ? 1 : 0;
}

void CModCrunchAtkModule::update() {
    CModuleStateBlock previous;
    state.moveTo(previous);
    if (!state.acquire(context, static_cast<int32_t>(sizeof(CNUVAK_crunchatk))))
        return;
    auto* record = state.record<CNUVAK_crunchatk>();
    record->attackTime = attackTimeOf(getParamValue(storages[0], kFallback[0]));
    record->attackType = attackTypeOf(getParamValue(storages[1], kFallback[1]));
    record->inverse = getParamValue(storages[2], kFallback[2]) >= 0.5 ? 1 : 0;
    record->isRatio = ratioOutput;
    const bool ran = !resetFlag && previous.isHeld()
                         ? runGraphKernel(*context, kernels[kUpdate], 0, configuredSampleRate, {state.ref, previous.ref})
                         : runGraphKernel(*context, kernels[kInit], 0, configuredSampleRate, {state.ref});
    if (!ran)
        state.release();
}

void CModCrunchAtkModule::process() {
    const bool bound = storages[0] != nullptr && storages[1] != nullptr && storages[2] != nullptr;
    processStateKernel(*this, kernels[kProcess], state, bound);
}

void CModCrunchAtkModule::clear() {
    if (state.isHeld())
        runGraphKernel(*context, kernels[kClear], 0, 0.0, {state.ref});
}

// The terminal for this module (declared in CModCrunchAtk.h).
template class CAudioProcessTerminal<CModCrunchAtkModule>;

} // namespace kor
