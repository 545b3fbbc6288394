// The platform side of the window: the handler of its native window and user
// pane, which turns platform events into window events, and the draw routine.
#include "Core/System/CErrorCodeInfo.h"
#include "UI/Window/KeyCodes.h"
#include "UI/Window/CWindow.h"

// Every error passed on in this file is tagged with this source and the window's full name.
KOR_ERROR_SOURCE("Sources/UI/CWindowProc")

namespace kor {

namespace {

// Pairs one platform virtual key code with the framework key code it becomes; two virtual keys in
// the table both map to kKeyEnter.
struct KeyTranslation {
    UInt32 virtualKey;
    int32_t keyCode;
};
// Mac virtual key codes of the keys that have a framework key code.
constexpr KeyTranslation MacTransArray[] = {
    {0x33, kKeyBackspace}, {0x30, kKeyTab},    {0x24, kKeyEnter},    {0x4C, kKeyEnter},
    {0x35, kKeyEscape},    {0x75, kKeyDelete}, {0x73, kKeyHome},     {0x77, kKeyEnd},
    {0x74, kKeyPageUp},    {0x79, kKeyPageDown}, {0x7B, kKeyLeft},   {0x7C, kKeyRight},
    {0x7E, kKeyUp},        {0x7D, kKeyDown}};

// Booleans are stored through this as 0 or 1, so every flag in an event map is an int attribute.
void putInt(CMap<CString, CAttribute>& map, const char* key, int value) {
    map.insertNode(key)->value.setInt(value);
}

// Location and modifiers of a mouse event.
void putPointer(EventRef event, CMap<CString, CAttribute>& map) {
    // The zero initialisers are the values sent when a parameter read does not fill them.
    HIPoint location = {0, 0};
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof location, nullptr, &location);
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr, &modifiers);
    putInt(map, "is-alt", (modifiers & optionKey) != 0);
    // "is-ctrl" reports the command key, not the control key; the control key is only read in the
    // mouse-button branch, where it turns a primary press into a right click.
    putInt(map, "is-ctrl", (modifiers & cmdKey) != 0);
    putInt(map, "is-shift", (modifiers & shiftKey) != 0);
    map.insertNode("x")->value.setDouble(location.x);
    map.insertNode("y")->value.setDouble(location.y);
}

// The map of "mouse-move" and "mouse-wheel": the buttons as they are now.
void moveMap(EventRef event, CMap<CString, CAttribute>& map) {
    // The button state is sampled now, not taken from the event; bit 1 is the left button and bit
    // 2 the right, so a state of 3 reports both as pressed.
    const UInt32 buttons = GetCurrentButtonState();
    putInt(map, "is-button-l", (buttons & 1) != 0);
    putInt(map, "is-button-r", (buttons & 2) != 0);
    putPointer(event, map);
}

// Runs the named window event, with the map when one is given; an error comes back wrapped with
// the window's full name, and 0 stays 0.
unsigned long run(CWindow* window, const char* name, CMap<CString, CAttribute>* args = nullptr) {
    unsigned long error = args != nullptr ? window->runEvent(name, *args) : window->runEvent(name);
    return error != 0 ? thisSource.at(window->getFullName()).passOn(error) : 0;
}

} // namespace

// A linear scan of the table; 0 means the key has no framework code, and the caller then falls
// back to the typed text.
int32_t translateVirtualKey(UInt32 virtualKeyCode) {
    for (const KeyTranslation& t : MacTransArray)
        if (t.virtualKey == virtualKeyCode)
            return t.keyCode;
    return 0;
}

