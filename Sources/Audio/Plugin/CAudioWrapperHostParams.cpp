// The plug-in core's host parameters: edit gestures from the engine end of the
// link mapped to host parameter ids, and host automation applied at a time.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Platform/SpinLock.h"

#include <cmath>

namespace kor {

int CAudioWrapper::findHostParamIndex(CAudioParam* param, int group, int element) const {
    const auto* entry = hostParamIndex.findNode(param);
    if (entry == nullptr)
        return -1;
    const int key = static_cast<int>(static_cast<unsigned>(element) << 8) | group;
    const auto* index = entry->value.findNode(key);
    return index != nullptr ? index->value : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int group, int element) {
    const int index = findHostParamIndex(param, group, element);
    if (index >= 0)
        performBeginParamEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int group, int element) {
    const int index = findHostParamIndex(param, group, element);
    if (index >= 0)
        performEndParamEdit(index);
}

void CAudioWrapper::handleAutomationEvent(int index, double automationValue, double timeOffset) {
    if (extParamList == nullptr || index < 0 || index >= extParamList->getCount())
        return;
    bool scheduled = false;
    if (audioEnv != nullptr) {
        // Any thread: the sample rate is read under the lock that guards its writes.
        OSSpinLockLock(&audioEnv->spinLock);
        const double frames = timeOffset * audioEnv->sampleRate;
        // Not a number, or before the middle of the call's first frame: at once.
        scheduled = frames >= 0.5;
        if (scheduled) {
            const double limit = static_cast<double>(CAudioHostValueSchedule::kMaxFrame);
            const int32_t frame = frames >= limit ? CAudioHostValueSchedule::kMaxFrame
                                                  : static_cast<int32_t>(std::lround(frames));
            pendingHostValues.add(index, frame, automationValue);
        }
        OSSpinLockUnlock(&audioEnv->spinLock);
    }
    if (!scheduled)
        applyAutomationValue(index, automationValue);
}

void CAudioWrapper::applyAutomationValue(int index, double automationValue) {
    CAudioExtParam* hostParam = extParamList->getParam(index);
    CAudioParam* param = hostParam->getParam();
    if (param == nullptr)
        return;
    CAudioParamSync scope(nullptr, param->lock);
    if (!param->isAssigned() || param->info.converters.getCount() == 0)
        return;
    const double real = param->info.converters[0]->convertAutomationToReal(&param->info, 0, automationValue);
    CAudioParamChangeData change;
    change.group = hostParam->group;
    change.firstElement = hostParam->elementIndex;
    change.count = 1;
    change.replace = 0;
    change.source = this;
    change.setInfo(param->values.info);
    change.values = &real;
    change.items = &param->values.data;
    // Queued events are timed from the start of the render call that takes
    // them: this one takes effect at that call's first frame.
    param->setElements(change, &scope, CAudioParamDist());
}

} // namespace kor
