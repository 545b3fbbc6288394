/*
 * Drives edits of a ui-param's values from gestures: drag scaling, wheel shifts, direct scaling
 * and resets. updateUIParams binds "ui-param" for the values and, optionally, "ui-param-count" for
 * the element count, looking up only those still missing. A gesture runs start, then move or
 * setValueManually, then finish: start snapshots the values and the axis, and each new value goes
 * either straight into one change bracket (opened by the first value, closed by finish) or, when
 * "update-fps" created a timer, into pendingValues, which each tick flushes. Wheel shifts remember
 * what they sent per element, so steps quicker than the engine's echo build on each other.
 */
#include "UI/Binding/CUIParamController.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CParamBridge.h"
#include "UI/Binding/CUIParam.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/Controls/CUIParamController")

namespace kor {

namespace {

// Errors passed on by the static handler entries are attributed to the class's header.
constexpr CErrorSource ControllerHeader{"Sources/UI/Controls/CUIParamController.h"};

// Holds a value to the automation range: -0.2 gives 0, 1.3 gives 1.
double clamp01(double v) {
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

// --- Creation and handler table ---

CObject* CUIParamController::create(const CObjectHandlers* handlers) {
    auto* controller = new CUIParamController;
    controller->setHandlers(handlers);
    return controller;
}

void CUIParamController::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    table.regAttr("update-fps", &_attrUpdateFPS);
    table.regEvent("advance-scale", &_onAdvanceScale);
    table.regEvent("finish-scale", &_onFinishScale);
    table.regEvent("scale", &_onScale);
    table.regEvent("start-scale", &_onStartScale);
    table.regEvent("update-timer", &_onUpdateTimer);
}

unsigned long CUIParamController::_attrUpdateFPS(CObject* object) {
    if (unsigned long error = static_cast<CUIParamController*>(object)->attrUpdateFPS())
        return ControllerHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParamController::_onAdvanceScale(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CUIParamController*>(object)->onAdvanceScale(args))
        return ControllerHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParamController::_onFinishScale(CObject* object) {
    if (unsigned long error = static_cast<CUIParamController*>(object)->onFinishScale())
        return ControllerHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParamController::_onScale(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CUIParamController*>(object)->onScale(args))
        return ControllerHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParamController::_onStartScale(CObject* object, CMap<CString, CAttribute>& args) {
    if (unsigned long error = static_cast<CUIParamController*>(object)->onStartScale(args))
        return ControllerHeader.at(object->getFullName()).passOn(error);
    return 0;
}

unsigned long CUIParamController::_onUpdateTimer(CObject* object) {
    if (unsigned long error = static_cast<CUIParamController*>(object)->onUpdateTimer())
        return ControllerHeader.at(object->getFullName()).passOn(error);
    return 0;
}

// --- Lifecycle ---

CUIParamController::~CUIParamController() = default;

unsigned long CUIParamController::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    // With "is-axis-zero" set, calcAxis always gives 0.5.
    axisAtMiddle = getBoolAttribute("is-axis-zero", false);
    cptr<CGlobalSettings*> settings;
    // The global settings are required; without them init fails.
    if (unsigned long error = findObjectChecked(settings, CString("ui.global-settings")))
        return thisSource.at(m_fullName).passOn(error);
    globalSettings = settings;
    return 0;
}

bool CUIParamController::isBindingAlive() {
    if (uiParam == nullptr)
        return false;
    // A released object has left its parent's named children: a lookup by the same
    // path no longer finds it.
    cptr<CUIParam*> param;
    const unsigned long error = findObjectByAttr(param, CString("ui-param"), false);
    // A failed lookup only means the binding is gone, so its error is released and not reported.
    CErrorCodeInfo::release(error);
    if (error != 0 || static_cast<CUIParam*>(param) != uiParam)
        return false;
    // A ui-param bound to a shared attribute has no bridge left to check.
    if (uiParam->bridge == nullptr)
        return true;
    cptr<CParamBridge*> bridge;
    const unsigned long bridgeError = uiParam->findObjectByAttr(bridge, CString("bridge"), false);
    CErrorCodeInfo::release(bridgeError);
    return bridgeError == 0 && static_cast<CParamBridge*>(bridge) == uiParam->bridge;
}

void CUIParamController::releaseBridges() {
    // There is something to end only when a gesture runs, a bracket is open or buffered values
    // wait.
    if (gestureActive || holding || pendingValues.getCount() > 0) {
        if (isBindingAlive()) {
            // finish flushes the buffered values and closes the bracket on the live ui-param.
            finish(true);
        } else {
            // Whatever the gesture opened went with its ui-param or its bridge.
            dragInfo.stop();
            pendingValues.clear();
            startValues.setItemCount(0);
            holding = false;
            gestureActive = false;
        }
    }
    // The base release runs in both cases, after the gesture state is settled.
    CView::releaseBridges();
}

// --- The two ui-params, the element count and the axis ---

void CUIParamController::updateUIParams() {
    if (uiParam == nullptr) {
        cptr<CUIParam*> found;
        CErrorCodeInfo::echoAndRelease(findObjectByAttr(found, CString("ui-param"), false));
        uiParam = found;
    }
    if (countUIParam == nullptr) {
        cptr<CUIParam*> found;
        CErrorCodeInfo::echoAndRelease(findObjectByAttr(found, CString("ui-param-count"), false));
        countUIParam = found;
    }
}

int CUIParamController::getUIElementCount() {
    // The count ui-param's real value is rounded: 3.6 gives 4 elements.
    if (countUIParam != nullptr)
        return static_cast<int>(std::lround(countUIParam->getRealValue(0)));
    if (uiParam == nullptr)
        return 0;
    // A shared attribute counts as one value.
    if (uiParam->sharedAttribute != nullptr)
        return 1;
    // An inactive bridge binding offers no elements.
    if (!uiParam->checkActiveState())
        return 0;
    return uiParam->bridge->getElementCount(uiParam->group);
}

double CUIParamController::calcAxis() {
    const int count = getUIElementCount();
    if (axisAtMiddle || count < 1)
        return 0.5;
    // Since the minimum starts at 1 and the maximum at 0, values 0.2, 0.5 and 0.8 give an axis of
    // 0.5, and a single value v gives v.
    double minimum = 1.0;
    double maximum = 0.0;
    for (int e = 0; e < count; ++e) {
        const double v = uiParam->getAutomationValue(e);
        minimum = v < minimum ? v : minimum;
        maximum = v > maximum ? v : maximum;
    }
    return (minimum + maximum) * 0.5;
}

// --- Handing values over ---

void CUIParamController::openBracket() {
    // One bracket per gesture, opened by the first value handed over and closed only by finish.
    if (holding)
        return;
    uiParam->beginChange(false, -1);
    holding = true;
}

void CUIParamController::handOver(int e, double v) {
    if (updateTimer != nullptr) {
        // With a timer, only the latest value per element waits for the next tick.
        pendingValues.insertNode(e)->value = v;
        return;
    }
    openBracket();
    uiParam->setAutomationValue(e, &v);
}

unsigned long CUIParamController::onUpdateTimer() {
    if (uiParam != nullptr)
        for (const auto* node = pendingValues.getFirstNode(); node != nullptr; node = pendingValues.getNextNode(node)) {
            openBracket();
            uiParam->setAutomationValue(node->key, &node->value);
        }
    // Values are cleared even without a ui-param, so values for a lost binding are dropped.
    pendingValues.clear();
    return 0;
}

// --- Gestures ---

void CUIParamController::start(CChangeMode mode, int first, int count, CUIParamController* linked) {
    // A gesture that still runs (its caller never finished it) is finished first, so
    // its values go out and its undo record closes before the new one starts.
    if (gestureActive || holding)
        finish(true);
    updateUIParams();
    if (uiParam == nullptr)
        return;
    // Without global settings the factor is 0, and dragging changes nothing.
    dragFactor = globalSettings != nullptr ? globalSettings->m_dragFactor : 0.0;
    changeMode = mode;
    // -1 for either argument means every element from 0 on.
    if (first == -1 || count == -1) {
        firstElement = 0;
        count = getUIElementCount();
    } else {
        firstElement = first;
    }
    // A negative count gives an empty snapshot, so the gesture moves nothing.
    startValues.setItemCount(count > 0 ? count : 0);
    for (int i = 0; i < startValues.getCount(); ++i)
        startValues[i] = uiParam->getAutomationValue(firstElement + i);
    axis = calcAxis();
    holdCursor = mode != cmManual;
    // A linked tracker follows its leader's motion: the cursor is the leader's, so
    // its end leaves the cursor where it is (put back, it would take from the
    // leader's travel when a follower restarts during the drag).
    CErrorCodeInfo::echoAndRelease(dragInfo.start(this, linked != nullptr ? &linked->dragInfo : nullptr, true, holdCursor,
                              holdCursor && linked == nullptr));
    // No bracket is open yet, so a gesture that never moves opens no undo record.
    holding = false;
    gestureActive = true;
}

double CUIParamController::move(bool fine, bool invert, bool autoLimit) {
    if (!gestureActive || changeMode == cmManual)
        return 0.0;
    updateUIParams();
    if (uiParam == nullptr)
        return 0.0;
    // Discrete parameters ignore fine mode.
    const bool discrete = uiParam->checkActiveState() && uiParam->bridge != nullptr && uiParam->bridge->isDiscrete();
    dragInfo.update(fine && !discrete);
    // Once the cursor has moved beyond kHoldCursorDistance, it is held for the rest of the drag.
    if (holdCursor && dragInfo.getCursorDistance() > kHoldCursorDistance)
        dragInfo.holdCursor();
    const double d = invert ? -dragInfo.posY : dragInfo.posY;
    double firstValue = 0.0;
    for (int i = 0; i < startValues.getCount(); ++i) {
        // With axis 0.5, a start value of 0.8 and d·dragFactor of 0.5, scale mode gives 0.5 +
        // 0.3·0.5 = 0.65, and the other mode gives 0.8 − 0.5 = 0.3.
        double v = changeMode == cmScale ? axis + (startValues[i] - axis) * (1.0 - d * dragFactor)
                                         : startValues[i] - d * dragFactor;
        // A raw value that leaves [0, 1] by more than the tolerance switches the drag to automatic
        // limits; the value is still clamped below.
        if (autoLimit && (v < -0.0001 || v > 1.0001))
            dragInfo.setMinMaxAuto();
        v = clamp01(v);
        handOver(firstElement + i, v);
        if (i == 0)
            firstValue = v;
    }
    // The first element's clamped value, or 0 for an empty gesture.
    return firstValue;
}

void CUIParamController::setValueManually(double value) {
    updateUIParams();
    if (uiParam == nullptr || !gestureActive || changeMode != cmManual)
        return;
    const double v = clamp01(value);
    for (int i = 0; i < startValues.getCount(); ++i)
        handOver(firstElement + i, v);
}

void CUIParamController::shift(double delta, int first, int count, bool fine) {
    // A shift is ignored while a gesture's bracket is open.
    if (holding)
        return;
    updateUIParams();
    if (uiParam == nullptr)
        return;
    // The discrete stepping is used only when no gesture snapshot exists.
    const bool discrete = startValues.getCount() == 0 && uiParam->checkActiveState() &&
                          uiParam->bridge != nullptr && uiParam->bridge->isDiscrete();
    double step = 0.0;
    // With a delta of 1, a wheel factor of 0.01 and a shift factor of 0.1, a fine step is 0.001;
    // without settings a continuous step is 0.
    if (!discrete && globalSettings != nullptr)
        step = delta * globalSettings->m_mouseWheelFactor * (fine ? globalSettings->m_shiftKeyFactor : 1.0);
    // Passed as combinable, with the element as id when exactly one element is shifted and -1
    // otherwise.
    uiParam->beginChange(true, count == 1 ? first : -1);
    for (int e = first; e < first + count; ++e) {
        if (discrete) {
            // One real unit, kept within the parameter's range: a step past an end
            // would leave an enumeration's values.
            double r = uiParam->getRealValue(e) + (delta > 0.01 ? 1.0 : -1.0);
            const double low = uiParam->bridge->getMinValue(0);
            const double high = uiParam->bridge->getMaxValue(0);
            if (r > high)
                r = high;
            if (r < low)
                r = low;
            uiParam->setRealValue(e, &r);
        } else {
            // Steps quicker than the engine's echo go on from the last value sent,
            // not from the mirror that still shows an older one: none is lost.
            const double mirrored = uiParam->getAutomationValue(e);
            const double v = clamp01(wheelBase(e, mirrored) + step);
            uiParam->setAutomationValue(e, &v);
            noteWheelStep(e, mirrored, v);
        }
    }
    uiParam->endChange();
    // A running gesture's snapshot moves with the shift, so the next move starts from the shifted
    // values; a discrete step adds 0.
    if (gestureActive)
        for (int i = 0; i < startValues.getCount(); ++i) {
            const int e = firstElement + i;
            if (e >= first && e < first + count)
                startValues[i] += step;
        }
}

namespace {
bool sameValue(double a, double b) {
    // The tolerance within which a mirrored value counts as one that was sent.
    return std::fabs(a - b) < 1e-9;
}
} // namespace

// With read 0.40 and sent values 0.42 and 0.44, a mirror of 0.42 means an echo is on the way, so
// the base is 0.44; a mirror of 0.44 ends the run and becomes the base.
double CUIParamController::wheelBase(int e, double mirrored) {
    auto* run = wheelRuns.findNode(e);
    if (run == nullptr)
        return mirrored;
    const CArray<double, 8>& sent = run->value.sent;
    bool onTheWay = sameValue(mirrored, run->value.read);
    for (int i = 0; i + 1 < sent.getCount() && !onTheWay; ++i)
        onTheWay = sameValue(mirrored, sent[i]);
    if (onTheWay && sent.getCount() > 0)
        return sent[sent.getCount() - 1];
    // The echo of the last step is in, or another change came: a new run.
    wheelRuns.deleteNode(run);
    return mirrored;
}

void CUIParamController::noteWheelStep(int e, double mirrored, double sent) {
    auto* run = wheelRuns.findNode(e);
    // A new run records the mirrored value that was seen before its first step.
    if (run == nullptr) {
        run = wheelRuns.insertNode(e);
        run->value.read = mirrored;
        run->value.sent.setItemCount(0);
    }
    // A long run keeps its latest values: older echoes are long in by then.
    if (run->value.sent.getCount() >= 32)
        run->value.sent.removeAt(0);
    run->value.sent.add(sent);
}

void CUIParamController::scale(double factor, int first, int count) {
    updateUIParams();
    if (uiParam == nullptr)
        return;
    const double pivot = calcAxis();
    // -1 for either argument scales every element.
    if (first == -1 || count == -1) {
        first = 0;
        count = getUIElementCount();
    }
    uiParam->beginChange(false, -1);
    for (int e = first; e < first + count; ++e) {
        // With pivot 0.5 and factor 2, 0.6 gives 0.7, and 0.9 gives 1.3, clamped to 1.
        const double v = clamp01((uiParam->getAutomationValue(e) - pivot) * factor + pivot);
        uiParam->setAutomationValue(e, &v);
    }
    uiParam->endChange();
}

void CUIParamController::reset(int first, int count) {
    updateUIParams();
    if (uiParam == nullptr)
        return;
    if (first == -1 || count == -1) {
        first = 0;
        count = getUIElementCount();
    }
    // Each element is reset by its own ui-param reset.
    for (int e = first; e < first + count; ++e)
        uiParam->reset(e);
}

void CUIParamController::finish(bool) {
    // Flushed first, so the buffered values fall inside the bracket before it closes.
    if (updateTimer != nullptr)
        CErrorCodeInfo::echoAndRelease(onUpdateTimer());
    if (holding) {
        uiParam->endChange();
        holding = false;
    }
    if (gestureActive)
        dragInfo.stop();
    startValues.setItemCount(0);
    gestureActive = false;
}

// --- Events and the update timer ---

unsigned long CUIParamController::onStartScale(CMap<CString, CAttribute>& args) {
    start(cmScale, argInt(args, "element", -1), argInt(args, "element-count", -1), nullptr);
    return 0;
}

unsigned long CUIParamController::onScale(CMap<CString, CAttribute>& args) {
    scale(argDouble(args, "scale", 0.0), argInt(args, "element", -1),
          argInt(args, "element-count", -1));
    return 0;
}

unsigned long CUIParamController::onAdvanceScale(CMap<CString, CAttribute>& args) {
    // "is-shift" selects fine motion, with no inversion and no automatic limits.
    move(argBool(args, "is-shift", false), false, false);
    return 0;
}

unsigned long CUIParamController::onFinishScale() {
    finish(true);
    return 0;
}

unsigned long CUIParamController::attrUpdateFPS() {
    const int fps = getIntAttribute("update-fps", 0);
    // An fps below 1 removes the timer, and later values are then handed over directly.
    if (fps < 1) {
        if (updateTimer != nullptr) {
            unlistenObject(updateTimer->getFullName(), CString("tick"));
            updateTimer->releaseBridged();
            updateTimer = nullptr;
        }
        return 0;
    }
    if (updateTimer == nullptr) {
        CMap<CString, CAttribute> attributes;
        attributes.insertNode("fps")->value.setInt(fps);
        CObject* timer = nullptr;
        // The timer is created as the child "update-timer", and its "tick" is routed to
        // onUpdateTimer.
        if (unsigned long error =
                createChild(timer, CString("core:timer"), CString("update-timer"), false, &attributes, nullptr))
            return thisSource.at(m_fullName).passOn(error);
        updateTimer = timer;
        listenObject(updateTimer->getFullName(), CString("tick"), CString("update-timer"));
        return 0;
    }
    // An existing timer only takes the new rate.
    if (unsigned long error = updateTimer->setAttribute(CString("fps"), fps, true))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
