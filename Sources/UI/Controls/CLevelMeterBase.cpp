/*
 * Shared core of the level meters. It reads the common settings and attaches the listeners, of
 * which at least one is required, and it lets the "ui-param-corr-freqs" ui-param set every
 * listener's channel count. A "freeze" event freezes or thaws all listeners and remembers a source
 * object, which gets "is-active" 0 when the meter is released. exportValues writes each channel's
 * formatted level from the first listener into the optional "out-value-list". It also computes the
 * combined peak and level of the active channels into the attributes "sum-peak" and "sum-value",
 * as decibels unless "is-raw-data" is set.
 */
#include "UI/Controls/CLevelMeterBase.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Core/System/CSystem.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Text/CValueList.h"

KOR_ERROR_SOURCE("Sources/UI/CLevelMeterBase")

namespace kor {

CObject* CLevelMeterBase::create(const CObjectHandlers* handlers) {
    CLevelMeterBase* object = new CLevelMeterBase;
    object->setHandlers(handlers);
    return object;
}

void CLevelMeterBase::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regEvent("freeze", &CLevelMeterBase::_onFreeze);
}

unsigned long CLevelMeterBase::_onFreeze(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long err = static_cast<CLevelMeterBase*>(object)->onFreeze(args))
        return thisSource.passOn(err);
    return 0;
}

CLevelMeterBase::~CLevelMeterBase() = default;

unsigned long CLevelMeterBase::init() {
    if (unsigned long err = CView::init())
        return thisSource.at(getFullName()).passOn(err);
    isCorrelometer = getBoolAttribute(CString("is-corr"), false);
    isExportPeaks = getBoolAttribute(CString("is-export-peaks"), false);
    isInverted = getBoolAttribute(CString("is-inverted"), false);
    isRawData = getBoolAttribute(CString("is-raw-data"), false);
    outFormat.read(*this, "out-format");
    // "out-value-list" is optional; without it, exportValues still computes the sums.
    cptr<CValueList*> list;
    if (unsigned long err = findObjectByAttr(list, CString("out-value-list"), false))
        return thisSource.at(getFullName()).passOn(err);
    outValueList = list;
    return 0;
}

unsigned long CLevelMeterBase::initChilds() {
    if (unsigned long err = CView::initChilds())
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = initListenerOwner(this))
        return thisSource.at(getFullName()).passOn(err);
    if (listeners.getCount() == 0)
        return thisSource.at(getFullName())
            .raise("@korstr_CLevelMeterBase_init_NoListeners At least one listener object is required.");
    // Applied once the listeners exist, so they start with the ui-param's channel count.
    if (corrFreqsParam != nullptr)
        if (unsigned long err = updateParamState(corrFreqsParam, 0, 0))
            return thisSource.at(getFullName()).passOn(err);
    return 0;
}

void CLevelMeterBase::performRelease() {
    if (freezeSourcePath.length() > 0)
        if (CObject* source = findObjectInternal(freezeSourcePath)) {
            // A failure is only echoed, so the view's release still runs.
            unsigned long err = source->setAttribute(CString("is-active"), 0, true);
            if (err)
                CSystem::echoErrorCodeInfo(err);
        }
    CView::performRelease();
}

void CLevelMeterBase::registerParam(CUIParam* param) {
    if (param != nullptr && param->getStringAttribute(CString("name"), CString()) == CString("ui-param-corr-freqs"))
        corrFreqsParam = param;
}

unsigned long CLevelMeterBase::updateParamState(CUIParam* param, int, int) {
    if (param == nullptr || param != corrFreqsParam)
        return 0;
    // The count is 1 for a shared attribute, the bridge's element count for the group while the
    // ui-param is active, and 0 otherwise; every listener gets the same count.
    int channels = 0;
    if (param->sharedAttribute != nullptr)
        channels = 1;
    else if (param->checkActiveState() && param->bridge != nullptr)
        channels = param->bridge->getElementCount(param->group);
    for (int i = 0; i < listeners.getCount(); ++i)
        listeners[i]->setChannelCount(channels, 1);
    return 0;
}

