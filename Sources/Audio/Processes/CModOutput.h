#pragma once
// The output module ("audio:modOutput"): the sink of the graph. It computes
// nothing (the plug-in core reads its input); at every configuration change of
// its input it publishes the chain's latency, its input latency in samples, to
// the process environment.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefOf.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CModOutput : public CAudioProcessBase {
public:
    void update() override;

    // The host's output stream, set by the host binding when it initialises:
    // sample size, arrangement and channel count of the buffers it writes.
    int32_t hostOutput64Bit = 0;
    int32_t hostOutputInterleaved = 0;
    int32_t hostOutputChannelCount = 0;
};

using CModOutputDef = CAudioProcessDefOf<CModOutput>;

} // namespace kor
