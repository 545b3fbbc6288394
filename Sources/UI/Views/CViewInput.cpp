// What a view does with the mouse and keyboard record of its editor (reading the
// cursor, moving it, hiding it) and with popups: opening one below the view from
// a run-time template, closing it, passing its result on.
#include <cstdio>

#include "Core/Services/CLocalSettings.h"
#include "Core/System/CConsole.h"
#include "Core/System/CErrorCodeInfo.h"
#include "Platform/Cursor.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewWindow.h"
#include "UI/Views/CWindowSharedData.h"
#include "UI/Views/EventArgs.h"

KOR_ERROR_SOURCE("Sources/UI/CView")

namespace kor {

namespace {

// A double attribute of an object without the log line of a missing one.
double quietDouble(const CObject* object, const char* name) {
    // A missing attribute, or one that is not a double, reads as 0.
    const CAttribute* value = object->getAttribute(CString(name));
    double result = 0.0;
    return value != nullptr && value->getDouble(result) ? result : 0.0;
}

// How many popup results are being passed on at the moment (main thread only).
int PopupResultDepth = 0;

} // namespace

// These static handlers take the object as a CView without checking its type, and they pass the
// handler's error on under the view's name.
unsigned long CView::_onCloseWindow(CObject* object) {
    auto* view = static_cast<CView*>(object);
    if (unsigned long error = view->onCloseWindow())
        return thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

unsigned long CView::_onPopupClosed(CObject* object) {
    auto* view = static_cast<CView*>(object);
    if (unsigned long error = view->onPopupClosed())
        return thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

unsigned long CView::_onPopupResult(CObject* object, CMap<CString, CAttribute>& args) {
    auto* view = static_cast<CView*>(object);
    if (unsigned long error = view->onPopupResult(args))
        return thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

unsigned long CView::_onPopupToggle(CObject* object, CMap<CString, CAttribute>& args) {
    auto* view = static_cast<CView*>(object);
    if (unsigned long error = view->onPopupToggle(args))
        return thisSource.at(view->m_fullName).passOn(error);
    return 0;
}

// --- Popups ---

unsigned long CView::onPopupToggle(CMap<CString, CAttribute>& args) {
    // A popup opened earlier is closed first and forgotten. If it still existed, the call ends
    // there, so the event acts as a toggle, unless is-popup-toggle-always-create asks for a new
    // one. If the path no longer finds an object, it is cleared and a new popup opens.
    if (!popupWindowPath.empty()) {
        CObject* open = findObjectInternal(popupWindowPath);
        popupWindowPath = CString();
        isPopupWindowOpen = 0;
        if (open != nullptr) {
            if (unsigned long error = open->runEvent("close-window"))
                return thisSource.at(m_fullName).passOn(error);
            if (!argBool(args, "is-popup-toggle-always-create"))
                return 0;
        }
    }
    const CString tag = argString(args, "popup-tag");
    if (tag.empty())
        return 0;
    CObject* window = findWindow();
    if (window == nullptr)
        return 0;
    // The window's actual-x and actual-y, or 0 when missing, anchor the popup.
    const double ax = quietDouble(window, "actual-x"), ay = quietDouble(window, "actual-y");

    CMap<CString, CAttribute> attributes;
    for (auto* n = args.getFirstNode(); n != args.getEnd(); n = args.getNextNode(n))
        attributes.insertNode(n->key)->value = n->value;
    // Placement arguments are used here and removed so they do not reach the popup as attributes;
    // every other argument is passed through.
    for (const char* placementKey : {"width-modif", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag"})
        attributes.remove(CString(placementKey));
    attributes.insertNode("opener")->value.setString(m_fullName);

    const double scale = LocalSettings.getScale();
    // Shifts are given unscaled and multiplied by the scale from LocalSettings.
    const double sx = argDouble(args, "shift-x") * scale, sy = argDouble(args, "shift-y") * scale;
    const CRectangle& total = viewArea->totalRect;
    if (argBool(args, "is-manual-coords")) {
        attributes.insertNode("window-x")->value.setDouble(ax + sx);
        attributes.insertNode("window-y")->value.setDouble(ay + sy);
    } else {
        // By default, the popup opens at the view's left edge, just below the view.
        attributes.insertNode("window-x")->value.setDouble(ax + total.x + sx);
        attributes.insertNode("window-y")->value.setDouble(ay + total.y + total.height + sy);
        const double rootHeight = viewRoot != nullptr ? viewRoot->viewArea->totalRect.height : 0.0;
        // When the view's centre lies in the lower half of the root view, constrain-y gives the
        // view's top minus twice the shift. Example: a root 600 high and a view at y 400, height
        // 40 have centre 420 > 300.
        if (total.y + total.height * 0.5 > rootHeight * 0.5)
            attributes.insertNode("constrain-y")->value.setDouble(ay + total.y - 2.0 * sy);
    }
    // The width is converted back to unscaled units: scale 2, view width 200 and width-modif 10
    // give (200 + 20) / 2 = 110.
    if (argBool(args, "is-same-width"))
        attributes.insertNode("popup-width")
            ->value.setDouble((total.width + argDouble(args, "width-modif") * scale) / scale);
    else
        attributes.insertNode("popup-width")->value.setString("compact");

    // The serial in the window's shared data gives each new popup of the window a new name:
    // popup-1, popup-2 and so on.
    const int serial = ++windowSharedData->popupSerial;
    char name[32];
    std::snprintf(name, sizeof name, "popup-%d", serial);
    CObject* popup = nullptr;
    if (unsigned long error = createChild(popup, tag, CString(name), true, &attributes, nullptr))
        return thisSource.at(m_fullName).passOn(error);
    // Only a child that sets is-popup-window counts as open and is announced to the window with
    // popup-changed.
    isPopupWindowOpen = popup->getBoolAttribute("is-popup-window", false) ? 1 : 0;
    if (isPopupWindowOpen) {
        CMap<CString, CAttribute> changed;
        changed.insertNode("opener")->value.setString(m_fullName);
        changed.insertNode("popup")->value.setString(popup->getFullName());
        if (unsigned long error = window->runEvent("popup-changed", changed))
            return thisSource.at(m_fullName).passOn(error);
    }
    // The popup's window attribute is kept as the path the next toggle closes.
    popupWindowPath = popup->getStringAttribute("window", CString());
    return 0;
}

unsigned long CView::onPopupResult(CMap<CString, CAttribute>& args) {
    // A result coming back from this view, or one reached through kMaxPopupResultChain nested
    // forwards, is logged and dropped.
    if (argString(args, "source") == m_fullName || PopupResultDepth >= kMaxPopupResultChain) {
        echoText("Infinite loop caused by popup-result-target", m_fullName);
        return 0;
    }
    if (unsigned long error = runCommand("popup-result", &args))
        return thisSource.at(m_fullName).passOn(error);
    const CString targetPath = getStringAttribute("popup-result-target", CString());
    if (CObject* target = targetPath.empty() ? nullptr : findObjectInternal(targetPath)) {
        CMap<CString, CAttribute> passed;
        for (auto* n = args.getFirstNode(); n != args.getEnd(); n = args.getNextNode(n))
            passed.insertNode(n->key)->value = n->value;
        // source names this view, so a target that forwards the result back here stops at the
        // check above.
        passed.insertNode("source")->value.setString(m_fullName);
        ++PopupResultDepth;
        const unsigned long error = target->runEvent("popup-result", passed);
        // The depth is lowered before the error check, so a failing target leaves the count
        // balanced.
        --PopupResultDepth;
        if (error)
            return thisSource.at(m_fullName).passOn(error);
    }
    // After the result is delivered, the window is asked to close the popup.
    if (CObject* window = findWindow())
        if (unsigned long error = window->runEvent("popup-close"))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CView::onPopupClosed() {
    return 0;
}

unsigned long CView::onCloseWindow() {
    CObject* window = findWindow();
    if (window == nullptr)
        return 0;
    if (unsigned long error = window->runEvent("close-window"))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Cursor and input state ---

CHIDInfo* CView::getHIDInfo() const {
    // The cursor state lives in the window's shared data, so all views of one window share it; the
    // result is null without that data.
    return windowSharedData != nullptr ? &windowSharedData->hidInfo : nullptr;
}

void CView::showCursor(bool show) {
    CHIDInfo* hid = getHIDInfo();
    // A call that matches the recorded visibility does nothing, so repeated hides or shows never
    // reach the platform.
    if (hid == nullptr || (hid->isCursorVisible != 0) == show)
        return;
    hid->isCursorVisible = show ? 1 : 0;
    if (show)
        CGDisplayShowCursor(CGMainDisplayID());
    else
        CGDisplayHideCursor(CGMainDisplayID());
}

bool CView::getCursorCoords(CPoint& point, bool clip) {
    auto* window = dynamic_cast<CViewWindow*>(findWindow());
    CHIDInfo* hid = getHIDInfo();
    // Without a window, its platform window or the cursor state, the point is (−1, −1) and the
    // result is false.
    if (window == nullptr || window->getViewWindowRef() == nullptr || hid == nullptr) {
        point = CPoint{-1.0, -1.0};
        return false;
    }
    // Errors from refreshing the window origin are logged and released, and the coordinates are
    // still computed.
    CErrorCodeInfo::echoAndRelease(window->updateWindowOrigin());
    const CRectangle& rect = clip ? viewArea->clipRect : viewArea->totalRect;
    // The global cursor minus the window origin minus the view offset: cursor 510, origin 100 and
    // view at 400 give 10.
    point.x = hid->cursorX - window->getActualOriginX() - rect.x;
    point.y = hid->cursorY - window->getActualOriginY() - rect.y;
    constexpr double kTolerance = 0.01;
    // True when the point lies within the rectangle, with a 0.01 tolerance on each side.
    return point.x > -kTolerance && point.y > -kTolerance && point.x < rect.width + kTolerance &&
           point.y < rect.height + kTolerance;
}

void CView::moveCursor(const CPoint& point, bool silent) {
    CHIDInfo* hid = getHIDInfo();
    if (point.x < 0.0 || point.y < 0.0 || hid == nullptr)
        return;
    // Both the current and the event cursor position are set, and every update handler is told of
    // the move before the platform cursor is warped.
    hid->cursorX = hid->eventCursorX = point.x;
    hid->cursorY = hid->eventCursorY = point.y;
    for (int i = 0; i < hid->updateHandlers.getCount(); ++i)
        hid->updateHandlers[i]->handleMouseMove();
    const auto x = static_cast<float>(hid->cursorX), y = static_cast<float>(hid->cursorY);
    CGAssociateMouseAndMouseCursorPosition(false);
    CGWarpMouseCursorPosition(CGPoint{x, y});
    CGAssociateMouseAndMouseCursorPosition(true);
    // silent skips the synthetic mouse-move event. Otherwise the window gets one with no buttons
    // or modifiers pressed.
    if (silent)
        return;
    CObject* window = findWindow();
    if (window == nullptr)
        return;
    CMap<CString, CAttribute> args;
    args.insertNode("x")->value.setDouble(x);
    args.insertNode("y")->value.setDouble(y);
    for (const char* flag : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
        args.insertNode(flag)->value.setInt(0);
    CErrorCodeInfo::echoAndRelease(window->runEvent("mouse-move", args));
}

void CView::moveCursorInView(const CPoint& point, bool silent) {
    CObject* window = findWindow();
    if (window == nullptr)
        return;
    // The window origin is refreshed first so that actual-x and actual-y are current. point is
    // relative to the view: a view at x 40, point 5 and a window at 300 give 345.
    CErrorCodeInfo::echoAndRelease(window->runEvent("update-window-origin"));
    const CRectangle& total = viewArea->totalRect;
    moveCursor(CPoint{total.x + point.x + quietDouble(window, "actual-x"),
                      total.y + point.y + quietDouble(window, "actual-y")},
               silent);
}

} // namespace kor
