#pragma once
// kor::CViewWindow: what the views and the window shared data need of a window
// object (CWindow implements it as a second base): its platform windows, its
// origin on the screen and the sector map of its view tree. Views reach the window
// object itself by path (the root view's "window") and raise its events by name.
#include "Core/Text/CString.h"
#include "Platform/MacWindows.h"

namespace kor {

class CObject;
class CSectorMap;
class CView;

class CViewWindow {
public:
    virtual ~CViewWindow();
    // The window's own platform window (null before it exists).
    virtual WindowRef getViewWindowRef() const = 0;
    // The host's window the editor sits in, or null.
    virtual WindowRef getBaseWindow() const = 0;
    // Reads the platform window's screen position into the origin; an error code.
    virtual unsigned long updateWindowOrigin() = 0;
    // The screen position of the window's content origin.
    virtual double getOriginX() const = 0;
    virtual double getOriginY() const = 0;
    // The screen position of the editor's own pane (the origin of view
    // coordinates), as of the last updateWindowOrigin: the origin plus the pane's
    // offset in the window.
    virtual double getActualOriginX() const { return getOriginX(); }
    virtual double getActualOriginY() const { return getOriginY(); }
    // The sector map of the window's view tree, or null.
    virtual CSectorMap* getViewSectorMap() const = 0;
    // The window object itself.
    virtual CObject* getWindowObject() = 0;
    // The root view of the window, or null.
    virtual CView* getWindowRootView() const { return nullptr; }
    // The root view's "unique-name".
    virtual CString getWindowUniqueName() const { return CString(); }
    // The keyboard goes to this window's event handler while one of its views has
    // the key focus; resetKeyboardHook gives it back (whichever window hooked it).
    virtual void setKeyboardHook() {}
    virtual void resetKeyboardHook() {}
};

} // namespace kor
