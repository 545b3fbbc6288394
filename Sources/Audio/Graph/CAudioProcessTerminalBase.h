#pragma once
// kor::CAudioProcessTerminalBase, the face of a terminal process that its module
// instances call: the storage of a parameter slot, a timed event for an
// instance, and the blocks of a side input. CAudioProcessTerminal<M> implements it.
#include "Audio/Graph/CAudioModule.h"
#include "Audio/Graph/CAudioProcessBase.h"

#include <cstdint>

namespace kor {

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    // Sets storage to the storage of the parameter slot; a slot the definition
    // does not allocate writes "regModuleParam error" to the log and leaves
    // storage as it was.
    virtual void regModuleParam(int slot, CAudioParamStorageP*& storage) = 0;
    // At time (process clock, seconds) *flag becomes true and the instance is
    // updated before the chunk that starts there.
    virtual void scheduleEvent(void* instance, bool* flag, double eventTime) = 0;
    // For each of the first count input entries, the block slot of the channel of
    // input port `port` that matches it (channel and group; with count 1, else
    // the last channel of its group), or null.
    virtual void findBlockPtrs(CAudioBlockSlot* results, const CAudioBlockSlot* inputEntries, int count,
                               int port) = 0;
};

} // namespace kor
