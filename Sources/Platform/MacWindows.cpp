/*
 * Runs a headless window system behind one mutex-guarded WindowSystem: windows sit in a tree of
 * groups whose member order, read depth-first, is the front-to-back order, and each has content
 * bounds in global coordinates, a framebuffer the size of its content and an invalid region.
 * Public calls take the lock, refuse pointers that isLive does not find, change state, and release
 * the lock before sending events (shown, hidden, activation, focus), so handlers may call straight
 * back in. Invalidation adds to the region and posts at most one runDisplayPass until
 * displayPending is cleared. Port contexts are begun and ended in pairs.
 */
#include "Platform/MacWindows.h"

#include "Platform/WindowSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>

// ---- The window system ----

namespace {

// Title bar heights added above the content: 22 pixels for document windows, 16 for utility and
// floating ones; every other class gets none (structureWidthsOf).
constexpr int kDocumentTitleBar = 22;
constexpr int kUtilityTitleBar = 16;

// The new group goes first among its parent's members, and collectWindows reads members front to
// back, so it becomes the frontmost of its siblings; a null parent leaves it unattached, as the
// root is.
WindowGroupRef makeGroup(WindowGroupRef parent) {
    auto* group = new OpaqueWindowGroupRef;
    group->parent = parent;
    if (parent)
        parent->members.insert(parent->members.begin(), GroupMember(group));
    return group;
}

// Depth-first and in member order, so all windows of an inner group appear together at that
// group's place among its siblings.
void collectWindows(WindowGroupRef group, std::vector<WindowRef>& out) {
    for (const GroupMember& member : group->members) {
        if (const WindowRef* window = std::get_if<WindowRef>(&member))
            out.push_back(*window);
        else
            collectWindows(std::get<WindowGroupRef>(member), out);
    }
}

} // namespace

WindowSystem::WindowSystem() {
    // The class groups hold a reference that is never released.
    root = makeGroup(nullptr);
    // Each makeGroup puts its group in front of the earlier ones, so root's members end as
    // utility, floating, document: utility windows are in front of floating ones, which are in
    // front of document ones.
    documentGroup = makeGroup(root);
    floatingGroup = makeGroup(root);
    utilityGroup = makeGroup(root);
    for (WindowGroupRef group : {root, documentGroup, floatingGroup, utilityGroup}) {
        // Half of INT_MAX leaves room for RetainWindowGroup's increments without overflow, while
        // releases do not bring it to zero; the set is what isLive(group) searches.
        group->references = INT_MAX / 2;
        groups.insert(group);
    }
}

WindowSystem& windowSystem() {
    // Function-local static initialization runs once even if the first calls race.
    static WindowSystem* system = new WindowSystem; // never destroyed: windows may be disposed at exit
    return *system;
}

// Saturates to the 16-bit range: 40000 becomes 32767 and -40000 becomes -32768.
SInt16 clamp16(long long value) {
    return static_cast<SInt16>(std::clamp<long long>(value, SHRT_MIN, SHRT_MAX));
}

