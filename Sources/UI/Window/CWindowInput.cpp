// The window's keys, key focus, blocking, activation and popup windows: key events
// become framework key codes (command shortcuts included) for the one key-focus
// view of the editor; a window blocked by another sends nothing to its views; a
// popup window that lost activation closes at the next tick of its deactivate
// timer unless a window of its own view tree was activated first.
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Views/EventArgs.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindow.h"
#include "UI/Window/KeyCodes.h"

// All three window sources report their errors under this one source name, so a passOn from keys,
// mouse or placement carries the same prefix.
KOR_ERROR_SOURCE("Sources/UI/CWindow")

namespace kor {

// --- Keys ---

int32_t CWindow::shortcutOf(int32_t code) {
    switch (code) {
    case 'a':
    case 'A':
        return kKeySelectAll;
    case 'x':
    case 'X':
        return kKeyCut;
    case 'c':
    case 'C':
    case kKeyInsert:
        return kKeyCopy;
    case 'p':
    case 'P':
        return kKeyPaste;
    case 'z':
    case 'Z':
        return kKeyUndo;
    case 'y':
    case 'Y':
        return kKeyRedo;
    default:
        return 0;
    }
}

unsigned long CWindow::onKeyPress(CMap<CString, CAttribute>& args) {
    return onKey(args, true);
}

unsigned long CWindow::onKeyRelease(CMap<CString, CAttribute>& args) {
    return onKey(args, false);
}

// The modifier flags go into the shared key state before the blocked check. They stay current even
// while a blocking window swallows the key, and mouse dispatch can still read them.
unsigned long CWindow::onKey(CMap<CString, CAttribute>& args, bool isPress) {
    CHIDInfo& hid = sharedData->hidInfo;
    hid.isAlt = argBool(args, "is-alt");
    hid.isCtrl = argBool(args, "is-ctrl");
    hid.isShift = argBool(args, "is-shift");
    if (isBlocked > 0)
        return 0;
    if (unsigned long error = translateKey(args, isPress))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::translateKey(CMap<CString, CAttribute>& args, bool isPress) {
    const bool alt = argBool(args, "is-alt"), ctrl = argBool(args, "is-ctrl"), shift = argBool(args, "is-shift");
    int32_t code = argInt(args, "keycode");
    // Only with Ctrl is the code replaced; without Ctrl the raw key code goes on unchanged.
    if (ctrl)
        code = shortcutOf(code);
    bool checked = false;
    // Shift turns Insert into paste and undo into redo, after the Ctrl mapping. For example,
    // Ctrl+Shift+Z becomes kKeyUndo first and then kKeyRedo. A code converted here skips the
    // filter of 0 and the two reserved codes below.
    if (shift && code == kKeyInsert) {
        code = kKeyPaste;
        checked = true;
    } else if (shift && code == kKeyUndo) {
        code = kKeyRedo;
        checked = true;
    }
    if (!checked && (code == 0 || code == kKeyReserved1 || code == kKeyReserved2))
        return 0;
    // The key goes only to the view whose path is stored as key focus. With no such path, or one
    // that no longer resolves to a view, the key is dropped without error.
    auto* view = dynamic_cast<CView*>(sharedData->findObjectInternal(sharedData->keyFocusViewPath));
    if (view == nullptr)
        return 0;
    CMap<CString, CAttribute> keyArgs;
    keyArgs.insertNode("is-alt")->value.setInt(alt ? 1 : 0);
    keyArgs.insertNode("is-ctrl")->value.setInt(ctrl ? 1 : 0);
    keyArgs.insertNode("is-shift")->value.setInt(shift ? 1 : 0);
    keyArgs.insertNode("keycode")->value.setInt(code);
    // A disabled focus view gets nothing, though the argument map was already built.
    if (view->getIsDisabled())
        return 0;
    if (unsigned long error = view->runEvent(isPress ? "key-press" : "key-release", keyArgs))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Key focus ---

unsigned long CWindow::onChangeKeyFocus(CMap<CString, CAttribute>& args) {
    const CString path = argString(args, "key-focus-view");
    // An empty path passes null, which asks the shared data to clear the focus.
    auto* view = path.empty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(path));
    if (unsigned long error = sharedData->setFocusedView(this, view, argBool(args, "is-tab")))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::onFocusLost() {
    // While focusHoldTime is still ahead of the current time the focus is kept. Once it has
    // passed, losing window focus clears the focused view.
    if (focusHoldTime < CViewBaseState::Time)
        if (unsigned long error = sharedData->setFocusedView(nullptr, nullptr, false))
            return thisSource.at(m_fullName).passOn(error);
    // With a popup view open, or the keyboard hook active, the mouse buttons are not reset. A
    // press that is still going on survives the focus change.
    if (sharedData->getPopupView() != nullptr)
        return 0;
    if (KeyboardHook != nullptr && KeyboardHook->getIsHookActive())
        return 0;
    if (unsigned long error = runEvent("mouse-button-reset"))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Blocking ---

unsigned long CWindow::onBlockWindow(CMap<CString, CAttribute>& args) {
    // The block is a counter, so nested blocks need as many unblocks before events reach the views
    // again. The blocker, when its path resolves to a window, is made window-modal to this one.
    ++isBlocked;
    const CString path = argString(args, "blocked-by");
    if (auto* blocker = path.empty() ? nullptr : dynamic_cast<CWindow*>(findObjectInternal(path)))
        SetWindowModality(blocker->nativeWindow, kWindowModalityWindowModal, nativeWindow);
    return 0;
}

unsigned long CWindow::onUnblockWindow() {
    // An unblock with no block pending leaves the count at zero.
    if (isBlocked > 0)
        --isBlocked;
    return 0;
}

// --- Activation ---

unsigned long CWindow::onDeactivateWindow() {
    // Only the current popup window marks itself. The mark is read later by onDeactivateTimer.
    if (sharedData->getPopupWindow() == this)
        if (unsigned long error = setAttribute("popup-deactivated", 1, true))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::onActivateWindow() {
    CView* popupView = sharedData->getPopupView();
    CObject* popupWindow = sharedData->getPopupWindow();
    CObject* root = getParent();
    // A window whose parent lies inside the popup view's tree may be activated, for example a
    // window opened from within the popup. That clears the mark, so the next timer tick does not
    // close the popup.
    if (popupView != nullptr && popupWindow != nullptr && root != nullptr &&
        root->descendsFromOrEqual(popupView->getFullName()))
        if (unsigned long error = popupWindow->setAttribute("popup-deactivated", 0, true))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindow::onDeactivateTimer() {
    const CAttribute* deactivated = getAttribute(CString("popup-deactivated"));
    bool value = false;
    // A missing attribute, a value that is not a bool, or false all keep the window open.
    if (deactivated == nullptr || !deactivated->getBool(value) || !value)
        return 0;
    if (unsigned long error = runEvent("close-window"))
        return thisSource.at(m_fullName).passOn(error);
    return 0;
}

// --- Popup windows ---

unsigned long CWindow::onPopupChanged(CMap<CString, CAttribute>& args) {
    const CString openerPath = argString(args, "opener"), popupPath = argString(args, "popup");
    CObject* opener = openerPath.empty() ? nullptr : findObjectInternal(openerPath);
    CWindow* window = nullptr;
    // The popup object names its window in its "window" attribute. An empty, missing or non-window
    // value leaves the window pointer null.
    if (CObject* popup = popupPath.empty() ? nullptr : findObjectInternal(popupPath)) {
        const CAttribute* windowPath = popup->getAttribute(CString("window"));
        const CString* text = windowPath != nullptr ? windowPath->getString() : nullptr;
        if (text != nullptr && !text->empty())
            window = dynamic_cast<CWindow*>(findObjectInternal(*text));
    }
    // Paths that are empty or do not resolve reach the shared data as null.
    sharedData->setPopupWindow(opener, window);
    return 0;
}

unsigned long CWindow::onPopupClose() {
    // Does nothing when no popup window is recorded.
    if (CObject* popup = sharedData->getPopupWindow())
        if (unsigned long error = popup->runEvent("close-window"))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

} // namespace kor
