/*
 * Keeps the tree of controls and views for the headless windows. Each control sits in ws.controls,
 * in creation order, and in ws.liveControls, the set isLive consults. It records its window, its
 * container and its embedded list, and owns an event target and, for static text, a retained
 * CFString. Public calls take ws.lock and check isLive before touching a handle; a stale handle
 * gets an error or an empty value. Destroying a control unlinks it from its container, its window
 * and the tracking-area set, and hands its event target back to be disposed once the lock has been
 * released.
 */
#include "Platform/MacControls.h"

#include "Platform/WindowSystem.h"

#include <algorithm>
#include <cmath>

namespace {

// The caller holds the lock; the new control is registered in both lists and starts out
// unembedded.
ControlRef makeControl(WindowSystem& ws, ControlKind kind, WindowRef window, const Rect& bounds,
                       UInt32 features) {
    auto* control = new OpaqueControlRef;
    control->kind = kind;
    control->window = window;
    control->bounds = bounds;
    control->features = features;
    control->target = NewEventTarget();
    ws.controls.push_back(control);
    ws.liveControls.insert(control);
    return control;
}

// Removes the control from its container's embedded list and clears the back-pointer; a control
// with no container only gets the null.
void leaveContainer(ControlRef control) {
    if (control->container)
        std::erase(control->container->embedded, control);
    control->container = nullptr;
}

// Recursive, so a whole subtree follows its top control into the new window.
void setWindow(ControlRef control, WindowRef window) {
    control->window = window;
    for (ControlRef inner : control->embedded)
        setWindow(inner, window);
}

// With the lock held: takes the control out of every list and frees it; its event
// target is handed back to be disposed once the lock is left.
void destroyControl(WindowSystem& ws, ControlRef control, std::vector<EventTargetRef>& targets) {
    // Embedded controls are not destroyed. They lose their container but keep their window
    // pointer.
    leaveContainer(control);
    for (ControlRef inner : control->embedded)
        inner->container = nullptr;
    // Removing each area from ws.trackingAreas makes the membership checks in updateTrackingAreas
    // and the area functions skip it.
    for (HIViewTrackingAreaRef area : control->trackingAreas) {
        ws.trackingAreas.erase(area);
        delete area;
    }
    // The window's pointers are cleared so GetRootControl later reports errNoRootControl instead
    // of returning a freed control.
    if (control->window) {
        if (control->window->rootControl == control)
            control->window->rootControl = nullptr;
        if (control->window->contentView == control)
            control->window->contentView = nullptr;
    }
    std::erase(ws.controls, control);
    ws.liveControls.erase(control);
    if (control->text)
        CFRelease(control->text);
    // The target is handed back rather than disposed here, because the lock is held.
    targets.push_back(control->target);
    delete control;
}

// Rect is top, left, bottom, right, so the height goes to bottom and the width to right; a 640 by
// 480 content gives {0, 0, 480, 640}.
Rect wholeContent(WindowRef window) {
    return Rect{0, 0, clamp16(window->content.height()), clamp16(window->content.width())};
}

// EmbedControl's rules, with the lock held.
OSErr embed(WindowSystem& ws, ControlRef control, ControlRef container) {
    // The order of the checks decides the error: unknown handle, root kinds, another window, a
    // non-embedder container, then a loop.
    if (!ws.isLive(control) || !ws.isLive(container))
        return static_cast<OSErr>(errUnknownControl);
    if (control->kind == ControlKind::rootView || control->kind == ControlKind::rootControl)
        return paramErr;
    // A control with no window can be embedded anywhere and takes the container's window; a
    // control that has a window only within that window.
    if (control->window && control->window != container->window)
        return paramErr;
    if (!container->embeds())
        return static_cast<OSErr>(errControlIsNotEmbedder);
    // Walking up from the container and meeting the control means the container lies inside the
    // control's own subtree. Embedding A into its child B, for example, walks B then A and fails.
    for (ControlRef above = container; above; above = above->container)
        if (above == control)
            return paramErr;
    // Leaving the old container first makes a re-embed a move, not a duplicate; re-embedding in
    // the same container moves the control to the end of the list.
    leaveContainer(control);
    control->container = container;
    container->embedded.push_back(control);
    setWindow(control, container->window);
    return noErr;
}

} // namespace

ControlRef makeOwnView(WindowSystem& ws, WindowRef window, ControlKind kind) {
    // A window's own views cover its whole content and accept embedding. A content view gets the
    // standard content ID and goes into the root when one exists.
    ControlRef view = makeControl(ws, kind, window, wholeContent(window), kControlSupportsEmbedding);
    if (kind == ControlKind::contentView) {
        view->viewID = kHIViewWindowContentID;
        if (window->rootControl)
            embed(ws, view, window->rootControl);
    }
    return view;
}

void disposeOwnViews(WindowSystem& ws, WindowRef window, std::vector<EventTargetRef>& targets) {
    // Both pointers are read before either view is destroyed. The content view goes first, so it
    // has already left the root's embedded list when the root is destroyed.
    for (ControlRef own : {window->contentView, window->rootControl})
        if (own)
            destroyControl(ws, own, targets);
    // The controls of others stay, in no window any more.
    for (ControlRef control : ws.controls)
        if (control->window == window)
            control->window = nullptr;
}

