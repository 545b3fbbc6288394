#pragma once
// The signal mix module ("audio:modSignalMix"): per channel A + (M - A) x C of
// the main input M, port 1's A and port 2's control C, scaled by a gain whose
// decibel value is m1 x D + m2 x |D| for the "gain" parameter's D dB. Without a
// block on port 1 or port 2 the main input is handed on by reference.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

struct CModSignalMixGain {
    int32_t active = 0;
    double factor = 1.0;
};
// The gain stage for a linear gain G (kept within -96..96 dB; not a number: 1.0)
// and the weights m1 and m2 (kept within -3..3; not a number: 1.0 and 0.0). It
// runs whenever G is not 1 within one double epsilon.
CModSignalMixGain signalMixGain(double gain, double dbMult, double dbMult2);

class CModSignalMixModule : public CAudioModule {
public:
    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();

    CAudioParamStorageP* gain = nullptr;
    int32_t gainChanged = 0;
    CAudioParamStorageP* dbMult = nullptr;
    int32_t dbMultChanged = 0;
    CAudioParamStorageP* dbMult2 = nullptr;
    int32_t dbMult2Changed = 0;
    CModSignalMixGain stage;
    int32_t portsLinked = 0;
    CAudioBlockSlot port1 = nullptr;
    CAudioBlockSlot port2 = nullptr;
    int32_t mixKernel = -1;
    int32_t mixGainKernel = -1;
};

// The terminal for this module is compiled once, in CModSignalMix.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModSignalMixModule>;

class CModSignalMix : public CAudioProcessTerminal<CModSignalMixModule> {};

using CModSignalMixDef = CAudioProcessDefOf<CModSignalMix>;

} // namespace kor
