/*
 * Holds state shared by all windows of one editor: the registered window paths, the main, focused
 * and popup windows, the key-focus, hint and hover views, and four nested platform window groups.
 * Each window and view is stored by full path and looked up again with findObjectInternal at every
 * use, so an object released in between yields null instead of a stale pointer. setFocusedView and
 * setHoverView run view events and re-resolve their paths after each handler. Busy flags guard
 * both against re-entry: focus drops nested requests, while hover defers the last one. getViewAt
 * maps a screen point to a platform window and then, through that window's sector map, to a view.
 */
#include "UI/Views/CWindowSharedData.h"

#include <algorithm>
#include <cmath>

#include "Core/System/CErrorCodeInfo.h"
#include "Platform/Cursor.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewWindow.h"

KOR_ERROR_SOURCE("Sources/UI/CWindowSharedData")

namespace kor {

namespace {

// Fits a coordinate into a 16-bit Point field. Magnitudes of 32767 or more saturate, and so does
// NaN (to INT16_MIN, since NaN > 0 is false). Other values round to nearest, halves away from
// zero: 12.5 becomes 13 and -40.6 becomes -41.
int16_t screenCoordinate(double value) {
    if (!(std::fabs(value) < 32767.0))
        return value > 0 ? INT16_MAX : INT16_MIN;
    return static_cast<int16_t>(std::lround(value));
}

// Linear search by exact path equality that returns the first match, so with duplicate
// registrations only the earliest entry is found.
int indexOf(const CStructArray<CString, 8 * static_cast<int>(sizeof(void*))>& list, const CString& path) {
    for (int i = 0; i < list.getCount(); ++i)
        if (list[i] == path)
            return i;
    return -1;
}

} // namespace

CObject* CWindowSharedData::create(const CObjectHandlers* handlers) {
    auto* data = new CWindowSharedData;
    data->setHandlers(handlers);
    return data;
}

void CWindowSharedData::registerHandlers(CObjectHandlers& table) {
    CObject::registerHandlers(table);
    table.regAttr("is-show-hints", &_attrIsShowHints);
}

unsigned long CWindowSharedData::_attrIsShowHints(CObject* object) {
    auto* data = static_cast<CWindowSharedData*>(object);
    // Forwards to the virtual member so that a subclass override runs, and wraps any error with
    // this object's name.
    if (unsigned long error = data->attrIsShowHints())
        return thisSource.at(data->m_fullName).passOn(error);
    return 0;
}

// Groups are released while windowGroupCount still bounds the loop in releaseWindowGroups.
CWindowSharedData::~CWindowSharedData() {
    releaseWindowGroups();
    windowGroupCount = 0;
}

unsigned long CWindowSharedData::attrIsShowHints() {
    // Stored as 1 or 0. A missing attribute turns hints off, although the field starts at 1 until
    // this runs.
    isShowHints = getBoolAttribute("is-show-hints", false) ? 1 : 0;
    return 0;
}

CView* CWindowSharedData::resolveView(const CString& path) const {
    return path.empty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(path));
}

CObject* CWindowSharedData::resolveWindow(const CString& path) const {
    if (path.empty())
        return nullptr;
    CObject* object = findObjectInternal(path);
    // Only objects implementing CViewWindow count as windows, which lets callers cast a non-null
    // result to CViewWindow directly.
    return dynamic_cast<CViewWindow*>(object) != nullptr ? object : nullptr;
}

void CWindowSharedData::registerWindow(CObject* window) {
    if (window != nullptr)
        windowPaths.add(window->getFullName());
}

void CWindowSharedData::unregisterWindow(CObject* window) {
    if (window == nullptr)
        return;
    const int at = indexOf(windowPaths, window->getFullName());
    if (at >= 0)
        windowPaths.removeAt(at);
    // Compares resolved objects, so the main window is cleared only while its path still resolves
    // to this window.
    if (resolveWindow(mainAppWindowPath) == window)
        mainAppWindowPath = CString();
}

CObject* CWindowSharedData::findWindow(const CString& name) {
    for (int i = 0; i < windowPaths.getCount(); ++i) {
        CObject* object = resolveWindow(windowPaths[i]);
        // Paths that no longer resolve are skipped, and the first match in registration order
        // wins.
        if (object != nullptr && dynamic_cast<CViewWindow*>(object)->getWindowUniqueName() == name)
            return object;
    }
    return nullptr;
}

