#pragma once
// The transient module ("audio:modTrans"): turns a non-negative level signal into
// a control between 0 and 1 that rises when a fast envelope of the level runs
// ahead of a slow one (an onset) and falls back once the slow one has caught up.
// The per-sample work is the transient kernels' over a state block of 25 doubles
// per instance; every update starts that state afresh.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModuleState.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModTransModule : public CAudioModule {
public:
    // The detectors, the decay follower, init and clear, and each detector with
    // the decay follower in one loop (the process kernels run).
    enum {
        kVeryHigh = 0,
        kHigh,
        kMedium,
        kLow,
        kVeryLow,
        kDecay,
        kInit,
        kClear,
        kVeryHighDecay,
        kHighDecay,
        kMediumDecay,
        kLowDecay,
        kVeryLowDecay,
        kKernelCount
    };
    // process() only submits kernels: the terminal runs two channels side by side.
    static constexpr bool kChannelsSideBySide = true;
    bool runsSideBySide() const { return true; }

    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();
    void clear();

    // The detector kernel (a position in kernels) that a sensefunc value selects:
    // rounded halves away from zero, 1 High, 2 Medium, 3 Low, 4 V.Low, anything
    // else (not a number included) V.High.
    static int sensitivityOf(double sensefunc);
    // The four settings the module writes into the state block, from raw values:
    // sense and scale as read (not a number: the fallbacks), time within
    // 1..100 ms and decay time within 1..1000 ms (not a number: 5 ms).
    static void settingsOf(double sense, double scale, double time, double decay, double out[4]);

    int32_t kernels[kKernelCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CAudioParamStorageP* storages[5] = {};
    int32_t changed[5] = {};
    int32_t sensitivityKernel = -1;
    // The selected detector with the decay follower: the kernel process runs.
    int32_t processKernel = -1;
    CModuleStateBlock state;
};

// The terminal for this module is compiled once, in CModTrans.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModTransModule>;

class CModTrans : public CAudioProcessTerminal<CModTransModule> {
public:
    void regNUVAKFunc0() override;
};

using CModTransDef = CAudioProcessDefOf<CModTrans>;

} // namespace kor
