#pragma once
// The cursor calls the system's code makes (Appearance's theme cursor and the
// display services' hide, show, warp and mouse association), recorded: nothing is
// shown. A warp moves the global mouse (GetGlobalMouse) without a moved event.
// Main thread only.
#include "Platform/CoreGraphics.h"
#include "Platform/MacTypes.h"

typedef UInt32 ThemeCursor;
enum : ThemeCursor {
    kThemeArrowCursor = 0,
    kThemeCopyArrowCursor = 1,
    kThemeAliasArrowCursor = 2,
    kThemeContextualMenuArrowCursor = 3,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemeClosedHandCursor = 8,
    kThemeOpenHandCursor = 9,
    kThemePointingHandCursor = 10,
};
OSStatus SetThemeCursor(ThemeCursor cursor);

typedef UInt32 CGDirectDisplayID;
typedef int32_t CGError;
enum : CGError { kCGErrorSuccess = 0 };
typedef UInt32 boolean_t;

CGDirectDisplayID CGMainDisplayID();
// Hides count up and shows count down (never below 0); the cursor shows at 0.
CGError CGDisplayHideCursor(CGDirectDisplayID display);
CGError CGDisplayShowCursor(CGDirectDisplayID display);
CGError CGWarpMouseCursorPosition(CGPoint newCursorPosition);
CGError CGAssociateMouseAndMouseCursorPosition(boolean_t connected);

// ---- Of this stand-in ----

struct CursorRecord {
    ThemeCursor themeCursor = kThemeArrowCursor;
    int themeCursorCalls = 0;
    int hideCalls = 0;
    int showCalls = 0;
    int hideLevel = 0; // hides not yet shown again
    bool associated = true;
    int warps = 0;
    CGPoint lastWarp = {0, 0};
};
CursorRecord GetCursorRecord();
void ResetCursorRecord();
