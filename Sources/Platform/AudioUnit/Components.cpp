/*
 * Keeps a process-wide, mutex-guarded list of registered components and opens, calls and closes
 * instances through each one's entry function. A Component handle is matched only by comparing its
 * address with the stored records, so an unknown handle is refused rather than read. An open
 * creates a heap record that every later call passes to the entry along with its storage. Close
 * clears the atomic open flag once, frees the listeners and parks the record in a list that is
 * never freed.
 */
#include "Platform/AudioUnit/Components.h"

#include "Platform/AudioUnit/ComponentInstanceRecord.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// A Component is the address of one of these; it stays fixed while its unique_ptr is in the
// vector, even when the vector grows.
struct ComponentRecord {
    ComponentDescription description;
    ComponentRoutineProcPtr entry;
};

namespace {

// The registered components in the order of registration; hosts may register and
// look up from any thread.
struct ComponentList {
    std::mutex lock;
    std::vector<std::unique_ptr<ComponentRecord>> components;
};

ComponentList& componentList() {
    // Allocated once and never deleted, so no static destructor runs while code at exit may still
    // use it.
    static ComponentList* list = new ComponentList; // registrations may be used at exit
    return *list;
}

// With the lock held: the position of a registered component, or the end.
auto positionOf(ComponentList& list, Component component) {
    // Compares addresses only, so an unknown or unregistered Component is never read through.
    return std::find_if(list.components.begin(), list.components.end(),
                        [component](const std::unique_ptr<ComponentRecord>& r) { return r.get() == component; });
}

// The records of closed instances, kept so that a stale handle is recognised
// (ComponentInstanceRecord.h); reachable until the process ends.
struct ClosedInstances {
    std::mutex lock;
    std::vector<ComponentInstanceRecord*> records;
    // The vector only grows, so every retired record stays reachable and none is deleted.
    void retire(ComponentInstanceRecord* record) {
        std::lock_guard<std::mutex> hold(lock);
        try {
            records.push_back(record);
        } catch (const std::bad_alloc&) {
            // Out of memory at close: the record is left to itself rather than freed
            // under a handle that may still be used.
        }
    }
};

ClosedInstances& closedInstances() {
    static ClosedInstances* list = new ClosedInstances; // instances may close at exit
    return *list;
}

// Worked case: type 'aufx' with subtype, manufacturer, flags and mask all zero matches every
// 'aufx' component, since a zero mask reduces the flag test to 0 == 0; mask 1 with flags 1 also
// requires bit 0 of the component's flags.
bool matches(const ComponentDescription& have, const ComponentDescription& looking) {
    return (looking.componentType == 0 || looking.componentType == have.componentType) &&
           (looking.componentSubType == 0 || looking.componentSubType == have.componentSubType) &&
           (looking.componentManufacturer == 0 || looking.componentManufacturer == have.componentManufacturer) &&
           (have.componentFlags & looking.componentFlagsMask) == (looking.componentFlags & looking.componentFlagsMask);
}

} // namespace

OSStatus OpenComponentFromEntry(ComponentRoutineProcPtr entry, const ComponentDescription* description,
                                ComponentInstance* outInstance) {
    if (outInstance == nullptr)
        return paramErr;
    *outInstance = nullptr;
    if (entry == nullptr)
        return paramErr;
    ComponentInstanceRecord* record = new (std::nothrow) ComponentInstanceRecord;
    if (record == nullptr)
        return memFullErr;
    record->propertyListeners.reset(new (std::nothrow) PropertyListenerHub);
    if (record->propertyListeners == nullptr) {
        delete record;
        return memFullErr;
    }
    record->entry = entry;
    if (description != nullptr)
        record->description = *description;
    // The new record is passed as the instance so the component can store its storage and
    // description while opening; storage is null here because none exists yet.
    ComponentParameters params{kComponentOpenSelect, record, nullptr};
    const ComponentResult result = entry(&params, nullptr);
    if (result != noErr) {
        // A failed open's record is freed, listeners included, and never handed out.
        delete record;
        return result;
    }
    *outInstance = record;
    return noErr;
}

