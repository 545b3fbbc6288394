#include "Platform/MacWindows.h"

#include <algorithm>
#include <vector>

struct OpaqueWindowPtr {
    WindowClass windowClass;
    WindowAttributes attributes;
    Rect bounds;
    Float32 alpha = 1.0f;
    bool visible = false;
    EventTargetRef target;
};

namespace {

// Main thread only.
struct WindowList {
    std::vector<WindowRef> windows; // in the order they were last shown, the frontmost last
    WindowRef focus = nullptr;      // null: automatic
    OSStatus nextCreationResult = noErr;
};

WindowList& windowList() {
    static WindowList* list = new WindowList; // windows may be disposed at exit
    return *list;
}

bool isLive(WindowRef window) {
    const auto& all = windowList().windows;
    return window && std::find(all.begin(), all.end(), window) != all.end();
}

} // namespace

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
    if (!contentBounds || !outWindow)
        return paramErr;
    WindowList& list = windowList();
    if (list.nextCreationResult != noErr) {
        const OSStatus result = list.nextCreationResult;
        list.nextCreationResult = noErr;
        return result;
    }
    WindowRef window = new OpaqueWindowPtr{windowClass, attributes, *contentBounds, 1.0f, false, NewEventTarget()};
    list.windows.insert(list.windows.begin(), window); // new windows start hidden, behind the others
    *outWindow = window;
    return noErr;
}

void DisposeWindow(WindowRef window) {
    WindowList& list = windowList();
    if (!isLive(window))
        return;
    std::erase(list.windows, window);
    if (list.focus == window)
        list.focus = nullptr;
    DisposeEventTarget(window->target);
    delete window;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode, Rect* globalBounds) {
    if (!isLive(window) || !globalBounds)
        return paramErr;
    *globalBounds = window->bounds;
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode, const Rect* globalBounds) {
    if (!isLive(window) || !globalBounds)
        return paramErr;
    window->bounds = *globalBounds;
    return noErr;
}

void ShowWindow(WindowRef window) {
    if (!isLive(window))
        return;
    WindowList& list = windowList();
    window->visible = true;
    std::erase(list.windows, window);
    list.windows.push_back(window);
}

void HideWindow(WindowRef window) {
    if (isLive(window))
        window->visible = false;
}

Boolean IsWindowVisible(WindowRef window) { return isLive(window) && window->visible; }

OSStatus SetWindowAlpha(WindowRef window, Float32 alpha) {
    if (!isLive(window))
        return paramErr;
    window->alpha = std::clamp(alpha, 0.0f, 1.0f);
    return noErr;
}

OSStatus GetWindowAlpha(WindowRef window, Float32* alpha) {
    if (!isLive(window) || !alpha)
        return paramErr;
    *alpha = window->alpha;
    return noErr;
}

WindowClass GetWindowClass(WindowRef window) { return isLive(window) ? window->windowClass : 0; }
WindowAttributes GetWindowAttributes(WindowRef window) { return isLive(window) ? window->attributes : 0; }
EventTargetRef GetWindowEventTarget(WindowRef window) { return isLive(window) ? window->target : nullptr; }

WindowRef GetUserFocusWindow() {
    WindowList& list = windowList();
    if (list.focus)
        return list.focus;
    for (auto it = list.windows.rbegin(); it != list.windows.rend(); ++it)
        if ((*it)->visible)
            return *it;
    return nullptr;
}

OSStatus SetUserFocusWindow(WindowRef window) {
    WindowList& list = windowList();
    if (window == kUserFocusAuto || !window) {
        list.focus = nullptr;
        return noErr;
    }
    if (!isLive(window))
        return paramErr;
    list.focus = window;
    return noErr;
}

bool IsUserFocusAutomatic() { return windowList().focus == nullptr; }

void SetNextWindowCreationResult(OSStatus result) { windowList().nextCreationResult = result; }

int GetLiveWindowCount() { return static_cast<int>(windowList().windows.size()); }
