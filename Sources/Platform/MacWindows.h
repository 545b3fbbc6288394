#pragma once
// Headless windows in the form the system's code calls them. One window system
// per process, in this shared library: a host's windows, a module's panes and
// both sides' timers live in one place.
//
// - A window has a class, attributes, content bounds (global coordinates) with a
//   structure around them (a title bar unless kWindowNoTitleBarAttribute), an
//   alpha, a visibility, an event target, a window group, a recorded modality and
//   one XRGB framebuffer of its content's size (none at size 0; sides are capped
//   at Framebuffer::kMaxSide) with an invalid region. Its port and contexts draw
//   into that framebuffer; see MacControls.h for views and drawing.
// - The screen is 1920 x 1080 pixels; the area available to windows starts below
//   a 24-pixel menu bar.
// - Z-order: window groups hold windows and other groups, front first. The root
//   group holds the groups of the classes (utility in front of floating in front
//   of document and plain windows) and the groups made by CreateWindowGroup (in
//   front of all when made). A new window goes behind the others of its group;
//   ShowWindow, BringToFront and SelectWindow bring it to the front of its group.
// - Activation: one window at most is active. SelectWindow fronts and activates;
//   a change sends kEventWindowDeactivated to the old window, then
//   kEventWindowActivated to the new one.
// - User focus: the window that receives the keyboard, set explicitly or
//   automatic (the frontmost visible document or plain window). When the
//   effective focus window changes, the old one gets kEventWindowFocusRelinquish,
//   then the new one kEventWindowFocusAcquired.
// - A window made with kWindowStandardHandlerAttribute has the standard handler at
//   the bottom of its chain: a press fronts and activates the window, a close
//   request disposes it, an update draws its content (BeginUpdate, then
//   kEventWindowDrawContent, then EndUpdate).
// - Bounds beyond the 16-bit range are clamped to it.
//
// Windows are made, changed and disposed on the main thread; any thread may look
// up a window's event target to post to it. A disposed window's reference is
// refused (paramErr, or a neutral answer), never followed.
#include "Platform/CarbonEvents.h"
#include "Platform/CoreGraphics.h"
#include "Platform/Framebuffer.h"
#include "Platform/MacTypes.h"

struct OpaqueWindowPtr;
typedef OpaqueWindowPtr* WindowRef;
struct OpaqueWindowGroupRef;
typedef OpaqueWindowGroupRef* WindowGroupRef;
struct OpaqueGrafPtr;
typedef OpaqueGrafPtr* CGrafPtr;
struct OpaqueGDevice;
typedef OpaqueGDevice** GDHandle;

typedef UInt32 WindowClass;
enum : WindowClass {
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kUtilityWindowClass = 8,
    kPlainWindowClass = 13,
};

typedef UInt32 WindowAttributes;
enum : WindowAttributes {
    kWindowNoAttributes = 0,
    kWindowNoTitleBarAttribute = 1u << 9,
    kWindowCompositingAttribute = 1u << 19,
    kWindowStandardHandlerAttribute = 1u << 25,
};

typedef UInt16 WindowRegionCode;
enum : WindowRegionCode {
    kWindowStructureRgn = 32,
    kWindowContentRgn = 33,
};

typedef SInt16 WindowPartCode;
enum : WindowPartCode {
    inDesk = 0,
    inContent = 3,
    inDrag = 4,
};

typedef UInt32 WindowModality;
enum : WindowModality {
    kWindowModalityNone = 0,
    kWindowModalitySystemModal = 1,
    kWindowModalityAppModal = 2,
    kWindowModalityWindowModal = 3,
};

typedef UInt32 WindowGroupAttributes;
enum : WindowGroupAttributes {
    kWindowGroupAttrSelectAsLayer = 1u << 0,
    kWindowGroupAttrMoveTogether = 1u << 1,
    kWindowGroupAttrLayerTogether = 1u << 2,
    kWindowGroupAttrSharedActivation = 1u << 3,
    kWindowGroupAttrHideOnCollapse = 1u << 4,
};

typedef UInt32 WindowConstrainOptions;
enum : WindowConstrainOptions {
    kWindowConstrainMayResize = 1u << 0,
    kWindowConstrainMoveRegardlessOfFit = 1u << 1,
    kWindowConstrainAllowPartial = 1u << 2,
    kWindowConstrainCalcOnly = 1u << 3,
    kWindowConstrainUseTransitionWindow = 1u << 4,
};

// As the focus window: let the focus go to the frontmost window.
#define kUserFocusAuto (reinterpret_cast<WindowRef>(-1))

// The screen.
constexpr int kHeadlessScreenWidth = 1920;
constexpr int kHeadlessScreenHeight = 1080;
constexpr int kHeadlessMenuBarHeight = 24;

// ---- Windows ----

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
// Disposes the window, its event target (events posted to it are dropped), its
// root control and content view and its framebuffer. Controls made in it stay
// (their owners dispose them), in no window any more. A window that had the user
// focus leaves it automatic; an active window leaves no window active.
void DisposeWindow(WindowRef window);
WindowClass GetWindowClass(WindowRef window);
WindowAttributes GetWindowAttributes(WindowRef window);
EventTargetRef GetWindowEventTarget(WindowRef window);

