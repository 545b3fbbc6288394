#pragma once
// kor::CUIEventBridge, the event bridge of the user interface: it hands events
// from any thread over to the thread that runs the main event loop. Each event's
// argument map is copied into a queue under a running id, and an event carrying
// that id is posted to the main loop; when the loop handles it, the copy is taken
// out of the queue and given to the handler object (an event-bridge owner).
#include <cstdint>

#include "Core/Objects/CAttribute.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CObjectEventBridge.h"
#include "Core/Text/CString.h"
#include "Platform/EventLoop.h"
#include "Platform/MacTypes.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CUIEventBridge : public CObjectEventBridge {
public:
    // The loop events are posted to: the main event loop (GetMainEventLoop).
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    CUIEventBridge(const CUIEventBridge&) = delete;
    CUIEventBridge& operator=(const CUIEventBridge&) = delete;
    // Takes back the events it posted and drops the undelivered copies.
    ~CUIEventBridge() override;

    // Any thread: queues a copy of the map and posts its id to the main loop.
    unsigned long bridgeEvent(const CMap<CString, CAttribute>& args) override;

    // On the loop's thread: takes the queued copy of the id out of the queue and
    // hands it to the handler object; an id without a copy does nothing.
    unsigned long handleEvent(int id);

    // Copies queued and not yet delivered.
    int getQueuedCount() const;

private:
    CObjectEventBridgeHandler* m_handler;
    MPCriticalRegionID m_lock = nullptr;
    // running id -> copied argument map
    CMap<int, CMap<CString, CAttribute>> m_queue;
    int32_t m_nextId = 0;
    EventLoopRef m_loop = nullptr;
};

// The handler of the bridge's posted events on the loop's thread: delivers the
// queued copy of the id; an error is echoed to the log and released.
OSStatus UIWindow_BridgeWndProc(CUIEventBridge* bridge, UInt32 id);

} // namespace kor