void CWindowSharedData::setMainAppWindow(CObject* window) {
    mainAppWindowPath = window != nullptr ? window->getFullName() : CString();
}

CObject* CWindowSharedData::getMainAppWindow() const { return resolveWindow(mainAppWindowPath); }

void CWindowSharedData::setRealFocusedWindow(CObject* window) {
    realFocusedWindowPath = window != nullptr ? window->getFullName() : CString();
}

CObject* CWindowSharedData::getRealFocusedWindow() const { return resolveWindow(realFocusedWindowPath); }

void CWindowSharedData::setPopupWindow(CObject* opener, CObject* window) {
    popupOpenerPath = opener != nullptr ? opener->getFullName() : CString();
    popupWindowPath = window != nullptr ? window->getFullName() : CString();
}

CObject* CWindowSharedData::getPopupWindow() const { return resolveWindow(popupWindowPath); }

CObject* CWindowSharedData::getPopupOpener() const {
    // The opener is resolved as any object, not only as a window.
    return popupOpenerPath.empty() ? nullptr : findObjectInternal(popupOpenerPath);
}

CView* CWindowSharedData::getPopupView() const {
    CObject* window = getPopupWindow();
    return window != nullptr ? dynamic_cast<CViewWindow*>(window)->getWindowRootView() : nullptr;
}

unsigned long CWindowSharedData::setFocusedView(CObject* window, CView* view, bool isTab) {
    // A request arriving while blur or focus handlers run returns 0 and is dropped. Every later
    // return must clear isFocusBusy.
    if (isFocusBusy)
        return 0;
    isFocusBusy = 1;
    CObject* oldWindow = resolveWindow(focusedWindowPath);
    CView* oldView = resolveView(keyFocusViewPath);
    // The old view is resolved by path, so a released view counts as null. Null to null therefore
    // changes nothing.
    if (oldView == view) {
        isFocusBusy = 0;
        return 0;
    }
    // The views are followed by path: a handler may release them.
    const CString viewPath = view != nullptr ? view->getFullName() : CString();
    const CString windowPath = window != nullptr ? window->getFullName() : CString();
    // Blur is sent only while the old window is still registered. A disabled old view skips the
    // event but still gives back the keyboard hook.
    if (oldView != nullptr && oldWindow != nullptr && indexOf(windowPaths, oldWindow->getFullName()) >= 0) {
        if (!oldView->getIsDisabled())
            if (unsigned long error = oldView->runEvent("blur")) {
                isFocusBusy = 0;
                return thisSource.at(m_fullName).passOn(error);
            }
        // The window is resolved again because the blur handler may have released it.
        if (CObject* stillThere = resolveWindow(focusedWindowPath))
            dynamic_cast<CViewWindow*>(stillThere)->resetKeyboardHook();
    }
    // The focus is cleared first, so a new view that is not focusable or is disabled leaves no
    // view focused, while focusedWindowPath still moves to window.
    keyFocusViewPath = CString();
    // Resolved again by path, since blur handlers may have released the new view; a released view
    // ends as null.
    view = resolveView(viewPath);
    if (view != nullptr && view->getBoolAttribute("is-focusable", false) && !view->getIsDisabled()) {
        // Set before "focus" runs, so a lookup made during the handler already finds this view
        // focused.
        keyFocusViewPath = viewPath;
        if (CObject* target = resolveWindow(windowPath))
            dynamic_cast<CViewWindow*>(target)->setKeyboardHook();
        CMap<CString, CAttribute> args;
        args.insertNode("is-tab")->value.setInt(isTab ? 1 : 0);
        if (unsigned long error = view->runEvent("focus", args)) {
            isFocusBusy = 0;
            return thisSource.at(m_fullName).passOn(error);
        }
    }
    focusedWindowPath = windowPath;
    isFocusBusy = 0;
    return 0;
}

