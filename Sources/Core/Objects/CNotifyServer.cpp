#include "Core/Objects/CNotifyServer.h"

#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectEventBridge.h"

namespace kor {

KOR_ERROR_SOURCE("Sources/Core/CNotifyServer")

namespace {

MPCriticalRegionID createRegion() {
    MPCriticalRegionID region = nullptr;
    MPCreateCriticalRegion(&region);
    return region;
}

// Deletes the registry's region at unload, after every server is gone.
struct IdSyncTeardown {
    ~IdSyncTeardown() {
        MPDeleteCriticalRegion(CNotifyServer::IdSync);
        CNotifyServer::IdSync = nullptr;
    }
};

// One direct call of a send: the listener and its handler.
struct CDirectCall {
    CObject* listener;
    CEventHandler handler;
};

// Room for 16 direct calls in the send's own frame.
typedef CArray<CDirectCall, 16 * static_cast<int>(sizeof(CDirectCall))> CDirectCallList;

void setStringArg(CMap<CString, CAttribute>& args, const char* key, const CString& value) {
    args.insertNode(key)->value.setString(value);
}

} // namespace

CMap<int, CNotifyServer*> CNotifyServer::NotifyServers;
MPCriticalRegionID CNotifyServer::IdSync = createRegion();
int32_t CNotifyServer::LastId = 0;
static IdSyncTeardown idSyncTeardown;

// --- Records ---

CNotifyServer::CEventData::CEventData() {
    MPCreateCriticalRegion(&lock);
}

CNotifyServer::CEventData::~CEventData() {
    // The notifiers go first, then the region that guarded them.
    notifiers.clear();
    MPDeleteCriticalRegion(lock);
}

// --- Server ---

CNotifyServer::CNotifyServer() {
    MPCreateCriticalRegion(&m_lock);
    MPEnterCriticalRegion(IdSync, kDurationForever);
    ++LastId;
    m_id = LastId;
    NotifyServers.insertNode(m_id)->value = this;
    MPExitCriticalRegion(IdSync);
}

CNotifyServer::~CNotifyServer() {
    MPEnterCriticalRegion(IdSync, kDurationForever);
    NotifyServers.remove(m_id);
    MPExitCriticalRegion(IdSync);
    m_events.clear();
    MPDeleteCriticalRegion(m_lock);
}

int CNotifyServer::takeObjectId() {
    OSSpinLockLock(&m_objectIdLock);
    const int id = m_nextObjectId;
    ++m_nextObjectId;
    OSSpinLockUnlock(&m_objectIdLock);
    return id;
}

CNotifyServer::CEventData* CNotifyServer::findEventData(const CString& eventName, bool create) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    CEventData* record = nullptr;
    if (create) {
        record = &m_events.insertNode(eventName)->value;
    } else if (auto* node = m_events.findNode(eventName)) {
        record = &node->value;
    }
    MPExitCriticalRegion(m_lock);
    // Records are never removed before the server goes, so the pointer stays valid
    // outside the server lock.
    return record;
}

bool CNotifyServer::hasEventRecord(const CString& eventName) {
    return findEventData(eventName, false) != nullptr;
}

void CNotifyServer::registerListener(CObject* listener, const CEventHandler& handler,
                                     const CString& handlerName, const CString& senderPath,
                                     const CString& eventName) {
    CEventData* event = findEventData(eventName, true);
    MPEnterCriticalRegion(event->lock, kDurationForever);
    CNotifierData& notifier = event->notifiers.insertNode(senderPath)->value;
    CListenerData& entry = notifier.listeners.insertNode(cptr<CObject*>(listener))->value;
    entry.handler = handler;
    entry.handlerName = handlerName;
    MPExitCriticalRegion(event->lock);
}

void CNotifyServer::unregisterListener(CObject* listener, const CString& senderPath,
                                       const CString& eventName) {
    CEventData* event = findEventData(eventName, false);
    if (event == nullptr)
        return;
    MPEnterCriticalRegion(event->lock, kDurationForever);
    if (auto* notifier = event->notifiers.findNode(senderPath)) {
        if (auto* entry = notifier->value.listeners.findNode(listener)) {
            notifier->value.listeners.deleteNode(entry);
            if (notifier->value.listeners.getCount() == 0)
                event->notifiers.deleteNode(notifier);
        }
    }
    MPExitCriticalRegion(event->lock);
}

unsigned long CNotifyServer::sendEvent(const CString& senderPath, const CString& eventName,
                                       CMap<CString, CAttribute>& args, bool alwaysBridge) {
    CEventData* event = findEventData(eventName, false);
    if (event == nullptr)
        return 0;
    setStringArg(args, "sender", senderPath);
    setStringArg(args, "event-name", eventName);

    MPEnterCriticalRegion(event->lock, kDurationForever);
    auto* notifier = event->notifiers.findNode(senderPath);
    if (notifier == nullptr) {
        MPExitCriticalRegion(event->lock);
        return 0;
    }

    const unsigned long thread = MPCurrentTaskID();
    CDirectCallList direct;
    // Every hand-over of the send happens before any direct handler runs.
    for (auto& entry : notifier->value.listeners) {
        CObject* listener = entry.key;
        unsigned long ownerThread = 0;
        CObjectEventBridge* bridge = nullptr;
        if (listener->locateEventBridge(ownerThread, bridge) == nullptr || bridge == nullptr)
            continue;
        if (!alwaysBridge && ownerThread == thread) {
            direct.add(CDirectCall{listener, entry.value.handler});
            continue;
        }
        setStringArg(args, "listener", listener->getFullName());
        args.insertNode("listener-id")->value.setInt(listener->getObjectId());
        setStringArg(args, "listener-proc", entry.value.handlerName);
        const unsigned long error = bridge->bridgeEvent(args);
        if (error) {
            MPExitCriticalRegion(event->lock);
            return thisSource.passOn(error);
        }
    }

    // A handler may release the source, and senderPath is usually the source's own
    // full name: the re-checks below use a copy.
    const CString source = direct.getCount() > 0 ? senderPath : CString();
    for (int i = 0; i < direct.getCount(); ++i) {
        const CDirectCall& call = direct[i];
        // A handler of this send may have made a later listener leave (unlisten or
        // release): such a listener is not called, so no call reaches an object
        // that has gone.
        auto* current = event->notifiers.findNode(source);
        if (current == nullptr || current->value.listeners.findNode(call.listener) == nullptr)
            continue;
        unsigned long error = 0;
        if (call.handler.kind == 1) {
            if (call.handler.procArgs)
                error = call.handler.procArgs(call.listener, args);
        } else if (call.handler.proc) {
            error = call.handler.proc(call.listener);
        }
        if (error) {
            MPExitCriticalRegion(event->lock);
            return thisSource.passOn(error);
        }
    }
    MPExitCriticalRegion(event->lock);
    return 0;
}

unsigned long CNotifyServer::sendEventToServer(int serverId, const CString& senderPath,
                                               const CString& eventName, CMap<CString, CAttribute>& args) {
    unsigned long error = 0;
    // Held for the whole send, so the server cannot be destroyed meanwhile.
    MPEnterCriticalRegion(IdSync, kDurationForever);
    if (auto* node = NotifyServers.findNode(serverId)) {
        error = node->value->sendEvent(senderPath, eventName, args, true);
        if (error)
            error = thisSource.passOn(error);
    }
    MPExitCriticalRegion(IdSync);
    return error;
}

} // namespace kor
