#pragma once
// kor::CKeyboardHook routes the keyboard to a plug-in window while one of its views
// has the keyboard focus: the window's event handler receives the raw key-down and
// key-repeat events, and the window is the user-focus window until the hook is
// reset, when the focus goes back to the window that had it before. One instance,
// kor::KeyboardHook, is built by the start-up. Its fields are touched only under its
// critical region, which setHook holds while it resets an older hook.
#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Platform/CarbonEvents.h"
#include "Platform/MacWindows.h"
#include "Platform/Multiprocessing.h"

namespace kor {

class CKeyboardHook : public CCheckedObject {
public:
    // The hooked event types: raw key down and raw key repeat.
    static const EventTypeSpec HookedEvents[2];

    CKeyboardHook();
    ~CKeyboardHook();
    CKeyboardHook(const CKeyboardHook&) = delete;
    CKeyboardHook& operator=(const CKeyboardHook&) = delete;

    // Hooks the keyboard to the window's handler (an older hook is reset first;
    // the same window and handler again change nothing).
    void setHook(EventHandlerRef handler, WindowRef window);
    // Unhooks and gives the focus back; nothing when no hook is active.
    void resetHook();
    bool getIsHookActive();

private:
    MPCriticalRegionID m_sync = nullptr;
    WindowRef m_window = nullptr;
    EventHandlerRef m_handler = nullptr;
    WindowRef m_previousFocus = nullptr;
};

// The process-wide hook; null before the start-up and after unload.
extern CKeyboardHook* KeyboardHook;

} // namespace kor
