#pragma once
// The anti-denormal module ("audio:modDenorm"): adds a random-sign noise of about
// 1e-11 (-1e-11 or +1.0000000000000041e-11) to every sample of every channel,
// each channel from its own generator, seeded whenever the instance is set up.
// It has no parameters; the main process leaves it out of its chain while
// "denorm-enable" is off.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Audio/Processes/CModNoiseSeed.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModDenormModule : public CAudioModule {
public:
    // Registers the kernel and seeds a new generator.
    void init();
    void process();

    int32_t kernel = -1;
    CModNoiseSeed seed;
};

// The terminal for this module is compiled once, in CModDenorm.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModDenormModule>;

class CModDenorm : public CAudioProcessTerminal<CModDenormModule> {};

using CModDenormDef = CAudioProcessDefOf<CModDenorm>;

} // namespace kor
