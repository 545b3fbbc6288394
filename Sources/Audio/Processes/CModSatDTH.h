#pragma once
// The saturator ("audio:modSatDTH"): per channel the signal is multiplied by the
// gain an asymmetric soft clipper derives from a driven, all-pass-filtered copy
// of it, smoothed, optionally with a slowly recovering pumping envelope, and
// scaled by a makeup gain measured whenever the settings change. The saturator
// kernels do the work over one state block per instance; every update starts
// from cleared running state.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModuleState.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModSatDTHModule : public CAudioModule {
public:
    enum { kProcess = 0, kInit, kClear, kKernelCount };
    // process() only submits kernels: the terminal runs two channels side by side.
    static constexpr bool kChannelsSideBySide = true;
    bool runsSideBySide() const { return true; }

    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();
    void clear();

    // The mode a value selects: kept within 0..1 (not a number: 0), rounded
    // halves away from zero; 1 is the pumping mode.
    static int32_t modeOf(double value);

    int32_t kernels[kKernelCount] = {-1, -1, -1};
    CAudioParamStorageP* storages[3] = {};
    int32_t changed[3] = {};
    CModuleStateBlock state;
};

// The terminal for this module is compiled once, in CModSatDTH.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModSatDTHModule>;

class CModSatDTH : public CAudioProcessTerminal<CModSatDTHModule> {
public:
    void regNUVAKFunc0() override;
};

using CModSatDTHDef = CAudioProcessDefOf<CModSatDTH>;

} // namespace kor
