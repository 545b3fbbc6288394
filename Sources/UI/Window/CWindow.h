#pragma once
// The editor window. So far only its process-wide registry of window ids: every
// live window is entered under its id, so that event handling can tell whether a
// window survived a call into the host. The start-up routine creates the region
// and unload empties the registry and deletes the region.
#include <cstdint>

#include "Core/Foundation/CMap.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CWindow {
public:
    // Guards LastUniqueWindowId and UniqueWindows; null outside start-up and unload.
    static MPCriticalRegionID UniqueWindowIdSync;
    // The set of live window ids (the value is always true).
    static CMap<int32_t, bool> UniqueWindows;
    // The id handed out last.
    static int32_t LastUniqueWindowId;
};

} // namespace kor
