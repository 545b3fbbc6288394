// Parameter storages of a process node.
#include "Audio/Graph/CAudioProcessBase.h"

namespace kor {

void CAudioProcessBase::markAllParamsChanged() {}

void CAudioProcessBase::applyParamEvents() {}

void CAudioProcessBase::clearParamChangeMasks() {}

bool CAudioProcessBase::nextParamEventTime(double&) const { return false; }

} // namespace kor
