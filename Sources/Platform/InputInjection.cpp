/*
 * Turns injected pointer and key input into Carbon events on the calling thread. The shared state
 * lives in the WindowSystem: the mouse position, the button mask, the modifiers, the window
 * holding the mouse and one last-press record per button. Each Inject call updates that state
 * under ws.lock and copies out the targets it needs. It then leaves the lock before building and
 * sending events, so handlers can call functions that take the lock again. Every pointer call ends
 * with updateTrackingAreas, which compares each area's inside flag with the new position and sends
 * all exits before any entry.
 */
#include "Platform/InputInjection.h"

#include "Platform/WindowSystem.h"

#include <cmath>

namespace {

// Clicks closer than this in time (seconds of the main loop's clock) and space
// (pixels) count as one multiple click.
constexpr double kClickTime = 0.5;
// Compared with the straight-line distance (hypot), so a press at (3, 3) after one at (0, 0) is
// about 4.24 away and starts a new count.
constexpr double kClickDistance = 4.0;
// The loop's clock counts whole nanoseconds from a large start; differences carry
// rounding far below this.
constexpr double kClockSlack = 1e-7;

// A snapshot taken under the lock, so events can be built and sent after it is released; a null
// window means there is no live target and nothing is sent.
struct MouseTarget {
    WindowRef window = nullptr;
    EventTargetRef target = nullptr;
    PixelRect content;
};

// With the lock held.
MouseTarget targetOf(const WindowSystem& ws, WindowRef window) {
    // Stays all null when the window is null or no longer live, which callers read as "send
    // nothing".
    MouseTarget t;
    if (window && ws.isLive(window)) {
        t.window = window;
        t.target = window->target;
        t.content = window->content;
    }
    return t;
}

// The global location is always set; the window and the window-local location only when there is a
// window. Local is global minus the content's top-left, e.g. global (150, 80) with content at
// (100, 50) gives (50, 30). The caller owns the event and must release it, as sendTo does.
EventRef mouseEvent(UInt32 kind, double x, double y, const MouseTarget& to, UInt32 modifiers, UInt32 chord) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, GetCurrentEventTime(), kEventAttributeNone, &event);
    const HIPoint global{static_cast<CGFloat>(x), static_cast<CGFloat>(y)};
    SetEventParameter(event, kEventParamMouseLocation, typeHIPoint, sizeof global, &global);
    if (to.window) {
        SetEventParameter(event, kEventParamWindowRef, typeWindowRef, sizeof to.window, &to.window);
        const HIPoint local{static_cast<CGFloat>(x - to.content.left),
                            static_cast<CGFloat>(y - to.content.top)};
        SetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, sizeof local, &local);
    }
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(event, kEventParamMouseChord, typeUInt32, sizeof chord, &chord);
    return event;
}

// The event is released whether or not it was sent; a null target gives eventNotHandledErr without
// sending.
OSStatus sendTo(EventRef event, EventTargetRef target) {
    const OSStatus result = target ? SendEventToEventTarget(event, target) : eventNotHandledErr;
    ReleaseEvent(event);
    return result;
}

// Callers use button - 1 as a bit number and as an index into lastPress, so only buttons 1 to 3
// are accepted and anything else gets paramErr.
bool validButton(EventMouseButton button) {
    return button >= kEventMouseButtonPrimary && button <= kEventMouseButtonTertiary;
}

