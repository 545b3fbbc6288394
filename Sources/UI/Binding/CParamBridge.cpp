/*
 * Default behaviour for a parameter bridge: every query answers zero, an empty string, false or a
 * null parameter info, and every setter, copy, reset and change notification does nothing.
 * Out-parameters are still written, so callers always receive a defined value.
 */
#include "UI/Binding/CParamBridge.h"

namespace kor {

CParamBridge::~CParamBridge() = default;

double CParamBridge::convertAutomationToRealValue(double, int) {
    return 0.0;
}

CString CParamBridge::convertAutomationToStringValue(double, int, int) {
    return CString();
}

CString CParamBridge::convertAutomationToStringValue(double, int) {
    return CString();
}

CString CParamBridge::convertRealToStringValue(double, int, int) {
    return CString();
}

CString CParamBridge::convertRealToStringValue(double, int) {
    return CString();
}

void CParamBridge::copyGroupToGroup(int, int, int) {}

void CParamBridge::finishParamChange() {}

// Writes only out[0], so out must point to at least one element.
void CParamBridge::getAutomationValue(int, int, double* out) {
    out[0] = 0.0;
}

double CParamBridge::getDefAutomationValue(int) {
    return 0.0;
}

double CParamBridge::getDefRealValue(int) {
    return 0.0;
}

CString CParamBridge::getDefStringValue(int, int) {
    return CString();
}

CString CParamBridge::getDefStringValue(int) {
    return CString();
}

int CParamBridge::getElementCount(int) {
    return 0;
}

bool CParamBridge::getHasChanged() const {
    return false;
}

double CParamBridge::getMaxValue(int) const {
    return 0.0;
}

double CParamBridge::getMinValue(int) const {
    return 0.0;
}

// Callers must handle the null parameter info that this default gives.
CAudioParamInfo* CParamBridge::getParamInfo() {
    return nullptr;
}

void CParamBridge::getRealValue(int, int, double* out) {
    out[0] = 0.0;
}

// The text is reset rather than left as it was, so a caller never keeps stale content.
void CParamBridge::getStringValue(int, int, int, CString& text, int) {
    text = CString();
}

void CParamBridge::getStringValue(int, int, int, CString& text) {
    text = CString();
}

// Reporting inactive and not discrete, with zero elements and a 0 to 0 range, describes a
// parameter with no values.
bool CParamBridge::isActive() const {
    return false;
}

bool CParamBridge::isDiscrete() {
    return false;
}

bool CParamBridge::isSingleGroup() {
    return false;
}

void CParamBridge::resetParam(int, int, int, bool) {}

void CParamBridge::setAutomationValue(int, int, const double*) {}

void CParamBridge::setAutomationValues(int, int, int, const double*, bool) {}

void CParamBridge::setRealValue(int, int, const double*) {}

void CParamBridge::setStringValue(int, int, int, const CString&) {}

void CParamBridge::setUndoDataId(int) {}

void CParamBridge::startParamChange(int, bool, int) {}

} // namespace kor
