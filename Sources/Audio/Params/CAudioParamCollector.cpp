/*
 * Keeps audio parameters by name, carries their value changes to subscribers and offers parameters
 * to registries. Changes that are not direct are queued under the environment's spin lock, merged
 * into a matching queued event unless processing is under way. distributeEvents takes the whole
 * queue without waiting and folds the previous round's pending events into each touched
 * parameter's distributed values. It then moves the new events into pending lists and delivers
 * them to matching subscribers. A new subscriber receives the distributed values as replace events
 * plus the matching pending events. Registries, grouped by hierarchy prefix length, get parameters
 * only once enableRegistries has run.
 */
#include "Audio/Params/CAudioParamCollector.h"

#include "Audio/Engine/CAudioEnv.h"
#include "Audio/Params/CAudioParamRegistryBase.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

#include <cmath>
#include <cstdint>

KOR_ERROR_SOURCE("Sources/Audio/CAudioParamCollector")

namespace kor {

namespace {

// Holds the environment's spin lock (none without an environment).
class CQueueLock {
public:
    // A null env leaves m_lock null, so lock and unlock are both skipped.
    explicit CQueueLock(CAudioEnv* env) : m_lock(env != nullptr ? &env->spinLock : nullptr) {
        if (m_lock != nullptr)
            OSSpinLockLock(m_lock);
    }
    ~CQueueLock() {
        if (m_lock != nullptr)
            OSSpinLockUnlock(m_lock);
    }
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

private:
    volatile OSSpinLock* m_lock;
};

// The events of a queue after its last reset, by parameter and group, each
// pair's in queue order: what CAudioEventList::combineEvent looks for, found
// without walking the queue for every event merged into it. Fixed storage on the
// stack (the queue lock is held); full() once a queue holds more than it can
// index, and the caller goes on with combineEvent.
class CQueueIndex {
public:
    // Building stops at the first overflow; the caller then uses combineEvent for every remaining
    // event.
    explicit CQueueIndex(const CAudioEventList& queue) {
        for (const CAudioEventList::CNode* node = queue.getHead(); node != nullptr && !overflow; node = node->next)
            add(node->event);
    }

    bool full() const { return overflow; }

    // The queue gained an event at its end.
    void add(CAudioEvent* event) {
        // Bumping generation empties every slot at once without clearing the array. The reset
        // event itself gets no entry.
        if (event->change.group == CAudioParamChangeData::kResetGroup) {
            // Nothing before or at a reset is merged into.
            ++generation;
            entryCount = 0;
            return;
        }
        // Overflow sticks: past it the index would miss events, so full() stays true.
        if (entryCount == kEntries) {
            overflow = true;
            return;
        }
        Slot* slot = find(event->param, event->change.group, true);
        if (slot == nullptr) {
            overflow = true;
            return;
        }
        const int32_t entry = entryCount++;
        entries[entry] = {event, -1};
        // Appending at the slot's tail keeps each pair's chain in queue order, so match returns
        // the earliest event within tolerance. first is set only for a new slot.
        if (slot->last >= 0)
            entries[slot->last].next = entry;
        else
            slot->first = entry;
        slot->last = entry;
    }

    // The first event of the pair at the time, as combineEvent finds it; null for none.
    CAudioEvent* match(CAudioParam* param, int32_t group, double time) {
        const Slot* slot = find(param, group, false);
        if (slot == nullptr)
            return nullptr;
        for (int32_t i = slot->first; i >= 0; i = entries[i].next)
            if (std::fabs(entries[i].event->time - time) <= CAudioEvent::kTimeTolerance)
                return entries[i].event;
        return nullptr;
    }

private:
    static constexpr int kSlots = 512; // a power of two
    static constexpr int kEntries = 1024;

    struct Slot {
        CAudioParam* param;
        int32_t group;
        uint32_t generation; // a slot of an earlier generation is empty
        int32_t first;
        int32_t last;
    };
    struct Entry {
        CAudioEvent* event;
        int32_t next;
    };

