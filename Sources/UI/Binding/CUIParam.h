#pragma once
// kor::CUIParam ("ui:ui-param"): the editor's handle on one value that its parent
// shows, and kor::CUIParamUpdateHandler, the interface of that parent (its owner):
// the ui-param registers with its owner, tells it when the value becomes available
// (activateParam, deactivateParam) and asks it to refresh (updateParamState).
//
// So far the ui-param binds a shared attribute ("shared-attribute", its text in
// "shared-attribute-value"): enough for the view-state switch. Binding a parameter
// bridge, groups, holds, writes and the change bracket complete it in place.
#include <cstdint>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace kor {

class CSharedAttribute;
class CUIParam;

class CUIParamUpdateHandler : public CCheckedObject {
public:
    virtual ~CUIParamUpdateHandler();
    virtual void registerParam(CUIParam* param);
    virtual void activateParam(CUIParam* param);
    virtual void deactivateParam(CUIParam* param);
    // offset and count: the elements that changed; a count of 0 asks for a full refresh.
    virtual unsigned long updateParamState(CUIParam* param, int offset, int count) = 0;
};

class CUIParam : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The object's handlers, then "shared-attribute-value".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrSharedAttributeValue(CObject* object);

    ~CUIParam() override;
    // Binds the owner and the source, registers, announces the first activity.
    unsigned long init() override;
    // Asks the owner for a full refresh.
    unsigned long initChilds() override;
    virtual unsigned long attrSharedAttributeValue();

    // Recomputes the activity, tells the owner of a change; true when active.
    bool checkActiveState();
    // The real value of element index: a shared attribute's text read as a decimal
    // number ("," or "." as the point; anything else reads as 0); 0 while inactive.
    double getRealValue(int index);

    CUIParamUpdateHandler* owner = nullptr;
    CSharedAttribute* sharedAttribute = nullptr;
    // The last text received through "shared-attribute-value".
    CString sharedValueText;
    bool active = false;

protected:
    CUIParam() = default;
};

} // namespace kor