// ---- Controls ----

OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text, const void*,
                                 ControlRef* outControl) {
    // The window may be null, giving a control in no window, and null bounds give an empty Rect.
    // The text is retained and released on replacement or disposal; the fourth argument is
    // ignored.
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (window && !ws.isLive(window))
        return paramErr;
    ControlRef control = makeControl(ws, ControlKind::staticText, window, bounds ? *bounds : Rect{}, 0);
    if (text)
        control->text = static_cast<CFStringRef>(CFRetain(text));
    *outControl = control;
    return noErr;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                               ControlRef* outControl) {
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Unlike static text, bounds are required here.
    if (!bounds || (window && !ws.isLive(window)))
        return paramErr;
    // A result set by SetNextUserPaneCreationResult fails exactly one creation and is then
    // cleared. Because it is checked after the arguments, a call with bad arguments leaves it
    // pending.
    if (ws.nextPaneCreation != noErr) {
        const OSStatus result = ws.nextPaneCreation;
        ws.nextPaneCreation = noErr;
        return result;
    }
    *outControl = makeControl(ws, ControlKind::userPane, window, *bounds, features);
    return noErr;
}

OSStatus CreateRootControl(WindowRef window, ControlRef* outControl) {
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // A null window fails here too, and a window gets at most one root control.
    if (!ws.isLive(window))
        return paramErr;
    if (window->rootControl)
        return errRootAlreadyExists;
    window->rootControl = makeOwnView(ws, window, ControlKind::rootControl);
    *outControl = window->rootControl;
    return noErr;
}

OSErr GetRootControl(WindowRef window, ControlRef* outControl) {
    if (!outControl)
        return paramErr;
    *outControl = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(window))
        return paramErr;
    if (!window->rootControl)
        return static_cast<OSErr>(errNoRootControl);
    *outControl = window->rootControl;
    return noErr;
}

OSErr EmbedControl(ControlRef control, ControlRef container) {
    if (!control || !container)
        return paramErr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return embed(ws, control, container);
}

OSErr GetSuperControl(ControlRef control, ControlRef* outContainer) {
    if (!control || !outContainer)
        return paramErr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(control))
        return static_cast<OSErr>(errUnknownControl);
    *outContainer = control->container;
    return noErr;
}

WindowRef GetControlOwner(ControlRef control) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(control) ? control->window : nullptr;
}

EventTargetRef GetControlEventTarget(ControlRef control) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(control) ? control->target : nullptr;
}

Rect* GetControlBounds(ControlRef control, Rect* outBounds) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // A stale control yields an empty Rect; outBounds is returned as given, even when null.
    if (outBounds)
        *outBounds = ws.isLive(control) ? control->bounds : Rect{};
    return outBounds;
}

void SizeControl(ControlRef control, SInt16 width, SInt16 height) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(control))
        return;
    // Negative sizes count as 0, and the sum is formed in long long before clamp16 narrows it, so
    // left + width cannot wrap.
    control->bounds.right =
        clamp16(static_cast<long long>(control->bounds.left) + std::max<SInt16>(width, 0));
    control->bounds.bottom =
        clamp16(static_cast<long long>(control->bounds.top) + std::max<SInt16>(height, 0));
}

OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tagName, long size, const void* data) {
    if (!control || !data)
        return paramErr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(control))
        return static_cast<OSErr>(errUnknownControl);
    if (part != kControlEntireControl)
        return static_cast<OSErr>(errInvalidPartCode);
    // Only static text accepts data, and only the CFString tag with a size of exactly one
    // CFStringRef.
    if (control->kind != ControlKind::staticText || tagName != kControlStaticTextCFStringTag ||
        size != static_cast<long>(sizeof(CFStringRef)))
        return static_cast<OSErr>(errDataNotSupported);
    CFStringRef text = *static_cast<const CFStringRef*>(data);
    // The new string is retained before the old one is released, so setting the same string again
    // never frees it in between; a null string clears the text.
    if (text)
        CFRetain(text);
    if (control->text)
        CFRelease(control->text);
    control->text = text;
    return noErr;
}

void Draw1Control(ControlRef control) {
    drawControlNow(control);
}

void DisposeControl(ControlRef control) {
    WindowSystem& ws = windowSystem();
    std::vector<EventTargetRef> targets;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        // A stale or null handle does nothing; the collected targets are disposed after the lock
        // is released.
        if (!ws.isLive(control))
            return;
        destroyControl(ws, control, targets);
    }
    for (EventTargetRef target : targets)
        DisposeEventTarget(target);
}

// ---- Views ----

HIViewRef HIViewGetRoot(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Only compositing windows report their root; others give null even when a root exists.
    return ws.isLive(window) && window->compositing() ? window->rootControl : nullptr;
}

