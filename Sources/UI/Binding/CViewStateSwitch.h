#pragma once
// kor::CViewStateSwitch ("ui:view-state-switch"): changes other objects of the
// view tree by the value of its "ui:ui-param" child. The value rounded to an
// integer makes the switch active when "value" lists it, inactive otherwise; the
// outcome of the state goes to every target: attribute values ("active-attrs",
// "inactive-attrs": name=value pairs) or a run-time template ("tag1", "tag0")
// instantiated as each target's child "view-state-switch-object". Members of a
// union report their state to the union object and apply what it sends back.
//
// Targets and the union object are kept as paths and resolved at each
// application: a target released since (template children and popups come and
// go) is skipped.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "UI/Binding/CUIParam.h"

namespace kor {

class CViewStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    using CObject::operator new;
    using CObject::operator delete;

    static CObject* create(const CObjectHandlers* handlers);
    // The object's handlers and the event "union-update".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _onUnionUpdate(CObject* object, CMap<CString, CAttribute>& args);

    ~CViewStateSwitch() override;
    // Reads the attributes, registers with the union, resolves the targets and
    // applies the first state.
    unsigned long initChilds() override;
    // Leaves the union (its failure is only logged).
    void releaseBridges() override;

    void registerParam(CUIParam* param) override;
    unsigned long updateParamState(CUIParam* param, int offset, int count) override;
    virtual unsigned long onUnionUpdate(CMap<CString, CAttribute>& args);

    // The state from the parameter's value, applied (or reported to the union).
    unsigned long updateActivity();
    // Applies the inactive (true) or the active (false) outcome to every target.
    unsigned long setState(bool inactive);

    CMap<CString, CAttribute> activeAttributes;
    CString activeTemplate;
    CArray<int32_t, 8 * static_cast<int>(sizeof(int32_t))> values;
    CMap<CString, CAttribute> inactiveAttributes;
    CString inactiveTemplate;
    int32_t usesTemplates = 0;
    // The targets' paths, in the order of "target".
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> targets;
    CUIParam* param = nullptr;
    // The union object's path; empty without a union.
    CString unionPath;
    int32_t unionId = 0;

protected:
    CViewStateSwitch() = default;

private:
    void readPairs(const char* attribute, CMap<CString, CAttribute>& map, const char* complaint);
    CObject* findUnion() const;
};

} // namespace kor
