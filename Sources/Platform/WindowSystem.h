#pragma once
// The one window system of the process, shared by the platform library's window,
// control, display, input and cursor files (not for callers outside
// Sources/Platform): windows and their groups, controls and tracking areas, the
// mouse and keyboard, activation and focus, and the pending display pass.
//
// Every field is guarded by `lock`. No handler is ever called with it held: the
// files take what they need under the lock, leave it, send their events, and look
// their objects up again afterwards (a handler may have disposed them).
#include "Platform/CarbonEvents.h"
#include "Platform/CoreGraphics.h"
#include "Platform/Cursor.h"
#include "Platform/Framebuffer.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Platform/PixelRegion.h"

#include <memory>
#include <mutex>
#include <unordered_set>
#include <variant>
#include <vector>

struct OpaqueGrafPtr {
    WindowRef window;
};

struct OpaqueWindowPtr {
    WindowClass windowClass = 0;
    WindowAttributes attributes = 0;
    PixelRect content; // global coordinates, each edge within 16 bits
    Float32 alpha = 1.0f;
    bool visible = false;
    EventTargetRef target = nullptr;
    WindowGroupRef group = nullptr;
    WindowModality modality = kWindowModalityNone;
    WindowRef modalParent = nullptr;
    ControlRef rootControl = nullptr;
    ControlRef contentView = nullptr;         // compositing windows
    std::shared_ptr<Framebuffer> framebuffer; // null at size 0
    PixelRegion invalid;                      // content coordinates
    OpaqueGrafPtr port{nullptr};
    bool inUpdate = false;
    PixelRegion updateRegion;
    CGContextRef portContext = nullptr;
    int displayCount = 0;

    bool compositing() const { return (attributes & kWindowCompositingAttribute) != 0; }
};

// A member of a group: a window or a group.
using GroupMember = std::variant<WindowRef, WindowGroupRef>;

struct OpaqueWindowGroupRef {
    WindowGroupAttributes attributes = 0;
    int references = 1;
    WindowGroupRef parent = nullptr;
    std::vector<GroupMember> members; // front first
};

enum class ControlKind { userPane, staticText, rootControl, rootView, contentView };

struct OpaqueControlRef {
    ControlKind kind = ControlKind::userPane;
    WindowRef window = nullptr;
    Rect bounds = {};
    UInt32 features = 0;
    HIViewID viewID = {0, 0};
    ControlRef container = nullptr;
    std::vector<ControlRef> embedded; // back first: the last one is drawn last, on top
    CFStringRef text = nullptr;
    int draws = 0;
    EventTargetRef target = nullptr;
    std::vector<HIViewTrackingAreaRef> trackingAreas;

    bool embeds() const {
        return kind != ControlKind::staticText &&
               (kind != ControlKind::userPane || (features & kControlSupportsEmbedding));
    }
};

struct OpaqueHIViewTrackingAreaRef {
    ControlRef view = nullptr;
    HIViewTrackingAreaID id = 0;
    bool inside = false;
};

struct WindowSystem {
    std::mutex lock;

    // Windows and groups.
    std::vector<WindowRef> windows;            // every live window, in creation order
    std::unordered_set<WindowGroupRef> groups; // every live group
    WindowGroupRef root = nullptr;
    WindowGroupRef utilityGroup = nullptr;
    WindowGroupRef floatingGroup = nullptr;
    WindowGroupRef documentGroup = nullptr;
    WindowRef active = nullptr;
    WindowRef focus = nullptr;         // null: automatic
    WindowRef focusAcquired = nullptr; // the window told last that it has the focus
    bool focusNotifying = false;

    // Controls, in creation order (containers before what is made later).
    std::vector<ControlRef> controls;
    std::unordered_set<ControlRef> liveControls;
    std::unordered_set<HIViewTrackingAreaRef> trackingAreas;

    // The mouse and the keyboard.
    double mouseX = 0, mouseY = 0;
    UInt32 buttons = 0;
    UInt32 modifiers = 0;
    WindowRef mouseWindow = nullptr; // the window that holds the mouse while a button is down
    struct Press {
        double time = 0;
        double x = 0, y = 0;
        UInt32 clicks = 0;
        bool any = false;
    };
    Press lastPress[3];

    CursorRecord cursor;

    // Drawing.
    std::unordered_set<CGContextRef> begunContexts; // by QDBeginCGContext, not yet ended
    bool displayPending = false;
    WindowDisplayedProc displayedProc = nullptr;
    void* displayedUserData = nullptr;

    // Injected failures.
    OSStatus nextWindowCreation = noErr;
    OSStatus nextGroupCreation = noErr;
    OSStatus nextPaneCreation = noErr;

    WindowSystem();

    // ---- With the lock held ----
    bool isLive(WindowRef window) const;
    bool isLive(ControlRef control) const { return control && liveControls.count(control) != 0; }
    bool isLive(WindowGroupRef group) const { return group && groups.count(group) != 0; }
    // Every window, front first.
    std::vector<WindowRef> zOrder() const;
    // The visible window under the point (whole pixels of its structure), front first.
    WindowRef windowAt(double x, double y, WindowPartCode* part = nullptr) const;
    PixelRect structureOf(WindowRef window) const;
    Rect structureWidthsOf(WindowRef window) const;
    WindowRef effectiveFocus() const;
    void removeMember(WindowGroupRef group, const GroupMember& member);
    WindowGroupRef classGroupOf(WindowClass windowClass) const;
    // The control's rectangle in its window's content coordinates, and what of it
    // its containers leave visible.
    PixelRect windowRectOf(ControlRef control) const;
    PixelRect visibleRectOf(ControlRef control) const;
    // The window's controls in drawing order: each top-level control (no container)
    // in creation order, each followed by what it holds, back to front.
    std::vector<ControlRef> drawingOrder(WindowRef window) const;
    // Marks part of the window invalid and posts the display pass if none is pending.
    void invalidate(WindowRef window, const PixelRect& rect);
    void scheduleDisplay();
};

WindowSystem& windowSystem();

// With the lock held: a window's own views (its root view and content view, or its
// root control), made with it and disposed with it (their targets are handed back
// to be disposed once the lock is left).
ControlRef makeOwnView(WindowSystem& ws, WindowRef window, ControlKind kind);
void disposeOwnViews(WindowSystem& ws, WindowRef window, std::vector<EventTargetRef>& targets);

// A 16-bit coordinate from any integer.
SInt16 clamp16(long long value);
PixelRect pixelRectOf(const Rect& rect);
Rect rectOf(const PixelRect& rect);

// ---- Without the lock (they send events) ----

// Sends the window a window event with its reference as the direct object.
OSStatus sendWindowEvent(WindowRef window, UInt32 kind);
// Tells the old and the new user focus window of a change, if the effective focus changed.
void notifyFocusChange();
// Makes the window active (null: none), with the activation events.
void activateWindow(WindowRef window);
// The display pass: draws every window with an invalid region.
void runDisplayPass();
// Draws the control and what it holds now, clipped to the control (Draw1Control).
void drawControlNow(ControlRef control);
// Brings the tracking areas up to date with the mouse's position.
void updateTrackingAreas();
