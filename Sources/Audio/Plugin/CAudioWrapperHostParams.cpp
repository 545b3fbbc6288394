// The plug-in core's host parameters: edit gestures from the engine end of the
// link mapped to host parameter ids, and host automation applied at a time.
#include "Audio/Plugin/CAudioWrapper.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Audio/Presets/CAudioExtParam.h"
#include "Platform/SpinLock.h"

#include <atomic>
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
    setHostValue(index, automationValue, false, -1);
}

void CAudioWrapper::setAutomationValueFromHost(int index, double automationValue) {
    if (extParamList == nullptr || index < 0 || index >= extParamList->getCount())
        return;
    setHostValue(index, automationValue, true, -1);
}

void CAudioWrapper::setHostValue(int index, double automationValue, bool fromHost, int64_t leftAt) {
    CAudioExtParam* hostParam = extParamList->getParam(index);
    CAudioParam* param = hostParam->getParam();
    if (param == nullptr)
        return;
    const bool counted = index < hostValueStamps.getCapacity();
    // This instance's render thread (the thread of its latest render call).
    const bool realTime = renderThreadMark.namesCallingThread();
    if (!realTime && counted && leftAt < 0)
        std::atomic_ref<uint32_t>(hostValueStamps[index]).fetch_add(1);
    // The render thread only tries the lock: another thread holds it while its
    // change's listeners run, and the value is left for the next call instead
    // of waiting for them.
    CAudioParamSync scope = realTime ? CAudioParamSync(param->lock, std::try_to_lock)
                                     : CAudioParamSync(nullptr, param->lock);
    if (!scope.owns()) {
        if (counted) {
            CLeftHostValue& left = leftHostValues[index];
            if (!left.left)
                ++leftHostValueCount;
            left.left = true;
            left.fromHost = fromHost;
            left.value = automationValue;
            // A value left again keeps the stamp it was first left at.
            left.stamp = leftAt >= 0 ? static_cast<uint32_t>(leftAt)
                                     : std::atomic_ref<uint32_t>(hostValueStamps[index]).load();
        }
        return;
    }
    if (counted && (realTime || leftAt >= 0)) {
        // This value takes the place of one left before it; a value left is
        // dropped when one set on another thread since then is newer (the stamp
        // is read under the lock: a thread that raised it sets its value after).
        CLeftHostValue& left = leftHostValues[index];
        if (left.left) {
            left.left = false;
            --leftHostValueCount;
        }
        if (leftAt >= 0 && std::atomic_ref<uint32_t>(hostValueStamps[index]).load() != static_cast<uint32_t>(leftAt))
            return;
    }
    if (fromHost) {
        hostParam->setAutomationValueFromHost(automationValue, &scope);
        return;
    }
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

void CAudioWrapper::applyLeftHostValues() {
    if (leftHostValueCount == 0)
        return;
    const int32_t count = leftHostValues.getCapacity();
    for (int32_t i = 0; i < count && leftHostValueCount > 0; ++i) {
        const CLeftHostValue left = leftHostValues[i];
        if (left.left)
            setHostValue(i, left.value, left.fromHost, left.stamp);
    }
}

} // namespace kor