    // The pair's slot; with `make`, an empty one taken for it (null when none is left).
    Slot* find(CAudioParam* param, int32_t group, bool make) {
        // The pointer is combined with the group times a constant, then two shifted copies are
        // folded and masked to the table size. The mask works only because kSlots is a power of
        // two.
        const uintptr_t key = reinterpret_cast<uintptr_t>(param) ^ (static_cast<uintptr_t>(group) * 0x9e3779b1u);
        uint32_t at = static_cast<uint32_t>((key >> 4) ^ (key >> 13)) & (kSlots - 1);
        // Linear probing visits each slot at most once. Slots are never freed within a generation,
        // so a pair always sits before the first empty slot on its probe path, and reaching that
        // slot ends the search.
        for (int probe = 0; probe < kSlots; ++probe, at = (at + 1) & (kSlots - 1)) {
            Slot& slot = slots[at];
            if (slot.generation != generation) {
                if (!make)
                    return nullptr;
                slot = {param, group, generation, -1, -1};
                return &slot;
            }
            if (slot.param == param && slot.group == group)
                return &slot;
        }
        return nullptr;
    }

    // Zeroed slots carry generation 0, unlike the starting generation 1, so all start empty.
    Slot slots[kSlots] = {};
    Entry entries[kEntries];
    int32_t entryCount = 0;
    uint32_t generation = 1;
    bool overflow = false;
};

} // namespace

CObject* CAudioParamCollector::create(const CObjectHandlers* handlers) {
    CAudioParamCollector* object = new CAudioParamCollector;
    object->setHandlers(handlers);
    return object;
}

CAudioParamCollector::~CAudioParamCollector() {
    // No listener hears anything from a collector that is going.
    shutdownBridgeBase();
    touchedParams.setItemCount(0);
    remaps.clear();
    registries.setItemCount(0);
    registryGroups.clear();
    params.clear();
    delete queuedEvents;
    queuedEvents = nullptr;
}

unsigned long CAudioParamCollector::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    cptr<CAudioEnv*> environment;
    if (unsigned long error = findObjectByAttr(environment, CString("env"), true))
        return thisSource.at(m_fullName).passOn(error);
    env = environment;
    registriesEnabled = 0;
    touchedParams.setItemCount(0);
    distributionRound = 0;
    return 0;
}

// --- Parameters by name ---

CAudioParam* CAudioParamCollector::getParam(const CString& name) {
    // Lookup and insertion run under sync, so concurrent callers of one name share a single
    // parameter. A null collector marks a fresh node. initParam keeps a pointer to the node's key
    // and the caller gets a pointer to its value, so both rely on params not moving nodes.
    CSyncObjectLock hold(sync);
    auto* node = params.findNode(name);
    if (node == nullptr)
        node = params.insertNode(name);
    if (node->value.collector == nullptr)
        initParam(node->value, node->key);
    return &node->value;
}

CAudioParam* CAudioParamCollector::getParamRemapped(const CString& name) {
    // The names met on the chain so far; a chain that comes back to one of them
    // stops there instead of looping.
    CArray<const CString*, 8 * static_cast<int>(sizeof(void*))> seen;
    const CString* current = &name;
    seen.add(current);
    for (;;) {
        const auto* node = remaps.findNode(*current);
        if (node == nullptr)
            break;
        const CString* next = &node->value.newName;
        bool repeated = false;
        for (int i = 0; i < seen.getCount() && !repeated; ++i)
            repeated = *seen[i] == *next;
        // Example: with a->b, b->c and c->a, asking for a fills seen with a, b and c. c's target a
        // is found in it, so the chain stops at a. A self-remap a->a also counts as a cycle.
        if (repeated) {
            CSyncObjectLock hold(sync);
            // Keying loggedRemapCycles by the asked name echoes each name's cycle error once, not
            // on every lookup.
            if (loggedRemapCycles.findNode(name) == nullptr) {
                loggedRemapCycles.insertNode(name);
                unsigned long error = thisSource.at(m_fullName)
                                          .raise("@korstr_CAudioParamCollector_getParamRemapped_Cycle Remap "
                                                 "chain of parameter '%1' "
                                                 "returns to '%2'.",
                                                 name, *next);
                CSystem::echoErrorCodeInfo(error);
            }
            current = next;
            break;
        }
        seen.add(next);
        current = next;
    }
    return getParam(*current);
}

int CAudioParamCollector::isParamRemapped(const CString& name) const {
    const auto* node = remaps.findNode(name);
    if (node == nullptr)
        return 0;
    return node->value.newName == name ? 0 : 1;
}

