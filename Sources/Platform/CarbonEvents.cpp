/*
 * Implements reference-counted events with named byte parameters, event targets with handler
 * chains, and posting to the main event loop. Handlers are shared_ptr records kept newest first in
 * their target's chain. One process-wide mutex guards every chain, the handlers' fields and the
 * sets of live addresses that each public call checks before following a reference. Sending copies
 * the chain under that mutex and walks the copy without it, using a cursor in the call reference
 * that CallNextEventHandler continues from.
 */
#include "Platform/CarbonEvents.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

// Owns a copy of its bytes, so the caller's buffer need not outlive SetEventParameter.
struct EventParameter {
    EventParamName name;
    EventParamType type;
    std::vector<unsigned char> bytes;
};

// Shared by the target's chain and every dispatch snapshot; removed is set under the registry lock
// on removal or target disposal, and dispatch checks it, so a snapshot never calls a removed
// handler.
struct Handler {
    EventTargetRef target;
    EventHandlerUPP proc;
    void* userData;
    std::vector<EventTypeSpec> types;
    bool removed = false;

    // Linear search; install and add skip types already present, so each class and kind appears at
    // most once.
    bool handles(UInt32 eventClass, UInt32 eventKind) const {
        for (const EventTypeSpec& t : types)
            if (t.eventClass == eventClass && t.eventKind == eventKind)
                return true;
        return false;
    }
};

// Handler chains and the sets of live targets and handlers. Every reference passed
// in is checked against the live sets, so a stale reference is refused instead of
// being followed. Handlers are never called with the lock held.
struct Registry {
    std::mutex lock;
    // A reference missing from these address sets is refused before it is dereferenced.
    std::unordered_set<const void*> liveTargets;
    std::unordered_set<const void*> liveHandlers;
};

Registry& registry() {
    // Allocated once and never deleted, so calls during static destruction still find it.
    static Registry* r = new Registry; // never destroyed: targets may be disposed at exit
    return *r;
}

} // namespace

struct OpaqueEventRef {
    // Starts at 1: the reference CreateEvent hands to its caller.
    std::atomic<int> references{1};
    UInt32 eventClass = 0;
    UInt32 eventKind = 0;
    EventTime when = 0;
    std::vector<EventParameter> parameters;
};

struct OpaqueEventTargetRef {
    std::vector<std::shared_ptr<Handler>> chain; // newest first; guarded by the registry lock
};

// A handler reference is the address of its Handler record.
struct OpaqueEventHandlerRef {};

// next indexes the next handler to try; a nested CallNextEventHandler advances the same cursor, so
// the outer loop resumes past every handler the nested call already ran.
struct OpaqueEventHandlerCallRef {
    std::vector<std::shared_ptr<Handler>> chain; // a snapshot taken when the dispatch began
    size_t next = 0;
};

struct OpaqueEventQueueRef {};

namespace {

// Only a cast: callers must find the result in liveHandlers before reading through it.
Handler* handlerOf(EventHandlerRef ref) { return reinterpret_cast<Handler*>(ref); }

// Worked case: with chain C, B, A, if C answers eventNotHandledErr then B is tried; if B returns
// noErr, A is never called; if all three decline, eventNotHandledErr is returned.
OSStatus dispatch(OpaqueEventHandlerCallRef& call, EventRef event) {
    while (call.next < call.chain.size()) {
        // The snapshot's shared_ptr keeps the handler alive even if it is removed while this loop
        // runs.
        const std::shared_ptr<Handler>& handler = call.chain[call.next++];
        EventHandlerUPP proc;
        void* userData;
        {
            // Other threads change the flag, types and proc under the lock, so they are read under
            // it and copied out.
            std::lock_guard<std::mutex> hold(registry().lock);
            if (handler->removed || !handler->handles(event->eventClass, event->eventKind))
                continue;
            proc = handler->proc;
            userData = handler->userData;
        }
        // Called with no lock held, so the handler may send, install, remove or dispose, its own
        // target included.
        const OSStatus result = proc(&call, event, userData);
        if (result != eventNotHandledErr)
            return result;
    }
    return eventNotHandledErr;
}

// Keeps a posted event alive until the loop has handled or dropped it.
struct PostedEventHolder {
    PostedEventHolder(EventRef e, EventTargetRef t) : event(RetainEvent(e)), target(t) {}
    PostedEventHolder(const PostedEventHolder&) = delete;
    PostedEventHolder& operator=(const PostedEventHolder&) = delete;
    ~PostedEventHolder() { ReleaseEvent(event); }

