#pragma once
// The record behind a ComponentInstance: its entry function, the component's
// storage, its description and the host's property listeners. Used inside the
// platform library only (the component dispatch and the Audio Unit base classes).
#include "Platform/AudioUnit/AudioUnit.h"
#include "Platform/AudioUnit/Components.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <memory>

// The property listeners of one instance. Notifying may happen on the render thread:
// it takes a spin lock only to copy the matching listeners, then calls them without
// it. Removing a listener waits until no notification of another thread still runs,
// so a removed listener is not called afterwards.
class PropertyListenerHub {
public:
    OSStatus add(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
    OSStatus remove(AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc, void* refCon);
    void notify(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);

private:
    struct Entry {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* refCon;
    };
    OSSpinLock lock_ = OS_SPINLOCK_INIT;
    Entry entries_[kAudioUnitMaxPropertyListeners] = {};
    UInt32 count_ = 0;
    std::atomic<int> running_{0};
};

// A closed instance keeps its record (without its listeners) for the rest of the
// process, marked closed: a host or an editor that still holds the handle gets
// badComponentInstance from every call instead of reaching freed memory, as with
// the platform's handle checks. Only the few bytes of the record stay behind.
struct ComponentInstanceRecord {
    std::atomic<bool> open{true};
    ComponentRoutineProcPtr entry = nullptr;
    std::atomic<void*> storage{nullptr};
    // Written while the instance opens (by the host, then the component), read after.
    ComponentDescription description = {};
    // Freed when the instance closes.
    std::unique_ptr<PropertyListenerHub> propertyListeners;
};

// The instance's record while it is open; null for a null or closed handle.
inline ComponentInstanceRecord* openInstance(ComponentInstance instance) {
    return instance != nullptr && instance->open.load(std::memory_order_acquire) ? instance : nullptr;
}
