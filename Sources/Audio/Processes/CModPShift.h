#pragma once
// The octave-down pitch shifter ("audio:modPShift"): each channel is played back
// one octave lower by two read taps that traverse a delay line at half speed,
// half a window apart, cross-faded by a raised-cosine window. The window length
// comes from "block-size", given in samples at 44100 Hz.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModuleState.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModPShiftModule : public CAudioModule {
public:
    enum { kProcess = 0, kInit, kClear, kKernelCount };

    // The channels' instances run side by side: two channels' process kernels
    // run through the kernel's two-channel form.
    static constexpr bool kChannelsSideBySide = true;
    bool runsSideBySide() const { return true; }

    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();
    void clear();

    // The window length N for a sample rate and a "block-size" value: the value
    // kept within 16..8192 (not a number: 2205), lround(fs / 44100 x value) with
    // its two low bits cleared, and at least 4, the shortest the kernels run.
    static int32_t windowLength(double sampleRate, double blockSize);
    // The bytes of the delay line for a window length: 2N doubles.
    static int32_t delayLineBytes(int32_t length);

    int32_t kernels[kKernelCount] = {-1, -1, -1};
    CAudioParamStorageP* blockSizeStorage = nullptr;
    int32_t blockSizeChanged = 0;
    CModuleStateBlock state;
    CModuleStateBlock delayLine;
    // The window length the held delay line was taken for (0: none).
    int32_t lineLength = 0;
};

// The terminal for this module is compiled once, in CModPShift.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModPShiftModule>;

class CModPShift : public CAudioProcessTerminal<CModPShiftModule> {
public:
    void regNUVAKFunc0() override;
};

// The definition: CAudioProcessDefOf<CModPShift> with the size of the delay line
// its modules take, which the plug-in reserves before processing starts.
class CModPShiftDef final : public CAudioProcessDefOf<CModPShift> {
public:
    // The bytes of the delay line each module of this definition takes at a
    // sample rate, with the "block-size" default the definition gives (2205
    // without one); 0 when the window is too long for a block.
    int32_t delayLineBytes(double sampleRate) const;

    static CObject* create(const CObjectHandlers* handlers) { return make<CModPShiftDef>(handlers); }
};

} // namespace kor
