/*
 * Keeps one process-wide keyboard hook. setHook adds the raw key events to a window's handler and
 * gives that window the user focus; resetHook removes them and restores the earlier focus. Each
 * method holds m_sync for its whole body.
 */
#include "UI/Window/CKeyboardHook.h"

namespace kor {

CKeyboardHook* KeyboardHook = nullptr;

const EventTypeSpec CKeyboardHook::HookedEvents[2] = {{kEventClassKeyboard, kEventRawKeyDown},
                                                      {kEventClassKeyboard, kEventRawKeyRepeat}};

CKeyboardHook::CKeyboardHook() { MPCreateCriticalRegion(&m_sync); }

CKeyboardHook::~CKeyboardHook() { MPDeleteCriticalRegion(m_sync); }

void CKeyboardHook::setHook(EventHandlerRef handler, WindowRef window) {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    // Calling again with the same pair does nothing, so the focus saved by the first call is kept.
    if (m_window != window || m_handler != handler) {
        // resetHook enters m_sync again; MP critical regions can be re-entered by the task that
        // already holds them.
        if (m_handler)
            resetHook();
        m_window = window;
        m_handler = handler;
        // If this fails, both fields are cleared so the hook reads as inactive, and the user focus
        // is left as it was.
        if (AddEventTypesToHandler(handler, 2, HookedEvents) != noErr) {
            m_window = nullptr;
            m_handler = nullptr;
        } else {
            m_previousFocus = GetUserFocusWindow();
            SetUserFocusWindow(window);
        }
    }
    MPExitCriticalRegion(m_sync);
}

void CKeyboardHook::resetHook() {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    if (m_handler) {
        RemoveEventTypesFromHandler(m_handler, 2, HookedEvents);
        if (m_window) {
            // When no earlier focus window was recorded, kUserFocusAuto lets the system choose the
            // focus.
            SetUserFocusWindow(m_previousFocus ? m_previousFocus : kUserFocusAuto);
            m_previousFocus = nullptr;
        }
        m_window = nullptr;
        m_handler = nullptr;
    }
    MPExitCriticalRegion(m_sync);
}

bool CKeyboardHook::getIsHookActive() {
    MPEnterCriticalRegion(m_sync, kDurationForever);
    const bool active = m_handler != nullptr;
    MPExitCriticalRegion(m_sync);
    return active;
}

} // namespace kor
