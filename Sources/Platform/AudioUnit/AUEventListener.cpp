// The process-wide registry of parameter event listeners. The module and the host
// share it through the platform library: a notification that the plug-in sends
// reaches the listeners that the host registered.
#include "Platform/AudioUnit/AudioUnit.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

struct OpaqueAUEventListener {
    AUEventListenerProc proc = nullptr;
    void* refCon = nullptr;
    // Held while the listener's function runs, and by its disposal: after
    // AUEventListenerDispose nothing calls it again. Re-entrant, so that a listener
    // may dispose of itself from inside its own call.
    std::recursive_mutex delivery;
    bool disposed = false;
};

namespace {

struct Registration {
    std::shared_ptr<OpaqueAUEventListener> listener;
    void* object;
    AudioUnitEvent event;
};

struct Registry {
    std::mutex lock;
    std::map<OpaqueAUEventListener*, std::shared_ptr<OpaqueAUEventListener>> listeners;
    std::vector<Registration> registrations;
};

// Never destroyed: listeners may be disposed from static destructors. Made in
// static storage rather than on the heap: a plug-in's first notification may come
// from its render thread, which allocates nothing (empty containers take no memory).
Registry& registry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* instance = new (storage) Registry;
    return *instance;
}

bool knownEventType(AudioUnitEventType type) {
    return type == kAudioUnitEvent_ParameterValueChange || type == kAudioUnitEvent_BeginParameterChangeGesture ||
           type == kAudioUnitEvent_EndParameterChangeGesture;
}

bool sameRegistration(const AudioUnitEvent& a, const AudioUnitEvent& b) {
    const AudioUnitParameter& p = a.mArgument.mParameter;
    const AudioUnitParameter& q = b.mArgument.mParameter;
    return a.mEventType == b.mEventType && p.mAudioUnit == q.mAudioUnit && p.mParameterID == q.mParameterID &&
           p.mScope == q.mScope && p.mElement == q.mElement;
}

// Whether a registered event covers a sent one.
bool covers(const AudioUnitEvent& registered, const AudioUnitEvent& sent) {
    const AudioUnitParameter& r = registered.mArgument.mParameter;
    const AudioUnitParameter& s = sent.mArgument.mParameter;
    return registered.mEventType == sent.mEventType && r.mAudioUnit == s.mAudioUnit &&
           (r.mParameterID == kAUParameterListener_AnyParameter || r.mParameterID == s.mParameterID) &&
           r.mScope == s.mScope && r.mElement == s.mElement;
}

UInt64 hostTimeNow() {
    return static_cast<UInt64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

OSStatus AUEventListenerCreate(AUEventListenerProc proc, void* refCon, AUEventListenerRef* outListener) {
    if (proc == nullptr || outListener == nullptr)
        return kAudio_ParamError;
    *outListener = nullptr;
    std::shared_ptr<OpaqueAUEventListener> listener(new (std::nothrow) OpaqueAUEventListener);
    if (listener == nullptr)
        return kAudio_MemFullError;
    listener->proc = proc;
    listener->refCon = refCon;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.listeners[listener.get()] = listener;
    *outListener = listener.get();
    return noErr;
}

OSStatus AUEventListenerDispose(AUEventListenerRef listener) {
    std::shared_ptr<OpaqueAUEventListener> held;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        const auto it = r.listeners.find(listener);
        if (it == r.listeners.end())
            return kAudio_ParamError;
        held = it->second;
        r.listeners.erase(it);
        std::erase_if(r.registrations, [&](const Registration& reg) { return reg.listener == held; });
    }
    // Wait for a call in progress on another thread, and stop every later one.
    std::lock_guard<std::recursive_mutex> delivery(held->delivery);
    held->disposed = true;
    return noErr;
}

OSStatus AUEventListenerAddEventType(AUEventListenerRef listener, void* inObject, const AudioUnitEvent* inEvent) {
    if (inEvent == nullptr || !knownEventType(inEvent->mEventType))
        return kAudio_ParamError;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.listeners.find(listener);
    if (it == r.listeners.end())
        return kAudio_ParamError;
    for (const Registration& reg : r.registrations)
        if (reg.listener == it->second && reg.object == inObject && sameRegistration(reg.event, *inEvent))
            return noErr;
    r.registrations.push_back(Registration{it->second, inObject, *inEvent});
    return noErr;
}

OSStatus AUEventListenerRemoveEventType(AUEventListenerRef listener, void* inObject,
                                        const AudioUnitEvent* inEvent) {
    if (inEvent == nullptr)
        return kAudio_ParamError;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.listeners.find(listener);
    if (it == r.listeners.end())
        return kAudio_ParamError;
    std::erase_if(r.registrations, [&](const Registration& reg) {
        return reg.listener == it->second && reg.object == inObject && sameRegistration(reg.event, *inEvent);
    });
    return noErr;
}

OSStatus AUEventListenerNotify(AUEventListenerRef inSendingListener, void* inSendingObject,
                               const AudioUnitEvent* inEvent) {
    if (inEvent == nullptr || !knownEventType(inEvent->mEventType))
        return kAudio_ParamError;
    const AudioUnitEvent event = *inEvent;
    // The registrations to call, taken under the registry's lock and called
    // after it: the usual few in local room, as a plug-in notifies from its
    // render thread (automation the core applies there), which allocates
    // nothing; any beyond them on the heap.
    constexpr std::size_t kLocalTargets = 16;
    Registration local[kLocalTargets];
    std::vector<Registration> more;
    std::size_t count = 0;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const Registration& reg : r.registrations) {
            if (inSendingListener != nullptr && reg.listener.get() == inSendingListener &&
                reg.object == inSendingObject)
                continue;
            if (!covers(reg.event, event))
                continue;
            if (count < kLocalTargets)
                local[count] = reg;
            else
                more.push_back(reg);
            ++count;
        }
    }
    if (count == 0)
        return noErr;
    // The value travels as the unit reports it now, read once for every listener.
    AudioUnitParameterValue value = 0.0f;
    if (event.mEventType == kAudioUnitEvent_ParameterValueChange) {
        const AudioUnitParameter& p = event.mArgument.mParameter;
        if (AudioUnitGetParameter(p.mAudioUnit, p.mParameterID, p.mScope, p.mElement, &value) != noErr)
            value = 0.0f;
    }
    const UInt64 hostTime = hostTimeNow();
    const auto deliver = [&](const Registration& reg) {
        std::lock_guard<std::recursive_mutex> delivery(reg.listener->delivery);
        if (!reg.listener->disposed)
            reg.listener->proc(reg.listener->refCon, reg.object, &event, hostTime, value);
    };
    for (std::size_t i = 0; i < count && i < kLocalTargets; ++i)
        deliver(local[i]);
    for (const Registration& reg : more)
        deliver(reg);
    return noErr;
}
