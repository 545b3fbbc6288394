// Parameter storages of a process node: registering them (a storage of the
// node's own, or a subscription to the collector's parameter), reading a value
// for the node's group and element, and applying the parameter events that are
// due in a sub-block.
#include "Audio/Graph/CAudioProcessBase.h"

#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamScopeDef.h"
#include "Core/System/CErrorCodeInfo.h"

#include <cstdio>

KOR_ERROR_SOURCE("Sources/Audio/CAudioProcessBase")

namespace kor {

namespace {

// A parameter description marked global, storable or persistent always goes to the collector. A
// null description is treated as local.
bool isGlobalDescription(const CAudioParamDef* paramDef) {
    return paramDef != nullptr &&
           (paramDef->info.isGlobal || paramDef->info.isStorable || paramDef->info.isPersistent);
}
} // namespace

// Hands out a distinct address per local parameter to serve as its key in regParams. Pages are
// filled front to back and never move, so keys stay valid. With a page size of 4, for example, the
// fifth call finds slot 0 and starts a second page, which becomes the head of the list.
const void* CAudioProcessBase::mintLocalKey() {
    const int slot = localKeyCount % kLocalKeyPageSize;
    if (slot == 0) {
        CLocalKeyPage* page = new CLocalKeyPage;
        page->nextPage = localKeyPages;
        localKeyPages = page;
    }
    ++localKeyCount;
    return &localKeyPages->slots[slot];
}

CAudioProcessBase::CRegParam* CAudioProcessBase::findRegParam(const void* key) {
    auto* node = regParams.findNode(key);
    return node != nullptr ? &node->value : nullptr;
}

// A null allocDef succeeds and leaves storage unchanged. The definition's first-group and
// first-element flags apply unless the scope definition gives its own. The collector is asked
// under the name "<process name>.<param name>".
unsigned long CAudioProcessBase::allocateParam(const CAudioParamAllocDef* allocDef, CAudioParamStorageP*& storage,
                                               int32_t* changeMask) {
    if (allocDef == nullptr)
        return 0;
    int32_t firstGroupOnly = def != nullptr ? def->isGroup0 : 0;
    int32_t firstElementOnly = def != nullptr ? def->isElement0 : 0;
    if (const CAudioParamScopeDef* scope = allocDef->scopeDef) {
        if (scope->group0Given)
            firstGroupOnly = scope->group0;
        if (scope->element0Given)
            firstElementOnly = scope->element0;
    }
    CString fullName = name != nullptr ? *name : CString();
    fullName.append(".");
    fullName.append(allocDef->paramName);
    CAudioParamCollector* collector = env != nullptr ? env->collector : nullptr;
    const CAudioParamDef* paramDef = allocDef->paramDef;

    // Without a collector, or for a name that is neither remapped nor global, the process keeps
    // the storage itself under a freshly minted key.
    if (collector == nullptr || (!collector->isParamRemapped(fullName) && !isGlobalDescription(paramDef))) {
        if (localKeyCount >= kMaxLocalKeys) {
            char limit[16];
            std::snprintf(limit, sizeof limit, "%d", kMaxLocalKeys);
            return thisSource.at(fullName).raise("@korstr_CAudioProcessBase_allocateParam_TooManyLocalParams "
                                                 "A process keeps at most %1 parameters of its own.",
                                                 limit);
        }
        const void* key = mintLocalKey();
        CRegParam& entry = regParams.insertNode(key)->value;
        entry.changeMask = changeMask;
        entry.storage.param = key;
        storage = &entry.storage;
        // Parameter info is copied only when a description exists.
        if (paramDef != nullptr)
            entry.storage.copyParamInfo(paramDef->info, groupIndex, elementIndex);
        entry.storage.isGroup0 = firstGroupOnly;
        entry.storage.isElement0 = firstElementOnly;
        return 0;
    }

    CAudioParam* parameter = collector->getParamRemapped(fullName);
    // A parameter already registered by this process succeeds without touching storage or
    // recording the new changeMask.
    if (regParams.findNode(parameter) != nullptr)
        return 0;
    CRegParam& entry = regParams.insertNode(static_cast<const void*>(parameter))->value;
    entry.changeMask = changeMask;
    entry.storage.isElement0 = firstElementOnly;
    entry.storage.param = parameter;
    entry.storage.isGroup0 = firstGroupOnly;
    storage = &entry.storage;
    // -1 is passed in place of the group when the process is not per-item, uses all groups, or
    // reads only the first group. The element works the same way, minus the per-item condition.
    const int group = isPerItem && !useAllParamGroups && !firstGroupOnly ? groupIndex : -1;
    const int element = !useAllParamElements && !firstElementOnly ? elementIndex : -1;
    CAudioParamSubscriber* record =
        collector->registerSubscriber(parameter, &eventList, &entry.storage, &eventsPending, group, element, time);
    // Subscriptions are pushed onto the front of this process's singly linked list.
    record->nextInOwner = subscribers;
    subscribers = record;
    return 0;
}

// A missing definition or slot counts as success and leaves storage unchanged.
unsigned long CAudioProcessBase::allocateParam(int index, CAudioParamStorageP*& storage, int32_t* changeMask) {
    if (def == nullptr)
        return 0;
    const CAudioParamAllocDef* allocDef = def->findSlot(index);
    if (allocDef == nullptr)
        return 0;
    return allocateParam(allocDef, storage, changeMask);
}

// Subscribes a caller-owned storage by name. With no collector nothing happens. The storage is not
// entered in regParams, so the change-mask functions below never see it.
void CAudioProcessBase::attachParamByName(const CString& paramName, CAudioParamStorageP& storage, bool allElements,
                                          bool allGroups) {
    CAudioParamCollector* collector = env != nullptr ? env->collector : nullptr;
    if (collector == nullptr)
        return;
    CAudioParam* parameter = collector->getParamRemapped(paramName);
    const int32_t group0 = def != nullptr ? def->isGroup0 : 0;
    const int32_t element0 = def != nullptr ? def->isElement0 : 0;
    storage.param = parameter;
    storage.isGroup0 = group0;
    storage.isElement0 = element0;
    const int group = allGroups || group0 ? -1 : groupIndex;
    const int element = allElements || element0 ? -1 : elementIndex;
    CAudioParamSubscriber* record =
        collector->registerSubscriber(parameter, &eventList, &storage, &eventsPending, group, element, time);
    record->nextInOwner = subscribers;
    subscribers = record;
}

// Values are stored flat per group, so element e starts at e times elementSize. For example,
// element 3 with size 2 reads values[6]. Out-of-range indices or missing values fall back to the
// definition's default element, then to fallback.
double CAudioProcessBase::getParamValue(const CAudioParamStorageP* storage, double fallback) const {
    if (storage == nullptr || !storage->infoSet)
        return fallback;
    const int g = storage->isGroup0 ? 0 : groupIndex;
    const int e = storage->isElement0 ? 0 : elementIndex;
    if (g >= 0 && e >= 0 && g < storage->getGroupCount() && e < storage->getElementCount(g)) {
        const double* values = storage->getGroupValues(g);
        if (values != nullptr)
            return values[static_cast<long long>(e) * storage->info.elementSize];
    }
    const double* element = storage->getDefElement(e >= 0 ? e : 0);
    return element != nullptr ? element[0] : fallback;
}

void CAudioProcessBase::markAllParamsChanged() {
    for (auto* node = regParams.getFirstNode(); node != regParams.getEnd(); node = regParams.getNextNode(node))
        if (node->value.changeMask != nullptr)
            *node->value.changeMask = kAllGroupsChanged;
}

// Applies and unlinks every event earlier than eventHorizon, in list order. Later events stay
// where they are. previous tracks the last kept node so removeAfter unlinks the current one.
// Events for unregistered parameters are dropped without effect.
void CAudioProcessBase::applyParamEvents() {
    if (regParams.getCount() == 0 || eventList.isEmpty())
        return;
    CAudioEventList::CNode* previous = nullptr;
    for (CAudioEventList::CNode* node = eventList.head; node != nullptr;) {
        const CAudioEvent* event = node->event;
        if (!(event->time < eventHorizon)) {
            previous = node;
            node = node->next;
            continue;
        }
        if (auto* found = regParams.findNode(static_cast<const void*>(event->param))) {
            CRegParam& entry = found->value;
            entry.storage.setElements(event->change);
            if (entry.changeMask != nullptr) {
                // For example, group 3 sets bit 8 in the mask.
                const int32_t g = event->change.group;
                // Groups beyond the mask's 32 bits count as a change of everything.
                if (g < 0 || g >= 32)
                    *entry.changeMask = kAllGroupsChanged;
                else
                    *entry.changeMask |= static_cast<int32_t>(1u << g);
            }
            paramsChanged = 1;
        }
        node = eventList.removeAfter(previous);
    }
}

void CAudioProcessBase::clearParamChangeMasks() {
    for (auto* node = regParams.getFirstNode(); node != regParams.getEnd(); node = regParams.getNextNode(node))
        if (node->value.changeMask != nullptr)
            *node->value.changeMask = 0;
}

// Scans the whole list for the minimum time rather than taking the head. An empty list returns
// false and leaves earliest untouched.
bool CAudioProcessBase::nextParamEventTime(double& earliest) const {
    bool any = false;
    for (const CAudioEventList::CNode* node = eventList.head; node != nullptr; node = node->next) {
        if (!any || node->event->time < earliest)
            earliest = node->event->time;
        any = true;
    }
    return any;
}

} // namespace kor
