// The min-max range: its ends from two attributes or from two ui-params.
#include "UI/Controls/CMinMax.h"

#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CParamBridge.h"

KOR_ERROR_SOURCE("Sources/UI/CMinMax")

namespace kor {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

} // namespace

CObject* CMinMax::create(const CObjectHandlers* handlers) {
    auto* object = new CMinMax;
    object->setHandlers(handlers);
    return object;
}

// The base handlers come first; "min" and "max" then each get their own setter.
void CMinMax::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("min", &CMinMax::_attrMin);
    table.regAttr("max", &CMinMax::_attrMax);
}

unsigned long CMinMax::_attrMin(CObject* object) {
    if (unsigned long err = static_cast<CMinMax*>(object)->attrMin())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CMinMax::_attrMax(CObject* object) {
    if (unsigned long err = static_cast<CMinMax*>(object)->attrMax())
        return thisSource.passOn(err);
    return 0;
}

CMinMax::~CMinMax() = default;

unsigned long CMinMax::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    // These are read once here; changes to them later are not picked up by this object.
    isLog = getBoolAttribute(CString("is-log"), false);
    scalePower = getDoubleAttribute(CString("scale-power"), 0.0);
    return 0;
}

// The attribute is read with 0 as its default. Example: min 0 and a new "min" of -60 set min to
// -60 and send one "min-max-update"; setting -60 again sends nothing.
unsigned long CMinMax::setEnd(double& end, const char* attribute) {
    const double value = getDoubleAttribute(CString(attribute), 0.0);
    // A value that is not a number never equals the stored end: it is taken once
    // and announced, as any change is.
    if (!(std::fabs(value - end) <= kEpsilon)) {
        end = value;
        if (unsigned long err = sendEvent(CString("min-max-update"), false))
            return thisSource.at(getFullName()).passOn(err);
    }
    return 0;
}

unsigned long CMinMax::attrMin() {
    return setEnd(min, "min");
}

unsigned long CMinMax::attrMax() {
    return setEnd(max, "max");
}

// Only the two known names are kept, and a later ui-param with the same name replaces the earlier
// one; any other name is ignored.
void CMinMax::registerParam(CUIParam* param) {
    if (param == nullptr)
        return;
    const CString name = param->getStringAttribute(CString("name"), CString());
    if (name == CString("ui-param-min"))
        minParam = param;
    else if (name == CString("ui-param-max"))
        maxParam = param;
}

// Unknown ui-params are ignored. The range is recomputed after each state change, and its error
// can only be echoed since this returns nothing.
void CMinMax::activateParam(CUIParam* param) {
    if (param == nullptr)
        return;
    if (param == minParam)
        isMinParamActive = true;
    else if (param == maxParam)
        isMaxParamActive = true;
    else
        return;
    unsigned long err = updateFromUIParam();
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

void CMinMax::deactivateParam(CUIParam* param) {
    if (param == nullptr)
        return;
    if (param == minParam)
        isMinParamActive = false;
    else if (param == maxParam)
        isMaxParamActive = false;
    else
        return;
    unsigned long err = updateFromUIParam();
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

unsigned long CMinMax::updateParamState(CUIParam*, int, int) {
    if (unsigned long err = updateFromUIParam())
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

double CMinMax::endValue(CUIParam* param) {
    double automation = 0.0;
    // An active ui-param with a bridge reads its element's automation value within the group's
    // element count, else the bridge default for that element. Otherwise 0 is converted.
    if (param->checkActiveState() && param->bridge != nullptr) {
        const int e = param->element;
        if (e < param->bridge->getElementCount(param->group))
            param->bridge->getAutomationValue(param->group, e, &automation);
        else
            automation = param->bridge->getDefAutomationValue(e);
    }
    return param->getDisplayValue(automation, 0);
}

unsigned long CMinMax::updateFromUIParam() {
    // Until both ui-params are registered, the range set by the attributes stays as it is.
    if (minParam == nullptr || maxParam == nullptr)
        return 0;
    double lo = 0.0;
    double hi = 0.0;
    if (isMinParamActive && isMaxParamActive) {
        lo = endValue(minParam);
        hi = endValue(maxParam);
        // Reading an end rechecks its ui-param, which may have just gone inactive
        // (and emptied the range meanwhile): an inactive end empties the range.
        if (!isMinParamActive || !isMaxParamActive)
            lo = hi = 0.0;
    }
    // Only an actual change of either end is stored and announced, with this object's path as
    // "min-max".
    if (!(std::fabs(min - lo) <= kEpsilon) || !(std::fabs(max - hi) <= kEpsilon)) {
        min = lo;
        max = hi;
        CMap<CString, CAttribute> args;
        args.insertNode(CString("min-max"))->value.setString(getFullName());
        if (unsigned long err = sendEvent(CString("min-max-update"), args, false))
            return thisSource.at(getFullName()).passOn(err);
    }
    return 0;
}

} // namespace kor