void CAudioParamCollector::initParam(CAudioParam& parameter, const CString& name) {
    if (parameter.collector != nullptr)
        return;
    parameter.name = &name;
    parameter.collector = this;
    // Before enableRegistries parameters are only named; enableRegistries offers all of them
    // later.
    if (!registriesEnabled)
        return;
    offerParam(parameter, &name);
}

void CAudioParamCollector::offerParam(CAudioParam& parameter, const CString* name) {
    // Enumerated registries are tried in list order, and the first that accepts the parameter
    // takes it alone. Only when none accepts does each non-enumerated registry get it, regardless
    // of the others.
    for (int i = 0; i < registries.getCount(); ++i)
        if (registries[i]->isEnumerated() && registries[i]->addParam(name, &parameter))
            return;
    for (int i = 0; i < registries.getCount(); ++i)
        if (!registries[i]->isEnumerated())
            registries[i]->addParam(name, &parameter);
}

// --- Remaps ---

void CAudioParamCollector::enterRemap(const CString& orig, const CString& newName) {
    // Entering the same original again overwrites the target and counts one more use. leaveRemap
    // removes the entry only when the last use is left, and until then the latest target stays.
    auto* node = remaps.findNode(orig);
    if (node != nullptr) {
        node->value.newName = newName;
        ++node->value.useCount;
        return;
    }
    node = remaps.insertNode(orig);
    node->value.newName = newName;
    node->value.useCount = 1;
}

void CAudioParamCollector::leaveRemap(const CString& orig) {
    auto* node = remaps.findNode(orig);
    if (node == nullptr)
        return;
    if (node->value.useCount <= 1)
        remaps.deleteNode(node);
    else
        --node->value.useCount;
}

// --- Subscriptions ---

CAudioParamSubscriber* CAudioParamCollector::registerSubscriber(CAudioParam* parameter,
                                                                CAudioEventList* eventList,
                                                                CAudioParamStorage* storage,
                                                                bool* pendingFlag, int group, int element,
                                                                double time) {
    // The record is pushed on the front of the parameter's list, so newer subscribers are
    // delivered to first.
    CAudioParamSubscriber* record = parameter->takeSubscriber();
    record->param = parameter;
    record->eventList = eventList;
    record->storage = storage;
    record->pendingFlag = pendingFlag;
    record->group = group;
    record->element = element;
    record->nextInParam = parameter->subscribers;
    parameter->subscribers = record;

    auto signal = [&] {
        if (pendingFlag != nullptr)
            *pendingFlag = true;
    };
    const CAudioParamStorage& distributed = parameter->distributedValues;
    if (distributed.infoSet) {
        if (storage != nullptr) {
            storage->setInfo(distributed.info);
            storage->setDefElements(distributed.defElements, distributed.data);
        }
        const int groups = distributed.getGroupCount();
        // Example with 3 groups: group -1 gives 0..2, group 1 gives just 1, and group 5 or -2
        // gives from equal to to, so no events.
        const int from = group == -1 ? 0 : group;
        const int to = group == -1 ? groups : (group >= 0 && group < groups ? group + 1 : from);
        for (int g = from; g < to && eventList != nullptr; ++g) {
            CAudioParamChangeData change;
            change.group = g;
            change.count = distributed.getElementCount(g);
            // With replace set, each group ends after the elements sent, so the subscriber gets
            // exactly the distributed state.
            change.replace = 1;
            change.source = this;
            change.setInfo(distributed.info);
            change.values = change.count > 0 ? distributed.getGroupValues(g) : nullptr;
            change.items = &distributed.data;
            eventList->addEvent(parameter, change, -1.0);
            signal();
        }
    }
    if (eventList != nullptr) {
        // Pending events are delivered this round but not yet folded into distributedValues, so
        // they are replayed after the distributed state to bring the new subscriber up to date.
        for (CAudioEventList::CNode* node = parameter->pendingEvents.getHead(); node != nullptr;
             node = node->next) {
            if (record->matches(node->event->change)) {
                eventList->appendEvent(node->event);
                signal();
            }
        }
    }
    return record;
}

