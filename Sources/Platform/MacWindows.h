#pragma once
// Headless windows in the form the system's code calls them: a window has a class,
// attributes, content bounds, an alpha, a visibility flag and its own event target
// (CarbonEvents.h). Nothing is drawn. The user focus is one window, or automatic:
// then the frontmost visible window (the one shown last) has it.
//
// Windows are made and disposed on the main thread; any thread may look up a
// window's event target to post to it.
#include "Platform/CarbonEvents.h"
#include "Platform/MacTypes.h"

struct OpaqueWindowPtr;
typedef OpaqueWindowPtr* WindowRef;

typedef UInt32 WindowClass;
enum : WindowClass {
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kPlainWindowClass = 13,
};

typedef UInt32 WindowAttributes;
enum : WindowAttributes {
    kWindowNoAttributes = 0,
    kWindowCompositingAttribute = 1u << 19,
    kWindowStandardHandlerAttribute = 1u << 25,
};

typedef UInt16 WindowRegionCode;
enum : WindowRegionCode {
    kWindowStructureRgn = 32,
    kWindowContentRgn = 33,
};

// As the focus window: let the focus go to the frontmost window.
#define kUserFocusAuto (reinterpret_cast<WindowRef>(-1))

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
// Disposes the window and its event target (events posted to it are dropped). A
// window that had the user focus leaves it automatic.
void DisposeWindow(WindowRef window);
// The structure and content regions are the same rectangle here.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
OSStatus SetWindowAlpha(WindowRef window, Float32 alpha);
OSStatus GetWindowAlpha(WindowRef window, Float32* alpha);
WindowClass GetWindowClass(WindowRef window);
WindowAttributes GetWindowAttributes(WindowRef window);
EventTargetRef GetWindowEventTarget(WindowRef window);

// The user focus: the window that receives the keyboard.
WindowRef GetUserFocusWindow();
// A window, or kUserFocusAuto; null also makes the focus automatic.
OSStatus SetUserFocusWindow(WindowRef window);
// Whether the focus is automatic (a query of this stand-in).
bool IsUserFocusAutomatic();

// Stand-in controls for tests: the next CreateNewWindow fails with this result
// (noErr cancels), and the number of windows alive.
void SetNextWindowCreationResult(OSStatus result);
int GetLiveWindowCount();