// Decodes only the first UTF-16 character; any later units are ignored. A valid pair D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate with no low one after it, or a
// lone low surrogate, gives U+FFFD, and an empty input gives 0.
int32_t keyTextCodePoint(const uint16_t* units, int count) {
    if (count <= 0)
        return 0;
    const uint32_t first = units[0];
    if (first >= 0xD800 && first <= 0xDBFF) {
        if (count >= 2 && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
            return static_cast<int32_t>(0x10000 + ((first - 0xD800) << 10) + (units[1] - 0xDC00u));
        return 0xFFFD;
    }
    if (first >= 0xDC00 && first <= 0xDFFF)
        return 0xFFFD;
    return static_cast<int32_t>(first);
}

// Entry point registered with the platform; userData is the CWindow, and without one the event
// passes on unhandled. The status returned is always the result that Perform left, even when it
// failed: errors are only printed and released here, never reported to the platform.
OSStatus UIWindow_MainWndProc(EventHandlerCallRef callRef, EventRef event, void* userData) {
    if (userData == nullptr)
        return eventNotHandledErr;
    // Starts as not handled, so any branch of Perform that does not set noErr lets the event fall
    // through to the next handler.
    long result = eventNotHandledErr;
    if (unsigned long error = UIWindow_MainWndProc_Perform(callRef, event, static_cast<CWindow*>(userData), result)) {
        CErrorCodeInfo::fromCode(error)->echoLines();
        CErrorCodeInfo::release(error);
    }
    return static_cast<OSStatus>(result);
}

unsigned long UIWindow_MainWndProc_Perform(EventHandlerCallRef callRef, EventRef event, CWindow* window,
                                           long& result) {
    const UInt32 eventClass = GetEventClass(event), kind = GetEventKind(event);
    CMap<CString, CAttribute> map;
    // Only two control events are acted on; every other control event returns 0 with the result
    // left as not handled.
    if (eventClass == kEventClassControl) {
        if (kind == kEventControlDraw) {
            if (unsigned long error = UIWindow_MainWndProc_PerformDraw(event, window))
                return thisSource.at(window->getFullName()).passOn(error);
            result = noErr;
        } else if (kind == kEventControlTrackingAreaExited) {
            HIViewTrackingAreaRef area = nullptr;
            HIViewTrackingAreaID id = 0;
            GetEventParameter(event, kEventParamHIViewTrackingArea, typeHIViewTrackingAreaRef, nullptr, sizeof area,
                              nullptr, &area);
            // Only the tracking area with ID 1 produces "mouse-exit"; other areas, or a failed ID
            // lookup, leave the event unhandled.
            if (area != nullptr && HIViewGetTrackingAreaID(area, &id) == noErr && id == 1) {
                if (unsigned long error = run(window, "mouse-exit"))
                    return error;
                result = noErr;
            }
        }
        return 0;
    }
    if (eventClass == kEventClassMouse) {
        if (kind == kEventMouseWheelMoved) {
            SInt32 delta = 0;
            GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
            moveMap(event, map);
            // Only the sign of the delta is kept, and a delta of 0 is reported as -1.
            putInt(map, "delta", delta > 0 ? 1 : -1);
            if (unsigned long error = run(window, "mouse-wheel", &map))
                return error;
            result = noErr;
        } else if (kind == kEventMouseDown || kind == kEventMouseUp) {
            EventMouseButton button = 0;
            UInt32 modifiers = 0, clicks = 0;
            GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                              &modifiers);
            GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr,
                              &button);
            GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
            const bool pressed = kind == kEventMouseDown;
            // Both button flags are written first, so the map always holds both keys, whichever
            // button was pressed.
            putInt(map, "is-button-l", 0);
            putInt(map, "is-button-r", 0);
            // Control-click simulation applies only to the press; the matching release still
            // arrives as the primary button and reports 'L'.
            if (pressed && button == kEventMouseButtonPrimary && (modifiers & controlKey) != 0) {
                button = kEventMouseButtonSecondary;
                putInt(map, "is-right-click-simulated", 1);
            }
            if (button == kEventMouseButtonPrimary) {
                putInt(map, "is-button-l", pressed);
                putInt(map, "button", 'L');
            } else if (button == kEventMouseButtonSecondary) {
                putInt(map, "is-button-r", pressed);
                putInt(map, "button", 'R');
            } else {
                putInt(map, "button", '?');
            }
            putInt(map, "is-button-down", pressed);
            // An even, non-zero click count counts as a double click: 2 and 4 do, 1 and 3 do not.
            putInt(map, "is-double-click", clicks != 0 && clicks % 2 == 0);
            putPointer(event, map);
            // The ID is saved before the default handler runs, because that handler may destroy
            // the window; liveness is then checked by ID so the pointer is not used once the
            // window is gone.
            const int32_t id = window->uniqueWindowId;
            // The platform's own status becomes the result, and "mouse-button" runs only after the
            // default handling.
            result = CallNextEventHandler(callRef, event);
            if (!CWindow::isWindowLive(id))
                return 0;
            return run(window, "mouse-button", &map);
        } else if (kind == kEventMouseMoved || kind == kEventMouseDragged) {
            moveMap(event, map);
            if (unsigned long error = run(window, "mouse-move", &map))
                return error;
            result = noErr;
        }
        return 0;
    }
    if (eventClass == kEventClassKeyboard) {
        // Keys are delivered only while the window holds keyboard focus, a flag set by
        // FocusAcquired and cleared by FocusRelinquish.
        if ((kind == kEventRawKeyDown || kind == kEventRawKeyRepeat) && window->hasKeyboardFocus) {
            uint16_t units[2] = {0, 0};
            ByteCount size = 0;
            UInt32 virtualKey = 0, modifiers = 0;
            GetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, nullptr, sizeof units, &size, units);
            GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof virtualKey, nullptr,
                              &virtualKey);
            GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                              &modifiers);
            int32_t code = translateVirtualKey(virtualKey);
            if (code == 0)
                code = keyTextCodePoint(units, static_cast<int>(std::min<ByteCount>(size, sizeof units) / 2));
            putInt(map, "is-alt", (modifiers & optionKey) != 0);
            putInt(map, "is-ctrl", (modifiers & cmdKey) != 0);
            putInt(map, "is-shift", (modifiers & shiftKey) != 0);
            putInt(map, "keycode", code);
            if (unsigned long error = run(window, "key-press", &map))
                return error;
            result = noErr;
        }
        return 0;
    }
    // Any other event class is ignored and left unhandled.
    if (eventClass != kEventClassWindow)
        return 0;
    CWindowSharedData* shared = window->sharedData;
    switch (kind) {
    case kEventWindowActivated:
        if (unsigned long error = run(window, "activate-window"))
            return error;
        result = noErr;
        break;
    case kEventWindowDeactivated: {
        // Buttons are reset first, so no button is left held while the window is inactive.
        if (unsigned long error = run(window, "mouse-button-reset"))
            return error;
        auto* popup = shared != nullptr ? dynamic_cast<CWindow*>(shared->getPopupWindow()) : nullptr;
        // The popup is deactivated when the window losing activation is either the popup itself or
        // the main app window.
        if (popup != nullptr && (popup == window || shared->getMainAppWindow() == window))
            if (unsigned long error = run(popup, "deactivate-window"))
                return error;
        result = noErr;
        break;
    }
    case kEventWindowDrawContent:
        if (unsigned long error = UIWindow_MainWndProc_PerformDraw(event, window))
            return thisSource.at(window->getFullName()).passOn(error);
        result = noErr;
        break;
    case kEventWindowUpdate: {
        BeginUpdate(window->nativeWindow);
        // EndUpdate runs even when drawing failed; the error is passed on only after the update
        // has been closed.
        const unsigned long error = UIWindow_MainWndProc_PerformDraw(event, window);
        EndUpdate(window->nativeWindow);
        if (error)
            return thisSource.at(window->getFullName()).passOn(error);
        result = noErr;
        break;
    }
    case kEventWindowShown:
        // Emptying the paint list makes the next paint blit every sector rather than only the
        // pending ones.
        window->paintList.setItemCount(0);
        if (window->userPane != nullptr)
            Draw1Control(window->userPane);
        result = noErr;
        break;
    case kEventWindowClose:
        // While a captured view path still resolves to a view, the close is swallowed: noErr is
        // returned without calling the default handler, so the window stays open.
        if (shared != nullptr && !shared->capturedViewPath.empty() &&
            dynamic_cast<CView*>(shared->findObjectInternal(shared->capturedViewPath)) != nullptr) {
            result = noErr;
            break;
        }
        result = CallNextEventHandler(callRef, event);
        break;
    case kEventWindowFocusAcquired:
        window->hasKeyboardFocus = true;
        result = noErr;
        break;
    case kEventWindowFocusRelinquish: {
        // "focus-lost" runs while the flag is still set; if that event fails, the flag stays true
        // and the popup is not closed.
        if (unsigned long error = run(window, "focus-lost"))
            return error;
        window->hasKeyboardFocus = false;
        // A popup closes itself as soon as it loses focus.
        if (shared != nullptr && shared->getPopupWindow() == window)
            if (unsigned long error = run(window, "close-window"))
                return error;
        result = noErr;
        break;
    }
    default:
        break;
    }
    return 0;
}