void CAudioParamCollector::unregisterSubscriber(CAudioParamSubscriber* record) {
    if (record == nullptr || record->param == nullptr)
        return;
    CAudioParam* parameter = record->param;
    // Walking by link pointer unlinks the head and inner records the same way. A record that is
    // not found is neither unlinked nor returned.
    for (CAudioParamSubscriber** link = &parameter->subscribers; *link != nullptr;
         link = &(*link)->nextInParam) {
        if (*link == record) {
            *link = record->nextInParam;
            parameter->returnSubscriber(record);
            return;
        }
    }
}

// --- Events ---

void CAudioParamCollector::deliverEvent(CAudioEvent* event) {
    CAudioParam* parameter = event->param;
    // eventRound marks a parameter as already listed in touchedParams for this round, so it is
    // added once however many events it gets.
    if (parameter->eventRound != distributionRound) {
        touchedParams.add(parameter);
        parameter->eventRound = distributionRound;
    }
    for (CAudioParamSubscriber* record = parameter->subscribers; record != nullptr;
         record = record->nextInParam) {
        if (record->eventList == nullptr || !record->matches(event->change))
            continue;
        record->eventList->appendEvent(event);
        if (record->pendingFlag != nullptr)
            *record->pendingFlag = true;
    }
}

void CAudioParamCollector::addEvent(CAudioParam* parameter, const CAudioParamChangeData& change, bool direct,
                                    double time) {
    // Direct changes skip the queue and the spin lock: they go straight to pending events and
    // subscribers. A null result from addEvent delivers nothing.
    if (direct) {
        CAudioEvent* event = parameter->pendingEvents.addEvent(parameter, change, time);
        if (event != nullptr)
            deliverEvent(event);
        return;
    }
    CQueueLock hold(env);
    // The queue is created on demand because distributeEvents takes and deletes it whole.
    if (queuedEvents == nullptr)
        queuedEvents = new CAudioEventList;
    const bool processing = env != nullptr && env->isProcessing != 0;
    // Merging into an earlier queued event is tried only while env is not processing; otherwise
    // the change is always appended.
    if (!processing && queuedEvents->combineEvent(parameter, change, time))
        return;
    queuedEvents->addEvent(parameter, change, time);
}

void CAudioParamCollector::attachEventList(CPtrKeeper<CAudioEventList*>& list) {
    if (list.get() == nullptr)
        return;
    CQueueLock hold(env);
    if (queuedEvents == nullptr) {
        queuedEvents = list.release();
        return;
    }
    // An empty list adds nothing to the queue (and needs no index of it).
    if (list->getHead() == nullptr)
        return;
    const bool processing = env != nullptr && env->isProcessing != 0;
    if (processing) {
        for (CAudioEventList::CNode* node = list->getHead(); node != nullptr; node = node->next)
            queuedEvents->appendEvent(node->event);
        return;
    }
    // One index makes each merge a hash lookup instead of combineEvent's walk over the queue.
    // Appended events enter it, so later events of the same list can merge into them.
    CQueueIndex index(*queuedEvents);
    for (CAudioEventList::CNode* node = list->getHead(); node != nullptr; node = node->next) {
        CAudioEvent* event = node->event;
        if (index.full()) {
            if (!queuedEvents->combineEvent(event->param, event->change, event->time))
                queuedEvents->appendEvent(event);
            continue;
        }
        // Only the first event of the pair at that time is tried; if it refuses to combine, the
        // event is appended.
        if (CAudioEvent* first = index.match(event->param, event->change.group, event->time);
            first != nullptr && first->combine(event->change))
            continue;
        if (queuedEvents->appendEvent(event))
            index.add(event);
    }
}