// Bounds of the content or the structure region (the content with its title bar).
// Setting either moves the window; a new size gives a new framebuffer (the old
// picture kept where both overlap) and invalidates the whole content.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
// How far the structure reaches beyond the content on each side.
OSStatus GetWindowStructureWidths(WindowRef window, Rect* outWidths);

// Visibility: showing fronts the window in its group and sends kEventWindowShown;
// hiding sends kEventWindowHidden.
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
OSStatus SetWindowAlpha(WindowRef window, Float32 alpha);
OSStatus GetWindowAlpha(WindowRef window, Float32* alpha);

// Z-order and activation.
void BringToFront(WindowRef window);
void SelectWindow(WindowRef window);
OSStatus ActivateWindow(WindowRef window, Boolean activate);
Boolean IsWindowActive(WindowRef window);
// The frontmost visible window; null when none is shown.
WindowRef FrontWindow();
// Every window, visible or not, front to back: GetWindowList gives the frontmost,
// GetNextWindow the one behind a window (null at the back).
WindowRef GetWindowList();
WindowRef GetNextWindow(WindowRef window);
// The visible window whose structure holds the point, front first, and where:
// inContent or inDrag (the title bar); inDesk and null when none.
WindowPartCode FindWindow(Point point, WindowRef* outWindow);

// The user focus: the window that receives the keyboard.
WindowRef GetUserFocusWindow();
// A window, or kUserFocusAuto; null also makes the focus automatic.
OSStatus SetUserFocusWindow(WindowRef window);
// Whether the focus is automatic (a query of this stand-in).
bool IsUserFocusAutomatic();

// Modality, recorded.
OSStatus SetWindowModality(WindowRef window, WindowModality modality, WindowRef parentWindow);
OSStatus GetWindowModality(WindowRef window, WindowModality* outModality, WindowRef* outParentWindow);

// ---- The screen ----

GDHandle GetMainDevice();
OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* outAvailableRect);
// Moves the window so that the region (content or structure) lies inside the
// screen rectangle (the available area when null), as far as it fits: a region
// too large starts at the area's left or top. outRect, when given, receives the
// region's new bounds. kWindowConstrainCalcOnly computes without moving; the
// other options are accepted (nothing slides here: the move is immediate).
OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode regionCode,
                                 WindowConstrainOptions options, const Rect* screenRect, Rect* outRect);

// ---- Window groups ----

// A new group at the front of the root group, holding one reference; released
// with its last reference (its windows go back to their class groups, its groups
// to its parent).
OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup);
OSStatus RetainWindowGroup(WindowGroupRef group);
OSStatus ReleaseWindowGroup(WindowGroupRef group);
WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass);
WindowGroupRef GetWindowGroup(WindowRef window);
// Moves the window to the front of the group.
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
// Moves the group to the front of the parent; a group inside the group itself is refused.
OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent);
WindowGroupRef GetWindowGroupParent(WindowGroupRef group);
OSStatus ChangeWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes setThese,
                                     WindowGroupAttributes clearThese);
OSStatus GetWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes* outAttributes);
// Puts the group directly behind the other one; both must have the same parent.
OSStatus SendWindowGroupBehind(WindowGroupRef group, WindowGroupRef behindGroup);

// ---- Ports and drawing (QuickDraw) ----

CGrafPtr GetWindowPort(WindowRef window);
// The port's bounds: (0, 0) to the content's size.
Rect* GetWindowPortBounds(WindowRef window, Rect* outBounds);
// A context over the window's framebuffer with CoreGraphics' own orientation
// (y upwards from the content's bottom-left corner), clipped to the update region
// between BeginUpdate and EndUpdate, else to the whole content. One context per
// port at a time; paramErr for a window without a framebuffer.
OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* outContext);
OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context);
// Adds a rectangle (content coordinates) to the invalid region; the display pass
// that follows on the main loop redraws it (MacControls.h).
void InvalWindowRect(WindowRef window, const Rect* bounds);
// The update of the display pass: BeginUpdate makes the region being updated the
// port's clip; EndUpdate ends it.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);

// ---- Of this stand-in ----

// The next CreateNewWindow (CreateWindowGroup) fails with this result (noErr
// cancels), and the number of windows alive.
void SetNextWindowCreationResult(OSStatus result);
void SetNextWindowGroupCreationResult(OSStatus result);
int GetLiveWindowCount();
// A copy of the window's framebuffer (empty for a window of size 0); paramErr for
// a disposed window.
OSStatus CopyWindowFramebuffer(WindowRef window, Framebuffer* outPicture);
// The window's invalid region in content coordinates (what the next display pass redraws).
PixelRegion GetWindowInvalidRegionForTesting(WindowRef window);
// How many display passes have drawn the window.
int GetWindowDisplayCountForTesting(WindowRef window);
// Called on the main loop after each display pass of a window (for a driver that
// shows the framebuffers); null removes it. One observer at a time.
typedef void (*WindowDisplayedProc)(WindowRef window, void* userData);
void SetWindowDisplayedObserver(WindowDisplayedProc proc, void* userData);