// Only reorders the sides: QuickDraw's top, left, bottom, right become PixelRect's left, top,
// right, bottom.
PixelRect pixelRectOf(const Rect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Each side is clamped on its own, so a rectangle partly beyond 32767 is cut at that edge, not
// shifted.
Rect rectOf(const PixelRect& rect) {
    return Rect{clamp16(rect.top), clamp16(rect.left), clamp16(rect.bottom), clamp16(rect.right)};
}

// A pointer comparison against the live list: a disposed or foreign reference is refused without
// being dereferenced.
bool WindowSystem::isLive(WindowRef window) const {
    return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Includes hidden windows; callers that want only shown ones skip them.
std::vector<WindowRef> WindowSystem::zOrder() const {
    std::vector<WindowRef> order;
    collectWindows(root, order);
    return order;
}

// Only the top width is ever nonzero; kWindowNoTitleBarAttribute zeroes it whatever the class.
Rect WindowSystem::structureWidthsOf(WindowRef window) const {
    Rect widths{0, 0, 0, 0};
    if (window->attributes & kWindowNoTitleBarAttribute)
        return widths;
    if (window->windowClass == kDocumentWindowClass)
        widths.top = kDocumentTitleBar;
    else if (window->windowClass == kUtilityWindowClass || window->windowClass == kFloatingWindowClass)
        widths.top = kUtilityTitleBar;
    return widths;
}

// Example: a document window with content left 100, top 100, right 400, bottom 300 has structure
// left 100, top 78, right 400, bottom 300.
PixelRect WindowSystem::structureOf(WindowRef window) const {
    const Rect widths = structureWidthsOf(window);
    const PixelRect& c = window->content;
    return {c.left - widths.left, c.top - widths.top, c.right + widths.right, c.bottom + widths.bottom};
}

// Coordinates are floored, so (10.7, -0.2) tests pixel (10, -1); non-finite values and magnitudes
// over a million are refused so the int conversion cannot overflow. The first visible window in
// z-order whose structure holds the point wins, and part tells content from title bar; a miss
// leaves inDesk.
WindowRef WindowSystem::windowAt(double x, double y, WindowPartCode* part) const {
    if (part)
        *part = inDesk;
    if (!std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    const double px = std::floor(x), py = std::floor(y);
    if (std::fabs(px) > 1e6 || std::fabs(py) > 1e6)
        return nullptr;
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    for (WindowRef window : zOrder()) {
        if (!window->visible || !structureOf(window).contains(ix, iy))
            continue;
        if (part)
            *part = window->content.contains(ix, iy) ? inContent : inDrag;
        return window;
    }
    return nullptr;
}

// An explicitly set focus window is returned as it is, with no check that it is visible.
WindowRef WindowSystem::effectiveFocus() const {
    if (focus)
        return focus;
    // Automatic: the frontmost visible window that takes the keyboard (floating and
    // utility windows take it only when given it).
    for (WindowRef window : zOrder())
        if (window->visible &&
            (window->windowClass == kDocumentWindowClass || window->windowClass == kPlainWindowClass))
            return window;
    return nullptr;
}

void WindowSystem::removeMember(WindowGroupRef group, const GroupMember& member) {
    // Tolerates a null group; std::erase drops every equal entry, not just the first.
    if (group)
        std::erase(group->members, member);
}

// Every class other than utility and floating, plain windows included, falls to the document
// group.
WindowGroupRef WindowSystem::classGroupOf(WindowClass windowClass) const {
    if (windowClass == kUtilityWindowClass)
        return utilityGroup;
    if (windowClass == kFloatingWindowClass)
        return floatingGroup;
    return documentGroup;
}

// In a compositing window bounds are relative to the container, so each container's top-left is
// added: bounds at (10, 5) inside a container at (20, 30) inside a content view at (0, 0) give
// (30, 35). Other windows' bounds are used as they are.
PixelRect WindowSystem::windowRectOf(ControlRef control) const {
    if (!control->window)
        return {};
    PixelRect rect = pixelRectOf(control->bounds);
    if (control->window->compositing())
        for (ControlRef above = control->container; above; above = above->container)
            rect = rect.offset(above->bounds.left, above->bounds.top);
    return rect;
}

// What can be drawn: the control's window rectangle cut by every container's and then by the
// content size with the origin at zero.
PixelRect WindowSystem::visibleRectOf(ControlRef control) const {
    if (!control->window)
        return {};
    PixelRect rect = windowRectOf(control);
    for (ControlRef above = control->container; above; above = above->container)
        rect = rect.intersection(windowRectOf(above));
    return rect.intersection(
        PixelRect{0, 0, control->window->content.width(), control->window->content.height()});
}

namespace {

// Preorder: a control before the controls embedded in it, each in embedded order, which gives the
// containers-first drawing order.
void visit(ControlRef control, std::vector<ControlRef>& out) {
    out.push_back(control);
    for (ControlRef inner : control->embedded)
        visit(inner, out);
}

} // namespace

// Starts from every control of the window embedded in nothing, including controls left behind when
// their container was disposed, in the order of the controls list.
std::vector<ControlRef> WindowSystem::drawingOrder(WindowRef window) const {
    std::vector<ControlRef> order;
    for (ControlRef control : controls)
        if (control->window == window && !control->container)
            visit(control, order);
    return order;
}

// Called with the lock held. The rectangle is in content coordinates and is cut to the
// framebuffer, which may be smaller than the content when a side is capped; windows without a
// framebuffer and empty pieces post nothing.
void WindowSystem::invalidate(WindowRef window, const PixelRect& rect) {
    if (!window->framebuffer)
        return;
    const PixelRect inside =
        rect.intersection(PixelRect{0, 0, window->framebuffer->width, window->framebuffer->height});
    if (inside.empty())
        return;
    window->invalid.add(inside);
    scheduleDisplay();
}

void WindowSystem::scheduleDisplay() {
    // Coalesces: once a pass is posted, later invalidations only add to regions until
    // displayPending is cleared again.
    if (displayPending)
        return;
    displayPending = true;
    EventLoop::main().post([] { runDisplayPass(); }, kEventPriorityStandard, this);
}

// ---- Events the window system sends ----

OSStatus sendWindowEvent(WindowRef window, UInt32 kind) {
    WindowSystem& ws = windowSystem();
    EventTargetRef target;
    {
        // Only the target is read under the lock; the event is sent after it is released, because
        // handlers call functions that take this non-recursive mutex again.
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window))
            return paramErr;
        target = window->target;
    }
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kind, GetCurrentEventTime(), kEventAttributeNone, &event);
    // The direct object is the window, as the standard handler and other handlers read it.
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
    const OSStatus result = SendEventToEventTarget(event, target);
    ReleaseEvent(event);
    return result;
}