// The text of a key as UTF-16 units; a code point that is no character becomes U+FFFD.
std::u16string utf16Of(std::u32string_view text) {
    std::u16string units;
    for (char32_t c : text) {
        // Surrogate code points and values above U+10FFFF cannot be written in UTF-16.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        // Example: U+1F600 minus 0x10000 is 0xF600; the high unit is 0xD800 + 0x3D = 0xD83D and
        // the low unit is 0xDC00 + 0x200 = 0xDE00.
        if (c > 0xFFFF) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// The focus window's target is read under the lock and the event is sent after the lock is
// released. The event goes first to the focus window and then to the application target, when no
// window took it.
OSStatus injectKey(UInt32 kind, UInt32 virtualKeyCode, std::u32string_view text, UInt32 modifiers) {
    WindowSystem& ws = windowSystem();
    EventTargetRef target = nullptr;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        ws.modifiers = modifiers;
        if (WindowRef focus = ws.effectiveFocus())
            target = focus->target;
    }
    const std::u16string units = utf16Of(text);
    // With empty text, the char-code parameter is set with size 0.
    const char macChar = text.empty() ? 0 : text.front() < 0x80 ? static_cast<char>(text.front()) : '?';
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kind, GetCurrentEventTime(), kEventAttributeNone, &event);
    SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof virtualKeyCode, &virtualKeyCode);
    SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
    SetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, units.size() * sizeof(char16_t),
                      units.data());
    SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, text.empty() ? 0 : 1, &macChar);
    OSStatus result = target ? SendEventToEventTarget(event, target) : eventNotHandledErr;
    // This also covers the case of no focus window, since result then starts as
    // eventNotHandledErr.
    if (result == eventNotHandledErr)
        result = SendEventToEventTarget(event, GetApplicationEventTarget());
    ReleaseEvent(event);
    return result;
}

} // namespace

// ---- The state the Carbon Event Manager reports ----

UInt32 GetCurrentButtonState() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Bit button - 1 is set for each button that is down, as InjectMouseDown sets it; primary and
    // secondary down together give 3.
    return ws.buttons;
}

UInt32 GetCurrentKeyModifiers() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    return ws.modifiers;
}

void GetGlobalMouse(Point* globalMouse) {
    if (!globalMouse)
        return;
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // NaN or infinite positions give 0. Other values are clamped to ±1e9 so llround cannot
    // overflow, rounded half away from zero (12.5 becomes 13), and then passed through clamp16 for
    // the SInt16 field.
    auto whole = [](double v) {
        return std::isfinite(v) ? clamp16(std::llround(std::clamp(v, -1e9, 1e9))) : SInt16(0);
    };
    globalMouse->h = whole(ws.mouseX);
    globalMouse->v = whole(ws.mouseY);
}

// ---- Tracking areas ----

void updateTrackingAreas() {
    // Works in two phases. Under the lock it finds which areas have changed state and records the
    // changes; after releasing the lock it sends them. Each flag is updated before anything is
    // sent, so a nested call made from a handler sees the new state.
    WindowSystem& ws = windowSystem();
    struct Change {
        HIViewTrackingAreaRef area;
        ControlRef view;
        EventTargetRef target;
        UInt32 kind;
    };
    // Exits and entries are kept apart so that every exit is sent before any entry once the lists
    // are joined below.
    std::vector<Change> exits, entries;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        WindowRef under = ws.windowAt(ws.mouseX, ws.mouseY);
        // A NaN or infinite mouse position leaves every area outside.
        const bool onScreen = std::isfinite(ws.mouseX) && std::isfinite(ws.mouseY);
        for (ControlRef view : ws.controls) {
            for (HIViewTrackingAreaRef area : view->trackingAreas) {
                bool inside = false;
                // Only views in the window under the mouse can hold it, so an area in a covered
                // window counts as outside even when its rectangle contains the point.
                if (onScreen && view->window && view->window == under) {
                    const PixelRect global =
                        ws.visibleRectOf(view).offset(view->window->content.left, view->window->content.top);
                    inside = global.contains(static_cast<int>(std::floor(ws.mouseX)),
                                             static_cast<int>(std::floor(ws.mouseY)));
                }
                // An unchanged area sends nothing, so moving about inside an area never repeats
                // its entry.
                if (inside == area->inside)
                    continue;
                area->inside = inside;
                (inside ? entries : exits)
                    .push_back({area, view, view->target,
                                inside ? kEventControlTrackingAreaEntered : kEventControlTrackingAreaExited});
            }
        }
    }
    exits.insert(exits.end(), entries.begin(), entries.end());
    for (const Change& change : exits) {
        {
            // The lock is taken again for each change because handlers run unlocked between sends.
            // Checking the set keeps an area deleted by an earlier handler from being sent.
            std::lock_guard<std::mutex> hold(ws.lock);
            if (!ws.trackingAreas.count(change.area))
                continue; // disposed by an earlier handler
        }
        EventRef event = nullptr;
        CreateEvent(nullptr, kEventClassControl, change.kind, GetCurrentEventTime(), kEventAttributeNone,
                    &event);
        SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof change.view, &change.view);
        SetEventParameter(event, kEventParamHIViewTrackingArea, typeHIViewTrackingAreaRef, sizeof change.area,
                          &change.area);
        // The view and target were copied under the lock; only the area is checked again here.
        sendTo(event, change.target);
    }
}

