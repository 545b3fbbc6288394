#pragma once
// kor::CViewBaseCtlEvents: the third layer of every view, its input vocabulary.
// Mouse, keyboard, focus and window-blocking events arrive as named object events
// and become calls of virtual operations; in this layer they run the view's
// commands bound to the event's name and keep the state "hover". Controls override
// them. The layer also holds the four input flags that the window reads when it
// routes the mouse and the keyboard focus.
//
// Window blocking runs the other way: a message window's root view raises
// "block-window" on its owner's root view, which lays an overlay ("ui:window-
// blocker") over its window and asks the window to block itself; "unblock-window"
// takes one overlay away again. Blocks nest: each one adds an overlay, each
// unblock releases one, and each is passed on to the window, which counts them.
//
// kor::CViewBase, the fourth layer, adds nothing.
#include <cstdint>

#include "Core/Foundation/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Text/CString.h"
#include "UI/Views/CViewBaseState.h"

namespace kor {

class CViewBaseCtlEvents : public CViewBaseState {
public:
    ~CViewBaseCtlEvents() override;

    // The state layer's init, then the four flags.
    unsigned long init() override;

    // --- Attribute and events, in their slot order ---
    virtual unsigned long attrIsClickThrough();
    virtual unsigned long onBlockWindow(CMap<CString, CAttribute>& args);
    virtual unsigned long onBlur();
    virtual unsigned long onFocus(CMap<CString, CAttribute>& args);
    virtual unsigned long onKeyPress(CMap<CString, CAttribute>& args);
    virtual unsigned long onKeyRelease(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseCancel();
    virtual unsigned long onMouseCancelR();
    virtual unsigned long onMouseEnter();
    virtual unsigned long onMouseExit();
    virtual unsigned long onMouseTopExit();
    virtual unsigned long onMouseMove(CMap<CString, CAttribute>& args);
    virtual unsigned long onMousePress(CMap<CString, CAttribute>& args);
    virtual unsigned long onMousePressR(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseRelease(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseReleaseR(CMap<CString, CAttribute>& args);
    virtual unsigned long onMouseWheel(CMap<CString, CAttribute>& args);
    virtual unsigned long onUnblockWindow();

    // Asks the window to drop the keyboard focus ("focus-lost").
    unsigned long resetFocus();

    // The placement layer's handlers, the state layer's events, "is-click-through"
    // and the events of this layer.
    static void registerHandlers(CObjectHandlers& table);
    static unsigned long _attrIsClickThrough(CObject* object);
    static unsigned long _onBlockWindow(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onBlur(CObject* object);
    static unsigned long _onFocus(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onKeyPress(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onKeyRelease(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseCancel(CObject* object);
    static unsigned long _onMouseCancelR(CObject* object);
    static unsigned long _onMouseEnter(CObject* object);
    static unsigned long _onMouseExit(CObject* object);
    static unsigned long _onMouseTopExit(CObject* object);
    static unsigned long _onMouseMove(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMousePress(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMousePressR(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseRelease(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseReleaseR(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onMouseWheel(CObject* object, CMap<CString, CAttribute>& args);
    static unsigned long _onUnblockWindow(CObject* object);

    // The name of the overlay child that a block lays over the root view.
    static const char* const BlockerName;

    // --- Fields (1 or 0) ---
    // A mouse button event that hits the view goes to its nearest ancestor whose flag is clear.
    int32_t isClickThrough = 1;
    // A press may give the view the keyboard focus.
    int32_t isFocusable = 0;
    // A press makes the view the window's intercepting view.
    int32_t isIntercepting = 0;
    // While it intercepts, an event over one of its descendants goes to that descendant.
    int32_t isInterceptingAllowChilds = 0;

protected:
    CViewBaseCtlEvents() = default;

private:
    // The overlays of the root view whose release was asked for and has not
    // happened yet (by full name): the release is deferred, and a second unblock
    // in between takes the next overlay.
    CMap<CString, bool> releasingBlockers;
};

class CViewBase : public CViewBaseCtlEvents {
public:
    ~CViewBase() override;

protected:
    CViewBase() = default;
};

} // namespace kor