unsigned long CWindowSharedData::setHintView(CView* view) {
    // With hints off nothing is tracked, not even hintViewPath.
    if (!isShowHints)
        return 0;
    if (resolveView(hintViewPath) == view)
        return 0;
    hintViewPath = view != nullptr ? view->getFullName() : CString();
    CObject* oldStatus = statusViewPath.empty() ? nullptr : findObjectInternal(statusViewPath);
    CObject* newStatus = oldStatus;
    CString text;
    if (view != nullptr) {
        // With a view, the status target is recomputed from the root's "window-status-path",
        // searched below the root through a leading ".". With null, the old status view is kept
        // and text stays empty, so its title is cleared.
        newStatus = nullptr;
        CView* root = view->viewRoot;
        if (root != nullptr) {
            const CString statusName = root->getStringAttribute("window-status-path");
            if (!statusName.empty())
                newStatus = root->findObjectInternal(CString(".") + statusName);
        }
        statusViewPath = newStatus != nullptr ? newStatus->getFullName() : CString();
        // Takes the first non-empty hint walking upward. A button without a hint inside a panel
        // hinted "Save" shows "Save".
        for (CView* v = view; v != nullptr && text.empty(); v = v->viewParent)
            text = v->hint;
    }
    // The status views are followed by path: a handler may release them.
    const CString newStatusPath = newStatus != nullptr ? newStatus->getFullName() : CString();
    // The previous status view is blanked only when the target changed. Setting a title can run
    // handlers, so the new target is looked up again by path.
    if (oldStatus != nullptr && oldStatus != newStatus)
        if (unsigned long error = oldStatus->setAttribute("title", CString(), true))
            return thisSource.at(m_fullName).passOn(error);
    if (CObject* status = newStatusPath.empty() ? nullptr : findObjectInternal(newStatusPath))
        if (unsigned long error = status->setAttribute("title", text, true))
            return thisSource.at(m_fullName).passOn(error);
    return 0;
}

unsigned long CWindowSharedData::createWindowGroups(WindowRef window) {
    // Creates only the missing groups, up to four, so a call after a failure resumes at
    // windowGroupCount. Groups already created are kept on error.
    while (windowGroupCount < 4) {
        WindowGroupRef group = nullptr;
        const OSStatus result = CreateWindowGroup(kWindowNoAttributes, &group);
        if (result != noErr)
            return thisSource.at(m_fullName).raise(
                "@korstr_CWindowSharedData_createWindowGroups_CreateWindowGroup Unable to create window group "
                "(error %1).",
                itos(static_cast<int16_t>(result)));
        windowGroups[windowGroupCount++] = group;
    }
    // Group 0 sits in the window's current group and takes the window. Groups 1 to 3 each nest in
    // the previous one, and every group is set to hide on collapse.
    SetWindowGroupParent(windowGroups[0], GetWindowGroup(window));
    ChangeWindowGroupAttributes(windowGroups[0], kWindowGroupAttrHideOnCollapse, 0);
    SetWindowGroup(window, windowGroups[0]);
    for (int i = 1; i < 4; ++i) {
        SetWindowGroupParent(windowGroups[i], windowGroups[i - 1]);
        ChangeWindowGroupAttributes(windowGroups[i], kWindowGroupAttrHideOnCollapse, 0);
    }
    return 0;
}

unsigned long CWindowSharedData::assignWindowGroup(WindowRef window, int level) {
    // level + 1 clamped: -1 maps to group 0, 0 to 1, 1 to 2, 5 to 3, and -4 to 0.
    const int index = std::clamp(level + 1, 0, 3);
    // A group not yet created reports paramErr through the same message as a failed
    // SetWindowGroup.
    if (index >= windowGroupCount)
        return thisSource.at(m_fullName).raise(
            "@korstr_CWindowSharedData_assignWindowGroup_SetWindowGroup Unable to set window group (error %1).",
            itos(static_cast<int16_t>(paramErr)));
    const OSStatus result = SetWindowGroup(window, windowGroups[index]);
    if (result != noErr)
        return thisSource.at(m_fullName).raise(
            "@korstr_CWindowSharedData_assignWindowGroup_SetWindowGroup Unable to set window group (error %1).",
            itos(static_cast<int16_t>(result)));
    return 0;
}

void CWindowSharedData::releaseWindowGroups() {
    // Releases from the last group back to the first, innermost first, and nulls each released
    // entry.
    for (int i = std::min(windowGroupCount, 4) - 1; i >= 0; --i)
        if (windowGroups[i] != nullptr) {
            ReleaseWindowGroup(windowGroups[i]);
            windowGroups[i] = nullptr;
        }
}

