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

class CModCrunchAtkModule : public CAudioModule {
public:
    enum { kProcess = 0, kInit, kUpdate, kClear, kKernelCount };
    // process() only submits kernels: the terminal runs two channels side by side.
    static constexpr bool kChannelsSideBySide = true;
    bool runsSideBySide() const { return true; }

    void regParam0() override;
    void getNUVAKFunc0() override;
    void init();
    void update();
    void process();
    void clear();

    // Attack time in seconds kept within 0.0005..0.4 (not a number: 0.01).
    static double attackTimeOf(double value);
    // Attack type kept within 0..2 (not a number: 0), rounded halves away from zero.
    static int32_t attackTypeOf(double value);

    int32_t kernels[kKernelCount] = {-1, -1, -1, -1};
    CAudioParamStorageP* storages[3] = {};
    int32_t changed[3] = {};
    // From the definition's "is-ratio".
    int32_t ratioOutput = 0;
    int32_t ratioRead = 0;
    CModuleStateBlock state;
};

// The terminal for this module is compiled once, in CModCrunchAtk.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModCrunchAtkModule>;

class CModCrunchAtk : public CAudioProcessTerminal<CModCrunchAtkModule> {
public:
    void regNUVAKFunc0() override;
};

using CModCrunchAtkDef = CAudioProcessDefOf<CModCrunchAtk>;

} // namespace kor
