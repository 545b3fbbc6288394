#pragma once
// The resampler ("audio:modResampler"): the effect's oversampling. A process
// sequence of 0 to 3 stages, each a half-band filter module and a 2x rate
// changer: an upsampler runs interpolator then filter per stage, a downsampler
// filter then decimator, the stage next to the host rate having the steep
// filter and the further ones the gentle one. Slot 0 "mode" ("Auto;1x;2x;4x;8x")
// chooses the stage count; in "Auto" slot 1 "host-mode" gives it. Stages are
// added and taken out at the end farthest from the host rate, so the two
// resamplers of a product always mirror each other.
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Processes/CModProcessSeq.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModResampler : public CModProcessSeq {
public:
    // Stages a resampler builds at most (8x).
    static constexpr int kMaxStages = 3;

    unsigned long init() override;
    void update() override;
    void regParam0() override;

    // The number of stages the parameters ask for, 0 to 3.
    int wantedStages() const;
    // The stages for a "mode" value ("Auto;1x;2x;4x;8x") and a host mode: 0 to 3.
    static int stagesFor(double mode, double hostMode);
    // The render reserve of copies resamplers of the definition
    // (CAudioProcessDefOf): the processes of all three stages, which update()
    // makes when the oversampling rises.
    static void addProcessReserve(CMemoryBlockReserve& reserve, int32_t copies, int32_t channels,
                                  const CAudioProcessDefBase& definition);

    CAudioParamStorageP* modeStorage = nullptr;
    int32_t modeMask = 0;
    CAudioParamStorageP* hostModeStorage = nullptr;
    int32_t hostModeMask = 0;
    int32_t isUpsampler = 0;
    // The rate changer, the filter next to the host rate, the filter of further stages.
    const CAudioProcessDefBase* rateChangerDef = nullptr;
    const CAudioProcessDefBase* nearFilterDef = nullptr;
    const CAudioProcessDefBase* farFilterDef = nullptr;
};

using CModResamplerDef = CAudioProcessDefOf<CModResampler>;

} // namespace kor
