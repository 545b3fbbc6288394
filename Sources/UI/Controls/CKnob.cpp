// The knob: film-strip drawing of one parameter element, linear and radial drags,
// the wheel, the double-click reset and the linked knob.
#include "UI/Controls/CKnob.h"

#include <cmath>

#include "Core/Foundation/cptr.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Binding/CUIParamController.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Views/EventArgs.h"

// Errors passed on from this file are tagged with this source name through thisSource.
KOR_ERROR_SOURCE("Sources/UI/Controls/CKnob")

namespace kor {

namespace {

// Used only by the static _attrElement wrapper, so its errors carry the header's source name
// instead of this file's.
constexpr CErrorSource KnobHeader{"Sources/UI/Controls/CKnob.h"};
// 1 / (2π): radians to turns.
constexpr double kTurnsPerRadian = 0.15915494309189535;
// Longer chains of linked knobs than this are not followed.
constexpr int kMaxLinkChain = 64;
// Codes compared with the "button" argument in onMouseMove to tell which button drives the drag.
constexpr int kButtonL = 'L';
constexpr int kButtonR = 'R';

} // namespace

CObject* CKnob::create(const CObjectHandlers* handlers) {
    auto* knob = new CKnob;
    knob->setHandlers(handlers);
    return knob;
}

void CKnob::registerHandlers(CObjectHandlers& table) {
    CView::registerHandlers(table);
    // A change of "element" runs attrElement, which re-checks activity and the shown value.
    table.regAttr("element", &CKnob::_attrElement);
}

unsigned long CKnob::_attrElement(CObject* object) {
    if (unsigned long error = static_cast<CKnob*>(object)->attrElement())
        return KnobHeader.at(object->getFullName()).passOn(error);
    return 0;
}

CKnob::~CKnob() = default;

// --- Life ---

unsigned long CKnob::init() {
    if (unsigned long error = CView::init())
        return thisSource.at(m_fullName).passOn(error);
    // Link state starts off; only "is-link-inversed" is configurable.
    isLinkActive = false;
    isLinkInverted = false;
    isLinkInversed = getBoolAttribute("is-link-inversed", false);
    // Centre and radii are fractions of the view's size and are turned into pixels in
    // handleViewAreaUpdate. The zones are in turns, as returned by turnPosition.
    centerX = getDoubleAttribute("center-x", 0.0);
    centerY = getDoubleAttribute("center-y", 0.0);
    zoneStart = getDoubleAttribute("zone-start", 0.0);
    zoneEnd = getDoubleAttribute("zone-end", 0.0);
    innerRadius = getDoubleAttribute("inner-radius", 0.0);
    outerRadius = getDoubleAttribute("outer-radius", 0.0);
    cptr<CColorSwatch*> swatch;
    // The colour swatch is required; init stops here without it.
    if (unsigned long error = findObjectByAttr(swatch, CString("color-swatch"), true))
        return thisSource.at(m_fullName).passOn(error);
    colorSwatch = swatch;
    colorIndex = getIntAttribute("color-index", 0);
    element = getIntAttribute("element", 0);
    cptr<CGlobalSettings*> settings;
    // The global settings object is required; it decides radial dragging and whether labels show.
    if (unsigned long error = findObjectChecked(settings, CString("ui.global-settings")))
        return thisSource.at(m_fullName).passOn(error);
    globalSettings = settings;
    if (colors != nullptr) {
        // Each name is written only when it changes (the table then rebuilds).
        colors->setSlotColor(0, CString());
        colors->setSlotColor(1, CString("Indicator"));
        colors->setSlotColor(2, CString("/") + colorSwatch->getColorName(colorIndex));
    }
    return 0;
}

unsigned long CKnob::initChilds() {
    if (unsigned long error = CView::initChilds())
        return thisSource.at(m_fullName).passOn(error);
    // The controller is required. The knob labels are optional: a null knobLabels is checked
    // before each use.
    controller = dynamic_cast<CUIParamController*>(findObjectInternal(CString(".ui-param-controller")));
    if (controller == nullptr)
        return thisSource.at(m_fullName)
            .raise("@korstr_CKnob_init_NoParamController Unable to locate UI parameter controller.");
    knobLabels = dynamic_cast<CKnobLabels*>(findObjectInternal(CString(".knob-labels")));
    // Activity is checked once the children exist, so a knob with a negative element starts
    // disabled.
    if (unsigned long error = checkActivity())
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Parameter ---

void CKnob::registerParam(CUIParam* param) {
    // Only a parameter whose "name" is "ui-param" is kept; a later one with that name replaces the
    // earlier one.
    if (param != nullptr && param->getStringAttribute(CString("name"), CString()) == CString("ui-param"))
        uiParam = param;
}

void CKnob::activateParam(CUIParam* param) {
    if (param != nullptr && param == uiParam)
        CErrorCodeInfo::echoAndRelease(checkActivity());
}

void CKnob::deactivateParam(CUIParam* param) {
    if (param != nullptr && param == uiParam)
        CErrorCodeInfo::echoAndRelease(checkActivity());
}

unsigned long CKnob::updateParamState(CUIParam* param, int, int) {
    if (param == nullptr || param != uiParam || element < 0)
        return 0;
    // An inactive parameter shows 0. The knob redraws only when the value moves by more than
    // double epsilon, so repeated identical updates cost no drawing.
    const double value = uiParam->checkActiveState() ? uiParam->getAutomationValue(element) : 0.0;
    if (std::fabs(value - shownValue) > 2.220446049250313e-16) {
        shownValue = value;
        redraw();
    }
    return 0;
}

unsigned long CKnob::attrElement() {
    const int value = getIntAttribute("element", 0);
    // Setting the same element again does nothing. A new element re-checks activity, and the shown
    // value is refreshed only for a non-negative element.
    if (value == element)
        return 0;
    element = value;
    if (unsigned long error = checkActivity())
        return thisSource.at(m_fullName).passOn(error);
    if (element >= 0)
        if (unsigned long error = updateParamState(uiParam, 0, 0))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CKnob::checkActivity() {
    // Disabled for a negative element, or when a parameter is registered and inactive. With no
    // parameter yet, only the element decides.
    const bool disabled = element < 0 || (uiParam != nullptr && !uiParam->checkActiveState());
    if (unsigned long error = setIsDisabled(disabled))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Layout and drawing ---

unsigned long CKnob::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
    if (unsigned long error = CView::handleViewAreaUpdate(total, clip))
        return thisSource.at(m_fullName).passOn(error);
    // Both radii scale with the width only. Example on a 64 × 48 view: centre 0.5, 0.5 gives 32,
    // 24 px, and an outer radius of 0.5 gives 32 px.
    getAlignedImageCoords(0, true, -1, -1, totalClipRegionIndex, imagePos);
    centerXPx = centerX * total.width;
    centerYPx = centerY * total.height;
    innerRadiusPx = innerRadius * total.width;
    outerRadiusPx = outerRadius * total.width;
    // The range is cached for draw; an empty range (first greater than last) makes draw return at
    // once.
    const CRange range = getRange();
    rangeFirst = range.first;
    rangeLast = range.last;
    return 0;
}

void CKnob::draw() {
    if (rangeFirst > rangeLast)
        return;
    // Example: range 0..63 and value 0.5 give 31.5, which rounds to frame 32. Values outside 0..1
    // are clamped first.
    const double v = shownValue < 0.0 ? 0.0 : (shownValue > 1.0 ? 1.0 : shownValue);
    // std::round rounds half away from zero.
    const int frame = static_cast<int>(std::round(v * (rangeLast - rangeFirst)));
    // A frame with no image draws nothing instead of failing.
    if (getImage(frame, true) == nullptr)
        return;
    drawImage(frame, true, imagePos, totalClipRegionIndex, 1.0, false, false);
}

// --- Radial rule ---

double CKnob::radialValue(double p, double zs, double ze) {
    // For a travel that wraps past 1, for example zs 0.6 and ze 0.4, the dead zone between them
    // snaps to the nearer end: p 0.55 gives 0 and p 0.45 gives 1. The travel is 1 − 0.6 + 0.4 =
    // 0.8 long, so p 0.2 gives 0.75, p 0.8 gives 0.25, and p 0.4 gives 1.
    if (ze < p && p < zs)
        return p > (zs + ze) * 0.5 ? 0.0 : 1.0;
    // The travel's end itself belongs to the part before it: taken by the last
    // formula it would give a value below 0.
    if (p < ze || (p == ze && ze < zs))
        return (1.0 - zs + p) / (1.0 - zs + ze);
    return (p - zs) / (1.0 - zs + ze);
}

double CKnob::turnPosition(double x, double y) const {
    // atan2 returns −π..π, which scales to −0.5..0.5 and is shifted to 0..1 turns around the
    // centre in pixels.
    return std::atan2(y - centerYPx, x - centerXPx) * kTurnsPerRadian + 0.5;
}

double CKnob::setOuterValue(double x, double y) {
    // In radial mode every move sets the value absolutely from the angle, without offsets.
    const double value = radialValue(turnPosition(x, y), zoneStart, zoneEnd);
    if (controller != nullptr)
        controller->setValueManually(value);
    return value;
}

// --- Gestures ---

void CKnob::startDrag(bool isInner, double x, double y, bool isDoubleClick, CKnob* leader) {
    // A negative element or a missing controller ignores the gesture entirely.
    if (element < 0 || controller == nullptr)
        return;
    if (isDoubleClick) {
        // A double click resets the element and sets no drag mode.
        controller->reset(element, 1);
    } else if (globalSettings != nullptr && globalSettings->m_radialKnobMode && !isInner) {
        dragMode = 2;
        controller->start(CUIParamController::cmManual, element, 1, nullptr);
        setOuterValue(x, y);
    } else {
        dragMode = 1;
        // A follower's controller is started with its leader's controller.
        controller->start(CUIParamController::cmOffset, element, 1,
                          leader != nullptr ? leader->controller : nullptr);
    }
    // The leader is recorded for the cycle walk in engageLink; the link flags start off for the
    // new gesture.
    gestureLeader = leader;
    isLinkActive = false;
    isLinkInverted = false;
    updateLinkedKnob();
}

void CKnob::endGesture() {
    dragMode = 0;
    gestureLeader = nullptr;
    if (controller != nullptr)
        controller->finish(true);
    // Only a link this knob engaged is stopped. The followed knob's own endGesture then stops its
    // own follower, down the chain.
    if (isLinkActive && linkedKnob != nullptr)
        linkedKnob->stopDrag();
    isLinkActive = false;
    isLinkInverted = false;
}

void CKnob::stopDrag() {
    endGesture();
}

void CKnob::engageLink(double x, double y, bool isDoubleClick) {
    if (linkedKnob == nullptr)
        return;
    int steps = 0;
    // The walk follows leaders from this knob. If the linked knob is this knob or any leader of
    // it, nothing is engaged, which keeps A→B→A loops from starting. At most 64 steps are taken.
    for (CKnob* k = this; k != nullptr && steps < kMaxLinkChain; k = k->gestureLeader, ++steps)
        if (k == linkedKnob)
            return;
    isLinkActive = true;
    // The follower drags by offset when this knob does. Otherwise it takes the outer path, radial
    // only under the global setting, at this knob's press point.
    linkedKnob->startDrag(dragMode == 1, x, y, isDoubleClick, this);
}

void CKnob::disengageLink() {
    if (linkedKnob != nullptr)
        linkedKnob->stopDrag();
    isLinkActive = false;
}

void CKnob::checkLinkedKnob(bool isCtrl, double x, double y, bool isDoubleClick) {
    // Ctrl held engages the link once; releasing Ctrl drops it.
    if (isCtrl) {
        if (!isLinkActive)
            engageLink(x, y, isDoubleClick);
    } else if (isLinkActive) {
        disengageLink();
    }
}

void CKnob::updateLinkedKnob() {
    // Once a linked knob is found it is kept. A failed lookup is echoed, and a knob linked to
    // itself stays null, so the lookup runs again next time.
    if (linkedKnob != nullptr)
        return;
    cptr<CKnob*> knob;
    const unsigned long error = findObjectByAttr(knob, CString("linked-knob"), false);
    if (error != 0) {
        CErrorCodeInfo::echoAndRelease(error);
        return;
    }
    linkedKnob = static_cast<CKnob*>(knob) == this ? nullptr : static_cast<CKnob*>(knob);
}

bool CKnob::pressAt(double x, double y, bool isDoubleClick) {
    const double dx = x - centerXPx, dy = y - centerYPx;
    const double d2 = dx * dx + dy * dy;
    // Example: inner radius 10 px and outer 30 px. A press 20 px from the centre starts a radial
    // drag. A press 40 px away returns false, and the caller then skips the link step.
    if (d2 < innerRadiusPx * innerRadiusPx)
        startDrag(true, x, y, isDoubleClick, nullptr);
    else if (d2 < outerRadiusPx * outerRadiusPx)
        startDrag(false, x, y, isDoubleClick, nullptr);
    else
        return false;
    return true;
}

// --- Mouse ---

unsigned long CKnob::onMousePress(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMousePress(args))
        return thisSource.at(m_fullName).passOn(error);
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    const bool isCtrl = argBool(args, "is-ctrl"), isDoubleClick = argBool(args, "is-double-click");
    if (!pressAt(x, y, isDoubleClick))
        return 0;
    // A left press links only with Ctrl; a right press links always.
    checkLinkedKnob(isCtrl, x, y, isDoubleClick);
    return 0;
}

unsigned long CKnob::onMousePressR(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMousePressR(args))
        return thisSource.at(m_fullName).passOn(error);
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    const bool isDoubleClick = argBool(args, "is-double-click");
    if (!pressAt(x, y, isDoubleClick))
        return 0;
    if (!isLinkActive)
        engageLink(x, y, isDoubleClick);
    return 0;
}

unsigned long CKnob::onMouseMove(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMouseMove(args))
        return thisSource.at(m_fullName).passOn(error);
    if (dragMode == 0 || controller == nullptr)
        return 0;
    const int button = argInt(args, "button");
    const bool isButtonL = argBool(args, "is-button-l"), isButtonR = argBool(args, "is-button-r");
    const bool isShift = argBool(args, "is-shift"), isCtrl = argBool(args, "is-ctrl");
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    // Fine steps come with Shift, or with the other button held as well. Linking comes with the
    // right button or Ctrl. Only the right button inverts, when Ctrl differs from
    // "is-link-inversed": with the flag off, a right drag is plain and a right drag with Ctrl is
    // inverted.
    const bool fine = isShift || (button == kButtonL && isButtonR) || (button == kButtonR && isButtonL);
    const bool wantLink = button == kButtonR || isCtrl;
    const bool inverted = button == kButtonR && (isCtrl != isLinkInversed);
    if (inverted != isLinkInverted) {
        // A change of direction restarts the linked gesture where the linked knob stands.
        isLinkInverted = inverted;
        if (isLinkActive)
            disengageLink();
        engageLink(x, y, false);
    }
    checkLinkedKnob(wantLink, x, y, false);
    if (dragMode == 1) {
        // The new value comes back from the controller for drawing. The follower moves with the
        // same fineness and the inversion.
        shownValue = controller->move(fine, false, !isLinkActive);
        redraw();
        if (isLinkActive && linkedKnob != nullptr && linkedKnob->controller != nullptr)
            linkedKnob->controller->move(fine, inverted, false);
    } else if (dragMode == 2) {
        shownValue = setOuterValue(x, y);
        redraw();
        // The follower takes its angle from the same point but with its own centre and zones.
        if (isLinkActive && linkedKnob != nullptr && linkedKnob->controller != nullptr)
            linkedKnob->controller->setValueManually(
                radialValue(linkedKnob->turnPosition(x, y), linkedKnob->zoneStart, linkedKnob->zoneEnd));
    }
    return 0;
}

