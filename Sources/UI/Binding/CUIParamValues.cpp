// The ui-param's values, range actions and change bracket: reads from the bridge's
// mirror (or the shared attribute's text), writes to the bridge (or the shared
// attribute), and the bracket that makes the writes of one gesture one parameter
// change of the bridge, one undo record.
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/Foundation/CArray.h"
#include "Core/Services/CSharedAttribute.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"

namespace kor {

namespace {

// The components of one element of the bridge's parameter (1 without a
// description), within what a description may declare.
int componentCount(CParamBridge* bridge) {
    const CAudioParamInfo* info = bridge->getParamInfo();
    const int size = info != nullptr ? info->storageInfo.elementSize : 1;
    return size < 1 ? 1 : (size > CAudioParamInfo::kMaxElementSize ? CAudioParamInfo::kMaxElementSize : size);
}

// One element's components read into room for the largest element, so that a
// parameter of several components never writes past it; a component that the
// bridge leaves alone reads as 0.
struct CElementValues {
    explicit CElementValues(int count) {
        for (int c = 0; c < count; ++c)
            values[c] = 0.0;
    }
    double values[CAudioParamInfo::kMaxElementSize];
};

// The first component of a ui-param's element through one of the bridge's reads:
// 0 while inactive, the shared attribute's value without a bridge, the default
// (readDefault) for an element past those the bridge holds.
double readFirstComponent(CUIParam& param, int index, void (CParamBridge::*read)(int, int, double*),
                          double (CParamBridge::*readDefault)(int)) {
    if (!param.checkActiveState())
        return 0.0;
    CParamBridge* bridge = param.bridge;
    if (bridge == nullptr)
        return param.sharedValueText.getDouble(0.0);
    const int e = param.element + index;
    if (e < bridge->getElementCount(param.group)) {
        CElementValues values(componentCount(bridge));
        (bridge->*read)(param.group, e, values.values);
        return values.values[0];
    }
    return (bridge->*readDefault)(e);
}

} // namespace

// --- Change bracket ---

void CUIParam::beginChange(bool isCombinable, int id) {
    if (changeDepth == 0) {
        pendingChangeStart = true;
        combinable = isCombinable;
        combineId = id;
    }
    ++changeDepth;
}

void CUIParam::endChange() {
    --changeDepth;
    if (changeDepth != 0 || bridge == nullptr || !changeStarted)
        return;
    // The started change is finished even when the ui-param has turned inactive
    // meanwhile: the undo record and the host's gesture must not stay open until
    // some later gesture closes them.
    checkActiveState();
    bridge->finishParamChange();
    combinable = false;
    changeStarted = false;
    pendingChangeStart = false;
    combineId = -1;
}

void CUIParam::startPendingChange() {
    if (!pendingChangeStart)
        return;
    if (bridge != nullptr && checkActiveState()) {
        bridge->startParamChange(group, combinable, combineId);
        changeStarted = true;
    }
    pendingChangeStart = false;
    combinable = false;
    combineId = -1;
}

// --- Writes ---

void CUIParam::setRealValue(int index, const double* value) {
    startPendingChange();
    if (!checkActiveState())
        return;
    if (bridge != nullptr) {
        bridge->setRealValue(group, element + index, value);
        return;
    }
    sharedAttribute->setValue(ftos(*value, 4));
}

void CUIParam::setAutomationValue(int index, const double* value) {
    startPendingChange();
    if (!checkActiveState())
        return;
    if (bridge != nullptr) {
        bridge->setAutomationValue(group, element + index, value);
        return;
    }
    sharedAttribute->setValue(ftos(*value, 4));
}

void CUIParam::setStringValue(int index, const CString& text) {
    startPendingChange();
    if (!checkActiveState())
        return;
    if (bridge != nullptr) {
        bridge->setStringValue(group, element + index, 0, text);
        return;
    }
    sharedAttribute->setValue(text);
}

void CUIParam::setAutomationValues(int index, int count, const double* values) {
    startPendingChange();
    if (!checkActiveState())
        return;
    if (bridge != nullptr) {
        bridge->setAutomationValues(group, element + index, count, values, false);
        return;
    }
    unsigned long error = sharedAttribute->setValue(ftos(values[0], 4));
    if (error != 0)
        CSystem::echoErrorCodeInfo(error);
}

// --- Reads ---

double CUIParam::getRealValue(int index) {
    return readFirstComponent(*this, index, &CParamBridge::getRealValue, &CParamBridge::getDefRealValue);
}

double CUIParam::getAutomationValue(int index) {
    return readFirstComponent(*this, index, &CParamBridge::getAutomationValue,
                              &CParamBridge::getDefAutomationValue);
}

void CUIParam::getStringValue(int index, CString& text, int mode) {
    if (!checkActiveState()) {
        text = CString::EmptyString;
        return;
    }
    if (bridge == nullptr) {
        text = sharedValueText;
        return;
    }
    const int e = element + index;
    if (e < bridge->getElementCount(group))
        bridge->getStringValue(group, e, 0, text, mode);
    else
        text = bridge->getDefStringValue(e, mode);
}

double CUIParam::getDisplayValue(double value, int displayElement) {
    if (bridge == nullptr)
        return 0.0;
    const CString text = bridge->convertAutomationToStringValue(value, displayElement);
    const int length = text.length();
    if (length > 1 && (text.charAt(length - 1) == 'k' || text.charAt(length - 1) == 'K'))
        return text.substr(0, length - 1).getDouble(0.0) * 1000.0;
    return text.getDouble(0.0);
}

// --- Range actions ---

void CUIParam::reset(int index) {
    if (bridge != nullptr) {
        if (checkActiveState())
            bridge->resetParam(group, index, -1, true);
        return;
    }
    if (sharedAttribute != nullptr)
        sharedAttribute->setValue(sharedAttribute->getStringAttribute("def-value", CString::EmptyString));
}

void CUIParam::copyToGroup(int target) {
    if (target == group || bridge == nullptr)
        return;
    if (!checkActiveState())
        return;
    bridge->startParamChange(target, false, -1);
    // Every component of every element is copied: the bridge reads count elements
    // of all their components from the list, so a list of first components alone
    // would be read past its end for a parameter of several components.
    const int count = bridge->getElementCount(group);
    const int size = componentCount(bridge);
    CArray<double, 32> values;
    values.setItemCount(count > 0 ? count * size : 0);
    for (int i = 0; i < count; ++i) {
        CElementValues read(size);
        bridge->getAutomationValue(group, i, read.values);
        for (int c = 0; c < size; ++c)
            values[i * size + c] = read.values[c];
    }
    bridge->setAutomationValues(target, 0, count, count > 0 ? &values[0] : nullptr, true);
    bridge->finishParamChange();
}

} // namespace kor
