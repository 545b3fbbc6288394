/*
 * Fills one class's handler table: regAttr keeps attribute handlers in an indexed list, and each
 * regEvent overload stores one event record whose kind tells runEvent which pointer to call.
 */
#include "Core/Objects/CObjectHandlers.h"

namespace kor {

void CObjectHandlers::regAttr(const CString& name, CAttrHandlerProc handler) {
    // The count before the add is the new handler's index, so the first handler gets 0.
    const int index = m_attrHandlers.getCount();
    m_attrHandlers.add(handler);
    m_attrIndex.insertNode(name)->value = index;
}

void CObjectHandlers::regEvent(const CString& name, CEventHandlerProc handler) {
    CEventHandler& record = m_eventHandlers.insertNode(name)->value;
    record.proc = handler;
    record.procArgs = nullptr;
    record.kind = 0;
}

void CObjectHandlers::regEvent(const CString& name, CEventArgsHandlerProc handler) {
    CEventHandler& record = m_eventHandlers.insertNode(name)->value;
    record.proc = nullptr;
    record.procArgs = handler;
    record.kind = 1;
}

} // namespace kor