unsigned long CKnob::onMouseRelease(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMouseRelease(args))
        return thisSource.at(m_fullName).passOn(error);
    // Releases and cancels of either button all end the gesture the same way.
    endGesture();
    return 0;
}

unsigned long CKnob::onMouseReleaseR(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMouseReleaseR(args))
        return thisSource.at(m_fullName).passOn(error);
    endGesture();
    return 0;
}

unsigned long CKnob::onMouseCancel() {
    if (unsigned long error = CView::onMouseCancel())
        return thisSource.at(m_fullName).passOn(error);
    endGesture();
    return 0;
}

unsigned long CKnob::onMouseCancelR() {
    if (unsigned long error = CView::onMouseCancelR())
        return thisSource.at(m_fullName).passOn(error);
    endGesture();
    return 0;
}

unsigned long CKnob::onMouseWheel(CMap<CString, CAttribute>& args) {
    if (unsigned long error = CView::onMouseWheel(args))
        return thisSource.at(m_fullName).passOn(error);
    if (element < 0 || controller == nullptr)
        return 0;
    const double delta = argDouble(args, "delta");
    const bool fine = argBool(args, "is-shift");
    // Shift gives fine steps. With Ctrl the linked knob's controller is shifted with the same
    // arguments, after the link is looked up.
    controller->shift(delta, element, 1, fine);
    updateLinkedKnob();
    if (argBool(args, "is-ctrl") && linkedKnob != nullptr && linkedKnob->controller != nullptr)
        linkedKnob->controller->shift(delta, element, 1, fine);
    return 0;
}

unsigned long CKnob::onMouseEnter() {
    if (unsigned long error = CView::onMouseEnter())
        return thisSource.at(m_fullName).passOn(error);
    updateLinkedKnob();
    // Labels show on entry only under the global setting, but they are hidden on exit in every
    // case, so changing the setting while the pointer is inside still clears them.
    if (knobLabels != nullptr && globalSettings != nullptr && globalSettings->m_showKnobLabels)
        if (unsigned long error = knobLabels->setState(CString("show"), false))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CKnob::onMouseExit() {
    if (unsigned long error = CView::onMouseExit())
        return thisSource.at(m_fullName).passOn(error);
    updateLinkedKnob();
    if (knobLabels != nullptr)
        if (unsigned long error = knobLabels->unsetState(CString("show"), false))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
