#pragma once
// kor::CWindowSharedData ("ui:window-shared-data", the object "ui.window-shared-data"
// of every editor): what belongs to one editor rather than to one of its windows.
// The registry of its windows, the hover chain, the key-focus view, the hint view,
// the open popup, the mouse and keyboard state record (CHIDInfo), the state of the
// mouse dispatch, three scratch bitmaps that every view draws through, and the
// window groups.
//
// It keeps no pointer to a window or a view: it keeps their full paths and
// resolves them each time, so an object released meanwhile simply stops resolving.
// Windows are reached through their CViewWindow interface.
//
// Windows are passed as their window objects and must implement CViewWindow;
// whatever is called on a window goes through that interface.
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Platform/MacWindows.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Views/CHIDInfo.h"

namespace kor {

class CView;
class CViewWindow;

class CWindowSharedData : public CObject {
public:
    static CObject* create(const CObjectHandlers* handlers);
    // The object's handlers and "is-show-hints".
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrIsShowHints(CObject* object);

    // Releases the window groups; the rest goes with the fields.
    ~CWindowSharedData() override;

    virtual unsigned long attrIsShowHints();

    // The topmost view of the editor under the global screen point (x, y), or with
    // withHint the nearest of it and its ancestors that has a hint; null for none.
    CView* getViewAt(double x, double y, bool withHint);
    // Makes view (null for none) the hover view: the views that leave the hover
    // chain receive "mouse-exit", those that join it "mouse-enter" (unless
    // disabled), and every ancestor of the hover view "mouse-top-exit". A call made
    // while one is delivered is applied when that one ends (the last one only).
    unsigned long setHoverView(CView* view);

    // --- Window registry ---
    // Appends the window's path (no duplicate check).
    void registerWindow(CObject* window);
    // Removes the first entry of the window's path; clears the main window when
    // it was this one.
    void unregisterWindow(CObject* window);
    // The first registered window whose root view's "unique-name" is name.
    CObject* findWindow(const CString& name);
    void setMainAppWindow(CObject* window);
    CObject* getMainAppWindow() const;
    void setRealFocusedWindow(CObject* window);
    CObject* getRealFocusedWindow() const;

    // --- Popups ---
    // opener (null for none) opened window (null for none).
    void setPopupWindow(CObject* opener, CObject* window);
    CObject* getPopupWindow() const;
    CObject* getPopupOpener() const;
    // The root view of the popup window, or null.
    CView* getPopupView() const;

    // --- Key focus and hints ---
    // Moves the key focus to view (null for none) in window: the old focus view
    // is blurred, the new one, when focusable and enabled, gets "focus" with
    // "is-tab". A request made while one is delivered is dropped.
    unsigned long setFocusedView(CObject* window, CView* view, bool isTab);
    // Makes view the hint view and shows its hint (or its nearest ancestor's) in
    // the status view its root view names with "window-status-path".
    unsigned long setHintView(CView* view);

    // --- Window groups (no caller in this editor) ---
    // Four groups, each in the one before, the first holding the window.
    unsigned long createWindowGroups(WindowRef window);
    // Puts the window into group level + 1 (clamped to 0 .. 3).
    unsigned long assignWindowGroup(WindowRef window, int level);
    void releaseWindowGroups();

    // --- Fields ---
    CString pressedViewPath;
    CString keyFocusViewPath;
    CString focusedWindowPath;
    CHIDInfo hidInfo;
    CString hintViewPath;
    // The hover view's path first, then its parent view's, up to the root view.
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> hoverChain;
    CString capturedViewPath;
    int32_t isHoverBusy = 0;
    int32_t isHoverPending = 0;
    int32_t isRightClickSimulated = 0;
    int32_t isFocusBusy = 0;
    int32_t isShowHints = 1;
    CString statusViewPath;
    // 'L', 'R' or '?' for none.
    int32_t buttonDown = '?';
    CString mainAppWindowPath;
    // Popups opened by views so far; the next is named "popup-" and the new count.
    int32_t popupSerial = 0;
    // The object that opened the current popup window, by path.
    CString popupOpenerPath;
    CString popupWindowPath;
    // The last hover request made while a hover change was delivered, by path.
    CString pendingHoverViewPath;
    CString realFocusedWindowPath;
    // One for translucency, two for morph transitions; every view of the editor
    // keeps pointers to all three.
    CLinearBitmap scratchBitmaps[3];
    CStructArray<CString, 8 * static_cast<int>(sizeof(void*))> windowPaths;
    int32_t windowGroupCount = 0;
    WindowGroupRef windowGroups[4] = {};

protected:
    CWindowSharedData() = default;

private:
    // The view at a path, or null.
    CView* resolveView(const CString& path) const;
    // The window object at a path (one that implements CViewWindow), or null.
    CObject* resolveWindow(const CString& path) const;
};

} // namespace kor
