#pragma once
// The input of the headless window system: what tests and the interactive driver
// feed it, delivered at once as the platform delivers a person's input. Each call
// sends its events synchronously on the calling (main) thread and returns the
// result of the handlers the main event reached (eventNotHandledErr when it
// reached none). Positions are global screen coordinates; every call with a
// position moves the global mouse there, and every call with modifiers makes them
// the current modifiers (GetCurrentKeyModifiers).
//
// Routing, as the platform routes:
// - a press goes to the visible window under the point (to the window holding the
//   mouse, while a button is down); its drags and its release go to that window,
//   wherever the mouse is;
// - a move with no button down goes to the window under the point;
// - the wheel goes to the deepest control under the point, then up its
//   containers, then to its window, until a handler takes it;
// - keys go to the user focus window (then to the application target);
// - moving (or pressing, releasing, turning the wheel) updates the tracking areas:
//   an area that the mouse leaves gets one exit, one that it comes into one entry.
//
// Mouse events carry kEventParamMouseLocation, kEventParamWindowRef,
// kEventParamWindowMouseLocation, kEventParamKeyModifiers and
// kEventParamMouseChord; presses and releases kEventParamMouseButton and
// kEventParamClickCount (a press within 0.5 s of the main loop's clock and 4
// pixels of the previous press of that button counts one more; its release
// repeats the count); moves and drags kEventParamMouseDelta; the wheel
// kEventParamMouseWheelAxis (y) and kEventParamMouseWheelDelta. Key events carry
// kEventParamKeyCode (the Mac virtual key code), kEventParamKeyModifiers,
// kEventParamKeyUnicodes (the text in UTF-16, a pair for a code point above
// U+FFFF, U+FFFD for a surrogate code point or one beyond U+10FFFF) and
// kEventParamKeyMacCharCodes (the first character when it is ASCII, else '?').
#include "Platform/CarbonEvents.h"
#include "Platform/MacWindows.h"

#include <string_view>

OSStatus InjectMouseMove(double x, double y, UInt32 modifiers = 0);
OSStatus InjectMouseDown(double x, double y, EventMouseButton button, UInt32 modifiers = 0);
OSStatus InjectMouseUp(double x, double y, EventMouseButton button, UInt32 modifiers = 0);
OSStatus InjectMouseWheel(double x, double y, SInt32 delta, UInt32 modifiers = 0);
OSStatus InjectKeyDown(UInt32 virtualKeyCode, std::u32string_view text, UInt32 modifiers = 0);
OSStatus InjectKeyRepeat(UInt32 virtualKeyCode, std::u32string_view text, UInt32 modifiers = 0);
// Activates the window (null: no window is active, as when the application loses
// the user's attention), with the platform's activation events.
void InjectActivation(WindowRef window);
// Makes the window the user focus window (null or kUserFocusAuto: automatic), with
// the platform's focus events.
OSStatus InjectUserFocus(WindowRef window);
// A request to close the window (its close box): kEventWindowClose to the window,
// which the standard handler answers by disposing it.
OSStatus InjectCloseRequest(WindowRef window);

// The mouse forgets its buttons, its previous presses and its tracking state and
// goes to (0, 0); the modifiers are released. For tests that start afresh.
void ResetInjectedInput();
