#pragma once
// The record behind a ComponentInstance: its entry function, the component's
// storage, its description and the host's property listeners. Used inside the
// platform library only (the component dispatch and the Audio Unit base classes).
#include "Platform/AudioUnit/AudioUnit.h"
#include "Platform/AudioUnit/Components.h"
#include "Platform/SpinLock.h"

#include <atomic>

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

struct ComponentInstanceRecord {
    ComponentRoutineProcPtr entry = nullptr;
    std::atomic<void*> storage{nullptr};
    // Written while the instance opens (by the host, then the component), read after.
    ComponentDescription description = {};
    PropertyListenerHub propertyListeners;
};
