#pragma once
// The mute module ("audio:modMute"): per channel the input handed on by
// reference, or, while "mute" is at least 0.5 (or not a number), anti-denormal
// noise of exactly +-1e-11 from the instance's own generator. Every instance set
// up (or swapped in) takes a fresh seed.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModNoiseSeed.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

// Muted unless the value is below 0.5: a value that is not a number mutes.
inline bool muteValueMutes(double v) { return !(v < 0.5); }

class CModMuteModule : public CAudioModule {
public:
    void regParam0() override;
    // Registers the noise kernel and seeds a new generator.
    void init();
    void update();
    void process();

    CAudioParamStorageP* mute = nullptr;
    int32_t muteChanged = 0;
    int32_t muted = 0;
    int32_t noiseKernel = -1;
    CModNoiseSeed seed;
};

// The terminal for this module is compiled once, in CModMute.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModMuteModule>;

class CModMute : public CAudioProcessTerminal<CModMuteModule> {};

using CModMuteDef = CAudioProcessDefOf<CModMute>;

} // namespace kor