void notifyFocusChange() {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // focusNotifying is only touched under the lock, so a nested call from a handler returns
        // at once instead of sending events out of order.
        if (ws.focusNotifying)
            return; // the change in progress looks again when its event returns
        ws.focusNotifying = true;
    }
    // A handler may move the focus again; each round settles one step, and a
    // handler that keeps moving it cannot hold the system here for ever.
    for (int round = 0; round < 16; ++round) {
        WindowRef tell;
        UInt32 kind;
        {
            std::lock_guard<std::mutex> hold(ws.lock);
            const WindowRef target = ws.effectiveFocus();
            // Settled once the window told it has the focus is the one that should have it.
            if (target == ws.focusAcquired)
                break;
            // A change from A to B takes two rounds: the first tells A it relinquished and clears
            // focusAcquired, the second tells B it acquired; a relinquish always comes before the
            // next acquire.
            if (ws.focusAcquired) {
                tell = ws.focusAcquired;
                kind = kEventWindowFocusRelinquish;
                ws.focusAcquired = nullptr;
            } else {
                tell = target;
                kind = kEventWindowFocusAcquired;
                ws.focusAcquired = target;
            }
        }
        // Sent without the lock, so the handler may move the focus again; the next round then sees
        // it.
        sendWindowEvent(tell, kind);
    }
    std::lock_guard<std::mutex> hold(ws.lock);
    ws.focusNotifying = false;
}

void activateWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    WindowRef old;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (window && !ws.isLive(window))
            return;
        old = ws.active;
        if (old == window)
            return;
        // active is set before any event, so a handler running during the deactivate event already
        // sees the new window as active.
        ws.active = window;
    }
    if (old)
        sendWindowEvent(old, kEventWindowDeactivated);
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // If a handler activated another window or disposed this one meanwhile, the now stale
        // kEventWindowActivated is not sent.
        if (!window || ws.active != window)
            return;
    }
    sendWindowEvent(window, kEventWindowActivated);
}

// ---- Windows ----

namespace {

// The standard handler, at the bottom of the chain of a window made with
// kWindowStandardHandlerAttribute.
OSStatus standardWindowHandler(EventHandlerCallRef, EventRef event, void* userData) {
    // The handler was installed with the window itself as user data.
    WindowRef window = static_cast<WindowRef>(userData);
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);
    if (eventClass == kEventClassMouse && kind == kEventMouseDown) {
        // A click in the window brings it to the front of its group and activates it.
        SelectWindow(window);
        return noErr;
    }
    if (eventClass == kEventClassWindow && kind == kEventWindowClose) {
        DisposeWindow(window);
        return noErr;
    }
    if (eventClass == kEventClassWindow && kind == kEventWindowUpdate) {
        // Between these calls the update region is what QDBeginCGContext clips the port context
        // to.
        BeginUpdate(window);
        sendWindowEvent(window, kEventWindowDrawContent);
        EndUpdate(window);
        return noErr;
    }
    return eventNotHandledErr;
}

// The only events the standard handler is registered for; anything else reaching it returns
// eventNotHandledErr.
const EventTypeSpec StandardEvents[] = {
    {kEventClassMouse, kEventMouseDown},
    {kEventClassWindow, kEventWindowClose},
    {kEventClassWindow, kEventWindowUpdate},
};

