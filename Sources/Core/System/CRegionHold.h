#pragma once
// kor::CRegionHold: holds a critical region (Platform/Multiprocessing) for the life
// of the object, entered with an infinite wait and left on every way out of the
// scope. A null region is neither entered nor left, so an object whose region has
// not been made yet (or failed to be made) can still use the same code path.
#include "Platform/Multiprocessing.h"

namespace kor {

class CRegionHold {
public:
    explicit CRegionHold(MPCriticalRegionID region) : m_region(region) {
        if (m_region != nullptr)
            MPEnterCriticalRegion(m_region, kDurationForever);
    }
    ~CRegionHold() {
        if (m_region != nullptr)
            MPExitCriticalRegion(m_region);
    }
    CRegionHold(const CRegionHold&) = delete;
    CRegionHold& operator=(const CRegionHold&) = delete;

private:
    MPCriticalRegionID m_region;
};

} // namespace kor
