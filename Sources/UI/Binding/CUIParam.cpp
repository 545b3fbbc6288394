// The ui-param's binding, activity, events and hold of updates; its values and
// change bracket are in CUIParamValues.cpp.
#include "UI/Binding/CUIParam.h"

#include "Core/Foundation/cptr.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CParamGroupSelector.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/CUIParam")

namespace kor {

namespace {

// The handler entries name the class's header.
constexpr CErrorSource UIParamHeader{"Sources/UI/CUIParam.h"};

} // namespace

// The notification hooks do nothing by default, so an owner overrides only the ones it uses;
// updateParamState has no default and must be provided.
CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;
void CUIParamUpdateHandler::registerParam(CUIParam*) {}
void CUIParamUpdateHandler::activateParam(CUIParam*) {}
void CUIParamUpdateHandler::deactivateParam(CUIParam*) {}

CObject* CUIParam::create(const CObjectHandlers* handlers) {
    auto* param = new CUIParam;
    param->setHandlers(handlers);
    return param;
}

void CUIParam::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("element", &_attrElement);
    table.regAttr("shared-attribute-value", &_attrSharedAttributeValue);
    table.regEvent("group-change", &_onGroupChange);
    table.regEvent("param-change", &_onParamChange);
}

unsigned long CUIParam::_attrElement(CObject* object) {
    if (unsigned long error = static_cast<CUIParam*>(object)->attrElement())
        return UIParamHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParam::_attrSharedAttributeValue(CObject* object) {
    if (unsigned long error = static_cast<CUIParam*>(object)->attrSharedAttributeValue())
        return UIParamHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParam::_onGroupChange(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CUIParam*>(object)->onGroupChange(args))
        return UIParamHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParam::_onParamChange(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CUIParam*>(object)->onParamChange(args))
        return UIParamHeader.at(object->getFullName()).passOn(error);
    return 0;
}

CUIParam::~CUIParam() = default;

unsigned long CUIParam::init() {
    if (unsigned long error = CObject::init())
        return thisSource.at(m_fullName).passOn(error);
    // The parent must implement CUIParamUpdateHandler; any other parent makes init fail.
    owner = dynamic_cast<CUIParamUpdateHandler*>(getParent());
    if (owner == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");

    const CString path = getStringAttribute("shared-attribute", CString::EmptyString);
    // A shared attribute takes precedence: bridge, element, group and selector are then never
    // looked up, and the ui-param is active from the start.
    if (!path.empty()) {
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObjectInternal(path));
        if (sharedAttribute == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.", path);
        active = true;
        owner->registerParam(this);
        owner->activateParam(this);
        return 0;
    }

    cptr<CParamBridge*> foundBridge;
    // Without a shared attribute the bridge is required (true) and the group selector is optional
    // (false).
    if (unsigned long error = findObjectByAttr(foundBridge, CString("bridge"), true))
        return thisSource.at(m_fullName).passOn(error);
    element = getIntAttribute("element", 0);
    cptr<CParamGroupSelector*> foundSelector;
    if (unsigned long error = findObjectByAttr(foundSelector, CString("group-selector"), false))
        return thisSource.at(m_fullName).passOn(error);
    // Assigned only after both lookups succeed, so a failed lookup leaves both fields null.
    bridge = foundBridge;
    groupSelector = foundSelector;
    if (groupSelector != nullptr) {
        // The selector's current group is taken now, because "group-change" reports only later
        // changes.
        group = groupSelector->getGroupIndex();
        listenObject(groupSelector->getFullName(), CString("group-change"), CString("group-change"));
    } else {
        group = getIntAttribute("group", 0);
    }
    owner->registerParam(this);
    // The first check asks the bridge alone; every later one also looks at the
    // element offset.
    active = bridge->isActive();
    active ? owner->activateParam(this) : owner->deactivateParam(this);
    return 0;
}

unsigned long CUIParam::initChilds() {
    if (unsigned long error = CObject::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // A ui-param bound to a shared attribute has no bridge and so listens to no "param-change".
    if (bridge != nullptr)
        listenObject(bridge->getFullName(), CString("param-change"), CString("param-change"));
    // An offset of 0 and a count of 0 ask for a full refresh once the children exist, so the owner
    // shows the initial state.
    if (unsigned long error = owner->updateParamState(this, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

bool CUIParam::computeActive() const {
    if (sharedAttribute != nullptr)
        return true;
    // A negative element offset makes the ui-param inactive even when its bridge is active.
    return bridge != nullptr && element >= 0 && bridge->isActive();
}

bool CUIParam::checkActiveState() {
    const bool now = computeActive();
    if (now != active) {
        active = now;
        if (owner != nullptr)
            now ? owner->activateParam(this) : owner->deactivateParam(this);
    }
    return active;
}

unsigned long CUIParam::onParamChange(CMap<CString, CAttribute>& args) {
    // Changes to other channel groups of the same bridge are ignored; an event without "group"
    // counts as group 0.
    if (argInt(args, "group", 0) != group)
        return 0;
    checkActiveState();
    const bool replacing = argBool(args, "is-replacing", false);
    const int offset = argInt(args, "element-offset", 0);
    // A replacing change forces a count of 0, which the owner, and the hold below, treat as a full
    // refresh.
    const int count = replacing ? 0 : argInt(args, "element-count", 0);
    if (!held) {
        if (unsigned long error = owner->updateParamState(this, offset, count))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    // A change of count 0 (a replacing change, or a new description) asks for a
    // full refresh, and so it does when it arrives while held.
    if (count <= 0) {
        pendingSet.insertNode(-1)->value = true;
        return 0;
    }
    // Offset 3 with count 2 records elements 3 and 4; the map's keys merge repeated elements into
    // one entry.
    for (int e = offset; e < offset + count; ++e)
        pendingSet.insertNode(e)->value = true;
    return 0;
}

unsigned long CUIParam::onGroupChange(CMap<CString, CAttribute>& args) {
    // An event without "index" sets the group to -1.
    const int index = argInt(args, "index", -1);
    if (index == group)
        return 0;
    group = index;
    checkActiveState();
    if (held) {
        pendingSet.insertNode(-1)->value = true;
        return 0;
    }
    if (unsigned long error = owner->updateParamState(this, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CUIParam::attrElement() {
    // An unchanged element causes no refresh. Before init the owner is null, so the value is only
    // stored.
    const int value = getIntAttribute("element", 0);
    if (value == element)
        return 0;
    element = value;
    if (owner == nullptr)
        return 0;
    if (unsigned long error = owner->updateParamState(this, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CUIParam::attrSharedAttributeValue() {
    // The text is stored even when no refresh follows.
    sharedValueText = getStringAttribute("shared-attribute-value", CString::EmptyString);
    if (owner == nullptr)
        return 0;
    if (held) {
        pendingSet.insertNode(-1)->value = true;
        return 0;
    }
    if (unsigned long error = owner->updateParamState(this, 0, 0))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CUIParam::holdUpdates() {
    if (held)
        return;
    held = true;
    // A fresh hold starts with nothing owed.
    pendingSet.clear();
}

unsigned long CUIParam::unholdUpdates() {
    if (!held)
        return 0;
    held = false;
    // The -1 entry turns everything collected into one full refresh.
    if (pendingSet.findNode(-1) != nullptr) {
        if (unsigned long error = owner->updateParamState(this, 0, 0))
            return thisSource.at(m_fullName).passOn(error);
    } else {
        // Runs are built in visiting order: keys visited as 2, 3, 4, 7 give updateParamState(2,
        // 3), then (7, 1).
        int start = -1;
        int length = 0;
        for (const auto* node = pendingSet.getFirstNode(); node != nullptr; node = pendingSet.getNextNode(node)) {
            // A key that continues the current run only lengthens it.
            if (node->key == start + length) {
                ++length;
                continue;
            }
            if (length > 0)
                if (unsigned long error = owner->updateParamState(this, start, length))
                    return thisSource.at(m_fullName).passOn(error);
            start = node->key;
            length = 1;
        }
        // An empty set leaves start at -1, so nothing is sent.
        if (start >= 0)
            if (unsigned long error = owner->updateParamState(this, start, length))
                return thisSource.at(m_fullName).passOn(error);
    }
    pendingSet.clear();
    return 0;
}

} // namespace kor