CView* CWindowSharedData::getViewAt(double x, double y, bool withHint) {
    Point point;
    point.h = screenCoordinate(x);
    point.v = screenCoordinate(y);
    WindowRef under = nullptr;
    // Only the platform window under the point matters; the part code FindWindow returns is
    // ignored.
    FindWindow(point, &under);
    if (under == nullptr)
        return nullptr;
    for (int i = 0; i < windowPaths.getCount(); ++i) {
        auto* window = dynamic_cast<CViewWindow*>(findObjectInternal(windowPaths[i]));
        if (window == nullptr || window->getViewWindowRef() != under)
            continue;
        // The origin is refreshed before converting. On failure the error is printed and released,
        // and the previous origin is used.
        if (unsigned long error = window->updateWindowOrigin()) {
            CErrorCodeInfo::fromCode(error)->echoLines();
            CErrorCodeInfo::release(error);
        }
        CSectorMap* map = window->getViewSectorMap();
        if (map == nullptr)
            return nullptr;
        // Converts to window-relative coordinates by subtracting the content origin: point (500,
        // 300) with origin (100, 50) asks the map for (400, 250).
        return dynamic_cast<CView*>(map->getViewAt(x - window->getOriginX(), y - window->getOriginY(), withHint));
    }
    return nullptr;
}

unsigned long CWindowSharedData::setHoverView(CView* view) {
    // During delivery only the last request is remembered, by path, and replayed afterwards;
    // earlier ones are overwritten.
    if (isHoverBusy) {
        pendingHoverViewPath = view != nullptr ? view->getFullName() : CString();
        isHoverPending = 1;
        return 0;
    }
    if (hoverChain.getCount() == 0 && view == nullptr)
        return 0;
    // The same hover view: nothing changes. (A first entry that no longer
    // resolves is not "no view": its ancestors still have to be told.)
    if (hoverChain.getCount() > 0 && view != nullptr && resolveView(hoverChain[0]) == view)
        return 0;
    isHoverBusy = 1;

    // The views are kept by path from here on: a handler may release any of them.
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> chain;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> old = hoverChain;
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> entered;
    // Builds the new chain upward through viewParent. Views already hovered are removed from old,
    // so old ends with the views that left, and enabled newcomers go to entered. For old A, B,
    // root and new C, B, root, old keeps A and entered gets C.
    for (CView* v = view; v != nullptr; v = v->viewParent) {
        const CString& path = v->getFullName();
        chain.add(path);
        const int at = indexOf(old, path);
        if (at >= 0) {
            old.removeAt(at);
        } else if (!v->getIsDisabled()) {
            SetThemeCursor(kThemeArrowCursor);
            entered.add(path);
        }
    }
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> exited;
    // Leaving views that no longer resolve get no event. A path found in both lists counts as
    // staying and receives neither event.
    for (int i = 0; i < old.getCount(); ++i) {
        if (resolveView(old[i]) == nullptr)
            continue;
        const int at = indexOf(entered, old[i]);
        if (at >= 0)
            entered.removeAt(at);
        else
            exited.add(old[i]);
    }
    // The chain is committed before any handler runs, so a deferred request is later compared
    // against the new chain.
    hoverChain = chain;
    const CString hovered = view != nullptr ? view->getFullName() : CString();

    unsigned long error = 0;
    // Order is exits, then enters, then "mouse-top-exit" for every chain view except the hovered
    // one. The first error stops all remaining events.
    for (int i = 0; i < exited.getCount() && error == 0; ++i)
        if (CView* v = resolveView(exited[i]))
            error = v->runEvent("mouse-exit");
    for (int i = 0; i < entered.getCount() && error == 0; ++i)
        if (CView* v = resolveView(entered[i]))
            error = v->runEvent("mouse-enter");
    for (int i = 0; i < chain.getCount() && error == 0; ++i)
        if (chain[i] != hovered)
            if (CView* v = resolveView(chain[i]))
                error = v->runEvent("mouse-top-exit");
    // On error the function returns with isHoverPending still set, so the next call replays the
    // deferred request after its own change.
    isHoverBusy = 0;
    if (error)
        return thisSource.at(m_fullName).passOn(error);
    if (isHoverPending) {
        isHoverPending = 0;
        // The replay resolves the stored path, so a released target becomes null and clears the
        // hover.
        if (unsigned long pending = setHoverView(resolveView(pendingHoverViewPath)))
            return thisSource.at(m_fullName).passOn(pending);
    }
    return 0;
}

} // namespace kor
