#include "Core/Objects/CStdEventBridge.h"

#include "Core/Objects/CUIEventBridge.h"
#include "Platform/Multiprocessing.h"

namespace kor {

CStdEventBridge::~CStdEventBridge() {
    // The objects below were released first, so nothing refers to the bridge now.
    delete m_bridge;
    m_bridge = nullptr;
}

CObject* CStdEventBridge::create(const CObjectHandlers* handlers) {
    CStdEventBridge* object = new CStdEventBridge;
    object->m_bridge = new CUIEventBridge(object);
    object->m_inheritsBridge = 0;
    object->m_bridgeThread = static_cast<unsigned long>(MPCurrentTaskID());
    object->m_eventBridge = object->m_bridge;
    object->setHandlers(handlers);
    return object;
}

} // namespace kor