namespace {

HIViewRef findByID(HIViewRef view, const HIViewID& id) {
    // Depth-first search in embedded order, where the first match wins. A signature of 0 never
    // matches, so views without an ID are never found.
    if (view->viewID.signature != 0 && view->viewID.signature == id.signature && view->viewID.id == id.id)
        return view;
    for (HIViewRef inner : view->embedded)
        if (HIViewRef found = findByID(inner, id))
            return found;
    return nullptr;
}

} // namespace

OSStatus HIViewFindByID(HIViewRef startView, HIViewID id, HIViewRef* outView) {
    if (!outView)
        return paramErr;
    *outView = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // The search covers only the start view and its subtree. errUnknownControl is returned both
    // for a stale start view and when nothing is found.
    if (!ws.isLive(startView))
        return errUnknownControl;
    *outView = findByID(startView, id);
    return *outView ? OSStatus(noErr) : OSStatus(errUnknownControl);
}

OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef newChild) {
    // The arguments are swapped relative to EmbedControl, which takes the child first.
    return EmbedControl(newChild, parent);
}

HIViewRef HIViewGetSuperview(HIViewRef view) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(view) ? view->container : nullptr;
}

OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(view))
        return errUnknownControl;
    // A view in no window has nothing to invalidate and still gets noErr.
    if (!needsDisplay || !view->window)
        return noErr;
    const PixelRect place = ws.windowRectOf(view);
    // Without a rectangle, the whole view is invalidated.
    PixelRect local{0, 0, place.width(), place.height()};
    if (rect) {
        // Every pixel the rectangle touches.
        const double limit = 1 << 20;
        // Edges round outward: the origin is floored and the far edge is ceiled, so origin (0.5,
        // 0.5) with size 1 by 1 gives {0, 0, 2, 2}. NaN becomes 0, and values are clamped to ±2^20
        // before the int conversion.
        auto edge = [limit](double v, bool up) {
            if (std::isnan(v))
                return 0;
            return static_cast<int>(std::clamp(up ? std::ceil(v) : std::floor(v), -limit, limit));
        };
        local = PixelRect{edge(rect->origin.x, false), edge(rect->origin.y, false),
                          edge(static_cast<double>(rect->origin.x) + rect->size.width, true),
                          edge(static_cast<double>(rect->origin.y) + rect->size.height, true)};
    }
    // Shifted into window coordinates by the view's place, then cut to the visible part so nothing
    // outside what shows is invalidated.
    ws.invalidate(view->window, local.offset(place.left, place.top).intersection(ws.visibleRectOf(view)));
    return noErr;
}

OSStatus HIViewNewTrackingArea(HIViewRef view, HIShapeRef shape, HIViewTrackingAreaID id,
                               HIViewTrackingAreaRef* outRef) {
    if (outRef)
        *outRef = nullptr;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    if (!ws.isLive(view))
        return errUnknownControl;
    // Only a null shape, meaning the whole view, is accepted.
    if (shape)
        return paramErr;
    auto* area = new OpaqueHIViewTrackingAreaRef;
    area->view = view;
    area->id = id;
    view->trackingAreas.push_back(area);
    // The area belongs to the window system until HIViewDisposeTrackingArea or the view's
    // destruction deletes it.
    ws.trackingAreas.insert(area);
    if (outRef)
        *outRef = area;
    return noErr;
}

OSStatus HIViewGetTrackingAreaID(HIViewTrackingAreaRef area, HIViewTrackingAreaID* outID) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Membership in ws.trackingAreas is the liveness check, so a disposed area gets paramErr.
    if (!outID || !ws.trackingAreas.count(area))
        return paramErr;
    *outID = area->id;
    return noErr;
}

OSStatus HIViewDisposeTrackingArea(HIViewTrackingAreaRef area) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // The set check comes first, so disposing the same area twice gives paramErr instead of a
    // second delete.
    if (!ws.trackingAreas.erase(area))
        return paramErr;
    std::erase(area->view->trackingAreas, area);
    delete area;
    return noErr;
}

// ---- Of this stand-in ----

void SetNextUserPaneCreationResult(OSStatus result) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // noErr clears a pending result.
    ws.nextPaneCreation = result;
}

std::u16string GetStaticTextForTesting(ControlRef control) {
    std::u16string units;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Gives empty units for a stale control or one with no text.
    if (!ws.isLive(control) || !control->text)
        return units;
    // The text's UTF-16 units are copied out one for one.
    units.resize(static_cast<size_t>(CFStringGetLength(control->text)));
    CFStringGetCharacters(control->text, CFRangeMake(0, CFStringGetLength(control->text)),
                          reinterpret_cast<UniChar*>(units.data()));
    return units;
}

int GetControlDrawCountForTesting(ControlRef control) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(control) ? control->draws : 0;
}

PixelRect GetControlWindowRectForTesting(ControlRef control) {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.isLive(control) ? ws.windowRectOf(control) : PixelRect{};
}

int GetLiveControlCount() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Counts the controls that exist, whether or not they are in a window.
    return static_cast<int>(ws.liveControls.size());
}
