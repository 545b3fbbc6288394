/*
 * Decides on each update whether the bypass module passes its processed input on, hands on the dry
 * block, or emits anti-denormal noise. update derives enabled and silent from the two parameter
 * storages and the dry slot, and holds a noise seed only while silent. process then acts on those
 * flags for output 0 alone.
 */
#include "Audio/Processes/CModBypass.h"

namespace kor {

namespace {

// The first element of a group of a real-valued storage, or null.
const double* firstElement(const CAudioParamStorageP* storage, int g) {
    // An out-of-range or empty group gives null, so callers never read an element that is not
    // there.
    if (g < 0 || g >= storage->getGroupCount() || storage->getElementCount(g) < 1)
        return nullptr;
    return storage->getGroupValues(g);
}

bool readable(const CAudioParamStorageP* storage) {
    // Values are read as doubles below, so string-valued or undescribed storages count as unset.
    return storage != nullptr && storage->infoSet && !storage->isStringData();
}

} // namespace

bool bypassEnabled(const CAudioParamStorageP* storage) {
    if (!readable(storage))
        return false;
    const double* v = firstElement(storage, 0);
    // An empty group 0 falls back to the first default; for example, a default of 1.0 turns the
    // bypass on.
    if (v == nullptr)
        v = storage->getDefElement(0);
    // The test is strict: 0.5 is off here, yet counts as soloed in soloSilences, and NaN fails the
    // test.
    return v != nullptr && v[0] > 0.5;
}

bool soloSilences(const CAudioParamStorageP* storage, int32_t group) {
    if (!readable(storage))
        return false;
    bool anySolo = false;
    bool ownSolo = false;
    // Example: first elements 0, 1, 0 across three groups silence groups 0 and 2 but not group 1;
    // empty groups never count as soloed.
    for (int g = 0; g < storage->getGroupCount(); ++g) {
        const double* v = firstElement(storage, g);
        if (v != nullptr && v[0] >= 0.5) {
            anySolo = true;
            ownSolo = ownSolo || g == group;
        }
    }
    return anySolo && !ownSolo;
}

void CModBypassModule::regParam0() {
    registerParam(0, enable, enableChanged);
    registerParam(1, groupSolo, groupSoloChanged);
}

void CModBypassModule::getNUVAKFunc0() {
    // Without a context the kernel index stays -1.
    noiseKernel = context != nullptr ? context->findFunction("kor.nuvak.denormn") : -1;
}

void CModBypassModule::update() {
    // The dry slot is looked up only on reset and only when there are inputs; otherwise it keeps
    // its last value.
    if (resetFlag && inputCount > 0)
        owner->findBlockPtrs(&dry, inputs, 1, 1);
    // enabled changes only when the enable parameter changed.
    if (enableChanged)
        enabled = bypassEnabled(enable) ? 1 : 0;
    // Enabled with no dry block is silent whatever the solo state.
    if (enabled && dry == nullptr)
        silent = 1;
    else
        silent = soloSilences(groupSolo, groupIndex) ? 1 : 0;
    // Taking on entry to silence and releasing on leaving it means the seed is held only while
    // silent.
    if (silent && !seed.isHeld())
        seed.take(context);
    else if (!silent && seed.isHeld())
        seed.release();
}

void CModBypassModule::process() {
    if (outputCount < 1)
        return;
    if (silent) {
        // Without its kernel or seed the processed input is handed on.
        if (!produceNoise(*this, 0, noiseKernel, seed))
            passThrough(0);
        return;
    }
    // A failed hand-on of the dry slot falls through to the processed input.
    if (enabled && passSlot(*this, 0, dry))
        return;
    passThrough(0);
}

void CModBypass::regNUVAKFunc0() {
    // With no context, nothing is registered.
    if (context != nullptr)
        registerNoiseKernel(*context);
}

// The terminal for this module (declared in CModBypass.h).
template class CAudioProcessTerminal<CModBypassModule>;

} // namespace kor
