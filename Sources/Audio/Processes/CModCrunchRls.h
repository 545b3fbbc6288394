#pragma once
// The compressor's release stage ("audio:modCrunchRls"): turns a non-negative
// level into a gain multiplier on a logarithmic law normalised to an RMS of 1,
// following a falling gain at once and letting a rising one return through four
// one-pole stages whose speed depends on how far the gain lies below its target.
// Parameter changes applied in place keep the running gain.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModuleState.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModCrunchRlsModule : public CAudioModule {
public:
    enum { kProcess = 0, kInit, kUpdate, kClear, kKernelCount };
    // process() only submits kernels: the terminal runs two channels side by side.
    static constexpr bool kChannelsSideBySide = true;
    bool runsSideBySide() const { return true; }

    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();
    void clear();

    // Release time in seconds kept within 0.001..4 (not a number: 0.25).
    static double releaseTimeOf(double value);

    int32_t kernels[kKernelCount] = {-1, -1, -1, -1};
    CAudioParamStorageP* storages[3] = {};
    int32_t changed[3] = {};
    CModuleStateBlock state;
};

// The terminal for this module is compiled once, in CModCrunchRls.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModCrunchRlsModule>;

class CModCrunchRls : public CAudioProcessTerminal<CModCrunchRlsModule> {
public:
    void regNUVAKFunc0() override;
};

using CModCrunchRlsDef = CAudioProcessDefOf<CModCrunchRls>;

} // namespace kor
