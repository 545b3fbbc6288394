#pragma once
// The visualisation collector of an effect instance. So far only the process-wide
// slot manager that the collectors of one process share, and its lock: the
// start-up routine creates the lock, the first collector that takes part creates
// the manager, and unload deletes the manager and then the lock.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/Multiprocessing.h"

namespace kor {

// The export slots shared by the instances of one process.
class CAudioVizSlotManager : public CCheckedObject {
public:
    virtual ~CAudioVizSlotManager() = default;
};

class CAudioVizCollector {
public:
    // Guards GlobalVizSlotManager; null outside start-up and unload.
    static MPCriticalRegionID GlobalVizSlotManagerSync;
    // Null until the first collector that takes part creates it.
    static CAudioVizSlotManager* GlobalVizSlotManager;
};

} // namespace kor