    EventRef event;
    EventTargetRef target;
};

OpaqueEventQueueRef MainQueue;

} // namespace

OSStatus CreateEvent(void*, UInt32 inClassID, UInt32 inKind, EventTime inWhen, EventAttributes, EventRef* outEvent) {
    if (!outEvent)
        return paramErr;
    // Plain new: an allocation failure throws rather than returning an error; the allocator and
    // attributes are ignored.
    EventRef event = new OpaqueEventRef;
    event->eventClass = inClassID;
    event->eventKind = inKind;
    event->when = inWhen;
    *outEvent = event;
    return noErr;
}

EventRef RetainEvent(EventRef inEvent) {
    if (inEvent)
        inEvent->references.fetch_add(1, std::memory_order_relaxed);
    return inEvent;
}

void ReleaseEvent(EventRef inEvent) {
    // acq_rel makes the last releaser see every write the other holders made before it deletes.
    if (inEvent && inEvent->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete inEvent;
}

UInt32 GetEventClass(EventRef inEvent) { return inEvent ? inEvent->eventClass : 0; }
UInt32 GetEventKind(EventRef inEvent) { return inEvent ? inEvent->eventKind : 0; }
EventTime GetEventTime(EventRef inEvent) { return inEvent ? inEvent->when : 0; }

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inData) {
    // A zero size with null data is allowed and stores an empty parameter.
    if (!inEvent || (inSize && !inData))
        return paramErr;
    const unsigned char* bytes = static_cast<const unsigned char*>(inData);
    // Names are unique: setting an existing name replaces its type and bytes in place.
    for (EventParameter& p : inEvent->parameters)
        if (p.name == inName) {
            p.type = inType;
            p.bytes.assign(bytes, bytes + inSize);
            return noErr;
        }
    inEvent->parameters.push_back({inName, inType, std::vector<unsigned char>(bytes, bytes + inSize)});
    return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* ioBuffer) {
    if (!inEvent)
        return paramErr;
    for (const EventParameter& p : inEvent->parameters) {
        if (p.name != inName)
            continue;
        // The type is checked only after the name is found, so a wrong type gives
        // errAECoercionFail, not eventParameterNotFoundErr.
        if (inDesiredType != typeWildCard && inDesiredType != p.type)
            return errAECoercionFail;
        if (outActualType)
            *outActualType = p.type;
        if (outActualSize)
            *outActualSize = p.bytes.size();
        // Truncates but reports the full size: an 8-byte parameter read into a 4-byte buffer
        // copies 4 bytes and sets *outActualSize to 8.
        if (ioBuffer && !p.bytes.empty())
            std::memcpy(ioBuffer, p.bytes.data(), std::min<size_t>(inBufferSize, p.bytes.size()));
        return noErr;
    }
    return eventParameterNotFoundErr;
}

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
    if (!inTarget || !inHandler || (inNumTypes && !inList))
        return paramErr;
    auto handler = std::make_shared<Handler>();
    handler->target = inTarget;
    handler->proc = inHandler;
    handler->userData = inUserData;
    for (UInt32 i = 0; i < inNumTypes; ++i)
        if (!handler->handles(inList[i].eventClass, inList[i].eventKind))
            handler->types.push_back(inList[i]);
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // An unknown target refuses the install, and the handler built above is freed on return.
    if (!r.liveTargets.count(inTarget))
        return paramErr;
    r.liveHandlers.insert(handler.get());
    inTarget->chain.insert(inTarget->chain.begin(), handler);
    if (outRef)
        *outRef = reinterpret_cast<EventHandlerRef>(handler.get());
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
    Registry& r = registry();
    std::shared_ptr<Handler> keep; // freed after the lock is left
    // keep is declared before the guard, so it is destroyed after the guard unlocks; a running
    // dispatch's snapshot may still hold the handler.
    std::lock_guard<std::mutex> hold(r.lock);
    Handler* handler = handlerOf(inHandlerRef);
    // Erasing from the live set first makes a second removal or a stale reference return paramErr
    // without touching the handler.
    if (!r.liveHandlers.erase(handler))
        return paramErr;
    handler->removed = true;
    // The target is live here: disposing a target erases all its handlers from liveHandlers, so a
    // live handler implies a live target.
    auto& chain = handler->target->chain;
    for (auto it = chain.begin(); it != chain.end(); ++it)
        if (it->get() == handler) {
            keep = *it;
            chain.erase(it);
            break;
        }
    return noErr;
}

OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList) {
    if (inNumTypes && !inList)
        return paramErr;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Handler* handler = handlerOf(inHandlerRef);
    if (!r.liveHandlers.count(handler))
        return paramErr;
    for (UInt32 i = 0; i < inNumTypes; ++i)
        if (!handler->handles(inList[i].eventClass, inList[i].eventKind))
            handler->types.push_back(inList[i]);
    return noErr;
}

OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes, const EventTypeSpec* inList) {
    if (inNumTypes && !inList)
        return paramErr;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Handler* handler = handlerOf(inHandlerRef);
    if (!r.liveHandlers.count(handler))
        return paramErr;
    // Removes every matching entry; types that were not installed are ignored.
    for (UInt32 i = 0; i < inNumTypes; ++i)
        std::erase_if(handler->types, [&](const EventTypeSpec& t) {
            return t.eventClass == inList[i].eventClass && t.eventKind == inList[i].eventKind;
        });
    return noErr;
}

bool IsEventTypeInHandler(EventHandlerRef inHandlerRef, UInt32 inClass, UInt32 inKind) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Handler* handler = handlerOf(inHandlerRef);
    return r.liveHandlers.count(handler) && handler->handles(inClass, inKind);
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
    if (!inEvent || !inTarget)
        return paramErr;
    OpaqueEventHandlerCallRef call;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        if (!r.liveTargets.count(inTarget))
            return paramErr;
        // Copied under the lock: handlers installed during this dispatch miss this event, and
        // removed ones are skipped by their flag.
        call.chain = inTarget->chain;
    }
    RetainEvent(inEvent); // a handler may release the sender's reference
    const OSStatus result = dispatch(call, inEvent);
    ReleaseEvent(inEvent);
    return result;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
    // The call reference is checked against no set; it is valid only while the handler it was
    // passed to runs.
    if (!inCallRef || !inEvent)
        return paramErr;
    return dispatch(*inCallRef, inEvent);
}

EventTargetRef NewEventTarget() {
    EventTargetRef target = new OpaqueEventTargetRef;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.liveTargets.insert(target);
    return target;
}

void DisposeEventTarget(EventTargetRef inTarget) {
    if (!inTarget)
        return;
    // Receives the chain so the handlers' last references drop when this function returns, outside
    // the lock.
    std::vector<std::shared_ptr<Handler>> chain;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        if (!r.liveTargets.erase(inTarget))
            return;
        for (const std::shared_ptr<Handler>& h : inTarget->chain) {
            h->removed = true;
            r.liveHandlers.erase(h.get());
        }
        chain.swap(inTarget->chain);
        // Posting checks the live set under this lock, so nothing can be posted to
        // the target after this.
        EventLoop::main().removePostedEvents(inTarget);
    }
    // A dispatch that is running on the target keeps its own snapshot of the chain.
    delete inTarget;
}

EventTargetRef GetApplicationEventTarget() {
    // A function-local static, made once on the first call even with concurrent callers.
    static EventTargetRef application = NewEventTarget(); // lives until the process ends
    return application;
}

EventQueueRef GetMainEventQueue() { return &MainQueue; }

OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority) {
    if (inQueue != &MainQueue || !inEvent)
        return paramErr;
    EventTargetRef target = nullptr;
    // Any failure, whether a missing parameter or one of another type, falls back to the
    // application target.
    const OSStatus found = GetEventParameter(inEvent, kEventParamPostTarget, typeEventTargetRef, nullptr,
                                             sizeof target, nullptr, &target);
    if (found != noErr)
        target = GetApplicationEventTarget();
    Registry& r = registry();
    // DisposeEventTarget holds this lock while it drops posted events, so a post either lands
    // before that drop and is dropped with it, or finds the target gone and returns paramErr.
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.liveTargets.count(target))
        return paramErr;
    // The holder retains the event, and the closure's copies share it, so the event is released
    // when the last copy is destroyed, whether the loop ran it or dropped it.
    auto holder = std::make_shared<PostedEventHolder>(inEvent, target);
    // When it runs, SendEventToEventTarget checks again that the target is still live.
    EventLoop::main().post([holder] { SendEventToEventTarget(holder->event, holder->target); }, inPriority, target);
    return noErr;
}
