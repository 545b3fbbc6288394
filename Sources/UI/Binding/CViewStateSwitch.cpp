/*
 * Switches a set of target objects between an active and an inactive outcome, driven by a UI
 * parameter's value. initChilds reads the attributes once, registers with an optional union object
 * and applies the first state. Each parameter update then runs updateActivity. Without a union it
 * calls setState directly; inside one it reports the state and waits for the union's
 * "union-update" event, which reaches setState through onUnionUpdate. Targets and the union are
 * stored as full paths and resolved again on every use, so setState and releaseBridges act only on
 * objects that still exist.
 */
#include "UI/Binding/CViewStateSwitch.h"

#include <cmath>

#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/UI/CViewStateSwitch")

namespace kor {

namespace {
// The fixed child name of the template instance on each target; setState finds the old instance by
// this name and replaces it, rather than adding another.
const char* const SwitchObjectName = "view-state-switch-object";
} // namespace

CObject* CViewStateSwitch::create(const CObjectHandlers* handlers) {
    auto* object = new CViewStateSwitch;
    object->setHandlers(handlers);
    return object;
}

void CViewStateSwitch::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    // Lets the union object push its decision back; the args carry a "state" that onUnionUpdate
    // reads.
    table.regEvent("union-update", &_onUnionUpdate);
}

unsigned long CViewStateSwitch::_onUnionUpdate(CObject* object, CMap<CString, CAttribute>& args) {
    auto* stateSwitch = static_cast<CViewStateSwitch*>(object);
    if (unsigned long error = stateSwitch->onUnionUpdate(args))
        return thisSource.at(stateSwitch->m_fullName).passOn(error);
    return 0;
}

CViewStateSwitch::~CViewStateSwitch() = default;

// Fills map from a space-separated list of name=value items, stored as string attributes. An item
// that does not split into exactly two parts is logged with complaint and skipped, so "a=1 b c=2"
// keeps a and c.
void CViewStateSwitch::readPairs(const char* attribute, CMap<CString, CAttribute>& map, const char* complaint) {
    CStructArray<CString, 32> items;
    getStringAttribute(attribute, CString::EmptyString).split(items, ' ', true);
    for (int i = 0; i < items.getCount(); ++i) {
        CStructArray<CString, 32> parts;
        items[i].split(parts, '=', true);
        if (parts.getCount() != 2) {
            echoText(complaint, m_fullName);
            continue;
        }
        map.insertNode(parts[0])->value.setString(parts[1]);
    }
}

CObject* CViewStateSwitch::findUnion() const {
    // An empty path means no union; otherwise the object is looked up afresh and is null once it
    // has been released.
    return unionPath.empty() ? nullptr : findObjectInternal(unionPath);
}

