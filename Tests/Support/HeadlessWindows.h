#pragma once
// Helpers for tests of the headless window system: a recorder of the events that
// reach a window or a control, with the parameters the editor reads, and a host
// window with its control, the way a host hands them to an editor view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/CarbonEvents.h"
#include "Platform/CoreGraphics.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"

namespace kortest {

// One event as a handler saw it.
struct SeenEvent {
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    HIPoint location{-1, -1};
    EventMouseButton button = 0;
    UInt32 clicks = 0;
    UInt32 modifiers = 0;
    SInt32 wheelDelta = 0;
    UInt32 keyCode = 0;
    std::u16string text;
    WindowRef window = nullptr;
    HIViewTrackingAreaRef trackingArea = nullptr;
    PixelRegion clip; // of the context of a control draw
    bool hasContext = false;
};

// Installs a handler on a target that records the events of the given types and
// answers `answer` (eventNotHandledErr passes them on). `onEvent`, when set, runs
// for each event after it is recorded (with the context of a draw, if any).
class EventRecorder {
public:
    EventRecorder(EventTargetRef target, std::vector<EventTypeSpec> types, OSStatus answer = noErr)
        : answer_(answer) {
        EXPECT_EQ(InstallEventHandler(target, &EventRecorder::handle, static_cast<UInt32>(types.size()),
                                      types.data(), this, &handler_),
                  noErr);
    }
    ~EventRecorder() { RemoveEventHandler(handler_); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    std::vector<SeenEvent> events;
    std::function<void(const SeenEvent&, CGContextRef)> onEvent;

    size_t count(UInt32 eventClass, UInt32 kind) const {
        size_t n = 0;
        for (const SeenEvent& e : events)
            n += e.eventClass == eventClass && e.kind == kind;
        return n;
    }
    const SeenEvent* last(UInt32 eventClass, UInt32 kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->eventClass == eventClass && it->kind == kind)
                return &*it;
        return nullptr;
    }

private:
    static OSStatus handle(EventHandlerCallRef, EventRef event, void* userData) {
        auto* self = static_cast<EventRecorder*>(userData);
        SeenEvent e;
        e.eventClass = GetEventClass(event);
        e.kind = GetEventKind(event);
        GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof e.location, nullptr,
                          &e.location);
        GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof e.button, nullptr,
                          &e.button);
        GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof e.clicks, nullptr,
                          &e.clicks);
        GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof e.modifiers, nullptr,
                          &e.modifiers);
        GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof e.wheelDelta,
                          nullptr, &e.wheelDelta);
        GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof e.keyCode, nullptr,
                          &e.keyCode);
        ByteCount size = 0;
        if (GetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, nullptr, 0, &size, nullptr) ==
            noErr) {
            e.text.resize(size / 2);
            GetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, nullptr, size, nullptr,
                              e.text.data());
        }
        GetEventParameter(event, kEventParamWindowRef, typeWindowRef, nullptr, sizeof e.window, nullptr,
                          &e.window);
        if (e.eventClass == kEventClassWindow)
            GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof e.window,
                              nullptr, &e.window);
        GetEventParameter(event, kEventParamHIViewTrackingArea, typeHIViewTrackingAreaRef, nullptr,
                          sizeof e.trackingArea, nullptr, &e.trackingArea);
        CGContextRef context = nullptr;
        if (GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context,
                              nullptr, &context) == noErr) {
            e.hasContext = true;
            e.clip = CGContextGetClipRegionForTesting(context);
        }
        self->events.push_back(e);
        if (self->onEvent)
            self->onEvent(self->events.back(), context);
        return self->answer_;
    }

    OSStatus answer_;
    EventHandlerRef handler_ = nullptr;
};

// An XRGB picture of one colour with an image over it, for views to blit.
struct SolidImage {
    std::vector<uint8_t> pixels;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = nullptr;
    CGImageRef image = nullptr;

    SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b)
        : pixels(static_cast<size_t>(width) * height * 4) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 0x77; // never shown
            pixels[i + 1] = r;
            pixels[i + 2] = g;
            pixels[i + 3] = b;
        }
        provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr);
        image = CGImageCreate(width, height, 8, 32, width * 4, space, kCGImageAlphaNoneSkipFirst, provider,
                              nullptr, false, kCGRenderingIntentDefault);
    }
    ~SolidImage() {
        CGImageRelease(image);
        CGDataProviderRelease(provider);
        CGColorSpaceRelease(space);
    }
    SolidImage(const SolidImage&) = delete;
    SolidImage& operator=(const SolidImage&) = delete;
};

// A host's document window (compositing, standard handler) at `content`, shown,
// with the host's control over its whole content inside the content view: what a
// host gives an editor view.
struct HostWindow {
    explicit HostWindow(Rect content = Rect{100, 100, 400, 500},
                        WindowAttributes attributes = kWindowCompositingAttribute |
                                                      kWindowStandardHandlerAttribute) {
        EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, attributes, &content, &window), noErr);
        const Rect whole{0, 0, static_cast<SInt16>(content.bottom - content.top),
                         static_cast<SInt16>(content.right - content.left)};
        EXPECT_EQ(CreateUserPaneControl(window, &whole, kControlSupportsEmbedding, &control), noErr);
        HIViewRef contentView = nullptr;
        if (HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &contentView) == noErr) {
            EXPECT_EQ(HIViewAddSubview(contentView, control), noErr);
        }
        ShowWindow(window);
    }
    ~HostWindow() {
        DisposeControl(control);
        DisposeWindow(window);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    WindowRef window = nullptr;
    ControlRef control = nullptr;
};

// Runs what is posted to the main loop now (the display pass among it).
inline void drainMainLoop() {
    EventLoop::main().advance(0);
}

} // namespace kortest
