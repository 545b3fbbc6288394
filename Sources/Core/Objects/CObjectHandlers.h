#pragma once
// The handler table of one object class: which attribute names and event names
// the class reacts to, and with which static trampolines. One table per class tag,
// built at start-up and only read afterwards; objects keep a reference to it.
#include "Core/Foundation/CArray.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Foundation/CMap.h"
#include "Core/Text/CString.h"

namespace kor {

class CObject;

typedef unsigned long (*CAttrHandlerProc)(CObject* object);
typedef unsigned long (*CEventHandlerProc)(CObject* object);
typedef unsigned long (*CEventArgsHandlerProc)(CObject* object, CMap<CString, CAttribute>& args);

// A registered event handler in one of its two forms.
struct CEventHandler {
    CEventHandlerProc proc = nullptr;         // kind 0
    CEventArgsHandlerProc procArgs = nullptr; // kind 1
    int kind = 0;                             // 0: proc(object); 1: procArgs(object, args)
};

class CObjectHandlers {
public:
    // Appends the handler to the list and (re)binds the name to its index; a
    // handler registered earlier under the same name stays in the list unreachable.
    void regAttr(const CString& name, CAttrHandlerProc handler);
    // A second registration of a name replaces the whole record.
    void regEvent(const CString& name, CEventHandlerProc handler);
    void regEvent(const CString& name, CEventArgsHandlerProc handler);

    // attribute name -> index into m_attrHandlers
    CMap<CString, int> m_attrIndex;
    // every attribute handler, in registration order
    CArray<CAttrHandlerProc, 32> m_attrHandlers;
    // event name -> handler
    CMap<CString, CEventHandler> m_eventHandlers;
};

} // namespace kor