// With the lock held: the new content bounds; a new size gives a new framebuffer
// that keeps the old picture where both overlap, and invalidates it whole (a new
// window's is black and waits for something to draw).
void setContent(WindowSystem& ws, WindowRef window, const PixelRect& content, bool redraw = true) {
    // Content is stored clamped to 16 bits, so it always fits back into a Rect.
    window->content = PixelRect{clamp16(content.left), clamp16(content.top), clamp16(content.right),
                                clamp16(content.bottom)};
    // The framebuffer is capped at kMaxSide per side even when the content is larger.
    const int width = std::min(window->content.width(), Framebuffer::kMaxSide);
    const int height = std::min(window->content.height(), Framebuffer::kMaxSide);
    // In Rect order (top, left, bottom, right): the root control and content view cover the
    // content from its own origin, whether it moved or resized.
    const Rect whole{0, 0, clamp16(window->content.height()), clamp16(window->content.width())};
    for (ControlRef own : {window->rootControl, window->contentView})
        if (own)
            own->bounds = whole;
    const std::shared_ptr<Framebuffer>& old = window->framebuffer;
    // A move that keeps the size keeps the framebuffer and invalid region untouched, since both
    // are in content coordinates; a window still zero-sized with no framebuffer also stops here.
    if (old ? (old->width == width && old->height == height) : (width == 0 || height == 0))
        return;
    // A zero width or height drops the framebuffer and the pending region; invalidate then ignores
    // the window until it has a size again.
    if (width == 0 || height == 0) {
        window->framebuffer.reset();
        window->invalid.clear();
        return;
    }
    auto picture = std::make_shared<Framebuffer>(width, height);
    if (old) {
        // Copies the overlap row by row at four bytes a pixel: shrinking from 400 to 300 wide
        // copies 1200 bytes of each of the remaining rows.
        const int w = std::min(old->width, width), h = std::min(old->height, height);
        for (int y = 0; y < h; ++y)
            std::copy_n(old->pixel(0, y), static_cast<size_t>(w) * 4, picture->pixel(0, y));
    }
    window->framebuffer = std::move(picture);
    // The old region referred to the old size, so it is dropped before the whole new picture is
    // invalidated.
    window->invalid.clear();
    if (redraw)
        ws.invalidate(window, PixelRect{0, 0, width, height});
}

// Front only within the window's own group: the group's place among groups stays, so a document
// window brought forward stays behind utility and floating windows.
void bringToFront(WindowRef window) {
    std::vector<GroupMember>& members = window->group->members;
    std::erase(members, GroupMember(window));
    members.insert(members.begin(), GroupMember(window));
}

} // namespace

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
    if (!contentBounds || !outWindow)
        return paramErr;
    *outWindow = nullptr;
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // A failure set by SetNextWindowCreationResult is used once and cleared.
        if (ws.nextWindowCreation != noErr) {
            const OSStatus result = ws.nextWindowCreation;
            ws.nextWindowCreation = noErr;
            return result;
        }
    }
    auto* window = new OpaqueWindowPtr;
    window->windowClass = windowClass;
    window->attributes = attributes;
    // The target and its standard handler are set up before the window is listed, so no other call
    // can find a window without them.
    window->target = NewEventTarget();
    window->port.window = window;
    if (attributes & kWindowStandardHandlerAttribute)
        InstallEventHandler(window->target, standardWindowHandler,
                            static_cast<UInt32>(std::size(StandardEvents)), StandardEvents, window, nullptr);
    std::lock_guard<std::mutex> hold(ws.lock);
    window->group = ws.classGroupOf(windowClass);
    // Put last in its class group, every other window of that group stays in front.
    window->group->members.push_back(GroupMember(window)); // behind the others of its group
    ws.windows.push_back(window);
    if (window->compositing()) {
        // Compositing windows get their root view and content view at creation; setContent below
        // sizes them to the content.
        window->rootControl = makeOwnView(ws, window, ControlKind::rootView);
        window->contentView = makeOwnView(ws, window, ControlKind::contentView);
    }
    setContent(ws, window, pixelRectOf(*contentBounds), false);
    *outWindow = window;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::vector<EventTargetRef> targets;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window))
            return;
        // Leaving the list first makes every later call with this reference refuse it.
        std::erase(ws.windows, window);
        ws.removeMember(window->group, GroupMember(window));
        if (ws.focus == window)
            ws.focus = nullptr;
        // Clearing focusAcquired means the following notifyFocusChange announces only the new
        // focus, with no relinquish sent to the gone window.
        if (ws.focusAcquired == window)
            ws.focusAcquired = nullptr;
        // The active window is cleared without a kEventWindowDeactivated.
        if (ws.active == window)
            ws.active = nullptr;
        if (ws.mouseWindow == window)
            ws.mouseWindow = nullptr;
        // Windows that named this one as modal parent are left with none rather than a stale
        // reference.
        for (WindowRef other : ws.windows)
            if (other->modalParent == window)
                other->modalParent = nullptr;
        // The views' event targets are gathered here and disposed with the window's own after the
        // lock is released.
        disposeOwnViews(ws, window, targets);
        targets.push_back(window->target);
    }
    // Once out of the list nobody can reach the window's target to post to it.
    for (EventTargetRef target : targets)
        DisposeEventTarget(target);
    delete window;
    // With the window gone, an automatic focus moves to the next window that takes the keyboard.
    notifyFocusChange();
}

