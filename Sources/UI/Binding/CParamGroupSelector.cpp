/*
 * Holds the editor's current channel group index and announces each change as "group-change" with
 * an int "index". init binds the required "interface-client" and routes its "update-group-count"
 * to onUpdateGroupCount; initChilds may bind "active-groups-list" and routes its "values-changed"
 * to that same handler. The "group-index" attribute and both rechecks all go through
 * setGroupIndex. It clamps a negative index to 0, falls back to 0 when a list exists but names no
 * such group, and sends the event only when the stored index really changes.
 */
#include "UI/Binding/CParamGroupSelector.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Text/CValueList.h"

KOR_ERROR_SOURCE("Sources/UI/CParamGroupSelector")

namespace kor {

CObject* CParamGroupSelector::create(const CObjectHandlers* handlers) {
    CParamGroupSelector* object = new CParamGroupSelector;
    object->setHandlers(handlers);
    return object;
}

void CParamGroupSelector::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("group-index", &CParamGroupSelector::_attrGroupIndex);
    table.regEvent("update-group-count", &CParamGroupSelector::_onUpdateGroupCount);
}

unsigned long CParamGroupSelector::_attrGroupIndex(CObject* object) {
    if (unsigned long err = static_cast<CParamGroupSelector*>(object)->attrGroupIndex())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CParamGroupSelector::_onUpdateGroupCount(CObject* object) {
    if (unsigned long err = static_cast<CParamGroupSelector*>(object)->onUpdateGroupCount())
        return thisSource.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CParamGroupSelector::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioInterfaceClient*> client;
    // true makes the interface client required: without it init fails with the lookup's error.
    const unsigned long err = findObjectByAttr(client, CString("interface-client"), true);
    interfaceClient = client;
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    listenObject(interfaceClient->getFullName(), CString("update-group-count"), CString("update-group-count"));
    // Written directly rather than through setGroupIndex, so the start at group 0 sends no
    // "group-change".
    groupIndex = 0;
    return 0;
}

unsigned long CParamGroupSelector::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CValueList*> list;
    // false makes the list optional; without it every non-negative index is accepted as it stands.
    const unsigned long err = findObjectByAttr(list, CString("active-groups-list"), false);
    activeGroupsList = list;
    if (err)
        return thisSource.at(getFullName()).passOn(err);
    // A change of the active groups checks the index as a new group count does.
    if (activeGroupsList != nullptr)
        listenObject(activeGroupsList->getFullName(), CString("values-changed"), CString("update-group-count"));
    return 0;
}

unsigned long CParamGroupSelector::attrGroupIndex() {
    if (unsigned long err = setGroupIndex(getIntAttribute(CString("group-index"), 0)))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CParamGroupSelector::onUpdateGroupCount() {
    // Passing the stored index runs the list check again: if the list no longer names it, the
    // index drops to 0 and followers hear of it; otherwise nothing is sent.
    if (unsigned long err = setGroupIndex(groupIndex))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CParamGroupSelector::setGroupIndex(int index) {
    // Followers index their parameters' groups with the announced value: a
    // negative index is taken as group 0.
    if (index < 0)
        index = 0;
    if (activeGroupsList != nullptr) {
        bool named = false;
        const CValueList::CStringList& values = activeGroupsList->values;
        // The scan stops at the first value that names the index. A value "x;3" names index 2, and
        // a value without ";" names nothing.
        for (int i = 0; i < values.getCount() && !named; ++i) {
            const int cut = CValueList::findSeparator(values[i], CString(";"));
            // Counted from 1; in 64 bits, so that the lowest int read stays below 0.
            if (cut >= 0)
                named = static_cast<long long>(values[i].substr(cut + 1, -1).getInt(0)) - 1 == index;
        }
        if (!named)
            index = 0;
    }
    // An unchanged index sends no event, so a recheck that changes nothing does not refresh the
    // followers.
    if (index == groupIndex)
        return 0;
    groupIndex = index;
    CMap<CString, CAttribute> args;
    args.insertNode("index")->value.setInt(index);
    if (unsigned long err = sendEvent(CString("group-change"), args, false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

} // namespace kor
