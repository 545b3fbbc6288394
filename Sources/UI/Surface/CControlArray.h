#pragma once
// kor::CControlArray, class tag "ui:control-array": one child view per object,
// made from the run-time template "object-tag" and named "object0", "object1", ...
// Each child gets, as creation attributes, its index ("object-index",
// "object-index-incr"), its title ("object-title", from the title list
// "object-title-list"), the value index of its element of the values ui-param
// ("object-value", through the value list "object-value-list") and that value's
// title ("object-value-title"; "?" with the view state "error" on the child's state
// target when the list does not hold the value).
//
// The count follows whichever source spoke last: the title list, the child
// ui-param "ui-param-count", or "object-count" (once, without either), held to
// 0..kMaxObjects. The children send the array "popup-result" (a choice written to
// the object's element as one gesture) and "toggle-default-value" (the element
// switched between the parameter's default and the value it had, remembered per
// "element"). An inactive bound ui-param disables the array.
//
// Main thread only; no lock.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Foundation/cptr.h"
#include "Core/Text/CString.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Views/CView.h"

namespace kor {

class CDynListObject;
class CValueList;

class CControlArray : public CView, public CUIParamUpdateHandler {
public:
    using CView::operator new;
    using CView::operator delete;

    // The most objects an array holds; larger counts are held to it.
    static constexpr int kMaxObjects = 64;

    static CObject* create(const CObjectHandlers* handlers);
    // The view's handlers, then "element", "selected-object",
    // "object-title-list-update", "object-value-list-update" and
    // "toggle-default-value".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrElement(CObject* object);
    static unsigned long _attrSelectedObject(CObject* object);
    static unsigned long _onObjectTitleListUpdate(CObject* object);
    static unsigned long _onObjectValueListUpdate(CObject* object);
    static unsigned long _onToggleDefaultValue(CObject* object, CMap<CString, CAttribute>& args);

    ~CControlArray() override;

    // The view's init, then the object tag (required).
    unsigned long init() override;
    // The declared children first, then the title list and the first count.
    unsigned long initChilds() override;
    // Disabled while a bound ui-param is inactive, else "is-disabled".
    unsigned long attrIsDisabled() override;
    // A choice of a child's popup written to the child's element.
    unsigned long onPopupResult(CMap<CString, CAttribute>& args) override;

    // --- CUIParamUpdateHandler ---
    void registerParam(CUIParam* param) override;
    void activateParam(CUIParam* param) override;
    void deactivateParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;

    // --- Added virtual operations ---
    virtual unsigned long attrElement();
    virtual unsigned long attrSelectedObject();
    virtual unsigned long onObjectTitleListUpdate();
    virtual unsigned long onObjectValueListUpdate();
    virtual unsigned long onToggleDefaultValue(CMap<CString, CAttribute>& args);

    // Makes or hides and releases children until there are count (held to
    // 0..kMaxObjects).
    unsigned long changeObjectCount(int count);
    // The value index of an object: the position in the value list of the item
    // holding the element's rounded value less the rounded minimum, that
    // difference itself without a value list, -1 without a values ui-param or
    // when the list holds no such item.
    int getParamValue(int objectIndex);
    // Binds the value list once ("object-value-list"); nothing found is no error.
    unsigned long findDynamicLists();
    unsigned long changeSelectedObject(int index);

    // The number of children.
    int getObjectCount() const { return objects.getCount(); }
    // The child of an object index, or null outside the count.
    CView* getObject(int index) const;

    int32_t element = 0;
    // index = object index; not owned (the children belong to the tree).
    CArray<CView*, 8> objects;
    CString objectTag;
    // Not owned.
    CValueList* titleList = nullptr;
    cptr<CDynListObject*> valueList;
    // element value -> object index -> value to restore.
    CMap<int, CMap<int, double>> rememberedValues;
    int32_t selectedObject = -1;
    // Children; not owned.
    CUIParam* countParam = nullptr;
    CUIParam* selectedObjectParam = nullptr;
    CUIParam* valuesParam = nullptr;

protected:
    CControlArray() = default;

private:
    // Real value of an element of a ui-param (0 while inactive).
    static double realValue(CUIParam* param, int index);
    // round(minimum) of the values ui-param (0 while inactive or without bridge).
    double roundedMinimum() const;
    // The titles of the value list's list 0, regenerated.
    void generateTitles(CStructArray<CString, 32>& titles);
    // The view whose "error" state tells an unknown value.
    CView* stateTarget(CView* child) const;
};

} // namespace kor