WindowClass GetWindowClass(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Dead references get 0 here and in the getters that follow (null for the target).
    return ws.isLive(window) ? window->windowClass : 0;
}

WindowAttributes GetWindowAttributes(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) ? window->attributes : 0;
}

EventTargetRef GetWindowEventTarget(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) ? window->target : nullptr;
}

// Both regions come back in global coordinates, each side clamped to 16 bits; any other region
// code gives paramErr.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window) || !globalBounds)
        return paramErr;
    if (regionCode == kWindowContentRgn)
        *globalBounds = rectOf(window->content);
    else if (regionCode == kWindowStructureRgn)
        *globalBounds = rectOf(ws.structureOf(window));
    else
        return paramErr;
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window) || !globalBounds)
        return paramErr;
    PixelRect bounds = pixelRectOf(*globalBounds);
    if (regionCode == kWindowStructureRgn) {
        const Rect widths = ws.structureWidthsOf(window);
        // A structure rectangle is turned into content by removing the title bar: a document
        // window's structure top of 50 gives content top 72.
        bounds = {bounds.left + widths.left, bounds.top + widths.top, bounds.right - widths.right,
                  bounds.bottom - widths.bottom};
    } else if (regionCode != kWindowContentRgn) {
        return paramErr;
    }
    // A pure move leaves the picture alone; a new size makes a new framebuffer and invalidates all
    // of it. No event is sent.
    setContent(ws, window, bounds);
    return noErr;
}

OSStatus GetWindowStructureWidths(WindowRef window, Rect* outWidths) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window) || !outWidths)
        return paramErr;
    *outWidths = ws.structureWidthsOf(window);
    return noErr;
}

void ShowWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    bool shown;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window))
            return;
        // Showing an already visible window still brings it forward but sends no
        // kEventWindowShown.
        shown = !window->visible;
        window->visible = true;
        bringToFront(window);
    }
    if (shown)
        sendWindowEvent(window, kEventWindowShown);
    notifyFocusChange();
}

void HideWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // Hiding a hidden window does nothing and sends no event.
        if (!ws.isLive(window) || !window->visible)
            return;
        window->visible = false;
    }
    sendWindowEvent(window, kEventWindowHidden);
    // An automatic focus that was on this window moves to the next visible document or plain
    // window.
    notifyFocusChange();
}

Boolean IsWindowVisible(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) && window->visible;
}

OSStatus SetWindowAlpha(WindowRef window, Float32 alpha) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window))
        return paramErr;
    // NaN becomes 0 and other values are clamped: 1.5 is stored as 1, -0.2 as 0.
    window->alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    return noErr;
}

OSStatus GetWindowAlpha(WindowRef window, Float32* alpha) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window) || !alpha)
        return paramErr;
    *alpha = window->alpha;
    return noErr;
}

void BringToFront(WindowRef window) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window))
            return;
        bringToFront(window);
    }
    // Automatic focus follows z-order, so raising a window can change it.
    notifyFocusChange();
}

void SelectWindow(WindowRef window) {
    // Raise first, then activate: the handler of kEventWindowActivated already sees the window in
    // front.
    BringToFront(window);
    activateWindow(window);
}

OSStatus ActivateWindow(WindowRef window, Boolean activate) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window))
            return paramErr;
        // Deactivating a window that is not active changes nothing; deactivating the active one
        // leaves no active window.
        if (!activate && ws.active != window)
            return noErr;
    }
    activateWindow(activate ? window : nullptr);
    return noErr;
}

Boolean IsWindowActive(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) && ws.active == window;
}

