#pragma once
// The 2x decimator ("audio:modDecimator"): halves the sample rate of every
// channel by keeping every second sample of the channel's stream, across block
// boundaries (the phase says where the next kept sample lies in the next
// block). The half-band low pass before it removes what would alias. An odd
// input latency L is first made even with a one-sample delay per channel (an
// empty line repeats the first sample it receives), so the declared output
// latency (L + 1) / 2 is exact; an even L gives L / 2.
//
// The delay keeps only what decimation reads of it: the last sample the
// channel handed in. Of the delayed stream d (d[0] the held sample, d[k] input
// k - 1) the kept samples are d[0], d[2], ... at phase 0 (the held sample, then
// the input's odd samples) and d[1], d[3], ... at phase 1 (the input's even
// samples), so the kept samples come straight from the input.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

#include <cstdint>

namespace kor {

class CModDecimator : public CAudioProcessBase {
public:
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
    // A channel's one-sample delay: a block of one sample holding the last
    // sample handed in (-1 when the engine had none: the channel then goes
    // undelayed), and whether the line is empty (nothing handed in since it
    // was made or cleared: it repeats the first sample it receives).
    struct CLine {
        int32_t held = -1;
        int32_t empty = 1;
    };
    // One line per channel while the input latency is odd.
    CArray<CLine, 4 * static_cast<int>(sizeof(CLine))> lines;
    int32_t channelCount = 0;

private:
    void destroyLines();
    // The m kept samples (phase p) of n input samples from `source` through the
    // channel's one-sample delay into `out`; the line then holds the input's
    // last sample. False when a kernel could not run.
    bool decimateDelayed(CLine& line, int32_t out, int32_t source, int32_t n, int32_t p, int32_t m);
    // The line takes the last of n input samples (an empty line holds it as
    // its first). False when the copy could not run.
    bool holdLast(CLine& line, int32_t source, int32_t n);
};

using CModDecimatorDef = CAudioProcessDefOf<CModDecimator>;

} // namespace kor