void CAudioParamCollector::distributeEvents(double time) {
    // Announcements left because another thread held a lock: a parameter leaves
    // the list once they are made (by this call or by its next announcement).
    for (CAudioParam** link = &deferredParams; *link != nullptr;) {
        CAudioParam* parameter = *link;
        // A parameter whose retry succeeds is unlinked through link, and clearing onDeferredList
        // lets it be listed again later. A parameter whose retry fails stays, and link moves past
        // it.
        if (parameter->retryDeferredAnnouncements()) {
            *link = parameter->nextDeferred;
            parameter->nextDeferred = nullptr;
            parameter->onDeferredList = false;
        } else {
            link = &parameter->nextDeferred;
        }
    }
    // The queue is taken whole under the spin lock. Another thread holds the lock
    // while it queues a change, which may allocate (a preset's list is appended
    // event by event): the render thread does not wait for it, the queue waits
    // for the next distribution instead, with what that thread adds to it.
    CAudioEventList* taken = nullptr;
    if (env == nullptr) {
        taken = queuedEvents;
        queuedEvents = nullptr;
    } else if (OSSpinLockTry(&env->spinLock)) {
        taken = queuedEvents;
        queuedEvents = nullptr;
        OSSpinLockUnlock(&env->spinLock);
    }
    // With nothing taken the previous round stays open: its pending events are folded in only once
    // a queue is taken.
    if (taken == nullptr)
        return;

    // Close the previous round: its events reach the distributed values.
    for (int i = 0; i < touchedParams.getCount(); ++i) {
        CAudioParam* parameter = touchedParams[i];
        for (CAudioEventList::CNode* node = parameter->pendingEvents.getHead(); node != nullptr;
             node = node->next)
            parameter->distributedValues.setElements(node->event->change);
        parameter->pendingEvents.releaseEvents();
    }
    // The list is emptied and the round bumped only after every touched parameter is folded and
    // released, so the next deliveries list parameters in touchedParams again.
    touchedParams.setItemCount(0);
    ++distributionRound;

    for (CAudioEventList::CNode* node = taken->getHead(); node != nullptr; node = node->next) {
        CAudioEvent* event = node->event;
        // Each event's time is shifted by this call's time before it reaches subscribers; an event
        // the pending list rejects is not delivered.
        event->time += time;
        if (event->param->pendingEvents.appendEvent(event))
            deliverEvent(event);
    }
    delete taken;
}

// --- Registries ---

void CAudioParamCollector::registerRegistry(CAudioParamRegistryBase* registry) {
    if (registry == nullptr)
        return;
    CSyncObjectLock hold(sync);
    // Registries are grouped by hierarchy prefix length; updateRegLists rebuilds the flat list
    // after each change.
    const int length = registry->getHierarchyPrefixLength();
    auto* node = registryGroups.findNode(length);
    if (node == nullptr)
        node = registryGroups.insertNode(length);
    node->value.add(cptr<CAudioParamRegistryBase*>(registry));
    updateRegLists();
}

void CAudioParamCollector::unregisterRegistry(CAudioParamRegistryBase* registry) {
    CSyncObjectLock hold(sync);
    auto* node = registryGroups.findNode(registry->getHierarchyPrefixLength());
    if (node == nullptr)
        return;
    CRegistryList& group = node->value;
    for (int i = 0; i < group.getCount(); ++i) {
        if (group[i] == registry) {
            group.removeAt(i);
            break;
        }
    }
    updateRegLists();
}

void CAudioParamCollector::updateRegLists() {
    registries.setItemCount(0);
    // Groups are gathered in registryGroups' iteration order, then flattened from the last group
    // to the first, each keeping its own order. offerParam and getRegistry see registries in that
    // order.
    CArray<const CRegistryList*, 32> groups;
    for (const auto& node : registryGroups)
        groups.add(&node.value);
    for (int g = groups.getCount() - 1; g >= 0; --g)
        for (int i = 0; i < groups[g]->getCount(); ++i)
            registries.add((*groups[g])[i]);
}

CAudioParamRegistryBase* CAudioParamCollector::getRegistry(const CString& name) {
    CSyncObjectLock hold(sync);
    for (int i = 0; i < registries.getCount(); ++i)
        if (registries[i]->getRegistryPath() == name)
            return registries[i];
    return nullptr;
}

void CAudioParamCollector::enableRegistries() {
    // A registry's enable activates its first program: it takes the registry's
    // own locks and then asks this collector for parameters. So the registries
    // are enabled after `sync` is left (registry locks come before the
    // collector's), from a copy of the list taken under it.
    CRegistryList enabling;
    {
        // registriesEnabled is set under sync, so a second call returns early and registries are
        // enabled once.
        CSyncObjectLock hold(sync);
        if (registriesEnabled)
            return;
        registriesEnabled = 1;
        // Parameters created before enabling are offered here; ones created after are offered by
        // initParam.
        for (auto& node : params)
            offerParam(node.value, &node.key);
        for (int i = 0; i < registries.getCount(); ++i)
            enabling.add(registries[i]);
    }
    for (int i = 0; i < enabling.getCount(); ++i)
        enabling[i]->enable();
}

} // namespace kor
