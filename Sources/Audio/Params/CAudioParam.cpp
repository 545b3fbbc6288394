/*
 * Holds a parameter's values and is the path every change to them takes. setElements checks a
 * change, applies it to the values, records it for undo, queues it as an event, lets the preset
 * registry follow it, announces it and feeds the filters, in that order. resetElement,
 * resetToDefaults, describe and the string and preset-name helpers build change records and pass
 * them through setElements under one lock scope. On the real-time thread an announcement that
 * cannot take the collector's announcement lock is left as flags, which are later replayed from
 * the current values. Subscription records come from a per-parameter pool of fixed-size blocks.
 */
#include "Audio/Params/CAudioParam.h"

#include <algorithm>
#include <climits>

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRegistryBase.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"

namespace kor {

namespace {

// A record for one run of elements, source set, the layout and items of a storage.
CAudioParamChangeData recordOf(const CAudioParamStorage& storage, const void* source, int group, int first,
                               int count, bool replace, const double* values) {
    // items points at the storage's own item table, so string values in values stay resolvable
    // against the same storage.
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = first;
    change.count = count;
    change.replace = replace ? 1 : 0;
    change.source = source;
    change.setInfo(storage.info);
    change.values = values;
    change.items = &storage.data;
    return change;
}

} // namespace

// --- Subscriptions ---

bool CAudioParamSubscriber::matches(const CAudioParamChangeData& change) const {
    // A description record starts every subscriber over, so it reaches them whatever group or
    // element they chose.
    if (change.group == CAudioParamChangeData::kResetGroup)
        return true;
    if (group != -1 && group != change.group)
        return false;
    // A replace record can shrink or regrow the whole group, so it reaches every element;
    // otherwise the element must lie in [first, first + count), e.g. first 2, count 3 covers
    // elements 2 to 4.
    return change.replace || element == -1 ||
           (change.firstElement <= element && element < change.firstElement + change.count);
}

CAudioParamSubscriber* CAudioParam::takeSubscriber() {
    // An empty free list grows by a block of kSubscribersPerBlock records, each pushed on the free
    // list, so the block's last record is handed out first.
    if (freeSubscribers == nullptr) {
        auto* block = static_cast<CAudioParamSubscriber*>(
            CMemoryBlockPoolAllocator::allocmem(sizeof(CAudioParamSubscriber) * kSubscribersPerBlock));
        subscriberBlocks.add(block);
        for (int i = 0; i < kSubscribersPerBlock; ++i) {
            new (&block[i]) CAudioParamSubscriber;
            block[i].nextInParam = freeSubscribers;
            freeSubscribers = &block[i];
        }
    }
    CAudioParamSubscriber* record = freeSubscribers;
    freeSubscribers = record->nextInParam;
    *record = CAudioParamSubscriber();
    return record;
}

void CAudioParam::returnSubscriber(CAudioParamSubscriber* record) {
    *record = CAudioParamSubscriber();
    record->nextInParam = freeSubscribers;
    freeSubscribers = record;
}

CAudioParam::~CAudioParam() {
    // Events must be released before the pool blocks go, since the list's references keep them
    // alive.
    pendingEvents.releaseEvents();
    for (int i = subscriberBlocks.getCount() - 1; i >= 0; --i)
        CMemoryBlockPoolAllocator::freemem(subscriberBlocks[i]);
}

// --- Changes ---

bool CAudioParam::acceptsChange(const CAudioParamChangeData& change) const {
    if (isWriteLocked())
        return false;
    const int group = change.group;
    // Groups outside [0, kMaxGroups) are refused, and that range keeps out the description group
    // 9999, which only queueChange and announceChange carry.
    if (group < 0 || group >= CAudioParamStorage::kMaxGroups || change.firstElement < 0 || change.count < 0 ||
        change.elementSize < 1)
        return false;
    const long long end = static_cast<long long>(change.firstElement) + change.count;
    // Refuses changes whose doubles would not fit an int byte count: with elementSize 4 and end
    // 100,000,000 the product 4e8 exceeds INT_MAX / 8 = 268,435,455.
    if (end * change.elementSize > INT_MAX / static_cast<long long>(sizeof(double)))
        return false;
    if (group >= values.getGroupCount())
        return change.firstElement <= 0;
    // A first element equal to the count is accepted, so a change may append directly at the
    // group's end.
    return change.firstElement <= values.getElementCount(group);
}

void CAudioParam::queueChange(const CAudioParamChangeData& change, const CAudioParamDist& dist) {
    // A caller-supplied event list takes precedence; only without one does the collector's queue
    // get the event, directly or at the next render call as dist.direct says.
    if (dist.eventList != nullptr)
        dist.eventList->addEvent(this, change, dist.time);
    else if (collector != nullptr)
        collector->addEvent(this, change, dist.direct != 0, dist.time);
}

void CAudioParam::announceChange(const CAudioParamChangeData& change, CAudioParamSync* sync) {
    // Without a collector there is neither a bridge base nor a deferred list, so nothing is
    // announced or left.
    if (collector == nullptr)
        return;
    CAudioParamEventData data;
    data.sender = change.source;
    data.filter = reinterpret_cast<long>(this);
    data.param = this;
    data.change = &change;
    data.sync = sync;
    // Off the real-time thread the sends may wait for the announcement lock; earlier leftovers go
    // first so listeners see changes in order.
    if (!CMemoryBlockPoolAllocator::isRealTimeThread()) {
        sendDeferredAnnouncements(sync);
        collector->sendBridgeEvent(&data);
        return;
    }
    // Another thread holds the announcement lock while its listeners run: the
    // real-time thread leaves its announcement rather than wait for them. Held
    // here, the lock lets every send below in without a wait.
    if (!collector->tryHoldSends()) {
        // The flags are kept on the parameter, not the change record, which lives only on the
        // caller's stack.
        deferAnnouncement(change);
        return;
    }
    sendDeferredAnnouncements(sync);
    collector->sendBridgeEvent(&data);
    collector->releaseSends();
}

void CAudioParam::deferAnnouncement(const CAudioParamChangeData& change) {
    const int32_t kind =
        change.group == CAudioParamChangeData::kResetGroup ? kDeferredDescription : kDeferredValues;
    // fetch_or accumulates kinds: a left description followed by a left value change yields both
    // bits, 3.
    deferredAnnouncements.fetch_or(kind);
    // Only the source of the last left change is kept; the replay names it for every record.
    deferredSource = change.source;
    // onDeferredList keeps the parameter from being pushed twice onto the collector's singly
    // linked list.
    if (!onDeferredList) {
        onDeferredList = true;
        nextDeferred = collector->deferredParams;
        collector->deferredParams = this;
    }
}

void CAudioParam::sendDeferredAnnouncements(CAudioParamSync* sync) {
    // Exchanging to 0 takes and clears the flags in one step, so a second caller finds nothing and
    // sends nothing twice.
    const int32_t kinds = deferredAnnouncements.exchange(0);
    if (kinds == 0)
        return;
    // The values as they stand now hold every change left, the last one included:
    // whole groups as replace records, after the description when one was left.
    CAudioParamEventData data;
    data.sender = deferredSource;
    data.filter = reinterpret_cast<long>(this);
    data.param = this;
    data.sync = sync;
    if ((kinds & kDeferredDescription) != 0) {
        CAudioParamChangeData reset = descriptionRecord(CAudioParamChangeData::kResetGroup, 0);
        reset.source = deferredSource;
        data.change = &reset;
        collector->sendBridgeEvent(&data);
    }
    // Each group goes out as a replace record of the current values, which already hold every
    // change that was left.
    for (int g = 0; g < values.getGroupCount(); ++g) {
        CAudioParamChangeData change = groupRecord(values, g);
        change.source = deferredSource;
        data.change = &change;
        collector->sendBridgeEvent(&data);
    }
}

bool CAudioParam::retryDeferredAnnouncements() {
    // Nothing left means success without touching either lock.
    if (deferredAnnouncements.load() == 0)
        return true;
    // The scope leaves the lock before its deferred host notices run.
    CAudioParamSync scope(lock, std::try_to_lock);
    // Both locks are only tried, so a busy lock yields false and the caller may retry later; a
    // scope that did take the lock frees it on return.
    if (!scope.owns() || !collector->tryHoldSends())
        return false;
    sendDeferredAnnouncements(&scope);
    collector->releaseSends();
    return true;
}

void CAudioParam::feedFilters(const CAudioParamChangeData& change, const CAudioParamDist& dist) {
    for (int i = 0; i < filters.getCount(); ++i)
        filters[i]->onSourceChange(this, change, dist);
}

void CAudioParam::setElements(const CAudioParamChangeData& change, CAudioParamSync* sync,
                              const CAudioParamDist& dist) {
    CAudioParamSync scope(sync, lock);
    if (!acceptsChange(change))
        return;
    if (dist.undo != nullptr) {
        // The original data is captured before and the new data after the change, so the undo
        // record holds both states of the group.
        dist.undo->storeOriginalData(getName(), change.group, values, false);
        values.setElements(change);
        dist.undo->storeNewData(getName(), change.group, values, false);
    } else {
        values.setElements(change);
    }
    queueChange(change, dist);
    if (registry != nullptr)
        registry->updateEnumPresets(change, dist);
    // The scope is passed on so listeners run under this parameter's lock and may make nested
    // changes through it.
    announceChange(change, &scope);
    feedFilters(change, dist);
}

void CAudioParam::setStringElement(int group, int element, const CString& text, const void* source,
                                   CAudioParamUndoData* undo, CAudioEventList* events) {
    // The string is added to a local item table before the lock is taken; its id, as a double, is
    // the single value written.
    CAudioParamData items;
    const double value = static_cast<double>(items.addString(text));
    CAudioParamSync scope(nullptr, lock);
    // Only an assigned parameter with string data takes a text; anything else is ignored after the
    // table was built.
    if (!isAssigned() || info.storageInfo.dataType != CAudioParamStorageInfo::kStringData)
        return;
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = element;
    change.count = 1;
    change.source = source;
    change.setInfo(info.storageInfo);
    change.values = &value;
    change.items = &items;
    CAudioParamDist dist;
    dist.undo = undo;
    dist.eventList = events;
    setElements(change, &scope, dist);
}

CString CAudioParam::getStringElement(int group, int element) const {
    if (!isAssigned() || info.storageInfo.dataType != CAudioParamStorageInfo::kStringData)
        return CString();
    double value = 0.0;
    // An element outside the group falls back to the description's default element, and an unset
    // layout reads value 0.
    if (values.infoSet) {
        if (group >= 0 && element >= 0 && element < values.getElementCount(group)) {
            value = values.getGroupValues(group)[element];
        } else {
            const double* def = values.getDefElement(element);
            value = def != nullptr ? def[0] : 0.0;
        }
    }
    return values.getString(value);
}

CAudioParamChangeData CAudioParam::groupRecord(const CAudioParamStorage& storage, int group) const {
    const int count = storage.infoSet ? storage.getElementCount(group) : 0;
    // A group with no layout or no elements gives a replace record with count 0 and no values.
    return recordOf(storage, this, group, 0, count, true, count > 0 ? storage.getGroupValues(group) : nullptr);
}

void CAudioParam::resetElement(int group, int element, CAudioParamSync* sync, const CAudioParamDist& dist,
                               const void* source) {
    CAudioParamSync scope(sync, lock);
    // A group past the existing ones is ignored; a negative group passes on to reset every group.
    if (!isAssigned() || group >= values.getGroupCount())
        return;
    const void* sender = source != nullptr ? source : this;
    if (group < 0) {
        // Covers the groups of both storages, so groups that exist only in the values are reset
        // too.
        const int groups = std::max(resetValues.getGroupCount(), values.getGroupCount());
        for (int g = 0; g < groups; ++g) {
            CAudioParamChangeData change = groupRecord(resetValues, g);
            change.group = g;
            change.source = sender;
            setElements(change, &scope, dist);
        }
        return;
    }
    if (element == -1) {
        CAudioParamChangeData change = groupRecord(resetValues, group);
        change.source = sender;
        setElements(change, &scope, dist);
        return;
    }
    // A single element is reset only when it exists in the values.
    if (element < 0 || !values.infoSet || element >= values.getElementCount(group))
        return;
    if (resetValues.infoSet && element < resetValues.getElementCount(group)) {
        // The offset is taken in long long: element 3 with elementSize 2 starts at the group's
        // seventh double, index 6.
        const double* from = resetValues.getGroupValues(group) + static_cast<long long>(element) *
                                                                     resetValues.info.elementSize;
        setElements(recordOf(resetValues, sender, group, element, 1, false, from), &scope, dist);
        return;
    }
    const double* def = values.getDefElement(element);
    // Without a default element the record has count 0 and no values.
    setElements(recordOf(values, sender, group, element, def != nullptr ? 1 : 0, false, def), &scope, dist);
}

void CAudioParam::resetToDefaults(int group, int element, CAudioParamSync* sync, const CAudioParamDist& dist) {
    CAudioParamSync scope(sync, lock);
    if (!isAssigned())
        return;
    const int size = values.info.elementSize;
    const int defCount = values.getDefElementCount();
    const double* defaults = defCount > 0 ? values.defElements.getData() : nullptr;
    auto fullDefaults = [&](int g) { return recordOf(values, this, g, 0, defCount, true, defaults); };
    auto emptied = [&](int g) { return recordOf(values, this, g, 0, 0, true, nullptr); };
    if (group < 0) {
        // At least one group, so group 0 gets its defaults even when no group exists yet.
        const int groups = std::max(values.getGroupCount(), 1);
        setElements(fullDefaults(0), &scope, dist);
        // Groups above 0 are emptied by a replace record of count 0, since defaults describe group
        // 0 only.
        for (int g = 1; g < groups; ++g)
            setElements(emptied(g), &scope, dist);
        return;
    }
    if (element == -1) {
        // As above for one group: group 0 takes the defaults, any other group is emptied.
        setElements(group == 0 ? fullDefaults(0) : emptied(group), &scope, dist);
        return;
    }
    if (element < 0 || size < 1)
        return;
    const double* def = values.getDefElement(element);
    setElements(recordOf(values, this, group, element, def != nullptr ? 1 : 0, false, def), &scope, dist);
}

void CAudioParam::assignParamInfo(const CAudioParamInfo& description, CAudioParamSync* sync,
                                  const CAudioParamDist& dist) {
    describe(description, nullptr, sync, dist);
}

void CAudioParam::takeParamInfo(CAudioParamInfo& description, CAudioParamSync* sync, const CAudioParamDist& dist) {
    describe(description, &description, sync, dist);
}

void CAudioParam::describe(const CAudioParamInfo& description, CAudioParamInfo* taken, CAudioParamSync* sync,
                           const CAudioParamDist& dist) {
    CAudioParamSync scope(sync, lock);
    if (isWriteLocked())
        return;
    // A description equal in name, element size and data type is ignored, even when its defaults
    // differ.
    if (isAssigned() && description.name == info.name &&
        description.storageInfo.elementSize == info.storageInfo.elementSize &&
        description.storageInfo.dataType == info.storageInfo.dataType)
        return;

    // The revision is read before the copy or move, so it keeps counting across descriptions:
    // revision 3 becomes 4 whatever the description carried.
    const int revision = info.storageInfo.revision + 1;
    if (taken != nullptr)
        info.takeOver(*taken);
    else
        info.copyFrom(description);
    info.storageInfo.revision = revision;
    info.valid = 1;
    const CAudioParamStorageInfo& layout = info.storageInfo;
    const int size = layout.elementSize;
    // Both storages take the layout and the default element, so later resets to reset values or
    // defaults agree.
    for (CAudioParamStorage* storage : {&values, &resetValues}) {
        storage->setInfo(layout);
        if (info.defValues.getCount() > 0)
            storage->setDefElements(info.defValues[0], info.defData);
    }

    // Cleared first so a registry from an earlier description never outlives it; only single real
    // elements with a registry name and a collector look one up.
    registry = nullptr;
    if (!info.registryName.empty() && size == 1 && layout.dataType == CAudioParamStorageInfo::kRealData &&
        collector != nullptr)
        registry = dynamic_cast<CAudioParamRegistryBase*>(collector->findObjectInternal(info.registryName));

    // The description record: every subscriber starts over from its defaults.
    const int groups = info.defValues.getCount();
    // The description record (group 9999) would be refused by acceptsChange, so it is queued and
    // announced here directly instead of through setElements.
    const CAudioParamChangeData reset = descriptionRecord(CAudioParamChangeData::kResetGroup, 0);
    queueChange(reset, dist);
    announceChange(reset, &scope);

    // The group records carry no undo record: describing a parameter is not undone with its
    // values.
    CAudioParamDist groupDist;
    groupDist.eventList = dist.eventList;
    groupDist.direct = dist.direct;
    groupDist.time = dist.time;
    for (int g = 0; g < groups; ++g) {
        const CAudioParamChangeData change = descriptionRecord(g, g);
        setElements(change, &scope, groupDist);
        // The reset values take each group's defaults as well, so resetElement returns to them.
        resetValues.setElements(change);
    }
}

CAudioParamChangeData CAudioParam::descriptionRecord(int group, int defGroup) const {
    const int size = info.storageInfo.elementSize;
    const CAudioParamInfo::CValueArray* defaults =
        defGroup < info.defValues.getCount() ? &info.defValues[defGroup] : nullptr;
    CAudioParamChangeData change;
    change.group = group;
    // The count is the defaults' doubles over the element size: 6 doubles of elementSize 3 give 2
    // elements.
    change.count = defaults != nullptr && size >= 1 ? defaults->getCapacity() / size : 0;
    change.replace = 1;
    change.source = this;
    change.setInfo(info.storageInfo);
    change.values = change.count > 0 ? defaults->getData() : nullptr;
    change.items = &info.defData;
    return change;
}

void CAudioParam::touchPresetNameParams(int group, CAudioParamUndoData* undo) {
    // presetNameLock keeps the list from changing while it is walked; each target then takes its
    // own lock in a root scope.
    CSyncObjectLock hold(presetNameLock);
    for (int i = 0; i < presetNameParams.getCount(); ++i) {
        CAudioParam* target = presetNameParams[i];
        CAudioParamSync scope(nullptr, target->lock);
        if (!target->isAssigned() || target->info.storageInfo.dataType != CAudioParamStorageInfo::kStringData)
            continue;
        const CString current = target->getStringElement(group, 0);
        // A preset already named "User" is left alone, so repeated touches add no undo steps or
        // events.
        if (current.equalsText("User"))
            continue;
        CAudioParamData items;
        const double value = static_cast<double>(items.addString(CString("User")));
        CAudioParamChangeData change;
        change.group = group;
        change.count = 1;
        change.source = this;
        change.setInfo(target->values.info);
        change.values = &value;
        change.items = &items;
        CAudioParamDist dist;
        dist.undo = undo;
        // firstElement stays 0 and no event list is given, so element 0 of the group changes
        // through the collector's queue.
        target->setElements(change, &scope, dist);
    }
}

void CAudioParam::addPresetNameParam(CAudioParam* presetNameParam) {
    // Null and the parameter itself are refused, and addUnique keeps one entry per parameter.
    if (presetNameParam == nullptr || presetNameParam == this)
        return;
    CSyncObjectLock hold(presetNameLock);
    presetNameParams.addUnique(presetNameParam);
}

void CAudioParam::removePresetNameParam(CAudioParam* presetNameParam) {
    CSyncObjectLock hold(presetNameLock);
    for (int i = 0; i < presetNameParams.getCount(); ++i) {
        if (presetNameParams[i] == presetNameParam) {
            presetNameParams.removeAt(i);
            return;
        }
    }
}

void CAudioParam::attachParamFilter(CAudioParamFilter* filter, double time) {
    filters.add(filter);
    CAudioParamDist dist;
    // The filter gets the current groups as direct events at the given time, so it starts from the
    // parameter's present state.
    dist.direct = 1;
    dist.time = time;
    for (int g = 0; g < values.getGroupCount(); ++g) {
        CAudioParamChangeData change = groupRecord(values, g);
        // The layout is taken from the description rather than from the values' own copy.
        change.setInfo(info.storageInfo);
        filter->onSourceChange(this, change, dist);
    }
}

void CAudioParam::detachParamFilter(CAudioParamFilter* filter) {
    for (int i = 0; i < filters.getCount(); ++i) {
        // Only the first match is removed; a filter attached twice stays attached once.
        if (filters[i] == filter) {
            filters.removeAt(i);
            return;
        }
    }
}

} // namespace kor
