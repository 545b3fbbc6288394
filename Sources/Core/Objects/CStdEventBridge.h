#pragma once
// kor::CStdEventBridge, class tag "ui:ui-event-bridge": the event-bridge owner that
// the user-interface description places above the editor's objects. Its bridge is
// a CUIEventBridge, and its thread is the one that created it, so the handlers of
// every object below it run on the thread that built the editor's tree.
#include "Core/Objects/CObjectEventBridge.h"
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    ~CStdEventBridge() override;

    // The creator of "ui:ui-event-bridge"; its handler table is that of CObject.
    static CObject* create(const CObjectHandlers* handlers);

    CObjectEventBridge* getBridge() const { return m_bridge; }

private:
    CStdEventBridge() = default;

    // Owned; a CUIEventBridge.
    CObjectEventBridge* m_bridge = nullptr;
};

} // namespace kor
