#pragma once
// kor::CDynListValueList, class tag "ui:dynlist-value-list": a dynamic popup list
// over a value list ("value-list", required). Each raw value of the list becomes
// one item: its title is the text before the list's last separator, its id the
// number after it (decimal, octal with a leading "0", hexadecimal with "0x", "#"
// or "$"), or the item's position when there is no separator or no number. A
// change of the value list drops the generated lists and sends
// "dynamic-list-updated".
//
// assignValueList binds the popup list that an attribute of a control names: a
// dynamic list object as it is, a value list wrapped in a new child of the control
// made from the run-time template "ui:dynlist-value-list".
#include "Core/Foundation/cptr.h"
#include "UI/Binding/CDynListObject.h"

namespace kor {

class CValueList;

class CDynListValueList : public CDynListObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onValuesChanged(CObject* object);

    // Finds the value list and listens to its "values-changed".
    unsigned long init() override;

    // --- Virtual operations, in slot order ---
    virtual unsigned long onValuesChanged();
    // Appends the titles of every raw value and records their ids; every list id
    // gets the same items. Nothing without a value list or with an empty one.
    void generateList(int listId, CStructArray<CString, 32>& items) override;

    // Binds owner's popup list named by attributeName to list (null when the
    // attribute names neither kind of list); with updateEvent not empty, owner
    // receives the list's "dynamic-list-updated" as its own updateEvent.
    static unsigned long assignValueList(CObject* owner, cptr<CDynListObject*>& list,
                                         const CString& attributeName, const CString& updateEvent, bool required);

    // Not owned.
    CValueList* valueList = nullptr;

protected:
    CDynListValueList() = default;
};

} // namespace kor
