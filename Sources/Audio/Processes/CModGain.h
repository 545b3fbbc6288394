#pragma once
// The gain module ("audio:modGain"): every channel scaled by one factor, with a
// polarity inversion and a mute that puts anti-denormal noise (exactly +-1e-11)
// in place of the signal. At unity (within one double epsilon) the input block
// is handed on by reference. Changes are smoothed by the terminal's cross-fade
// from the old instance to a new one; the module itself never ramps.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModNoiseSeed.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

// What a gain instance does with its input, from the three parameter values.
struct CModGainSetting {
    int32_t muted = 0;
    // 1: a new block is computed (multiplied or noise); 0: the input is handed on.
    int32_t scaling = 0;
    // The factor in force; 0.0 while muted.
    double factor = 1.0;
};
// Mute at 0.5 and above overrides gain and polarity; phaseinvert at 0.5 and above
// gives -gain; |factor - 1| within 2.220446049250313e-16 hands the input on. A
// value that is not a number counts as its fallback (gain 1.0, switches off).
CModGainSetting decideGain(double gain, double mute, double phaseInvert);

class CModGainModule : public CAudioModule {
public:
    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();

    int32_t noiseKernel = -1;
    CAudioParamStorageP* gain = nullptr;
    int32_t gainChanged = 0;
    CAudioParamStorageP* mute = nullptr;
    int32_t muteChanged = 0;
    CAudioParamStorageP* phaseInvert = nullptr;
    int32_t phaseInvertChanged = 0;
    CModGainSetting setting;
    CModNoiseSeed seed;
};

// The terminal for this module is compiled once, in CModGain.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModGainModule>;

class CModGain : public CAudioProcessTerminal<CModGainModule> {
public:
    // Registers "kor.nuvak.denormn" in the process's kernel context.
    void regNUVAKFunc0() override;
};

using CModGainDef = CAudioProcessDefOf<CModGain>;

} // namespace kor