unsigned long CViewStateSwitch::initChilds() {
    if (unsigned long error = CObject::initChilds())
        return thisSource.at(m_fullName).passOn(error);

    CStructArray<CString, 32> items;
    // A missing value is logged, and reads as state 0.
    getStringAttribute("value", CString("0")).split(items, ' ', true);
    // E.g. value "1 3" makes the switch active for parameter values that round to 1 or 3.
    for (int i = 0; i < items.getCount(); ++i)
        values.add(items[i].getInt(0));

    const CString unionText = getStringAttribute("union", CString::EmptyString);
    if (!unionText.empty()) {
        CObject* unionObject = findObjectInternal(unionText);
        if (unionObject == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CViewStateSwitch_initChilds_NoUnionObject View disabler union object not found.");
        // Zero is rejected, since the id names this member in the register, update and unregister
        // events sent to the union.
        unionId = getIntAttribute("union-id", 0);
        if (unionId == 0)
            return thisSource.at(m_fullName)
                .raise("@korstr_CViewStateSwitch_initChilds_InvalidID Invalid ID of view disabler.");
        // Only the path is kept; findUnion resolves it again at each use.
        unionPath = unionObject->getFullName();
        CMap<CString, CAttribute> args;
        args.insertNode("id")->value.setInt(unionId);
        args.insertNode("full-name")->value.setString(m_fullName);
        if (unsigned long error = unionObject->runEvent("view-state-switch-register", args))
            return thisSource.at(m_fullName).passOn(error);
    }

    // Reuses the buffer; the value items were already copied into values.
    items.setItemCount(0);
    getStringAttribute("target", CString::EmptyString).split(items, ' ', true);
    if (items.getCount() == 0)
        return thisSource.at(m_fullName)
            .raise("@korstr_CViewStateSwitch_initChilds_NoTargets No target views specified.");
    for (int i = 0; i < items.getCount(); ++i) {
        CObject* target = findObjectInternal(items[i]);
        // Every target must resolve at this point; targets that vanish later are only skipped by
        // setState.
        if (target == nullptr)
            return thisSource.at(m_fullName)
                .raise("@korstr_CViewStateSwitch_initChilds_NoTargetView Unable to locate target view.");
        targets.add(target->getFullName());
    }

    readPairs("active-attrs", activeAttributes, "Invalid active-attrs syntax.");
    readPairs("inactive-attrs", inactiveAttributes, "Invalid inactive-attrs syntax.");
    activeTemplate = getStringAttribute("tag1", CString::EmptyString);
    inactiveTemplate = getStringAttribute("tag0", CString::EmptyString);
    // Either template alone selects template mode, and setState then ignores both attribute maps.
    usesTemplates = !activeTemplate.empty() || !inactiveTemplate.empty() ? 1 : 0;

    // Returns without effect while param is null.
    if (unsigned long error = updateActivity())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

void CViewStateSwitch::releaseBridges() {
    if (CObject* unionObject = findUnion()) {
        CMap<CString, CAttribute> args;
        args.insertNode("id")->value.setInt(unionId);
        args.insertNode("full-name")->value.setString(m_fullName);
        // A failed unregister is echoed and its error released, so teardown still reaches the base
        // class.
        if (unsigned long error = unionObject->runEvent("view-state-switch-unregister", args)) {
            CErrorCodeInfo::fromCode(error)->echoLines();
            CErrorCodeInfo::release(error);
        }
    }
    CObject::releaseBridges();
}

void CViewStateSwitch::registerParam(CUIParam* newParam) {
    // Only stores the pointer; the state is applied on the next updateParamState.
    param = newParam;
}

// Offset and count are ignored: the whole value is evaluated again.
unsigned long CViewStateSwitch::updateParamState(CUIParam*, int, int) {
    if (unsigned long error = updateActivity())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CViewStateSwitch::updateActivity() {
    if (targets.getCount() == 0 || param == nullptr)
        return 0;
    const double value = param->getRealValue(0);
    // Inactive unless the rounded value is listed, so an empty list, NaN or infinity all leave the
    // switch inactive.
    bool inactive = true;
    // The bound keeps lround inside the int32 range; e.g. 2.6 rounds to 3, and -2.5 rounds away
    // from zero to -3.
    if (values.getCount() > 0 && std::isfinite(value) && std::fabs(value) < 2147483647.0) {
        const long rounded = std::lround(value);
        for (int i = 0; i < values.getCount() && inactive; ++i)
            inactive = values[i] != rounded;
    }
    if (unionPath.empty()) {
        if (unsigned long error = setState(inactive))
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    // Inside a union the state is only reported, as 1 for inactive, and the targets change when
    // the union answers with "union-update". If the union object has been released, the targets
    // stay as they are.
    if (CObject* unionObject = findUnion()) {
        CMap<CString, CAttribute> args;
        args.insertNode("id")->value.setInt(unionId);
        args.insertNode("state")->value.setInt(inactive ? 1 : 0);
        if (unsigned long error = unionObject->runEvent("view-state-switch-update", args))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CViewStateSwitch::setState(bool inactive) {
    if (!usesTemplates) {
        const CMap<CString, CAttribute>& attributes = inactive ? inactiveAttributes : activeAttributes;
        // Attributes form the outer loop and targets the inner one; the first failing setAttribute
        // stops both loops and leaves the remaining pairs unapplied.
        for (const auto& attribute : attributes) {
            for (int i = 0; i < targets.getCount(); ++i) {
                CObject* target = findObjectInternal(targets[i]);
                if (target == nullptr)
                    continue;
                if (unsigned long error = target->setAttribute(attribute.key, attribute.value, true))
                    return thisSource.at(m_fullName).passOn(error);
            }
        }
        return 0;
    }
    const CString& templateName = inactive ? inactiveTemplate : activeTemplate;
    CString childPath(".");
    childPath.append(SwitchObjectName);
    for (int i = 0; i < targets.getCount(); ++i) {
        CObject* target = findObjectInternal(targets[i]);
        if (target == nullptr)
            continue;
        // The previous instance is released before any new one is made. An empty template name
        // leaves the target with none, so with only tag1 set, going inactive just removes the
        // child.
        if (CObject* old = target->findObjectInternal(childPath))
            old->release();
        if (templateName.empty())
            continue;
        CObject* made = nullptr;
        if (unsigned long error = target->createChild(made, templateName, SwitchObjectName, true, nullptr, nullptr))
            return thisSource.at(m_fullName).passOn(error);
    }
    return 0;
}

unsigned long CViewStateSwitch::onUnionUpdate(CMap<CString, CAttribute>& args) {
    // A missing "state" argument means active.
    bool inactive = false;
    const auto* state = args.findNode("state");
    if (state != nullptr)
        state->value.getBool(inactive);
    if (unsigned long error = setState(inactive))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
