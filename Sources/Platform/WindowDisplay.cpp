// The display pass and immediate control drawing: the events that ask windows and
// views to draw into their framebuffers (MacControls.h describes them).
#include "Platform/WindowSystem.h"

namespace {

struct ControlDraw {
    ControlRef control;
    EventTargetRef target;
    PixelRect place; // the control's rectangle in content coordinates
    PixelRegion clip;
};

// kEventControlDraw to one control; in a compositing window with a context over
// the framebuffer, flipped to the control's top-left corner and clipped.
void sendControlDraw(const ControlDraw& draw, const std::shared_ptr<Framebuffer>& picture, bool withContext) {
    CGContextRef context = nullptr;
    if (withContext)
        context = CGContextCreateOverPixels(
            picture, picture->pixels.data(), picture->width, picture->height, picture->stride(),
            CGAffineTransform{1, 0, 0, 1, static_cast<CGFloat>(draw.place.left),
                              static_cast<CGFloat>(draw.place.top)},
            draw.clip);
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassControl, kEventControlDraw, GetCurrentEventTime(), kEventAttributeNone,
                &event);
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof draw.control, &draw.control);
    if (context)
        SetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, sizeof context, &context);
    SendEventToEventTarget(event, draw.target);
    ReleaseEvent(event);
    CGContextRelease(context);
}

// Sends the planned draws of a window, skipping the controls that an earlier
// handler disposed or moved out of the window.
void sendDraws(WindowRef window, const std::vector<ControlDraw>& draws,
               const std::shared_ptr<Framebuffer>& picture, bool withContext) {
    WindowSystem& ws = windowSystem();
    for (const ControlDraw& draw : draws) {
        {
            std::lock_guard<std::mutex> hold(ws.lock);
            if (!ws.isLive(draw.control) || draw.control->window != window)
                continue;
        }
        sendControlDraw(draw, picture, withContext);
    }
}

void displayWindow(WindowRef window) {
    WindowSystem& ws = windowSystem();
    std::shared_ptr<Framebuffer> picture;
    std::vector<ControlDraw> draws;
    bool compositing;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window) || window->invalid.empty() || !window->framebuffer)
            return;
        // What is invalidated from here on waits for the next pass.
        PixelRegion region = std::move(window->invalid);
        window->invalid.clear();
        picture = window->framebuffer;
        compositing = window->compositing();
        if (compositing) {
            for (ControlRef control : ws.drawingOrder(window)) {
                PixelRegion clip = region;
                clip.intersect(ws.visibleRectOf(control));
                if (!clip.empty())
                    draws.push_back({control, control->target, ws.windowRectOf(control), std::move(clip)});
            }
        } else {
            window->updateRegion = std::move(region);
        }
    }
    if (compositing) {
        sendDraws(window, draws, picture, true);
    } else {
        sendWindowEvent(window, kEventWindowUpdate);
        std::lock_guard<std::mutex> hold(ws.lock);
        if (ws.isLive(window)) {
            // An update that nobody answered is over all the same.
            window->inUpdate = false;
            window->updateRegion.clear();
        }
    }
    WindowDisplayedProc observer;
    void* userData;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(window))
            return;
        ++window->displayCount;
        observer = ws.displayedProc;
        userData = ws.displayedUserData;
    }
    if (observer)
        observer(window, userData);
}

} // namespace

void runDisplayPass() {
    WindowSystem& ws = windowSystem();
    std::vector<WindowRef> windows;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        ws.displayPending = false;
        for (WindowRef window : ws.windows)
            if (!window->invalid.empty())
                windows.push_back(window);
    }
    for (WindowRef window : windows)
        displayWindow(window);
}

void drawControlNow(ControlRef control) {
    WindowSystem& ws = windowSystem();
    WindowRef window;
    std::shared_ptr<Framebuffer> picture;
    std::vector<ControlDraw> draws;
    bool compositing;
    {
        std::lock_guard<std::mutex> hold(ws.lock);
        if (!ws.isLive(control))
            return;
        ++control->draws;
        window = control->window;
        if (!window || !window->framebuffer)
            return;
        picture = window->framebuffer;
        compositing = window->compositing();
        std::vector<ControlRef> subtree{control};
        for (size_t i = 0; i < subtree.size(); ++i)
            subtree.insert(subtree.end(), subtree[i]->embedded.begin(), subtree[i]->embedded.end());
        // Containers before what they hold, in drawing order.
        for (ControlRef each : ws.drawingOrder(window)) {
            if (std::find(subtree.begin(), subtree.end(), each) == subtree.end())
                continue;
            const PixelRect visible = ws.visibleRectOf(each);
            if (!visible.empty())
                draws.push_back({each, each->target, ws.windowRectOf(each), PixelRegion(visible)});
        }
    }
    sendDraws(window, draws, picture, compositing);
}