WindowRef FrontWindow() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // The first visible window in z-order, which may be a utility or floating window, not only a
    // document one.
    for (WindowRef window : ws.zOrder())
        if (window->visible)
            return window;
    return nullptr;
}

WindowRef GetWindowList() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // The list includes hidden windows, unlike FrontWindow.
    const std::vector<WindowRef> order = ws.zOrder();
    return order.empty() ? nullptr : order.front();
}

WindowRef GetNextWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    const std::vector<WindowRef> order = ws.zOrder();
    auto found = std::find(order.begin(), order.end(), window);
    // A window not in the order, or the last one, has no next window.
    return found == order.end() || found + 1 == order.end() ? nullptr : *(found + 1);
}

WindowPartCode FindWindow(Point point, WindowRef* outWindow) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    WindowPartCode part;
    // The point is in global coordinates: h is the x axis, v the y axis.
    WindowRef window = ws.windowAt(point.h, point.v, &part);
    if (outWindow)
        *outWindow = window;
    return part;
}

WindowRef GetUserFocusWindow() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.effectiveFocus();
}

OSStatus SetUserFocusWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // Both kUserFocusAuto and null return the focus to automatic.
        if (window == kUserFocusAuto || !window) {
            ws.focus = nullptr;
        } else {
            // A dead window is refused before the current focus is changed.
            if (!ws.isLive(window))
                return paramErr;
            ws.focus = window;
        }
    }
    notifyFocusChange();
    return noErr;
}

bool IsUserFocusAutomatic() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.focus == nullptr;
}

OSStatus SetWindowModality(WindowRef window, WindowModality modality, WindowRef parentWindow) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // A null parent is accepted; modalities beyond kWindowModalityWindowModal are refused.
    if (!ws.isLive(window) || (parentWindow && !ws.isLive(parentWindow)) ||
        modality > kWindowModalityWindowModal)
        return paramErr;
    window->modality = modality;
    window->modalParent = parentWindow;
    return noErr;
}

OSStatus GetWindowModality(WindowRef window, WindowModality* outModality, WindowRef* outParentWindow) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window))
        return paramErr;
    if (outModality)
        *outModality = window->modality;
    if (outParentWindow)
        *outParentWindow = window->modalParent;
    return noErr;
}

// ---- The screen ----

struct OpaqueGDevice {};

GDHandle GetMainDevice() {
    // A handle is a pointer to a pointer; both are static so every call returns the same handle,
    // which GetAvailableWindowPositioningBounds checks by identity.
    static OpaqueGDevice screen;
    static OpaqueGDevice* handle = &screen;
    return &handle;
}

OSStatus GetAvailableWindowPositioningBounds(GDHandle device, Rect* outAvailableRect) {
    if (device != GetMainDevice() || !outAvailableRect)
        return paramErr;
    *outAvailableRect = Rect{kHeadlessMenuBarHeight, 0, kHeadlessScreenHeight, kHeadlessScreenWidth};
    return noErr;
}

OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode regionCode,
                                 WindowConstrainOptions options, const Rect* screenRect, Rect* outRect) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window) || (regionCode != kWindowContentRgn && regionCode != kWindowStructureRgn))
        return paramErr;
    const PixelRect area =
        screenRect ? pixelRectOf(*screenRect)
                   : PixelRect{0, kHeadlessMenuBarHeight, kHeadlessScreenWidth, kHeadlessScreenHeight};
    const PixelRect region = regionCode == kWindowContentRgn ? window->content : ws.structureOf(window);
    // Each axis: back inside the far edge, then inside the near one, which wins
    // when the region is larger than the area.
    auto shift = [](int low, int high, int areaLow, int areaHigh) {
        int d = 0;
        if (high > areaHigh)
            d = areaHigh - high;
        if (low + d < areaLow)
            d = areaLow - low;
        return d;
    };
    const int dx = shift(region.left, region.right, area.left, area.right);
    const int dy = shift(region.top, region.bottom, area.top, area.bottom);
    // The content moves by the same amount whichever region was measured, since the title bar
    // moves with it; kWindowConstrainCalcOnly only reports.
    if (!(options & kWindowConstrainCalcOnly) && (dx || dy))
        setContent(ws, window, window->content.offset(dx, dy));
    if (outRect)
        *outRect = rectOf(region.offset(dx, dy));
    return noErr;
}

// ---- Window groups ----

