/*
 * Moves argument maps from any thread to the main event loop. bridgeEvent stores a copy under a
 * fresh id while holding m_lock, then posts that id to the hidden window. UIWindow_BridgeWndProc
 * reads the id back and calls handleEvent, which takes the copy out under the lock and passes it
 * to the handler object.
 */
#include "Core/Objects/CUIEventBridge.h"

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"

KOR_ERROR_SOURCE("Sources/UI/CUIEventBridge")

namespace kor {

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler)
    : m_handler(handler), m_handlerProc(&UIWindow_BridgeWndProc) {
    // m_lock guards m_queue and m_nextId, which bridgeEvent on other threads and handleEvent on
    // the loop's thread both touch.
    MPCreateCriticalRegion(&m_lock);
    const Rect empty = {0, 0, 0, 0};
    // On failure no handler is installed, but the lock still exists, so the destructor's region
    // calls stay valid.
    if (CreateNewWindow(kPlainWindowClass, kWindowStandardHandlerAttribute, &empty, &m_window) != noErr) {
        m_window = nullptr;
        return;
    }
    const EventTypeSpec type = {kEventClass, kEventKind};
    InstallEventHandler(GetWindowEventTarget(m_window), m_handlerProc, 1, &type, this, nullptr);
}

CUIEventBridge::~CUIEventBridge() {
    if (m_window != nullptr)
        DisposeWindow(m_window);
    m_window = nullptr;
    MPEnterCriticalRegion(m_lock, kDurationForever);
    m_queue.clear();
    MPExitCriticalRegion(m_lock);
    MPDeleteCriticalRegion(m_lock);
}

unsigned long CUIEventBridge::bridgeEvent(const CMap<CString, CAttribute>& args) {
    if (m_window == nullptr)
        return thisSource.raise("@korstr_CUIEventBridge_bridgeEvent_NoWindow Unable to bridge an event: the "
                                "event bridge has no window.");
    MPEnterCriticalRegion(m_lock, kDurationForever);
    // Ids run on through the whole int range; one whose copy is still queued after
    // the count has wrapped is skipped, so that no queued event is overwritten.
    while (m_queue.findNode(m_nextId) != nullptr)
        m_nextId = static_cast<int32_t>(static_cast<uint32_t>(m_nextId) + 1u);
    const int id = m_nextId;
    m_queue.insertNode(id)->value = args;
    m_nextId = static_cast<int32_t>(static_cast<uint32_t>(m_nextId) + 1u);
    // The lock is released before posting. If sendEvent fails, the copy stays queued and
    // getQueuedCount still counts it.
    MPExitCriticalRegion(m_lock);
    if (unsigned long error = CSystem::sendEvent(m_window, kEventClass, kEventKind, kEventParamId,
                                                 static_cast<uint32_t>(id)))
        return thisSource.passOn(error);
    return 0;
}

unsigned long CUIEventBridge::handleEvent(int id) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    auto* node = m_queue.findNode(id);
    if (node == nullptr) {
        MPExitCriticalRegion(m_lock);
        return 0;
    }
    // The copy is taken and the node deleted under the lock, so the handler runs unlocked while
    // other threads keep queuing.
    CMap<CString, CAttribute> copy(node->value);
    m_queue.deleteNode(node);
    MPExitCriticalRegion(m_lock);
    if (m_handler == nullptr)
        return 0;
    if (unsigned long error = m_handler->processBridgeEvent(copy))
        return thisSource.passOn(error);
    return 0;
}

int CUIEventBridge::getQueuedCount() const {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const int count = m_queue.getCount();
    MPExitCriticalRegion(m_lock);
    return count;
}

OSStatus UIWindow_BridgeWndProc(EventHandlerCallRef, EventRef event, void* userData) {
    if (GetEventClass(event) != CUIEventBridge::kEventClass || GetEventKind(event) != CUIEventBridge::kEventKind)
        return eventNotHandledErr;
    UInt32 id = 0;
    // The id travels as UInt32 and is cast back, so -5 is sent as 4294967291 and returns as -5.
    GetEventParameter(event, CUIEventBridge::kEventParamId, typeUInt32, nullptr, sizeof id, nullptr, &id);
    auto* bridge = static_cast<CUIEventBridge*>(userData);
    // A failure cannot be passed back through the platform event, so it is logged here and noErr
    // is returned anyway.
    if (unsigned long error = bridge->handleEvent(static_cast<int>(id))) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
    return noErr;
}

} // namespace kor
