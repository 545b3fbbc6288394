#pragma once
// kor::CUIEventBridge, the event bridge of the user interface: it hands events
// from any thread over to the thread that runs the main event loop. Each event's
// argument map is copied into a queue under a running id, and a custom platform
// event carrying that id (class 'korx', kind 'korb', parameter 'kori') is posted
// to the main queue with the bridge's hidden window as its target; when the loop
// dispatches it, the window's handler (UIWindow_BridgeWndProc) takes the copy out
// of the queue and gives it to the handler object (an event-bridge owner).
//
// The hidden window carries the events: without it (its creation failed) bridging
// fails with an error. Destroying the bridge disposes the window, which drops the
// custom events still posted to it, and frees the copies still queued.
#include <cstdint>

#include "Core/Objects/CAttribute.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObjectEventBridge.h"
#include "Core/Text/CString.h"
#include "Platform/CarbonEvents.h"
#include "Platform/FourCC.h"
#include "Platform/MacTypes.h"
#include "Platform/MacWindows.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CUIEventBridge : public CObjectEventBridge {
public:
    // The custom event that carries a bridged event's id.
    static constexpr UInt32 kEventClass = fourCC("korx");
    static constexpr UInt32 kEventKind = fourCC("korb");
    static constexpr UInt32 kEventParamId = fourCC("kori");

    // Creates the lock and the hidden window with its handler (main thread).
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    CUIEventBridge(const CUIEventBridge&) = delete;
    CUIEventBridge& operator=(const CUIEventBridge&) = delete;
    // Disposes the hidden window (its posted events go with it) and drops the
    // undelivered copies.
    ~CUIEventBridge() override;

    // Any thread: queues a copy of the map and posts its id to the main loop.
    unsigned long bridgeEvent(const CMap<CString, CAttribute>& args) override;

    // On the loop's thread: takes the queued copy of the id out of the queue and
    // hands it to the handler object; an id without a copy does nothing.
    unsigned long handleEvent(int id);

    // Copies queued and not yet delivered.
    int getQueuedCount() const;
    // The hidden window, null when it could not be made.
    WindowRef getWindow() const { return m_window; }

private:
    CObjectEventBridgeHandler* m_handler;
    WindowRef m_window = nullptr;
    EventHandlerUPP m_handlerProc = nullptr;
    MPCriticalRegionID m_lock = nullptr;
    int32_t m_nextId = 0;
    // running id -> copied argument map
    CMap<int, CMap<CString, CAttribute>> m_queue;
};

// The platform handler of the bridge's hidden window: delivers the queued copy of
// the id a custom event carries (user data: the bridge); a failure is echoed to
// the log and released. Other events are not handled.
OSStatus UIWindow_BridgeWndProc(EventHandlerCallRef callRef, EventRef event, void* userData);

} // namespace kor