// Gives "paint" a context to draw into through window->drawContext, which is set only for the
// duration of the event and then cleared. With compositing, the context comes from the event;
// without it, one is opened on the window port and closed again afterwards. If no context can be
// had, it returns 0 and nothing is painted.
unsigned long UIWindow_MainWndProc_PerformDraw(EventRef event, CWindow* window) {
    CGrafPtr port = nullptr;
    if (window->isCompositing) {
        CGContextRef context = nullptr;
        if (GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                              &context) != noErr)
            return 0;
        window->drawContext = context;
    } else {
        port = GetWindowPort(window->nativeWindow);
        CGContextRef context = nullptr;
        if (QDBeginCGContext(port, &context) != noErr)
            return 0;
        window->drawContext = context;
        CGContextSaveGState(context);
        double width = 0.0, height = 0.0;
        window->getWindowSize(width, height);
        Rect bounds = {0, 0, 0, 0};
        GetWindowPortBounds(window->nativeWindow, &bounds);
        // Translating by the port height and then scaling y by -1 puts the origin at the top left,
        // with y growing downward as the sector positions expect.
        CGContextTranslateCTM(context, 0, static_cast<CGFloat>(bounds.bottom - bounds.top));
        CGContextSetShouldAntialias(context, false);
        CGContextScaleCTM(context, 1, -1);
        CGContextClipToRect(context, CGRect{{0, 0}, {static_cast<CGFloat>(width), static_cast<CGFloat>(height)}});
    }
    CMap<CString, CAttribute> args;
    const unsigned long error = window->runEvent("paint", args);
    // The state is restored and the context ended before the error check, so a failed paint still
    // leaves the port balanced.
    if (!window->isCompositing) {
        CGContextRestoreGState(window->drawContext);
        QDEndCGContext(port, &window->drawContext);
    }
    window->drawContext = nullptr;
    if (error)
        return thisSource.at(window->getFullName()).passOn(error);
    return 0;
}

} // namespace kor
