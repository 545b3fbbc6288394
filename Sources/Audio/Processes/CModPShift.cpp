#include "Audio/Processes/CModPShift.h"

#include "Audio/Kernels/NUVAKPitchShift.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamDef.h"

namespace kor {

namespace {

// The module's kernels, in the order of its kernel slots.
const CModuleKernelRow kKernels[CModPShiftModule::kKernelCount] = {
    {"kor.nuvak.pshift", NUVAK_pshift, 4, 7},
    {"kor.nuvak.pshifti", NUVAK_pshifti, 2, 3},
    {"kor.nuvak.pshiftc", NUVAK_pshiftc, 2, 3},
};

constexpr double kDefaultBlockSize = 2205.0;

// The longest window whose delay line (2N doubles) a block can hold: 2^26
// samples, far beyond any sample rate a host runs (8192 at 44100 Hz gives 2^26
// only at some 360 MHz).
constexpr int32_t kMaxWindow = 1 << 26;

} // namespace

void CModPShift::regNUVAKFunc0() { registerModuleKernels(context, kKernels, CModPShiftModule::kKernelCount); }

void CModPShiftModule::regParam0() { registerParam(0, blockSizeStorage, blockSizeChanged); }

void CModPShiftModule::getNUVAKFunc0() { findModuleKernels(context, kKernels, kKernelCount, kernels); }

int32_t CModPShiftModule::windowLength(double sampleRate, double blockSize) {
    const double v = moduleClamp(blockSize, 16.0, 8192.0, kDefaultBlockSize);
    const int32_t n = nuvakPitchShiftLength(sampleRate, v);
    return n < kNUVAKPitchShiftMinLength ? kNUVAKPitchShiftMinLength : n;
}

int32_t CModPShiftModule::delayLineBytes(int32_t length) { return 2 * length * static_cast<int32_t>(sizeof(double)); }

int32_t CModPShiftDef::delayLineBytes(double sampleRate) const {
    double blockSize = kDefaultBlockSize;
    const CAudioParamAllocDef* slot = findSlot(0);
    if (slot != nullptr && slot->paramDef != nullptr && slot->paramDef->info.getGroupCount() > 0 &&
        slot->paramDef->info.getDefElementCount(0) > 0)
        blockSize = slot->paramDef->info.defValues[0][0];
    const int32_t n = CModPShiftModule::windowLength(sampleRate, blockSize);
    return n > kMaxWindow ? 0 : CModPShiftModule::delayLineBytes(n);
}

void CModPShiftModule::update() {
    const int32_t n = windowLength(configuredSampleRate, getParamValue(blockSizeStorage, kDefaultBlockSize));
    if (n > kMaxWindow) {
        delayLine.release();
        state.release();
        lineLength = 0;
        return;
    }
    // Blocks already held are kept (the line while its length stays) and
    // initialised afresh: an instance that a switch takes out of the chain and
    // back in, or a cross-fade that reuses a spare instance, then takes no block
    // from the engine, so no block has to grow on the render thread.
    if (!state.isHeld() && !state.acquire(context, static_cast<int32_t>(sizeof(CNUVAK_pshift)))) {
        delayLine.release();
        lineLength = 0;
        return;
    }
    state.record<CNUVAK_pshift>()->length = n;
    if (!delayLine.isHeld() || lineLength != n) {
        // Every sample is kept twice: 2N doubles, from the engine's spare blocks,
        // which the start of processing sizes for the lines (Audio/Plugin), so
        // that switching the section in while the host renders grows no block.
        lineLength = 0;
        if (!delayLine.acquireSpare(context, delayLineBytes(n))) {
            state.release();
            return;
        }
        lineLength = n;
    }
    if (!runGraphKernel(*context, kernels[kInit], 0, configuredSampleRate, {state.ref, delayLine.ref})) {
        delayLine.release();
        state.release();
        lineLength = 0;
    }
}

void CModPShiftModule::process() {
    for (int k = 0; k < outputCount; ++k) {
        if (k == 0 && blockSizeStorage != nullptr && state.isHeld() && delayLine.isHeld()) {
            const int32_t in = inputRef(0);
            const int32_t out = in != -1 ? acquireOutput(0) : -1;
            if (out != -1 && runKernel(kernels[kProcess], 0.0, {out, state.ref, delayLine.ref, in}))
                continue;
            if (out != -1)
                context->releaseBlock(out);
            outputs[0].blockRef = -1;
        }
        passThrough(k);
    }
}

void CModPShiftModule::clear() {
    if (state.isHeld() && delayLine.isHeld())
        runGraphKernel(*context, kernels[kClear], 0, 0.0, {state.ref, delayLine.ref});
}

// The terminal for this module (declared in CModPShift.h).
template class CAudioProcessTerminal<CModPShiftModule>;

} // namespace kor
