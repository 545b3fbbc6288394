#pragma once
// The mid/side coder ("audio:modMSCoder"): turns marked channel pairs from
// left/right into mid/side form ("mode" 0) or back (any other mode) and passes
// every other channel on by reference. "pairs" element c gives channel c's pair
// number (1 to 4; 0 and anything outside 1 to 4 leave it unpaired); the first
// two channels with the same number form the pair, in input order, a third one
// passes through, and a number without a partner codes nothing. "bypass" 0.5 or
// more codes no pair. Each pair costs one kernel call writing both outputs.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModMSCoder : public CAudioProcessBase {
public:
    static constexpr int kMaxPairs = 4;

    struct CMember {
        int32_t position = -1;
        const CAudioBlock* const* slot = nullptr;
        int32_t channel = 0;
        int32_t group = 0;
        int32_t blockRef = -1;
    };
    struct CPair {
        int32_t id = 0;
        CMember first;
        CMember second;
    };

    void regParam0() override;
    // Registers "kor.nuvak.msenc" and "kor.nuvak.msdec".
    void regNUVAKFunc0() override;
    void getNUVAKFunc0() override;
    void update() override;
    void process() override;

    int32_t encodeKernel = -1;
    int32_t decodeKernel = -1;
    CAudioParamStorageP* pairs = nullptr;
    int32_t pairsMask = 0;
    CAudioParamStorageP* mode = nullptr;
    int32_t modeMask = 0;
    CAudioParamStorageP* bypass = nullptr;
    int32_t bypassMask = 0;
    int32_t kernel = -1;
    CPair pairList[kMaxPairs];
    int32_t pairCount = 0;
    int32_t passThrough[kMaxChannels];
    int32_t passCount = 0;

private:
    void buildPairs();
};

using CModMSCoderDef = CAudioProcessDefOf<CModMSCoder>;

} // namespace kor