// ---- Injection ----

OSStatus InjectMouseMove(double x, double y, UInt32 modifiers) {
    // With a button down, the move is a drag that carries the chord and goes to the window that
    // took the press. Otherwise it is a move to the window under the point. The delta is taken
    // from the previous position, e.g. (10, 10) to (13, 6) gives (3, -4).
    WindowSystem& ws = windowSystem();
    MouseTarget to;
    UInt32 kind, chord;
    double dx, dy;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        dx = x - ws.mouseX;
        dy = y - ws.mouseY;
        ws.mouseX = x;
        ws.mouseY = y;
        ws.modifiers = modifiers;
        chord = ws.buttons;
        kind = ws.buttons ? kEventMouseDragged : kEventMouseMoved;
        to = targetOf(ws, ws.buttons ? ws.mouseWindow : ws.windowAt(x, y));
    }
    OSStatus result = eventNotHandledErr;
    // With no live window nothing is sent, but the tracking areas are still updated.
    if (to.window) {
        EventRef event = mouseEvent(kind, x, y, to, modifiers, chord);
        const HIPoint delta{static_cast<CGFloat>(dx), static_cast<CGFloat>(dy)};
        SetEventParameter(event, kEventParamMouseDelta, typeHIPoint, sizeof delta, &delta);
        result = sendTo(event, to.target);
    }
    updateTrackingAreas();
    return result;
}

namespace {

// A button's down or up event, with the button and its click count, sent to the
// target when there is one; then the tracking areas follow the pointer.
OSStatus sendButtonEvent(UInt32 kind, double x, double y, const MouseTarget& to, UInt32 modifiers, UInt32 chord,
                         EventMouseButton button, UInt32 clicks) {
    OSStatus result = eventNotHandledErr;
    if (to.window) {
        EventRef event = mouseEvent(kind, x, y, to, modifiers, chord);
        SetEventParameter(event, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
        SetEventParameter(event, kEventParamClickCount, typeUInt32, sizeof clicks, &clicks);
        result = sendTo(event, to.target);
    }
    // This runs even when no window took the event, so areas the pointer has left still get their
    // exits.
    updateTrackingAreas();
    return result;
}

} // namespace

OSStatus InjectMouseDown(double x, double y, EventMouseButton button, UInt32 modifiers) {
    if (!validButton(button))
        return paramErr;
    WindowSystem& ws = windowSystem();
    MouseTarget to;
    UInt32 clicks, chord;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        ws.mouseX = x;
        ws.mouseY = y;
        ws.modifiers = modifiers;
        // Only the first button of a chord picks the window; a later button joins that window
        // wherever the pointer is.
        if (!ws.buttons)
            ws.mouseWindow = ws.windowAt(x, y);
        // E.g. secondary (2) sets bit 1, adding 2 to the mask.
        ws.buttons |= 1u << (button - 1);
        chord = ws.buttons;
        to = targetOf(ws, ws.mouseWindow);
        // The records are per button, so a primary press never counts toward a secondary click
        // count, or the reverse.
        WindowSystem::Press& last = ws.lastPress[button - 1];
        const double now = GetCurrentEventTime();
        // Each press is compared with the previous press of the same button, not with the first
        // press of the series. For example, a press at t = 1.0 at (10, 10) is followed by one at t
        // = 1.3 at (12, 11), about 2.24 away, so the count becomes 2; a press at t = 1.6 nearby
        // then makes 3.
        const bool again = last.any && now - last.time <= kClickTime + kClockSlack &&
                           std::hypot(x - last.x, y - last.y) <= kClickDistance;
        clicks = again ? last.clicks + 1 : 1;
        last = {now, x, y, clicks, true};
    }
    return sendButtonEvent(kEventMouseDown, x, y, to, modifiers, chord, button, clicks);
}

