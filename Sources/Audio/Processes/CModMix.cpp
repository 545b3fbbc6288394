/*
 * Blends the main input with the port-1 dry input. After a reset, update finds the dry slot; when
 * the amount changes it recomputes the dry weight; then it picks a path. process then hands on
 * main, hands on dry, or runs the mix kernel. It falls back to handing on main whenever a block or
 * the kernel run is not available.
 */
#include "Audio/Processes/CModMix.h"

#include "Audio/Processes/CModNoiseSeed.h"

#include <cmath>

namespace kor {

double mixDryWeight(double amount) {
    constexpr double kPi = 3.14159265358979323846;
    const double x = clampValue(amount, 0.0, 1.0, 0.0);
    // Amount 0.5 gives cos(pi/2) = 0, so a weight of 0.5; amount 0.25 gives 0.5 - 0.5 x 0.7071,
    // about 0.146.
    return 0.5 - 0.5 * std::cos(kPi * x);
}

CModMixPath chooseMixPath(double dryWeight, bool hasDry) {
    CModMixPath p;
    if (!hasDry || dryWeight <= 1e-10) {
        p.passMain = 1;
        p.passDry = 0;
    } else {
        p.passMain = 0;
        // Between the two thresholds both flags stay 0, which sends process to the mix kernel.
        p.passDry = dryWeight >= 0.9999999999 ? 1 : 0;
    }
    return p;
}

void CModMixModule::regParam0() { registerParam(0, mix, mixChanged); }

void CModMixModule::getNUVAKFunc0() { mixKernel = context != nullptr ? context->builtinIndex[kGraphMix] : -1; }

void CModMixModule::update() {
    if (resetFlag && inputCount > 0)
        owner->findBlockPtrs(&dry, inputs, 1, 1);
    if (mixChanged)
        dryWeight = mixDryWeight(getParamValue(mix, 0.0));
    path = chooseMixPath(dryWeight, dry != nullptr);
}

void CModMixModule::process() {
    if (outputCount < 1)
        return;
    if (path.passMain) {
        passThrough(0);
        return;
    }
    // A chunk in which port 1 carries no block plays the main input.
    const int32_t dryRef = slotBlockRef(dry);
    if (dryRef == -1) {
        passThrough(0);
        return;
    }
    if (path.passDry) {
        passSlot(*this, 0, dry);
        return;
    }
    const int32_t mainRef = inputRef(0);
    const int32_t out = mainRef != -1 ? acquireOutput(0) : -1;
    if (out == -1) {
        passThrough(0);
        return;
    }
    // If the kernel fails, the acquired output block is given back and the slot cleared before
    // handing on main, so the block is not held twice.
    if (!runKernel(mixKernel, dryWeight, {out, dryRef, mainRef})) {
        context->releaseBlock(out);
        outputs[0].blockRef = -1;
        passThrough(0);
    }
}

// The terminal for this module (declared in CModMix.h).
template class CAudioProcessTerminal<CModMixModule>;

} // namespace kor