unsigned long CLevelMeterBase::onFreeze(CMap<CString, CAttribute>& args) {
    CString source;
    if (const auto* node = args.findNode(CString("source")))
        if (const CString* text = node->value.getString())
            source = *text;
    // If the source cannot be found, the path stays empty and release deactivates nothing.
    CObject* found = source.length() > 0 ? findObjectInternal(source) : nullptr;
    freezeSourcePath = found != nullptr ? found->getFullName() : CString();
    // A missing or non-boolean "state" counts as false, which freezes the listeners; true thaws
    // them.
    bool state = false;
    if (const auto* node = args.findNode(CString("state")))
        if (!node->value.getBool(state))
            state = false;
    for (int i = 0; i < listeners.getCount(); ++i)
        listeners[i]->setIsFrozen(!state);
    return 0;
}

CString CLevelMeterBase::formatValue(double level) const {
    // The negated test sends NaN to "-inf", along with any level below −300.
    if (!(level >= -300.0))
        return CString("-inf");
    return outFormat.apply(level, kTextBufferSize);
}

unsigned long CLevelMeterBase::exportValues() {
    if (listeners.getCount() == 0)
        return 0;
    CLevelMeterListener* first = listeners[0];
    const int n = first->getChannelCount();
    if (outValueList != nullptr) {
        outValueList->values.setItemCount(0);
        if (n > 0) {
            // An inactive channel shows the value of the lowest active channel, so the list holds
            // one entry per channel; it is sent even when empty.
            int lowest = -1;
            for (int c = 0; c < n && lowest < 0; ++c)
                if (first->isChannelActive(c))
                    lowest = c;
            for (int c = 0; c < n; ++c) {
                const int shown = first->isChannelActive(c) ? c : lowest;
                outValueList->values.add(formatValue(first->getChannelValue(shown, isExportPeaks).value));
            }
        }
        if (unsigned long err = outValueList->sendValuesChanged())
            return thisSource.at(getFullName()).passOn(err);
    }
    activeChannelCount = 0;
    for (int c = 0; c < n; ++c)
        if (first->isChannelActive(c))
            ++activeChannelCount;
    double sp = 0.0;
    double sv = 0.0;
    // The combined values are the root mean square of the active channels' combos: 0.5 and 1.0
    // give √0.625 ≈ 0.79, which is about −2.04 dB.
    if (activeChannelCount > 0)
        for (int c = 0; c < n; ++c) {
            if (!first->isChannelActive(c))
                continue;
            const double p = first->calcChannelCombo(c, true);
            const double v = first->calcChannelCombo(c, false);
            sp += p * p / activeChannelCount;
            sv += v * v / activeChannelCount;
        }
    double peak = std::sqrt(sp);
    double level = std::sqrt(sv);
    if (!std::isfinite(peak))
        peak = 0.0;
    if (!std::isfinite(level))
        level = 0.0;
    if (getIsRawData()) {
        sumPeak = {true, peak};
        sumValue = {true, level};
    } else {
        // The 1e-20 keeps the logarithm finite: a combined value of 0 becomes −400 dB, which
        // formatValue shows as "-inf".
        sumPeak = {peak > -1e-9, 20.0 * std::log10(std::fabs(peak) + 1e-20)};
        sumValue = {level > -1e-9, 20.0 * std::log10(std::fabs(level) + 1e-20)};
    }
    if (unsigned long err = setAttribute(CString("sum-peak"), formatValue(sumPeak.value), true))
        return thisSource.at(getFullName()).passOn(err);
    if (unsigned long err = setAttribute(CString("sum-value"), formatValue(sumValue.value), true))
        return thisSource.at(getFullName()).passOn(err);
    return 0;
}

} // namespace kor
