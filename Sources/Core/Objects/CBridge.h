#pragma once
// Bridges: thread-safe publish and subscribe links between objects that live and
// die independently. A CBridgeBase (the publisher) keeps the CBridges attached to
// it in groups keyed by a filter value and calls one group synchronously when it
// publishes; a CBridge (the subscriber) is attached to at most one base at a time.
// Either side may be destroyed first, on any thread: a base that goes detaches
// every bridge, a bridge that goes removes itself from its base, and a
// process-wide registry of live bases lets a bridge tell whether its base still
// exists before it touches it.
//
// Lock order: a bridge's lock, then the region of a registry map, then a base's
// lock, on every path (a base that goes takes each lock alone). onEvent runs on the publisher's thread with the base's lock held: it must
// not attach, detach or destroy a bridge of the same base, nor wait for a thread
// that needs that base.
#include <cstdint>

#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CBridge;

// What a publisher passes to its bridges. A publisher may pass a longer record
// that begins with these two fields.
struct CBridgeEventData {
    // Whoever caused the change, or null; a bridge may ignore its own owner's events.
    const void* sender = nullptr;
    // Selects the group to call.
    long filter = 0;
};

class CBridgeBase : public CCheckedObject {
public:
    // Registers the base as live.
    CBridgeBase();
    CBridgeBase(const CBridgeBase&) = delete;
    CBridgeBase& operator=(const CBridgeBase&) = delete;
    // Unregisters the base and detaches every bridge (they are not called).
    virtual ~CBridgeBase();

    // The group key of a filter argument; the base form is the pointer's value.
    virtual long getFilter(const void* filter);

    // Called by CBridge only (setBridgeBase and its destructor).
    void attachBridge(CBridge* bridge, long filter);
    void detachBridge(CBridge* bridge, long filter);

    // Calls onEvent of every bridge of the group of data's filter (0 for null data)
    // in ascending order of the bridges' addresses.
    void sendBridgeEvent(const CBridgeEventData* data);
    // Enters the base's lock only if no other thread holds it (the lock is
    // re-entrant); true when entered. While held, sendBridgeEvent on this thread
    // never waits: a real-time thread sends this way, or leaves its event for
    // later when another publisher's bridges are running. releaseSends leaves.
    bool tryHoldSends();
    void releaseSends();

    // The number of bridges attached under a filter.
    int getBridgeCount(long filter);
    int getGroupCount();

    // Whether the base is registered as live.
    static bool isRegistered(const CBridgeBase* base);
    // The registry map that holds a base: 0 to 63.
    static int registryIndex(const CBridgeBase* base);
    static constexpr int kRegistryMaps = 64;

protected:
    // Leaves the registry and detaches every bridge; idempotent. The destructor
    // calls it; a derived class whose getFilter reads its own members calls it first
    // in its destructor, so that no bridge asks a half-destroyed base for a filter.
    void shutdownBridgeBase();

private:
    MPCriticalRegionID m_lock = nullptr;
    // filter -> attached bridges (value always 0); a group exists only while it has a bridge
    CMap<long, CMap<CBridge*, int>> m_groups;
    bool m_shutDown = false;
};

class CBridge : public CCheckedObject {
public:
    CBridge();
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;
    // Detaches from its base, if the base is still live. A class that implements
    // onEvent detaches in its own destructor too (setBridgeBase(nullptr, nullptr)):
    // by the time this destructor runs, a send on another thread could otherwise
    // reach a bridge whose onEvent has already gone.
    virtual ~CBridge();

    // Called by the base's sendBridgeEvent, on the publisher's thread.
    virtual void onEvent(const CBridgeEventData* data) = 0;

    // Detaches from the current base, if any, and attaches to base under
    // base->getFilter(filter) (null: only detach). A base that is not registered is
    // stored but nothing is attached.
    void setBridgeBase(CBridgeBase* base, const void* filter);
    // Forgets the base without touching it.
    void detachBridgeBase();

    CBridgeBase* getBridgeBase();
    long getFilter();
    bool isAttached();

private:
    friend class CBridgeBase;

    // With the bridge's lock held: leaves the current base. When the base is being
    // destroyed on another thread (attached but no longer registered), waits until
    // its destructor has cleared the link, so that the base never visits a bridge
    // that has gone.
    void leaveBaseLocked();

    MPCriticalRegionID m_lock = nullptr;
    CBridgeBase* m_base = nullptr;
    long m_filter = 0;
    // Whether the bridge is in a group of m_base.
    bool m_attached = false;
};

// A bridge that knows its owner; the owner sets it when it builds the bridge.
template <class T> class COwnedBridge : public CBridge {
public:
    T* m_owner = nullptr;
};

// The form of the bridges attached to an application data store, whose filter
// argument is the name of a data item (a CString).
template <class T> class CApplicationDataBridge : public COwnedBridge<T> {};

} // namespace kor
