// A control surface's point index as the test reports print it, for the fixtures
// of the surface's tests.
#pragma once

#include <ostream>

#include "UI/Surface/CControlSurfaceRecords.h"

namespace kortest {

inline std::ostream& operator<<(std::ostream& out, const kor::CCSPointIndex& p) {
    return out << "{" << p.group << ", " << p.point << "}";
}

} // namespace kortest