OSStatus CreateWindowGroup(WindowGroupAttributes attributes, WindowGroupRef* outGroup) {
    if (!outGroup)
        return paramErr;
    *outGroup = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // A failure set by SetNextWindowGroupCreationResult is used once and cleared.
    if (ws.nextGroupCreation != noErr) {
        const OSStatus result = ws.nextGroupCreation;
        ws.nextGroupCreation = noErr;
        return result;
    }
    // A new group becomes root's first member, in front of the utility, floating and document
    // groups.
    WindowGroupRef group = makeGroup(ws.root);
    group->attributes = attributes;
    ws.groups.insert(group);
    *outGroup = group;
    return noErr;
}

OSStatus RetainWindowGroup(WindowGroupRef group) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(group))
        return paramErr;
    ++group->references;
    return noErr;
}

OSStatus ReleaseWindowGroup(WindowGroupRef group) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(group))
            return paramErr;
        // Only the release that reaches zero dissolves the group; the class groups and the root
        // never get there.
        if (--group->references > 0)
            return noErr;
        // Its windows go back to their class groups, its groups to its parent.
        for (const GroupMember& member : group->members) {
            // Each member is inserted at the front in turn, so two windows A then B end up as B
            // then A at the front of their new group.
            if (const WindowRef* window = std::get_if<WindowRef>(&member)) {
                (*window)->group = ws.classGroupOf((*window)->windowClass);
                (*window)->group->members.insert((*window)->group->members.begin(), member);
            } else {
                WindowGroupRef inner = std::get<WindowGroupRef>(member);
                inner->parent = group->parent;
                group->parent->members.insert(group->parent->members.begin(), member);
            }
        }
        // The group is unlinked from its parent and the live set before it is deleted, so later
        // calls with it are refused.
        ws.removeMember(group->parent, GroupMember(group));
        ws.groups.erase(group);
        delete group;
    }
    notifyFocusChange();
    return noErr;
}

WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.classGroupOf(windowClass);
}

WindowGroupRef GetWindowGroup(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) ? window->group : nullptr;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // A window may join any live group but the root; it goes to the front of that group.
        if (!ws.isLive(window) || !ws.isLive(group) || group == ws.root)
            return paramErr;
        ws.removeMember(window->group, GroupMember(window));
        window->group = group;
        group->members.insert(group->members.begin(), GroupMember(window));
    }
    notifyFocusChange();
    return noErr;
}

OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(group) || !ws.isLive(parent) || group == ws.root)
            return paramErr;
        // Walks up from the new parent: finding the group there (the group itself or one inside
        // it) would make a cycle, so it is refused.
        for (WindowGroupRef above = parent; above; above = above->parent)
            if (above == group)
                return paramErr;
        ws.removeMember(group->parent, GroupMember(group));
        group->parent = parent;
        parent->members.insert(parent->members.begin(), GroupMember(group));
    }
    notifyFocusChange();
    return noErr;
}

WindowGroupRef GetWindowGroupParent(WindowGroupRef group) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(group) ? group->parent : nullptr;
}

OSStatus ChangeWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes setThese,
                                     WindowGroupAttributes clearThese) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(group))
        return paramErr;
    // Setting is applied before clearing, so a bit in both is cleared: (1 | 2) set with 2 cleared
    // gives 1.
    group->attributes = (group->attributes | setThese) & ~clearThese;
    return noErr;
}

OSStatus GetWindowGroupAttributes(WindowGroupRef group, WindowGroupAttributes* outAttributes) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(group) || !outAttributes)
        return paramErr;
    *outAttributes = group->attributes;
    return noErr;
}

OSStatus SendWindowGroupBehind(WindowGroupRef group, WindowGroupRef behindGroup) {
    WindowSystem& ws = windowSystem();
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // Only siblings can be reordered this way; the root has no siblings and is refused.
        if (!ws.isLive(group) || !ws.isLive(behindGroup) || group == behindGroup || group == ws.root ||
            group->parent != behindGroup->parent)
            return paramErr;
        std::vector<GroupMember>& members = group->parent->members;
        std::erase(members, GroupMember(group));
        const auto at = std::find(members.begin(), members.end(), GroupMember(behindGroup));
        // Inserted just after behindGroup, so it sits immediately behind it in z-order; std::erase
        // first keeps it from appearing twice.
        members.insert(at + 1, GroupMember(group));
    }
    notifyFocusChange();
    return noErr;
}

// ---- Ports and drawing ----

