/*
 * Applies group-wide copy and reset to a set of parameter bridges, for the group a selector
 * currently shows, each action inside one undo record. initChilds finds the interface client and
 * the selector, takes the selector's index as the current group and listens to its "group-change".
 * It then gathers bridges from its children: either one bridge by a "bridge" path, or every bridge
 * another controller already holds, named by "object". onGroupChange only updates currentGroup.
 * onCopyGroup and onResetGroup open one undo step, call every gathered bridge with its id and
 * close it, so the whole group action undoes as one step.
 */
#include "UI/Binding/CParamGroupController.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CLinkCounts.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CParamGroupSelector.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CParamGroupController")

namespace kor {

namespace {

// The handler entries name the class's header.
constexpr CErrorSource ControllerHeader{"Sources/UI/Controls/CParamGroupController.h"};

// An attribute's text, empty (and not logged) when the object lacks it.
CString textOf(const CObject* object, const char* name) {
    // A missing attribute, or one without a string value, gives empty text.
    const CAttribute* value = object->getAttribute(CString(name));
    const CString* text = value != nullptr ? value->getString() : nullptr;
    return text != nullptr ? *text : CString();
}

} // namespace

CObject* CParamGroupController::create(const CObjectHandlers* handlers) {
    auto* object = new CParamGroupController;
    object->setHandlers(handlers);
    return object;
}

void CParamGroupController::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    // The reset handler takes no arguments; the other two read their argument maps.
    table.regEvent("group-change", &_onGroupChange);
    table.regEvent("copy-group", &_onCopyGroup);
    table.regEvent("reset-group", &_onResetGroup);
}

unsigned long CParamGroupController::_onGroupChange(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CParamGroupController*>(object)->onGroupChange(args))
        return ControllerHeader.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CParamGroupController::_onCopyGroup(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CParamGroupController*>(object)->onCopyGroup(args))
        return ControllerHeader.at(object->getFullName()).passOn(err);
    return 0;
}

unsigned long CParamGroupController::_onResetGroup(CObject* object) {
    if (unsigned long err = static_cast<CParamGroupController*>(object)->onResetGroup())
        return ControllerHeader.at(object->getFullName()).passOn(err);
    return 0;
}

CParamGroupController::~CParamGroupController() = default;

// The base children are initialised first. Client and selector are both required, and the fields
// are assigned only after both lookups succeed.
unsigned long CParamGroupController::initChilds() {
    if (unsigned long err = CObject::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    cptr<CAudioInterfaceClient*> client;
    if (unsigned long err = findObjectByAttr(client, CString("interface-client"), true))
        return thisSource.at(getFullName()).passOn(err);
    cptr<CParamGroupSelector*> selector;
    if (unsigned long err = findObjectByAttr(selector, CString("group-selector"), true))
        return thisSource.at(getFullName()).passOn(err);
    interfaceClient = client;
    groupSelector = selector;
    currentGroup = groupSelector->getGroupIndex();
    undoDisabled = getBoolAttribute(CString("is-undo-disabled"), false);
    // Selector changes keep currentGroup in step with the group on screen.
    listenObject(groupSelector->getFullName(), CString("group-change"), CString("group-change"));

    for (int i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        // A child with a "bridge" path contributes that object if it is a bridge; its "object"
        // attribute is then not read.
        const CString bridgePath = textOf(child, "bridge");
        if (!bridgePath.empty()) {
            if (auto* bridge = dynamic_cast<CParamBridge*>(child->findObjectInternal(bridgePath)))
                bridges.add(bridge);
            continue;
        }
        const CString objectPath = textOf(child, "object");
        if (objectPath.empty())
            continue;
        // The other controller's bridges are copied as they stand now, so only those it has
        // already gathered are taken. The controller itself is skipped, and duplicates are kept.
        auto* other = dynamic_cast<CParamGroupController*>(findObjectInternal(objectPath));
        if (other == nullptr || other == this)
            continue;
        for (int b = 0; b < other->bridges.getCount(); ++b)
            bridges.add(other->bridges[b]);
    }
    return 0;
}

// A missing or non-integer index selects group 0. The value is not checked against the group
// count.
unsigned long CParamGroupController::onGroupChange(CMap<CString, CAttribute>& args) {
    int index = 0;
    const auto* node = args.findNode("index");
    if (node == nullptr || !node->value.getInt(index))
        index = 0;
    currentGroup = index;
    return 0;
}

// With undo disabled or no client, -1 is returned and the bridges act without a record.
int CParamGroupController::openStep(const CString& name) {
    if (undoDisabled || interfaceClient == nullptr)
        return -1;
    return interfaceClient->createUndoData(name, false, -1);
}

void CParamGroupController::closeStep(int undoId) {
    if (undoId != -1 && interfaceClient != nullptr)
        interfaceClient->submitUndoData(undoId, CString::EmptyString);
}

// Only the text after the last ';' counts. For example, "copy;3" reads 3, which targets group 2.
unsigned long CParamGroupController::onCopyGroup(CMap<CString, CAttribute>& args) {
    CString text;
    if (const auto* node = args.findNode("text"))
        if (const CString* value = node->value.getString())
            text = *value;
    for (int i = text.length() - 1; i >= 0; --i)
        if (text.charAt(i) == ';') {
            text = text.substr(i + 1, -1);
            break;
        }
    bool ok = false;
    const int number = text.getInt(0, &ok);
    if (!ok)
        return 0;
    // In 64 bits: the lowest number read stays below 0 once 1 is taken off.
    const long long target = static_cast<long long>(number) - 1;
    // The target must differ from the current group and lie below the link's group count.
    if (target < 0 || target == currentGroup || interfaceClient == nullptr ||
        target >= CLinkCounts::groups(*interfaceClient))
        return 0;

    // The record is named "Group <current> to <target> copy", followed by " (<title>)" when the
    // controller has a title.
    CString name("Group ");
    name.append(interfaceClient->getGroupName(currentGroup));
    name.append(" to ");
    name.append(interfaceClient->getGroupName(static_cast<int>(target)));
    name.append(" copy");
    const CString title = textOf(this, "title");
    if (!title.empty()) {
        name.append(" (");
        name.append(title);
        name.append(")");
    }
    const int undoId = openStep(name);
    for (int i = 0; i < bridges.getCount(); ++i)
        bridges[i]->copyGroupToGroup(currentGroup, static_cast<int>(target), undoId);
    closeStep(undoId);
    return 0;
}

// Without a client, no record is opened, but the bridges are still asked to reset.
unsigned long CParamGroupController::onResetGroup() {
    int undoId = -1;
    if (interfaceClient != nullptr) {
        const CString title = textOf(this, "title");
        CString name(title.empty() ? CString("Group ") : title);
        if (title.empty()) {
            name.append(interfaceClient->getGroupName(currentGroup));
            name.append(" reset");
        } else {
            name.append(" (");
            name.append(interfaceClient->getGroupName(currentGroup));
            name.append(") reset");
        }
        undoId = openStep(name);
    }
    for (int i = 0; i < bridges.getCount(); ++i)
        bridges[i]->resetParam(currentGroup, -1, undoId, false);
    // closeStep does nothing for -1, so the no-undo path needs no separate branch.
    closeStep(undoId);
    return 0;
}

} // namespace kor
