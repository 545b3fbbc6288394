#pragma once
// The mix module ("audio:modMix"): per channel, the wet signal of the main input
// (port 0) blended with the dry signal of port 1 by one amount, the dry share
// g = 0.5 - 0.5 cos(pi x) (a raised-cosine taper; the weights always sum to 1).
// At the ends of the range, and whenever port 1 has no block for the channel,
// a block is handed on by reference; between them "kor.nuvak.mix" runs.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

// The dry weight of an amount (a fraction, kept within 0..1; not a number: 0).
double mixDryWeight(double amount);

// The path a mix instance takes.
struct CModMixPath {
    int32_t passMain = 1;
    int32_t passDry = 0;
};
// Main alone without a dry input or at g <= 1e-10; dry alone at g >= 0.9999999999.
CModMixPath chooseMixPath(double dryWeight, bool hasDry);

class CModMixModule : public CAudioModule {
public:
    void regParam0() override;
    void getNUVAKFunc0() override;
    void update();
    void process();

    CAudioParamStorageP* mix = nullptr;
    int32_t mixChanged = 0;
    double dryWeight = 0.0;
    CModMixPath path;
    CAudioBlockSlot dry = nullptr;
    int32_t mixKernel = -1;
};

// The terminal for this module is compiled once, in CModMix.cpp, not in every file
// that makes the process or its definition.
extern template class CAudioProcessTerminal<CModMixModule>;

class CModMix : public CAudioProcessTerminal<CModMixModule> {};

using CModMixDef = CAudioProcessDefOf<CModMix>;

} // namespace kor
