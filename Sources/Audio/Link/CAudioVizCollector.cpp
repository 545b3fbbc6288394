#include "Audio/Link/CAudioVizCollector.h"

namespace kor {

MPCriticalRegionID CAudioVizCollector::GlobalVizSlotManagerSync = nullptr;
CAudioVizSlotManager* CAudioVizCollector::GlobalVizSlotManager = nullptr;

} // namespace kor
