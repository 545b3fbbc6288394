#pragma once
// The 2x interpolator ("audio:modInterpolator"): doubles the sample rate of
// every channel by zero stuffing with a gain of 2 (each input sample x becomes
// 2x, 0). The half-band low pass that follows it at the new rate removes the
// images above the old Nyquist frequency. A plain module: one output channel
// per input channel, with the channel and group of that input, twice the rate
// and twice the latency (the same delay counted in output samples).
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModInterpolator : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
    void regNUVAKFunc0() override;
    void getNUVAKFunc0() override;

    // Registry index of "kor.nuvak.interp2".
    int32_t kernel = -1;
    int32_t channelCount = 0;
};

using CModInterpolatorDef = CAudioProcessDefOf<CModInterpolator>;

} // namespace kor
