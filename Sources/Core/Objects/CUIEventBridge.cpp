#include "Core/Objects/CUIEventBridge.h"

#include "Core/System/CErrorCodeInfo.h"

namespace kor {

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : m_handler(handler) {
    MPCreateCriticalRegion(&m_lock);
    m_loop = GetMainEventLoop();
}

CUIEventBridge::~CUIEventBridge() {
    if (m_loop != nullptr)
        m_loop->removePostedEvents(this);
    MPEnterCriticalRegion(m_lock, kDurationForever);
    m_queue.clear();
    MPExitCriticalRegion(m_lock);
    MPDeleteCriticalRegion(m_lock);
}

unsigned long CUIEventBridge::bridgeEvent(const CMap<CString, CAttribute>& args) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    // Ids run on through the whole int range; one whose copy is still queued after
    // the count has wrapped is skipped.
    while (m_queue.findNode(m_nextId) != nullptr)
        m_nextId = static_cast<int32_t>(static_cast<uint32_t>(m_nextId) + 1u);
    const int id = m_nextId;
    m_queue.insertNode(id)->value = args;
    m_nextId = static_cast<int32_t>(static_cast<uint32_t>(m_nextId) + 1u);
    MPExitCriticalRegion(m_lock);
    m_loop->post([this, id] { UIWindow_BridgeWndProc(this, static_cast<UInt32>(id)); },
                 kEventPriorityStandard, this);
    return 0;
}

unsigned long CUIEventBridge::handleEvent(int id) {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    auto* node = m_queue.findNode(id);
    if (node == nullptr) {
        MPExitCriticalRegion(m_lock);
        return 0;
    }
    CMap<CString, CAttribute> copy(node->value);
    m_queue.deleteNode(node);
    MPExitCriticalRegion(m_lock);
    if (m_handler == nullptr)
        return 0;
    return m_handler->processBridgeEvent(copy);
}

int CUIEventBridge::getQueuedCount() const {
    MPEnterCriticalRegion(m_lock, kDurationForever);
    const int count = m_queue.getCount();
    MPExitCriticalRegion(m_lock);
    return count;
}

OSStatus UIWindow_BridgeWndProc(CUIEventBridge* bridge, UInt32 id) {
    unsigned long error = bridge->handleEvent(static_cast<int>(id));
    if (error) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
    return noErr;
}

} // namespace kor
