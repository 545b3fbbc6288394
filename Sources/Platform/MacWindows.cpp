#include "Platform/MacWindows.h"

#include <algorithm>
#include <mutex>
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

// Windows are made and disposed on the main thread, but any thread may ask for a
// window's event target (to post to it), so every access takes the lock.
struct WindowList {
    std::mutex lock;
    std::vector<WindowRef> windows; // in the order they were last shown, the frontmost last
    WindowRef focus = nullptr;      // null: automatic
    OSStatus nextCreationResult = noErr;
};

WindowList& windowList() {
    static WindowList* list = new WindowList; // windows may be disposed at exit
    return *list;
}

// With the lock held.
bool isLive(const WindowList& list, WindowRef window) {
    return window && std::find(list.windows.begin(), list.windows.end(), window) != list.windows.end();
}

} // namespace

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
    if (!contentBounds || !outWindow)
        return paramErr;
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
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
    {
        std::lock_guard<std::mutex> hold(list.lock);
        if (!isLive(list, window))
            return;
        std::erase(list.windows, window);
        if (list.focus == window)
            list.focus = nullptr;
    }
    // Once out of the list nobody can reach the window's target to post to it.
    DisposeEventTarget(window->target);
    delete window;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode, Rect* globalBounds) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (!isLive(list, window) || !globalBounds)
        return paramErr;
    *globalBounds = window->bounds;
    return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode, const Rect* globalBounds) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (!isLive(list, window) || !globalBounds)
        return paramErr;
    window->bounds = *globalBounds;
    return noErr;
}

void ShowWindow(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (!isLive(list, window))
        return;
    window->visible = true;
    std::erase(list.windows, window);
    list.windows.push_back(window);
}

void HideWindow(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (isLive(list, window))
        window->visible = false;
}

Boolean IsWindowVisible(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    return isLive(list, window) && window->visible;
}

OSStatus SetWindowAlpha(WindowRef window, Float32 alpha) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (!isLive(list, window))
        return paramErr;
    window->alpha = std::clamp(alpha, 0.0f, 1.0f);
    return noErr;
}

OSStatus GetWindowAlpha(WindowRef window, Float32* alpha) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (!isLive(list, window) || !alpha)
        return paramErr;
    *alpha = window->alpha;
    return noErr;
}

WindowClass GetWindowClass(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    return isLive(list, window) ? window->windowClass : 0;
}

WindowAttributes GetWindowAttributes(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    return isLive(list, window) ? window->attributes : 0;
}

EventTargetRef GetWindowEventTarget(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    return isLive(list, window) ? window->target : nullptr;
}

WindowRef GetUserFocusWindow() {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (list.focus)
        return list.focus;
    for (auto it = list.windows.rbegin(); it != list.windows.rend(); ++it)
        if ((*it)->visible)
            return *it;
    return nullptr;
}

OSStatus SetUserFocusWindow(WindowRef window) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    if (window == kUserFocusAuto || !window) {
        list.focus = nullptr;
        return noErr;
    }
    if (!isLive(list, window))
        return paramErr;
    list.focus = window;
    return noErr;
}

bool IsUserFocusAutomatic() {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    return list.focus == nullptr;
}

void SetNextWindowCreationResult(OSStatus result) {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    list.nextCreationResult = result;
}

int GetLiveWindowCount() {
    WindowList& list = windowList();
    std::lock_guard<std::mutex> hold(list.lock);
    return static_cast<int>(list.windows.size());
}
