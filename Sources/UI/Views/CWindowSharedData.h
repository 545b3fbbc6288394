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
// Here: the data, the creator, "is-show-hints", the view under a screen point and
// the hover change, which views need when they become visible. The window core
// completes the other operations (window registry, focus, hint, popups, groups).
#include <cstdint>

#include "Core/Foundation/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Platform/MacWindows.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Views/CHIDInfo.h"

namespace kor {

class CView;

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
};

} // namespace kor