OSStatus InjectMouseUp(double x, double y, EventMouseButton button, UInt32 modifiers) {
    if (!validButton(button))
        return paramErr;
    WindowSystem& ws = windowSystem();
    MouseTarget to;
    UInt32 clicks, chord;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        ws.mouseX = x;
        ws.mouseY = y;
        ws.modifiers = modifiers;
        const UInt32 bit = 1u << (button - 1);
        // A release of a button that is down goes to the press's window; a release of a button
        // that is not down goes to the window under the point.
        to = targetOf(ws, (ws.buttons & bit) ? ws.mouseWindow : ws.windowAt(x, y));
        ws.buttons &= ~bit;
        // The holding window is forgotten only when the last button comes up.
        if (!ws.buttons)
            ws.mouseWindow = nullptr;
        // The chord is read after this button is cleared, so it reports the buttons still held.
        chord = ws.buttons;
        const WindowSystem::Press& last = ws.lastPress[button - 1];
        // The release repeats its press's count; with no press recorded it reports 1.
        clicks = last.any ? last.clicks : 1;
    }
    return sendButtonEvent(kEventMouseUp, x, y, to, modifiers, chord, button, clicks);
}

OSStatus InjectMouseWheel(double x, double y, SInt32 delta, UInt32 modifiers) {
    WindowSystem& ws = windowSystem();
    MouseTarget to;
    UInt32 chord;
    std::vector<EventTargetRef> chain; // the control under the point, its containers, the window
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        ws.mouseX = x;
        ws.mouseY = y;
        ws.modifiers = modifiers;
        chord = ws.buttons;
        to = targetOf(ws, ws.windowAt(x, y));
        if (to.window) {
            // The point is converted to window-local pixels, the same space visibleRectOf uses.
            const int px = static_cast<int>(std::floor(x)) - to.content.left;
            const int py = static_cast<int>(std::floor(y)) - to.content.top;
            ControlRef hit = nullptr;
            // Each control in the window's drawing order whose visible rectangle holds the point
            // replaces the previous hit.
            for (ControlRef control : ws.drawingOrder(to.window))
                if (ws.visibleRectOf(control).contains(px, py))
                    hit = control; // the last drawn is the one on top
            // The chain runs from the hit control out through its containers, ending with the
            // window; with no hit, it holds only the window.
            for (ControlRef c = hit; c; c = c->container)
                chain.push_back(c->target);
            chain.push_back(to.target);
        }
    }
    OSStatus result = eventNotHandledErr;
    if (to.window) {
        EventRef event = mouseEvent(kEventMouseWheelMoved, x, y, to, modifiers, chord);
        const EventMouseWheelAxis axis = kEventMouseWheelAxisY;
        SetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
        SetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
        // The same event is offered to each target in turn until one returns anything but
        // eventNotHandledErr; that result is returned.
        for (EventTargetRef target : chain) {
            result = SendEventToEventTarget(event, target);
            if (result != eventNotHandledErr)
                break;
        }
        ReleaseEvent(event);
    }
    updateTrackingAreas();
    return result;
}

OSStatus InjectKeyDown(UInt32 virtualKeyCode, std::u32string_view text, UInt32 modifiers) {
    return injectKey(kEventRawKeyDown, virtualKeyCode, text, modifiers);
}

OSStatus InjectKeyRepeat(UInt32 virtualKeyCode, std::u32string_view text, UInt32 modifiers) {
    return injectKey(kEventRawKeyRepeat, virtualKeyCode, text, modifiers);
}

void InjectActivation(WindowRef window) {
    activateWindow(window);
}

OSStatus InjectUserFocus(WindowRef window) {
    return SetUserFocusWindow(window);
}

OSStatus InjectCloseRequest(WindowRef window) {
    return sendWindowEvent(window, kEventWindowClose);
}

void ResetInjectedInput() {
    WindowSystem& ws = windowSystem();
    std::lock_guard<std::mutex> hold(ws.lock);
    // Tracking flags are cleared without sending exits, so the next pointer call sends entries for
    // the areas that then contain the pointer.
    ws.mouseX = ws.mouseY = 0;
    ws.buttons = 0;
    ws.modifiers = 0;
    ws.mouseWindow = nullptr;
    for (WindowSystem::Press& press : ws.lastPress)
        press = {};
    for (HIViewTrackingAreaRef area : ws.trackingAreas)
        area->inside = false;
}
