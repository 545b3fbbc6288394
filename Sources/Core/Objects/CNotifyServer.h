#pragma once
// kor::CNotifyServer, the router of named events inside one object tree. The root
// of every plug-in instance and of every editor owns one; each object that joins
// the tree takes an object id from it. Listeners register by the full name of the
// source they listen to and the event's name; a send calls every listener of that
// source and event, directly when the listener's event-bridge owner runs on the
// sending thread and otherwise through the owner's bridge, which delivers the
// event later on the owner's thread.
//
// A process-wide registry finds servers by id, so code that holds only a server
// id can still send into a tree.
#include <cstdint>

#include "Core/Objects/CAttribute.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Text/CString.h"
#include "Core/Foundation/cptr.h"
#include "Platform/Multiprocessing.h"
#include "Platform/SpinLock.h"

namespace kor {

class CObject;

class CNotifyServer : public CCheckedObject {
public:
    // One listener of one source and event: its handler and the handler's name.
    struct CListenerData {
        CEventHandler handler;
        CString handlerName;
    };

    // The listeners of one source, by listener object (compared as addresses).
    struct CNotifierData {
        CMap<cptr<CObject*>, CListenerData> listeners;
    };

    // Everything registered for one event name. Created on first registration and
    // kept until the server goes; its lock guards the notifiers and is held for the
    // whole of a send.
    struct CEventData {
        CEventData();
        CEventData(const CEventData&) = delete;
        CEventData& operator=(const CEventData&) = delete;
        ~CEventData();

        MPCriticalRegionID lock = nullptr;
        // source full name -> listeners
        CMap<CString, CNotifierData> notifiers;
    };

    // Takes the next server id and enters the server in the registry.
    CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;
    // Leaves the registry and frees every record; calls no listener.
    ~CNotifyServer();

    int getId() const { return m_id; }
    // The id of an object that joins the tree: 0 for the first, then counting up.
    int takeObjectId();

    void registerListener(CObject* listener, const CEventHandler& handler, const CString& handlerName,
                          const CString& senderPath, const CString& eventName);
    void unregisterListener(CObject* listener, const CString& senderPath, const CString& eventName);

    // Calls every listener of (senderPath, eventName). Writes "sender" and
    // "event-name" into args, and for each hand-over to a bridge "listener",
    // "listener-id" and "listener-proc". alwaysBridge hands every listener over,
    // also those whose owner runs on this thread.
    unsigned long sendEvent(const CString& senderPath, const CString& eventName,
                            CMap<CString, CAttribute>& args, bool alwaysBridge);
    // Sends through the server of that id, every listener through its bridge;
    // 0 and nobody called when no such server exists.
    static unsigned long sendEventToServer(int serverId, const CString& senderPath, const CString& eventName,
                                           CMap<CString, CAttribute>& args);

    // Whether an event record exists for the name (records outlive their listeners).
    bool hasEventRecord(const CString& eventName);

    // The registry: server id -> server, guarded by IdSync with LastId.
    static CMap<int, CNotifyServer*> NotifyServers;
    static MPCriticalRegionID IdSync;
    static int32_t LastId;

private:
    // The record of the event, created when create is true; null when absent.
    CEventData* findEventData(const CString& eventName, bool create);

    int32_t m_id = 0;
    OSSpinLock m_objectIdLock = OS_SPINLOCK_INIT;
    int32_t m_nextObjectId = 0;
    MPCriticalRegionID m_lock = nullptr;
    CMap<CString, CEventData> m_events;
};

} // namespace kor
