#pragma once
// The 2x decimator ("audio:modDecimator"): halves the sample rate of every
// channel by keeping every second sample of the channel's stream, across block
// boundaries (the phase says where the next kept sample lies in the next
// block). The half-band low pass before it removes what would alias. An odd
// input latency L is first made even with a one-sample delay per channel (an
// empty line repeats the first sample it receives), so the declared output
// latency (L + 1) / 2 is exact; an even L gives L / 2.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Audio/Graph/CModUtilDelay.h"
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModDecimator : public CAudioProcessBase {
public:
    // Line blocks of the one-sample delays.
    static constexpr int32_t kLineBlock = 512;

    ~CModDecimator() override;

    unsigned long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void regNUVAKFunc0() override;
    void getNUVAKFunc0() override;

    // Registry indexes of "kor.nuvak.decim2" and "kor.nuvak.decim2s".
    int32_t kernelEven = -1;
    int32_t kernelOdd = -1;
    // Entry p is the kernel used at phase p.
    int32_t kernelByPhase[2] = {-1, -1};
    // Position, in the next input block, of the first sample to keep (0 or 1).
    int32_t phase = 0;
    // One line per channel while the input latency is odd; owned.
    CArray<CModUtilDelay*, 4 * static_cast<int>(sizeof(void*))> lines;
    int32_t channelCount = 0;

private:
    void destroyLines();
};

using CModDecimatorDef = CAudioProcessDefOf<CModDecimator>;

} // namespace kor