namespace {

WindowRef windowOfPort(const WindowSystem& ws, CGrafPtr port) {
    // The port lives inside the window, so a port belongs to a live window only if it is one of
    // theirs; a disposed window's port finds nothing.
    for (WindowRef window : ws.windows)
        if (&window->port == port)
            return window;
    return nullptr;
}

} // namespace

CGrafPtr GetWindowPort(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) ? &window->port : nullptr;
}

Rect* GetWindowPortBounds(WindowRef window, Rect* outBounds) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // A dead window gives an empty rectangle; the pointer passed in is returned as it is, null
    // included.
    if (outBounds)
        *outBounds = ws.isLive(window)
                         ? Rect{0, 0, clamp16(window->content.height()), clamp16(window->content.width())}
                         : Rect{0, 0, 0, 0};
    return outBounds;
}

OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* outContext) {
    if (!outContext)
        return paramErr;
    *outContext = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    WindowRef window = windowOfPort(ws, port);
    // One context per port at a time, and none for a window without a framebuffer (zero width or
    // height).
    if (!window || !window->framebuffer || window->portContext)
        return paramErr;
    const std::shared_ptr<Framebuffer>& picture = window->framebuffer;
    // During an update, drawing is limited to the update region; otherwise it may cover the whole
    // framebuffer.
    const PixelRegion clip = window->inUpdate ? window->updateRegion
                                              : PixelRegion(PixelRect{0, 0, picture->width, picture->height});
    // CoreGraphics' own orientation: y upwards from the bottom of the content.
    const CGAffineTransform upwards{1, 0, 0, -1, 0, static_cast<CGFloat>(window->content.height())};
    // The flip maps user y to content height minus y: with content 300 high, y = 0 lands on the
    // bottom row and y = 300 on the top edge.
    window->portContext = CGContextCreateOverPixels(picture, picture->pixels.data(), picture->width,
                                                    picture->height, picture->stride(), upwards, clip);
    // Recorded so QDEndCGContext accepts only contexts begun here, each once.
    ws.begunContexts.insert(window->portContext);
    *outContext = window->portContext;
    return noErr;
}

OSStatus QDEndCGContext(CGrafPtr port, CGContextRef* context) {
    if (!context)
        return paramErr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // The context of a port whose window was disposed meanwhile is still ended.
    if (!*context || !ws.begunContexts.erase(*context))
        return paramErr;
    // The port's reference is cleared only if it still names this context, so a new context begun
    // since is left alone.
    if (WindowRef window = windowOfPort(ws, port); window && window->portContext == *context)
        window->portContext = nullptr;
    CGContextRelease(*context);
    *context = nullptr;
    return noErr;
}

void InvalWindowRect(WindowRef window, const Rect* bounds) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (ws.isLive(window) && bounds)
        ws.invalidate(window, pixelRectOf(*bounds));
}

void BeginUpdate(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window))
        return;
    // Outside a display pass the update takes what is invalid now.
    if (!window->inUpdate && window->updateRegion.empty()) {
        window->updateRegion = window->invalid;
        window->invalid.clear();
    }
    window->inUpdate = true;
}

void EndUpdate(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window))
        return;
    // Not counted: a single EndUpdate ends any number of BeginUpdate calls, and later port
    // contexts clip to the whole framebuffer.
    window->inUpdate = false;
    window->updateRegion.clear();
}

// ---- Of this stand-in ----

void SetNextWindowCreationResult(OSStatus result) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // One-shot: CreateNewWindow uses and clears it, and noErr cancels a pending one.
    ws.nextWindowCreation = result;
}

void SetNextWindowGroupCreationResult(OSStatus result) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    ws.nextGroupCreation = result;
}

int GetLiveWindowCount() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return static_cast<int>(ws.windows.size());
}

OSStatus CopyWindowFramebuffer(WindowRef window, Framebuffer* outPicture) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window) || !outPicture)
        return paramErr;
    *outPicture = window->framebuffer ? *window->framebuffer : Framebuffer();
    return noErr;
}

PixelRegion GetWindowInvalidRegionForTesting(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // A copy of the pending region; a dead window gives an empty one.
    return ws.isLive(window) ? window->invalid : PixelRegion();
}

int GetWindowDisplayCountForTesting(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(window) ? window->displayCount : 0;
}

void SetWindowDisplayedObserver(WindowDisplayedProc proc, void* userData) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // One observer at a time: a later call replaces the earlier proc and its user data.
    ws.displayedProc = proc;
    ws.displayedUserData = userData;
}
