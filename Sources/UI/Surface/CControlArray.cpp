// The control array: children per object, their titles and values, popup choices
// and the toggle of the default value.
#include "UI/Surface/CControlArray.h"

#include <cmath>
#include <cstdio>

#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CDynListObject.h"
#include "UI/Binding/CDynListValueList.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CValueList.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/CControlArray")

namespace kor {

namespace {

// The gap between 1.0 and the next double. onToggleDefaultValue treats a value closer than this to
// the default as being at the default.
constexpr double kEpsilon = 2.220446049250313e-16;

// Nearest integer, halves away from zero; held to the int range.
int roundToInt(double value) {
    // NaN fails the self-comparison and reads 0.
    if (!(value == value))
        return 0;
    const double r = std::round(value);
    // Out-of-range results are held to the ends, e.g. 3e9 gives 2147483647 and -3e9 gives
    // -2147483648.
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(r);
}

// A shared attribute's text as a decimal number: an optional leading "-", digits,
// one optional "." or "," and digits; anything else (or nothing) reads 0.
double parseDecimal(const CString& text) {
    const int n = text.length();
    if (n == 0)
        return 0.0;
    char buffer[64];
    int used = 0;
    bool separator = false;
    for (int i = 0; i < n; ++i) {
        const int32_t c = text.charAt(i);
        // A minus sign is kept only in first position. Anywhere else it fails the digit test and
        // the whole text reads 0.
        if (c == '-' && i == 0) {
        } else if (c == '.' || c == ',') {
            if (separator)
                return 0.0;
            separator = true;
        } else if (c < '0' || c > '9') {
            return 0.0;
        }
        // A text of 64 or more characters reads 0 instead of writing past the buffer.
        if (used + 1 >= static_cast<int>(sizeof buffer))
            return 0.0;
        // A comma is rewritten as a point, e.g. "-1,5" becomes "-1.5" and reads -1.5.
        buffer[used++] = c == ',' ? '.' : static_cast<char>(c);
    }
    buffer[used] = 0;
    return std::strtod(buffer, nullptr);
}

CString decimal(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return CString(text);
}

bool beginsWith(const CString& text, const CString& prefix) {
    // An empty prefix never matches.
    return prefix.length() > 0 && text.length() >= prefix.length() && text.substr(0, prefix.length()) == prefix;
}

} // namespace

CObject* CControlArray::create(const CObjectHandlers* handlers) {
    auto* array = new CControlArray;
    array->setHandlers(handlers);
    return array;
}

void CControlArray::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("element", &_attrElement);
    table.regAttr("selected-object", &_attrSelectedObject);
    table.regEvent("object-title-list-update", &_onObjectTitleListUpdate);
    table.regEvent("object-value-list-update", &_onObjectValueListUpdate);
    table.regEvent("toggle-default-value", &_onToggleDefaultValue);
}

