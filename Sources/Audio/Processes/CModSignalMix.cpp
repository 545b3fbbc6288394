/*
 * Mixes the main input with the blocks of two further input ports through one of two builtin mix
 * kernels. The kernel that also applies a gain is used only when the computed factor differs from
 * 1. update finds the two ports and computes the gain stage from the gain, dbMult and dbMult2
 * parameters. process runs the kernel when all three inputs and an output block are present, and
 * otherwise passes input 0 through.
 */
#include "Audio/Processes/CModSignalMix.h"

#include "Audio/Processes/CModNoiseSeed.h"

#include <cmath>

namespace kor {

namespace {
// The linear factors of -96 dB and +96 dB.
constexpr double kMinGain = 1.5848931924611134e-05;
constexpr double kMaxGain = 63095.734448019329;
} // namespace

// The clamped gain is converted to decibels (ln g times 20/ln 10), scaled by dbMult, given |dB|
// times dbMult2 on top, and turned back into a factor. Example: gain 2 (about 6.02 dB), dbMult 1
// and dbMult2 1 give 12.04 dB, a factor of about 4. Gain 0.5 with the same weights gives 0 dB, a
// factor of 1.
CModSignalMixGain signalMixGain(double gain, double dbMult, double dbMult2) {
    CModSignalMixGain s;
    const double g = clampValue(gain, kMinGain, kMaxGain, 1.0);
    s.factor = g;
    // The stage is active only when the clamped gain differs from 1 by more than double
    // precision's epsilon. Otherwise factor stays g and process uses the kernel without gain.
    s.active = std::fabs(g - 1.0) > 2.220446049250313e-16 ? 1 : 0;
    if (s.active) {
        const double d = std::log(g) * 8.685889638065037;
        const double m1 = clampValue(dbMult, -3.0, 3.0, 1.0);
        const double t = std::fabs(d) * clampValue(dbMult2, -3.0, 3.0, 0.0);
        s.factor = std::exp((m1 * d + t) * 0.11512925464970228);
    }
    return s;
}

void CModSignalMixModule::regParam0() {
    registerParam(0, gain, gainChanged);
    registerParam(1, dbMult, dbMultChanged);
    registerParam(2, dbMult2, dbMult2Changed);
}

void CModSignalMixModule::getNUVAKFunc0() {
    mixKernel = context != nullptr ? context->builtinIndex[kGraphMixb] : -1;
    mixGainKernel = context != nullptr ? context->builtinIndex[kGraphMixbc] : -1;
}

void CModSignalMixModule::update() {
    if (resetFlag && inputCount > 0) {
        // The two extra ports are looked up again only on a reset and when there are inputs;
        // otherwise earlier pointers are kept.
        owner->findBlockPtrs(&port1, inputs, 1, 1);
        owner->findBlockPtrs(&port2, inputs, 1, 2);
    }
    portsLinked = port1 != nullptr && port2 != nullptr ? 1 : 0;
    if (gain == nullptr || !gain->infoSet) {
        stage = CModSignalMixGain{};
        return;
    }
    // A weight without a description (or unbound) takes its fallback.
    stage = signalMixGain(getParamValue(gain, 1.0), getParamValue(dbMult, 1.0), getParamValue(dbMult2, 0.0));
}

void CModSignalMixModule::process() {
    if (outputCount < 1)
        return;
    const int32_t m = inputRef(0);
    const int32_t a = slotBlockRef(port1);
    const int32_t c = slotBlockRef(port2);
    // Any missing port or block skips the mix and falls through to passing input 0 on.
    if (portsLinked && m != -1 && a != -1 && c != -1) {
        const int32_t out = acquireOutput(0);
        if (out != -1) {
            const bool ran = stage.active ? runKernel(mixGainKernel, stage.factor, {out, m, a, c})
                                          : runKernel(mixKernel, 0.0, {out, m, a, c});
            if (ran)
                return;
            // When the kernel fails, the output block is released and its slot cleared before
            // passing through, so no half-written block is delivered.
            context->releaseBlock(out);
            outputs[0].blockRef = -1;
        }
    }
    passThrough(0);
}

// The terminal for this module (declared in CModSignalMix.h).
template class CAudioProcessTerminal<CModSignalMixModule>;

} // namespace kor
