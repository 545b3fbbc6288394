#pragma once
// The bypass module ("audio:modBypass"): per channel, the processed signal of the
// main input (port 0) or, while "enable" is on, the dry signal of port 1; a
// channel outside the soloed channel groups (while any group is soloed), and an
// enabled channel without a dry input, carries anti-denormal noise instead.
// Blocks are handed on by reference; switching is smoothed by the terminal's
// cross-fade.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModNoiseSeed.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

// "enable" as group 0 sees it: group 0's first element, else the first default,
// above 0.5 (not a number: off); an unbound storage or one without a
// description is off.
bool bypassEnabled(const CAudioParamStorageP* storage);
// Whether a solo leaves the group out: some group's first element is at least
// 0.5 and the group's own is not. Defaults are not consulted.
bool soloSilences(const CAudioParamStorageP* storage, int32_t group);

class CModBypassModule : public CAudioModule {
public:
    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();

    int32_t noiseKernel = -1;
    CAudioParamStorageP* enable = nullptr;
    int32_t enableChanged = 0;
    CAudioParamStorageP* groupSolo = nullptr;
    int32_t groupSoloChanged = 0;
    int32_t enabled = 0;
    int32_t silent = 0;
    CModNoiseSeed seed;
    CAudioBlockSlot dry = nullptr;
};

// The terminal for this module is compiled once, in CModBypass.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModBypassModule>;

class CModBypass : public CAudioProcessTerminal<CModBypassModule> {
public:
    // Registers "kor.nuvak.denormn" in the process's kernel context.
    void regNUVAKFunc0() override;
};

using CModBypassDef = CAudioProcessDefOf<CModBypass>;

} // namespace kor