// These static handlers pass errors on without the object's full name.
unsigned long CControlArray::_attrElement(CObject* object) {
    if (unsigned long err = static_cast<CControlArray*>(object)->attrElement())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CControlArray::_attrSelectedObject(CObject* object) {
    if (unsigned long err = static_cast<CControlArray*>(object)->attrSelectedObject())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CControlArray::_onObjectTitleListUpdate(CObject* object) {
    if (unsigned long err = static_cast<CControlArray*>(object)->onObjectTitleListUpdate())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CControlArray::_onObjectValueListUpdate(CObject* object) {
    if (unsigned long err = static_cast<CControlArray*>(object)->onObjectValueListUpdate())
        return thisSource.passOn(err);
    return 0;
}

unsigned long CControlArray::_onToggleDefaultValue(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CControlArray*>(object)->onToggleDefaultValue(args))
        return thisSource.passOn(err);
    return 0;
}

CControlArray::~CControlArray() = default;

CView* CControlArray::getObject(int index) const {
    // Out-of-range indices give null.
    if (index < 0 || index >= objects.getCount())
        return nullptr;
    return objects[index];
}

// --- Life ---

unsigned long CControlArray::init() {
    if (unsigned long err = CView::init())
        return thisSource.at(getFullName()).passOn(err);
    // Every child is created with this tag, so a missing tag fails init.
    objectTag = getStringAttribute(CString("object-tag"), CString());
    if (objectTag.length() == 0)
        return thisSource.at(getFullName()).raise("@korstr_CControlArray_init_NoTag Object tag not defined.");
    return 0;
}

unsigned long CControlArray::initChilds() {
    if (unsigned long err = CView::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    // The object count comes from the first available source: the title list's value count; else
    // the count parameter, which sets it later through updateParamState; else "object-count",
    // where -1 creates no children now.
    const CString path = getStringAttribute(CString("object-title-list"), CString());
    if (path.length() > 0) {
        cptr<CValueList*> found;
        if (unsigned long err = findObjectByAttr(found, CString("object-title-list"), false))
            return thisSource.at(getFullName()).passOn(err);
        titleList = found;
    }
    if (titleList != nullptr) {
        // Later changes of the title list arrive as "object-title-list-update" and reset the count
        // and titles.
        listenObject(titleList->getFullName(), CString("values-changed"), CString("object-title-list-update"));
        if (unsigned long err = changeObjectCount(titleList->values.getCount()))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    }
    if (countParam != nullptr)
        return 0;
    const int count = getIntAttribute(CString("object-count"), 0);
    if (count == -1)
        return 0;
    if (unsigned long err = changeObjectCount(count))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

// --- Attributes ---

unsigned long CControlArray::attrElement() {
    // element selects which map of remembered values onToggleDefaultValue uses.
    element = getIntAttribute(CString("element"), 0);
    return 0;
}

unsigned long CControlArray::attrSelectedObject() {
    // When a selected-object parameter exists, it overrides the attribute; updateParamState writes
    // selectedObject from it.
    if (selectedObjectParam == nullptr)
        selectedObject = getIntAttribute(CString("selected-object"), 0);
    return 0;
}

unsigned long CControlArray::attrIsDisabled() {
    // Any present parameter that is inactive disables the array. "is-disabled" is consulted only
    // when every present parameter is active.
    bool disabled = false;
    for (CUIParam* param : {countParam, selectedObjectParam, valuesParam})
        if (param != nullptr && !param->checkActiveState()) {
            disabled = true;
            break;
        }
    if (!disabled)
        disabled = getBoolAttribute(CString("is-disabled"), false);
    if (unsigned long err = setIsDisabled(disabled))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

unsigned long CControlArray::changeSelectedObject(int index) {
    selectedObject = index;
    return 0;
}

// --- Ui-params ---

void CControlArray::registerParam(CUIParam* param) {
    if (param == nullptr)
        return;
    const CString name = param->getStringAttribute(CString("name"), CString());
    if (name == CString("ui-param-count"))
        countParam = param;
    else if (name == CString("ui-param-selected-object"))
        selectedObjectParam = param;
    else if (name == CString("ui-param-values"))
        valuesParam = param;
}

void CControlArray::activateParam(CUIParam*) {
    // These methods return nothing, so errors are logged instead of passed on.
    unsigned long err = attrIsDisabled();
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

void CControlArray::deactivateParam(CUIParam*) {
    unsigned long err = attrIsDisabled();
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

double CControlArray::realValue(CUIParam* param, int index) {
    if (!param->checkActiveState())
        return 0.0;
    // The element read is the object index offset by the parameter's element, e.g. element 2 and
    // index 3 read element 5. An inactive parameter reads 0. A parameter without a bridge parses
    // its shared text. An element beyond the group's count reads the bridge's default for it.
    const int e = index + param->element;
    if (param->bridge == nullptr)
        return parseDecimal(param->sharedValueText);
    if (e >= 0 && e < param->bridge->getElementCount(param->group)) {
        double value = 0.0;
        param->bridge->getRealValue(param->group, e, &value);
        return value;
    }
    return param->bridge->getDefRealValue(e);
}

// Values are handled as offsets from this rounded minimum of element 0. It is 0 unless the values
// parameter has a bridge and is active.
double CControlArray::roundedMinimum() const {
    if (valuesParam == nullptr || valuesParam->bridge == nullptr || !valuesParam->active)
        return 0.0;
    return static_cast<double>(roundToInt(valuesParam->bridge->getMinValue(0)));
}

unsigned long CControlArray::updateParamState(CUIParam* param, int, int) {
    if (param == nullptr)
        return 0;
    // The count and selected-object parameters change only their own state. The values parameter
    // refreshes every child's value and value title.
    if (param == countParam) {
        if (unsigned long err = changeObjectCount(roundToInt(realValue(param, 0))))
            return thisSource.at(getFullName()).passOn(err);
        return 0;
    }
    if (param == selectedObjectParam) {
        selectedObject = roundToInt(realValue(param, 0));
        return 0;
    }
    if (param != valuesParam)
        return 0;
    if (unsigned long err = findDynamicLists())
        return thisSource.at(getFullName()).passOn(err);
    // The list's records and titles, regenerated once for every object.
    CStructArray<CString, 32> titles;
    if (valueList != nullptr)
        generateTitles(titles);
    // A value without a title shows "?" and sets the "error" state on the child's state target; a
    // known value clears it.
    const CString question("?");
    for (int i = 0; i < objects.getCount(); ++i) {
        CView* child = objects[i];
        if (child == nullptr)
            continue;
        const int v = getParamValue(i);
        if (unsigned long err = child->setAttribute(CString("object-value"), v, true))
            return thisSource.at(getFullName()).passOn(err);
        CString title = question;
        if (valueList != nullptr && v >= 0 && v < titles.getCount()) {
            title = titles[v];
            const CString& prefix = CTextWrapper::DisabledPrefix;
            // The disabled marker is stripped from titles shown on the children.
            if (beginsWith(title, prefix))
                title = title.substr(prefix.length(), title.length() - prefix.length());
        }
        CView* target = stateTarget(child);
        const bool unknown = title == question;
        if (unsigned long err = unknown ? target->setState(CString("error"), false)
                                        : target->unsetState(CString("error"), false))
            return thisSource.at(getFullName()).passOn(err);
        if (unsigned long err = child->setAttribute(CString("object-value-title"), title, true))
            return thisSource.at(getFullName()).passOn(err);
    }
    return 0;
}

// --- Lists ---

unsigned long CControlArray::findDynamicLists() {
    // Once found, the value list is kept. Changes to it are delivered as
    // "object-value-list-update", which onObjectValueListUpdate turns into a refresh of the
    // values.
    if (valueList != nullptr)
        return 0;
    if (unsigned long err = CDynListValueList::assignValueList(this, valueList, CString("object-value-list"),
                                                               CString("object-value-list-update"), false))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CControlArray::generateTitles(CStructArray<CString, 32>& titles) {
    // Record 0 is dropped before the titles are regenerated. getParamValue and onPopupResult
    // rebuild it through updateListValues when it is absent.
    valueList->itemRecords.remove(0);
    valueList->generateList(0, titles);
}

unsigned long CControlArray::onObjectValueListUpdate() {
    if (valuesParam == nullptr)
        return 0;
    return updateParamState(valuesParam, 0, 0);
}

unsigned long CControlArray::onObjectTitleListUpdate() {
    if (titleList == nullptr)
        return 0;
    // The count follows the title list first. The length check then covers objects that outnumber
    // the list, which get "?".
    if (unsigned long err = changeObjectCount(titleList->values.getCount()))
        return thisSource.at(getFullName()).passOn(err);
    for (int i = 0; i < objects.getCount(); ++i) {
        CView* child = objects[i];
        if (child == nullptr)
            continue;
        const CString title = i < titleList->values.getCount() ? titleList->values[i] : CString("?");
        if (unsigned long err = child->setAttribute(CString("object-title"), title, true))
            return thisSource.at(getFullName()).passOn(err);
    }
    return 0;
}

int CControlArray::getParamValue(int objectIndex) {
    if (valuesParam == nullptr)
        return -1;
    // The difference is taken in long long so that two extreme ints cannot overflow before
    // clamping. Example: minimum 1 and value 4 give offset 3. Without a value list, 3 is returned.
    // With one, the record whose id is 3 supplies its key, e.g. 5. No matching id gives -1.
    const long long diff =
        static_cast<long long>(roundToInt(realValue(valuesParam, objectIndex))) - roundToInt(roundedMinimum());
    const int v = diff > 2147483647LL ? 2147483647 : diff < -2147483647LL ? -2147483647 : static_cast<int>(diff);
    if (valueList == nullptr)
        return v;
    if (valueList->itemRecords.findNode(0) == nullptr)
        valueList->updateListValues(0);
    const auto* list = valueList->itemRecords.findNode(0);
    if (list == nullptr)
        return -1;
    for (const auto* node = list->value.getFirstNode(); node; node = list->value.getNextNode(node))
        if (node->value.id == v)
            return node->key;
    return -1;
}

CView* CControlArray::stateTarget(CView* child) const {
    // "object-state-path" lets a child move its "error" state onto a descendant. A path that finds
    // no view falls back to the child itself.
    const CString path = child->getStringAttribute(CString("object-state-path"), CString());
    if (path.length() > 0)
        if (auto* view = dynamic_cast<CView*>(child->findObjectInternal(path)))
            return view;
    return child;
}

// --- Count ---

unsigned long CControlArray::changeObjectCount(int count) {
    // The count is held to 0..kMaxObjects. Shrinking hides each surplus child and clears its slot
    // before releasing it; growing creates the missing children in order.
    if (count < 0)
        count = 0;
    if (count > kMaxObjects)
        count = kMaxObjects;
    const int current = objects.getCount();
    if (count == current)
        return 0;
    if (count < current) {
        for (int i = count; i < current; ++i) {
            CView* child = objects[i];
            if (child == nullptr)
                continue;
            if (unsigned long err = child->setAttribute(CString("is-hidden"), 1, true))
                return thisSource.at(getFullName()).passOn(err);
            // The slot is cleared before releaseBridged, so objects never holds the released
            // child.
            objects[i] = nullptr;
            child->releaseBridged();
        }
        objects.setItemCount(count);
        return 0;
    }
    objects.setItemCount(count);
    for (int i = current; i < count; ++i)
        objects[i] = nullptr;
    // A failure part-way leaves the count at the children made.
    auto stop = [&](int made, unsigned long err) {
        objects.setItemCount(made);
        return thisSource.at(getFullName()).passOn(err);
    };
    if (valuesParam != nullptr && valuesParam->sharedAttribute == nullptr)
        valuesParam->checkActiveState();
    if (unsigned long err = findDynamicLists())
        return stop(current, err);
    CStructArray<CString, 32> titles;
    if (valueList != nullptr)
        generateTitles(titles);
    for (int i = current; i < count; ++i) {
        const int v = getParamValue(i);
        CMap<CString, CAttribute> attributes;
        attributes.insertNode("object-color")->value.setString(CString("{color}"));
        attributes.insertNode("object-index")->value.setInt(i);
        attributes.insertNode("object-index-incr")->value.setInt(i + 1);
        attributes.insertNode("object-text-color")->value.setString(CString("{text-color}"));
        attributes.insertNode("object-title")->value.setString(
            titleList != nullptr && i < titleList->values.getCount() ? titleList->values[i] : CString("?"));
        attributes.insertNode("object-value")->value.setInt(v);
        // Without a value list, titles is empty, so every new child starts with "?" and the error
        // state.
        const bool known = v >= 0 && v < titles.getCount();
        attributes.insertNode("object-value-title")->value.setString(known ? titles[v] : CString("?"));
        if (valueList != nullptr)
            attributes.insertNode("object-value-list")->value.setString(valueList->getFullName());
        CObject* made = nullptr;
        // Children are named "object0", "object1" and so on. The same index is set as
        // "object-index", which onPopupResult reads back.
        if (unsigned long err = createChild(made, objectTag, CString("object") + decimal(i), true, &attributes,
                                            nullptr))
            return stop(i, err);
        auto* view = dynamic_cast<CView*>(made);
        if (view == nullptr) {
            // A created object that is not a view is released, and the count stops at the children
            // made before it.
            made->release();
            return stop(i, thisSource.at(getFullName())
                               .raise("@korstr_CControlArray_changeObjectCount_NotView Object is not a view."));
        }
        objects[i] = view;
        if (!known)
            if (unsigned long err = stateTarget(view)->setState(CString("error"), true))
                return stop(i + 1, err);
    }
    return 0;
}

// --- Children's events ---

unsigned long CControlArray::onPopupResult(CMap<CString, CAttribute>& args) {
    CObject* source = findObjectInternal(argString(args, "source"));
    if (source == nullptr)
        return 0;
    // The popup's source child tells which object changed, through its "object-index".
    const int objectIndex = source->getIntAttribute(CString("object-index"), -1);
    if (objectIndex < 0 || objectIndex >= objects.getCount())
        return 0;
    const int index = argInt(args, "index");
    int chosen = index;
    // The popup index is translated through list 0's records to the record's id. When the record
    // is missing or its id is -1, the index itself is used.
    if (valueList != nullptr) {
        if (valueList->itemRecords.findNode(0) == nullptr)
            valueList->updateListValues(0);
        if (const auto* list = valueList->itemRecords.findNode(0))
            if (const auto* item = list->value.findNode(index))
                if (item->value.id != -1)
                    chosen = item->value.id;
    }
    if (valuesParam == nullptr)
        return 0;
    // The minimum is added back, e.g. id 3 and minimum -1 write 2.
    const double value = static_cast<double>(chosen) + roundedMinimum();
    // beginChange and endChange bracket the write as one change of the values parameter.
    valuesParam->beginChange(false, -1);
    valuesParam->setRealValue(objectIndex, &value);
    valuesParam->endChange();
    return 0;
}

unsigned long CControlArray::onToggleDefaultValue(CMap<CString, CAttribute>& args) {
    if (valuesParam == nullptr)
        return 0;
    const int objectIndex = argInt(args, "object-index");
    if (objectIndex < 0 || objectIndex >= objects.getCount())
        return 0;
    CParamBridge* bridge = valuesParam->bridge;
    const double current = realValue(valuesParam, objectIndex);
    // Without a bridge, the default is 0.
    auto defaultOf = [&](int k) { return bridge != nullptr ? bridge->getDefRealValue(k + valuesParam->element) : 0.0; };
    // Remembered values are kept separately for each "element".
    CMap<int, double>& remembered = rememberedValues.insertNode(element)->value;
    // Entries from the map's count up to objectIndex are seeded with defaults, e.g. an empty map
    // and objectIndex 2 seed 0, 1 and 2. So a first toggle of a value already at its default sets
    // the default again.
    for (int k = remembered.getCount(); k <= objectIndex; ++k)
        if (remembered.findNode(k) == nullptr)
            remembered.insertNode(k)->value = defaultOf(k);
    const double def = defaultOf(objectIndex);
    // Away from the default, the current value is remembered and the default set. At the default,
    // the remembered value is restored.
    if (std::fabs(current - def) > kEpsilon) {
        remembered.insertNode(objectIndex)->value = current;
        valuesParam->setRealValue(objectIndex, &def);
    } else {
        const double back = remembered.findNode(objectIndex)->value;
        valuesParam->setRealValue(objectIndex, &back);
    }
    return 0;
}

} // namespace kor
