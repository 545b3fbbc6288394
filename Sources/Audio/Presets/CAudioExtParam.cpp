// Host parameters: initialisation, the two directions between parameter values and
// automation values, texts and defaults, and the list that numbers them.
#include "Audio/Presets/CAudioExtParam.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamSync.h"
#include "Core/System/CErrorCodeInfo.h"

KOR_ERROR_SOURCE("Sources/Audio/CAudioExtParam")

namespace kor {

// Sets the handlers right after construction, so the object has them before the tree calls init.
CObject* CAudioExtParam::create(const CObjectHandlers* handlers) {
    CAudioExtParam* object = new CAudioExtParam;
    object->setHandlers(handlers);
    return object;
}

CAudioExtParam::CAudioExtParam() {
    m_bridge.m_owner = this;
}

CAudioExtParam::~CAudioExtParam() {
    m_bridge.setBridgeBase(nullptr, nullptr);
}

// Clears the host bridge and the automation value first, then reads the attributes. A missing
// collector is an error, and so is a host name that is empty or longer than kMaxExtNameLength:
// with the limit of 7, "Cutoff" passes and "CutoffHz" (8) fails.
unsigned long CAudioExtParam::init() {
    if (unsigned long err = CObject::init())
        return thisSource.at(getFullName()).passOn(err);
    hostBridge = nullptr;
    automationValue.store(0.0);
    if (unsigned long err = findObjectByAttr(collector, CString("param-collector"), true))
        return thisSource.at(getFullName()).passOn(err);
    extName = getStringAttribute(CString("ext-name"));
    if (extName.length() == 0 || extName.length() > kMaxExtNameLength)
        return thisSource.at(getFullName())
            .raise("@korstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                   extName);
    elementIndex = getIntAttribute(CString("element-index"), 0);
    group = getIntAttribute(CString("group"), 0);
    param = collector->getParam(getStringAttribute(CString("param-name")));
    // Subscribes this object to changes of its one parameter on the collector's bridge base;
    // CParamBridge forwards each event to onEvent below.
    m_bridge.setBridgeBase(collector.get(), param);
    // Computes the starting automation value in a root scope of its own under the parameter lock;
    // hostBridge is still null here, so no host notice is deferred.
    CAudioParamSync scope(nullptr, param->lock);
    updateAutomationValue(scope);
    return 0;
}

void CAudioExtParam::releaseBridges() {
    m_bridge.setBridgeBase(nullptr, nullptr);
    CObject::releaseBridges();
}

// Only the first converter maps between real and automation values. An unassigned parameter, or
// one without converters, makes every host call below return its fallback.
CAudioParamConverter* CAudioExtParam::converter() const {
    if (param == nullptr || !param->isAssigned() || param->info.converters.getCount() == 0)
        return nullptr;
    return param->info.converters[0];
}

// An out-of-range elementIndex falls back to the first default element: with 2 default elements
// and elementIndex 5, getDefElement(0) is read. Only the first value of the chosen element is
// returned.
double CAudioExtParam::defaultValue() const {
    const CAudioParamStorage& storage = param->values;
    const double* element = nullptr;
    if (elementIndex >= 0 && elementIndex < storage.getDefElementCount())
        element = storage.getDefElement(elementIndex);
    else
        element = storage.getDefElement(0);
    return element != nullptr ? element[0] : 0.0;
}

// Reads the live value at [group][elementIndex] only when the storage info is set and both indices
// are in range; otherwise the default stands in. A host parameter bound to a group the storage
// does not have therefore shows the default.
double CAudioExtParam::boundValue() const {
    const CAudioParamStorage& storage = param->values;
    if (!storage.infoSet)
        return 0.0;
    if (group >= 0 && group < storage.getGroupCount() && elementIndex >= 0 &&
        elementIndex < storage.getElementCount(group))
        return storage.getGroupValues(group)[elementIndex];
    return defaultValue();
}

void CAudioExtParam::updateAutomationValue(CAudioParamSync& sync) {
    CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return;
    // The real value is mapped to the host's 0..1 range before it is compared with the stored
    // automation value.
    const double automation = cvt->convertRealToAutomation(&param->info, 0, boundValue());
    // An equal value sends nothing. Because setAutomationValueFromHost stores the host's value
    // before changing the parameter, a later recompute that maps back to the same number does not
    // echo it to the host.
    if (automation == automationValue.load())
        return;
    automationValue.store(automation);
    if (hostBridge == nullptr)
        return;
    // The notice goes to the root of the lock scope, so the host bridge is called only after the
    // outermost parameter lock is left, not while it is held.
    sync.getRoot()->deferAutomationValue(hostBridge, hostIndex, automation);
}

void CAudioExtParam::onEvent(const CBridgeEventData* data) {
    // The bridge base is the collector, whose events are cast to CAudioParamEventData here; a null
    // event or one without a change is ignored.
    const CAudioParamEventData* event = static_cast<const CAudioParamEventData*>(data);
    if (event == nullptr || event->change == nullptr)
        return;
    const CAudioParamChangeData& change = *event->change;
    // A reset of all groups concerns every host parameter, even when this object sent it. Any
    // other change counts only if someone else sent it, for this group, and its range
    // [firstElement, firstElement+count) holds elementIndex: firstElement 2 with count 3 covers
    // 2..4, so index 5 is skipped.
    if (change.group != CAudioParamChangeData::kResetGroup) {
        if (event->sender == this || change.group != group || change.firstElement > elementIndex ||
            elementIndex >= change.firstElement + change.count)
            return;
    }
    // The change's own scope is reused, so the notice joins that scope's root and is sent once
    // that root leaves the lock.
    if (event->sync != nullptr) {
        updateAutomationValue(*event->sync);
        return;
    }
    // A change announced without its scope: nested under a root of our own, so
    // the notice still waits for the lock to be left.
    CAudioParamSync scope(nullptr, param->lock);
    updateAutomationValue(scope);
}

// Takes the parameter lock in the caller's scope before comparing, so the compare, the store and
// the change happen under one lock.
void CAudioExtParam::setAutomationValueFromHost(double value, CAudioParamSync* sync) {
    if (param == nullptr)
        return;
    CAudioParamSync scope(sync, param->lock);
    CAudioParamConverter* cvt = converter();
    if (cvt == nullptr || value == automationValue.load())
        return;
    automationValue.store(value);
    const double real = cvt->convertAutomationToReal(&param->info, 0, value);
    // A one-element change of [group][elementIndex], with this object as source and the
    // parameter's own layout and item data; the default CAudioParamDist carries no undo record.
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = elementIndex;
    change.count = 1;
    change.replace = 0;
    change.source = this;
    change.setInfo(param->values.info);
    change.values = &real;
    change.items = &param->values.data;
    param->setElements(change, &scope, CAudioParamDist());
}

// Formats in the host form: automation value to real value, then to text. The unit is not part of
// it (see getLabel).
CString CAudioExtParam::getParameterReadoutVal(double value) {
    if (param == nullptr)
        return CString();
    CSyncObjectLock lock(param->lock);
    CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return CString();
    const double real = cvt->convertAutomationToReal(&param->info, 0, value);
    return cvt->convertRealToString(&param->info, 0, real, &param->values.data, CAudioParamConverter::kFormHost);
}

CString CAudioExtParam::getParameterReadout() {
    return getParameterReadoutVal(automationValue.load());
}

CString CAudioExtParam::getLabel() {
    if (param == nullptr)
        return CString();
    CSyncObjectLock lock(param->lock);
    CAudioParamConverter* cvt = converter();
    return cvt != nullptr ? cvt->getLabel() : CString();
}

// 0.5, the middle of the 0..1 automation range, is the fallback without an assigned parameter or
// converter.
double CAudioExtParam::getDefAutomationValue() {
    if (param == nullptr)
        return 0.5;
    CSyncObjectLock lock(param->lock);
    CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return 0.5;
    return cvt->convertRealToAutomation(&param->info, 0, defaultValue());
}

// A text that cannot be parsed yields the default's automation value, not an error.
double CAudioExtParam::getAutomationValueFromString(const CString& text) {
    if (param == nullptr)
        return 0.5;
    CSyncObjectLock lock(param->lock);
    CAudioParamConverter* cvt = converter();
    if (cvt == nullptr)
        return 0.5;
    bool ok = false;
    double real = cvt->convertStringToReal(&param->info, 0, text, &ok);
    if (!ok)
        real = defaultValue();
    return cvt->convertRealToAutomation(&param->info, 0, real);
}

// --- CAudioExtParamList -------------------------------------------------------

CObject* CAudioExtParamList::create(const CObjectHandlers* handlers) {
    CAudioExtParamList* object = new CAudioExtParamList;
    object->setHandlers(handlers);
    return object;
}

// The base adds the child first; if that fails the list is unchanged. Only host parameters are
// listed, and a parameter's position in params is its host id, so the order of adding decides the
// ids.
unsigned long CAudioExtParamList::performAddChild(CObject* child) {
    if (unsigned long err = CObject::performAddChild(child))
        return thisSource.at(getFullName()).passOn(err);
    if (CAudioExtParam* param = dynamic_cast<CAudioExtParam*>(child))
        params.add(param);
    return 0;
}

// Drops the first matching entry before the base removal. The base removal runs whether or not the
// child was listed.
void CAudioExtParamList::performRemoveChild(CObject* child) {
    if (CAudioExtParam* param = dynamic_cast<CAudioExtParam*>(child)) {
        for (int i = 0; i < params.getCount(); ++i)
            if (params[i] == param) {
                params.removeAt(i);
                break;
            }
    }
    CObject::performRemoveChild(child);
}

} // namespace kor
