// The window's mouse dispatch: window events of the mouse become view events. The
// state (the button held, the pressed and the captured view, the open popup)
// lives in the shared data so that all windows of one editor share one mouse; the
// views are kept as paths and resolved on each use.
//
// One button at a time: a press of the other button while one is held is
// ignored, and so is its release. A release goes to the view that got the press
// (or, dragged into the popup that the press opened, to the view under it); any
// other view under the release gives the pressed view a cancel.
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/EventArgs.h"
#include "UI/Window/CWindow.h"

KOR_ERROR_SOURCE("Sources/UI/CWindow")

namespace kor {

namespace {

// Button codes compared with the "button" argument and stored in sharedData->buttonDown; kNoButton
// marks that no button is held.
constexpr int32_t kButtonL = 'L';
constexpr int32_t kButtonR = 'R';
constexpr int32_t kNoButton = '?';

// A bool attribute of an object without the log line of a missing one.
bool quietBool(const CObject* object, const char* name) {
    const CAttribute* value = object->getAttribute(CString(name));
    bool result = false;
    return value != nullptr && value->getBool(result) && result;
}

// Returns 0.0 both for a missing attribute and for one that is not a number.
double quietDouble(const CObject* object, const char* name) {
    const CAttribute* value = object->getAttribute(CString(name));
    double result = 0.0;
    return value != nullptr && value->getDouble(result) ? result : 0.0;
}

CString quietString(const CObject* object, const char* name) {
    const CAttribute* value = object->getAttribute(CString(name));
    const CString* text = value != nullptr ? value->getString() : nullptr;
    return text != nullptr ? *text : CString();
}

// Inclusive test: a view counts as inside itself, unlike strictlyInside.
bool inside(const CObject* view, const CObject* other) {
    return view != nullptr && other != nullptr && view->descendsFromOrEqual(other->getFullName());
}

bool strictlyInside(const CObject* view, const CObject* other) {
    return view != nullptr && other != nullptr && view->descendsFrom(other->getFullName());
}

void copyArg(const CMap<CString, CAttribute>& from, CMap<CString, CAttribute>& to, const char* key) {
    if (const auto* node = from.findNode(CString(key)))
        to.insertNode(key)->value = node->value;
}

} // namespace

// The cursor is stored in screen coordinates as the event gave them, and the event cursor is set
// to the same point.
void CWindow::recordMouse(const CMap<CString, CAttribute>& args) {
    CHIDInfo& hid = sharedData->hidInfo;
    hid.cursorX = argDouble(args, "x");
    hid.cursorY = argDouble(args, "y");
    hid.isButtonL = argBool(args, "is-button-l");
    hid.isButtonR = argBool(args, "is-button-r");
    hid.isAlt = argBool(args, "is-alt");
    hid.isCtrl = argBool(args, "is-ctrl");
    hid.isShift = argBool(args, "is-shift");
    hid.eventCursorX = hid.cursorX;
    hid.eventCursorY = hid.cursorY;
}

// Views are kept as full paths in the shared data and resolved here on each use. A view removed
// since then comes back null.
CView* CWindow::viewAt(const CString& path) const {
    return path.empty() ? nullptr : dynamic_cast<CView*>(sharedData->findObjectInternal(path));
}

// A view's window is found through the "window" attribute of its view root; a view with no root,
// or a root without that attribute, has no window.
CWindow* CWindow::windowOf(const CView* view) const {
    if (view == nullptr || view->viewRoot == nullptr)
        return nullptr;
    const CString path = quietString(view->viewRoot, "window");
    return path.empty() ? nullptr : dynamic_cast<CWindow*>(findObjectInternal(path));
}

// --- Press and release ---

unsigned long CWindow::onMouseButton(CMap<CString, CAttribute>& args) {
    recordMouse(args);
    int32_t button = argInt(args, "button");
    const bool isPress = argBool(args, "is-button-down");
    // A press stores whether it was a simulated right click. A later left release is then handled
    // as a right release, so it takes the same path as the right button.
    if (isPress)
        sharedData->isRightClickSimulated = argBool(args, "is-right-click-simulated") ? 1 : 0;
    else if (button == kButtonL && sharedData->isRightClickSimulated)
        button = kButtonR;
    // The mouse state above is recorded even while blocked; only the dispatch is skipped.
    if (isBlocked > 0)
        return 0;
    if (unsigned long error = updateWindowOrigin())
        return thisSource.at(m_fullName).passOn(error);
    const double x = argDouble(args, "x"), y = argDouble(args, "y");

    int32_t& held = sharedData->buttonDown;
    // Pressing the held button again counts as a new press, since the held state is cleared and
    // set again. A press of the other button while one is held is dropped. For example, with L
    // held, an R press returns here and so does the R release.
    if (isPress) {
        if (button == held)
            held = kNoButton;
        if (held != kNoButton)
            return 0;
        held = button;
    } else if (button == held) {
        held = kNoButton;
    } else if (held != kNoButton) {
        return 0;
    } else {
        // A release with no button held drops any capture and goes to no view.
        sharedData->capturedViewPath = CString();
        return 0;
    }

    CView* hit = sharedData->getViewAt(x, y, false);
    CView* captured = viewAt(sharedData->capturedViewPath);
    CView* pressed = viewAt(sharedData->pressedViewPath);
    CObject* opener = sharedData->getPopupOpener();
    CView* popupView = sharedData->getPopupView();

    CView* target = hit;
    if (captured != nullptr) {
        // The captured view takes the event unless it allows children and the hit view lies inside
        // it. A hit outside the captured view still goes to the captured view.
        if (!captured->isInterceptingAllowChilds || (hit != nullptr && !inside(hit, captured)))
            target = captured;
        // A release ends the capture.
        if (!isPress)
            sharedData->capturedViewPath = CString();
    } else {
        // Click-through views pass the event to their nearest ancestor that is not click-through.
        while (target != nullptr && target->isClickThrough)
            target = target->viewParent;
    }

    if (isPress) {
        if (target == nullptr) {
            // A press on nothing closes an open popup view, unless a view holds the capture.
            if (captured == nullptr && popupView != nullptr)
                if (unsigned long error = popupView->runEvent("close-window"))
                    return thisSource.at(m_fullName).passOn(error);
            return 0;
        }
        // A press outside the open popup closes it before the press is delivered. This needs both
        // a popup view and an opener.
        if (popupView != nullptr && opener != nullptr && !inside(target, popupView))
            if (unsigned long error = popupView->runEvent("close-window"))
                return thisSource.at(m_fullName).passOn(error);
        return deliverButton(target, args, button, true, x, y);
    }

    if (pressed != nullptr) {
        // Releasing inside the popup that the pressed view opened, as in a drop-down drag, is not
        // a cancel.
        const bool dropDown = opener != nullptr && opener == pressed && popupView != nullptr &&
                              target != nullptr && inside(target, popupView);
        // Any other release away from the pressed view sends it a cancel for the button that was
        // used, unless that view is disabled.
        if (target != pressed && !dropDown && !pressed->getIsDisabled())
            if (unsigned long error = pressed->runEvent(button == kButtonL ? "mouse-cancel" : "mouse-cancel-r"))
                return thisSource.at(m_fullName).passOn(error);
        sharedData->pressedViewPath = CString();
    }
    // A release on the opener while its popup is open is swallowed, so the popup stays open after
    // the click that opened it. A view can set is-drop-down-behavior-disabled to get the release
    // anyway.
    if (popupView != nullptr && opener != nullptr && target == opener &&
        !quietBool(target, "is-drop-down-behavior-disabled"))
        return 0;
    if (target == nullptr)
        return 0;
    // With no popup open, a release on a descendant of the pressed view in the same window is
    // handed to the pressed view.
    if (popupView == nullptr && pressed != nullptr && target != pressed && strictlyInside(target, pressed) &&
        pressed->viewRoot != nullptr && target->viewRoot != nullptr &&
        quietString(target->viewRoot, "window") == quietString(pressed->viewRoot, "window"))
        target = pressed;
    // A press inside the opener that ends inside its popup delivers the release to the popup view
    // under the cursor. Every other release away from the pressed view is dropped.
    const bool intoPopup = popupView != nullptr && opener != nullptr && pressed != nullptr &&
                           inside(pressed, opener) && inside(target, popupView);
    if (target != pressed && !intoPopup)
        return 0;
    return deliverButton(target, args, button, false, x, y);
}

// Turns screen coordinates into the target's local ones. This uses the target's own window, which
// may not be this one, because the event can come from a different window than the target's.
unsigned long CWindow::deliverButton(CView* target, CMap<CString, CAttribute>& args, int32_t button, bool isPress,
                                     double x, double y) {
    CWindow* targetWindow = windowOf(target);
    if (targetWindow == nullptr)
        return 0;
    CErrorCodeInfo::echoAndRelease(targetWindow->updateWindowOrigin());
    CMap<CString, CAttribute> viewArgs;
    // For example, x 300, with a window actual origin of 100 and a view at 50, gives a local x of
    // 150.
    viewArgs.insertNode("x")->value.setDouble(x - targetWindow->actualOriginX - target->viewArea->totalRect.x);
    viewArgs.insertNode("y")->value.setDouble(y - targetWindow->actualOriginY - target->viewArea->totalRect.y);
    if (isPress) {
        // The pressed path is set before the disabled check, so a disabled view can still receive
        // the cancel logic on release.
        sharedData->pressedViewPath = target->getFullName();
        if (button == kButtonL || (button == kButtonR && !target->isTextView())) {
            // A left press, or a right press on a view that is not a text view, moves the key
            // focus there. Helper windows skip the focus change but still become the real focused
            // window.
            if (!isHelperWindow)
                if (unsigned long error = sharedData->setFocusedView(this, target, false))
                    return thisSource.at(m_fullName).passOn(error);
            sharedData->setRealFocusedWindow(this);
        }
        // An intercepting view captures the mouse, so moves and the release reach it wherever the
        // cursor goes.
        if (target->isIntercepting)
            sharedData->capturedViewPath = target->getFullName();
        // Modifier and double-click flags are passed on presses only; releases carry just x and y.
        for (const char* key : {"is-alt", "is-ctrl", "is-shift", "is-double-click"})
            copyArg(args, viewArgs, key);
    }
    const char* name = button == kButtonL ? (isPress ? "mouse-press" : "mouse-release")
                                          : (isPress ? "mouse-press-r" : "mouse-release-r");
    if (target->getIsDisabled())
        return 0;
    if (unsigned long error = target->runEvent(name, viewArgs))
        return thisSource.at(m_fullName).passOn(error);
    // The event may change the layout, so delayed operations run first. Hover is then found again
    // at the stored cursor and the hint at the event point, and each is set only when it differs
    // from the target.
    if (unsigned long error = target->viewArea->updateDelayedOperations())
        return thisSource.at(m_fullName).passOn(thisSource.at(target->getFullName()).passOn(error));
    const CHIDInfo& hid = sharedData->hidInfo;
    CView* hover = sharedData->getViewAt(hid.cursorX, hid.cursorY, false);
    if (hover != target)
        if (unsigned long error = sharedData->setHoverView(hover))
            return thisSource.at(m_fullName).passOn(error);
    CView* hint = sharedData->getViewAt(x, y, true);
    if (hint != target)
        if (unsigned long error = sharedData->setHintView(hint))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Move, wheel and exit ---

unsigned long CWindow::onMouseMove(CMap<CString, CAttribute>& args) {
    recordMouse(args);
    if (isBlocked > 0)
        return 0;
    if (unsigned long error = updateWindowOrigin())
        return thisSource.at(m_fullName).passOn(error);
    const double x = argDouble(args, "x"), y = argDouble(args, "y");
    CView* hit = sharedData->getViewAt(x, y, false);
    CView* hintHit = sharedData->getViewAt(x, y, true);
    CView* captured = viewAt(sharedData->capturedViewPath);
    CView* target = hit;
    CView* hint = hintHit;
    // The same capture rule as for buttons; the captured view also becomes the hint view.
    if (captured != nullptr && (!captured->isInterceptingAllowChilds || (hit != nullptr && !inside(hit, captured)))) {
        target = captured;
        hint = captured;
    }
    if (target == nullptr) {
        // Nothing under the cursor counts as leaving the window, which clears hover and hint.
        if (unsigned long error = onMouseExit())
            return thisSource.at(m_fullName).passOn(error);
        return 0;
    }
    // Decorative views pass moves to their nearest ancestor that is not decorative.
    while (target != nullptr && target->isDecorative)
        target = target->viewParent;
    if (target == nullptr)
        return 0;
    CWindow* targetWindow = windowOf(target);
    CObject* popupWindow = sharedData->getPopupWindow();
    CObject* opener = sharedData->getPopupOpener();
    // While a popup window is open, a target in another window and outside the opener gets hover
    // and hint right away. This happens even when its window does not resolve below; the final
    // setHoverView and setHintView then run again only if the window check passes.
    if (popupWindow != nullptr && targetWindow != popupWindow && target != opener && !strictlyInside(target, opener)) {
        if (unsigned long error = sharedData->setHoverView(target))
            return thisSource.at(m_fullName).passOn(error);
        if (unsigned long error = sharedData->setHintView(hint))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (targetWindow == nullptr)
        return 0;
    if (!target->getIsDisabled()) {
        CErrorCodeInfo::echoAndRelease(targetWindow->updateWindowOrigin());
        CMap<CString, CAttribute> viewArgs;
        // The button carries the held-button code from the shared data ('L', 'R' or '?') instead
        // of the event's own button.
        viewArgs.insertNode("button")->value.setInt(sharedData->buttonDown);
        for (const char* key : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
            copyArg(args, viewArgs, key);
        viewArgs.insertNode("x")->value.setDouble(x - targetWindow->actualOriginX - target->viewArea->totalRect.x);
        viewArgs.insertNode("y")->value.setDouble(y - targetWindow->actualOriginY - target->viewArea->totalRect.y);
        const int delta = argInt(args, "delta");
        // The wheel delta is reduced to its sign, so 120 gives 1 and -240 gives -1. A nonzero
        // delta also turns the event into mouse-wheel.
        if (delta != 0)
            viewArgs.insertNode("delta")->value.setInt(delta > 0 ? 1 : -1);
        if (unsigned long error = target->runEvent(delta != 0 ? "mouse-wheel" : "mouse-move", viewArgs))
            return thisSource.at(m_fullName).passOn(error);
    }
    if (unsigned long error = sharedData->setHoverView(target))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = sharedData->setHintView(hint))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// A wheel event takes the move path; its delta argument is what selects mouse-wheel there.
unsigned long CWindow::onMouseWheel(CMap<CString, CAttribute>& args) {
    if (unsigned long error = onMouseMove(args))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::onMouseExit() {
    if (isBlocked > 0)
        return 0;
    if (unsigned long error = sharedData->setHoverView(nullptr))
        return thisSource.at(m_fullName).passOn(error);
    if (unsigned long error = sharedData->setHintView(nullptr))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Auto-click ---

unsigned long CWindow::onResetAutoClick() {
    // Restarts the countdown from now; the timeout comes from the root view, with 0 when it is
    // unset.
    autoClickDeadline = CViewBaseState::Time + quietDouble(rootView, "auto-click-timeout");
    return 0;
}

unsigned long CWindow::onAutoClickTimer() {
    const double now = CViewBaseState::Time;
    const double timeout = quietDouble(rootView, "auto-click-timeout");
    // A deadline below 1.0 counts as never armed. The first tick only arms it: with Time 10 and
    // timeout 2, the deadline becomes 12 and nothing is clicked.
    if (autoClickDeadline < 1.0) {
        autoClickDeadline = now + timeout;
        return 0;
    }
    if (autoClickDeadline > now)
        return 0;
    // The deadline is re-armed before the click, so each timeout fires at most one auto-click.
    autoClickDeadline = now + timeout;
    const CHIDInfo& hid = sharedData->hidInfo;
    CView* view = sharedData->getViewAt(hid.cursorX, hid.cursorY, false);
    while (view != nullptr && view->isClickThrough)
        view = view->viewParent;
    // Only an enabled, non-click-through view of this window under the stored cursor is clicked.
    if (view == nullptr || view->getIsDisabled() || windowOf(view) != this)
        return 0;
    CErrorCodeInfo::echoAndRelease(updateWindowOrigin());
    CMap<CString, CAttribute> viewArgs;
    viewArgs.insertNode("x")->value.setDouble(hid.cursorX - actualOriginX - view->viewArea->totalRect.x);
    viewArgs.insertNode("y")->value.setDouble(hid.cursorY - actualOriginY - view->viewArea->totalRect.y);
    if (unsigned long error = view->runEvent("auto-click", viewArgs))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