OSStatus CloseComponent(ComponentInstance instance) {
    // Only the first close of an instance reaches its component.
    if (instance == nullptr || !instance->open.exchange(false, std::memory_order_acq_rel))
        return badComponentInstance;
    // The exchange above lets only one caller through even when two threads close at once.
    ComponentParameters params{kComponentCloseSelect, instance, nullptr};
    const ComponentResult result = instance->entry(&params, instance->storage.load());
    // Storage and listeners are cleared only after the component's close has run, so its close
    // code still sees both; the result is returned whatever it is.
    instance->storage.store(nullptr);
    instance->propertyListeners.reset();
    closedInstances().retire(instance);
    return result;
}

ComponentResult CallComponentDispatch(ComponentInstance instance, SInt16 what, void* args) {
    // Null and closed instances are refused here, before the entry or storage is read.
    if (openInstance(instance) == nullptr)
        return badComponentInstance;
    ComponentParameters params{what, instance, args};
    return instance->entry(&params, instance->storage.load());
}

// The storage accessors dereference the handle without checks; the caller must pass a non-null
// instance.
void SetComponentInstanceStorage(ComponentInstance instance, void* storage) { instance->storage.store(storage); }

void* GetComponentInstanceStorage(ComponentInstance instance) { return instance->storage.load(); }

void GetComponentInstanceDescription(ComponentInstance instance, ComponentDescription* outDescription) {
    if (outDescription != nullptr)
        *outDescription = instance->description;
}

void SetComponentInstanceDescription(ComponentInstance instance, const ComponentDescription* description) {
    if (description != nullptr)
        instance->description = *description;
}

ComponentResult GetComponentVersion(ComponentInstance instance) {
    return CallComponentDispatch(instance, kComponentVersionSelect, nullptr);
}

// Duplicate descriptions are allowed: each call adds a record, found in the order added.
Component RegisterComponent(const ComponentDescription* description, ComponentRoutineProcPtr entry) {
    if (description == nullptr || entry == nullptr)
        return nullptr;
    ComponentList& list = componentList();
    std::lock_guard<std::mutex> hold(list.lock);
    list.components.push_back(std::make_unique<ComponentRecord>(ComponentRecord{*description, entry}));
    return list.components.back().get();
}

OSErr UnregisterComponent(Component component) {
    ComponentList& list = componentList();
    std::lock_guard<std::mutex> hold(list.lock);
    const auto position = positionOf(list, component);
    // After the erase frees the record, a later call with the same handle finds no match and gets
    // paramErr.
    if (component == nullptr || position == list.components.end())
        return paramErr;
    list.components.erase(position);
    return noErr;
}

Component FindNextComponent(Component after, const ComponentDescription* looking) {
    ComponentList& list = componentList();
    std::lock_guard<std::mutex> hold(list.lock);
    // Worked case: with A, B, C registered in that order and a null `looking`, a null `after`
    // gives A, A gives B, and C gives null.
    auto position = list.components.begin();
    if (after != nullptr) {
        position = positionOf(list, after);
        if (position == list.components.end())
            return nullptr;
        ++position;
    }
    // An all-zero description matches every component: each field is a wildcard and the zero mask
    // ignores the flags.
    const ComponentDescription any{};
    for (; position != list.components.end(); ++position)
        if (matches((*position)->description, looking != nullptr ? *looking : any))
            return position->get();
    return nullptr;
}

OSErr GetComponentInfo(Component component, ComponentDescription* outDescription) {
    ComponentList& list = componentList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (component == nullptr || positionOf(list, component) == list.components.end())
        return paramErr;
    if (outDescription != nullptr)
        *outDescription = component->description;
    return noErr;
}

OSStatus OpenAComponent(Component component, ComponentInstance* outInstance) {
    if (outInstance == nullptr)
        return paramErr;
    *outInstance = nullptr;
    ComponentRoutineProcPtr entry = nullptr;
    ComponentDescription description{};
    {
        ComponentList& list = componentList();
        std::lock_guard<std::mutex> hold(list.lock);
        if (component == nullptr || positionOf(list, component) == list.components.end())
            return paramErr;
        // Copied while the lock is held, so an unregistration that runs during the open cannot
        // free what the open reads.
        entry = component->entry;
        description = component->description;
    }
    // The open runs the component's code: not under the list's lock.
    return OpenComponentFromEntry(entry, &description, outInstance);
}
