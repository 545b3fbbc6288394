#pragma once
// Cross-thread event bridging. An event handler of an object runs on the thread
// that owns the object's part of the tree; that thread is fixed by an event-bridge
// owner, an object that holds a CObjectEventBridge and the id of the thread that
// created it. Every object uses the bridge of the nearest owner among itself and
// its ancestors (CObject::locateEventBridge). A bridge queues a copy of an event's
// argument map and later, on its own thread, hands the copy to the owner, a
// CObjectEventBridgeHandler, which finds the listener again by full name and object
// id and runs its handler.
#include "Core/Objects/CAttribute.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

// The queue of an owner. bridgeEvent may be called from any thread, also while the
// caller holds a notify server's event lock: it takes only its own lock, copies the
// map (the caller's map may change or vanish once it returns) and never calls back
// into the sender.
class CObjectEventBridge : public CCheckedObject {
public:
    virtual ~CObjectEventBridge() = default;
    virtual unsigned long bridgeEvent(const CMap<CString, CAttribute>& args) = 0;
};

// The owner side: receives every delivered copy on the bridge's thread.
class CObjectEventBridgeHandler : public CObject {
public:
    // Finds the object named by "listener" from this owner; runs its handler
    // "listener-proc" with the copy when its object id still equals "listener-id".
    // A listener that is gone, or replaced by another object of the same full name,
    // is skipped with success.
    virtual unsigned long processBridgeEvent(CMap<CString, CAttribute>& args);
};

} // namespace kor
