/*
 * Wraps a value list as a dynamic popup list and binds controls to either kind of list. init finds
 * the value list and subscribes to its "values-changed", so each change of the values reaches
 * sendListUpdated. generateList turns each raw value into a title and an id record per list id.
 * assignValueList, called for a control, either takes the dynamic list object that an attribute
 * names or wraps a named value list in a new child of this class, then forwards that list's
 * updates to the control.
 */
#include "UI/Binding/CDynListValueList.h"

#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CValueList.h"

KOR_ERROR_SOURCE("Sources/UI/CDynListValueList")

namespace kor {

CObject* CDynListValueList::create(const CObjectHandlers* handlers) {
    CDynListValueList* object = new CDynListValueList;
    object->setHandlers(handlers);
    return object;
}

void CDynListValueList::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regEvent("values-changed", &CDynListValueList::_onValuesChanged);
}

// Static entry for the registered event: casts the object to this class and passes any error on
// under the object's full name.
unsigned long CDynListValueList::_onValuesChanged(CObject* object) {
    if (unsigned long err = static_cast<CDynListValueList*>(object)->onValuesChanged())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CDynListValueList::init() {
    if (unsigned long err = CDynListObject::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CValueList*> list;
    const unsigned long err = findObjectByAttr(list, CString("value-list"), true);
    // valueList takes the lookup result even when the lookup failed, which is why generateList
    // tests it for null before use.
    valueList = list;
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    // The value list's "values-changed" arrives here under the same event name, which
    // registerHandlers maps to _onValuesChanged.
    listenObject(valueList->getFullName(), CString("values-changed"), CString("values-changed"));
    return 0;
}

unsigned long CDynListValueList::onValuesChanged() {
    if (unsigned long err = sendListUpdated())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CDynListValueList::generateList(int listId, CStructArray<CString, 32>& items) {
    if (valueList == nullptr || valueList->rawValues.getCount() == 0)
        return;
    const CString& separator = valueList->separator;
    // One record map per list id, keyed by the item's position in the raw values.
    CMap<int, CListItem>& records = itemRecords.insertNode(listId)->value;
    for (int i = 0; i < valueList->rawValues.getCount(); ++i) {
        CString title(valueList->rawValues[i]);
        // The position is the fallback id, and getInt(i) also falls back to it when the text after
        // the separator holds no number. Example: if findSeparator returns 4 for "Left|3" with
        // separator "|", the title is "Left" and the id is 3.
        int id = i;
        const int cut = CValueList::findSeparator(title, separator);
        if (cut >= 0) {
            // The id text follows the whole separator, also one of several characters.
            id = title.substr(cut + separator.length(), -1).getInt(i);
            title = title.substr(0, cut);
        }
        records.insertNode(i)->value.id = id;
        items.add(title);
    }
}

unsigned long CDynListValueList::assignValueList(CObject* owner, cptr<CDynListObject*>& list,
                                                 const CString& attributeName, const CString& updateEvent,
                                                 bool required) {
    const CString path(owner->getStringAttribute(attributeName));
    CObject* found = owner->findObjectInternal(path);
    if (CValueList* values = dynamic_cast<CValueList*>(found)) {
        CMap<CString, CAttribute> attributes;
        // The child's "value-list" attribute carries the value list's full name, which the child's
        // init looks up again.
        attributes.insertNode("value-list")->value.setString(values->getFullName());
        CObject* child = nullptr;
        if (unsigned long err = owner->createChild(child, CString("ui:dynlist-value-list"),
                                                   CString("dynlist-value-list"), true, &attributes, nullptr))
            return thisSource.at(owner->getFullName()).passOn(err);
        if (unsigned long err = owner->findObjectChecked(list, child->getFullName()))
            return thisSource.at(owner->getFullName()).passOn(err);
    } else {
        // Null when the path names neither a value list nor a dynamic list object.
        list = dynamic_cast<CDynListObject*>(found);
    }
    CDynListObject* bound = list;
    if (bound == nullptr) {
        if (required)
            return thisSource.at(owner->getFullName())
                .raise("@korstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value "
                       "list '%2' (in '%3').",
                       attributeName, path, owner->getFullName());
        return 0;
    }
    if (!updateEvent.empty())
        owner->listenObject(bound->getFullName(), CString("dynamic-list-updated"), updateEvent);
    return 0;
}

} // namespace kor
