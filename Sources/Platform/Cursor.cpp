/*
 * Records the cursor calls in the shared WindowSystem's CursorRecord instead of showing a cursor.
 * Each call takes the window system's lock, updates fields and counters, and returns success; a
 * warp also moves the global mouse position. GetCursorRecord returns a copy made under the lock
 * and ResetCursorRecord puts back the defaults.
 */
#include "Platform/Cursor.h"

#include "Platform/WindowSystem.h"

namespace {

// One fixed display; the display arguments of hide and show are ignored.
constexpr CGDirectDisplayID kMainDisplay = 1;

} // namespace

OSStatus SetThemeCursor(ThemeCursor cursor) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    ws.cursor.themeCursor = cursor;
    ++ws.cursor.themeCursorCalls;
    return noErr;
}

CGDirectDisplayID CGMainDisplayID() {
    return kMainDisplay;
}

CGError CGDisplayHideCursor(CGDirectDisplayID) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    ++ws.cursor.hideCalls;
    ++ws.cursor.hideLevel;
    return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Extra shows are still counted in showCalls even though hideLevel stays at 0.
    ++ws.cursor.showCalls;
    if (ws.cursor.hideLevel > 0)
        --ws.cursor.hideLevel;
    return kCGErrorSuccess;
}

CGError CGWarpMouseCursorPosition(CGPoint newCursorPosition) {
    // The mouse moves; no event says so, and tracking areas notice at the next move.
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Only the position is stored; nothing else in this file is told that the mouse moved.
    ws.mouseX = newCursorPosition.x;
    ws.mouseY = newCursorPosition.y;
    ++ws.cursor.warps;
    ws.cursor.lastWarp = newCursorPosition;
    return kCGErrorSuccess;
}

CGError CGAssociateMouseAndMouseCursorPosition(boolean_t connected) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    ws.cursor.associated = connected != 0;
    return kCGErrorSuccess;
}

CursorRecord GetCursorRecord() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Returned by value so the caller reads it after the lock is released.
    return ws.cursor;
}

void ResetCursorRecord() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    ws.cursor = CursorRecord();
}
