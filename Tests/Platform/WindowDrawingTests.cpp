// Drawing into windows' framebuffers: invalid rectangles coalesced into one display
// pass with one draw clipped to their union, the update events of windows that are
// not compositing, images blitted through the draw contexts, framebuffers kept
// across resizes and to and from PNG files, and disposed controls refused.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/CoreGraphics.h"
#include "Platform/EventLoop.h"
#include "Platform/Framebuffer.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Support/HeadlessWindows.h"
#include "Support/TempFolder.h"

namespace {

using kortest::EventRecorder;
using kortest::HostWindow;
using kortest::SeenEvent;
using kortest::SolidImage;

// Pixels are four bytes; the first must be 0 and red, green and blue follow it, so untouched black
// pixels are all zeros.
bool colourAt(const Framebuffer& picture, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* p = picture.pixel(x, y);
    return p[0] == 0 && p[1] == r && p[2] == g && p[3] == b;
}

// A failed copy is recorded by the EXPECT, and the default-constructed picture is returned anyway.
Framebuffer pictureOf(WindowRef window) {
    Framebuffer picture;
    EXPECT_EQ(CopyWindowFramebuffer(window, &picture), noErr);
    return picture;
}

class DrawnPane : public ::testing::Test {
protected:
    // Draining first keeps display passes left over from earlier tests out of this one.
    void SetUp() override {
        kortest::drainMainLoop();
        const Rect bounds{20, 10, 148, 394}; // 384 x 128 at (10, 20) in the host's control
        ASSERT_EQ(CreateUserPaneControl(nullptr, &bounds, 0, &pane), noErr);
        ASSERT_EQ(HIViewAddSubview(host.control, pane), noErr);
        // Draining again lets the new pane's own first display finish before a test starts
        // counting draws.
        kortest::drainMainLoop();
    }
    // Tests that dispose the pane themselves set it to nullptr before this runs.
    void TearDown() override { DisposeControl(pane); }

    // Rect is top, left, bottom, right: the host's content is 400 x 200.
    HostWindow host{Rect{100, 100, 300, 500}};
    ControlRef pane = nullptr;
};

TEST_F(DrawnPane, TwoInvalidRectanglesGiveOneDrawClippedToTheirUnion) {
    SolidImage red(384, 128, 200, 10, 20);
    EventRecorder draws(GetControlEventTarget(pane), {{kEventClassControl, kEventControlDraw}});
    draws.onEvent = [&](const SeenEvent&, CGContextRef context) {
        const HIRect all = CGRectMake(0, 0, 384, 128);
        HIViewDrawCGImage(context, &all, red.image); // the clip keeps it inside what is invalid
    };
    const HIRect first = CGRectMake(0, 0, 20, 10);
    const HIRect second = CGRectMake(100.5, 50, 10, 10); // half pixels count whole
    ASSERT_EQ(HIViewSetNeedsDisplayInRect(pane, &first, true), noErr);
    ASSERT_EQ(HIViewSetNeedsDisplayInRect(pane, &second, true), noErr);
    EXPECT_TRUE(draws.events.empty()) << "drawing waits for the main loop";
    // Counting display passes before and after the drain shows both rectangles were handled in a
    // single pass.
    const int passes = GetWindowDisplayCountForTesting(host.window);
    kortest::drainMainLoop();
    ASSERT_EQ(draws.events.size(), 1u);
    EXPECT_EQ(GetWindowDisplayCountForTesting(host.window), passes + 1);
    ASSERT_TRUE(draws.events[0].hasContext);
    // PixelRect is left, top, right, bottom in window pixels: the first rectangle moves by the
    // pane's offset to (10, 20)-(30, 30); the second spans x 100.5 to 110.5, widened to 100 to
    // 111, then moved to x 110-121 and y 70-80.
    PixelRegion expected(PixelRect{10, 20, 30, 30});
    expected.add(PixelRect{110, 70, 121, 80});
    EXPECT_EQ(draws.events[0].clip.rects(), expected.rects());

    const Framebuffer picture = pictureOf(host.window);
    // Right and bottom edges are exclusive: (29, 29) is painted but (30, 20) is not.
    EXPECT_TRUE(colourAt(picture, 10, 20, 200, 10, 20));
    EXPECT_TRUE(colourAt(picture, 29, 29, 200, 10, 20));
    EXPECT_TRUE(colourAt(picture, 120, 79, 200, 10, 20));
    EXPECT_TRUE(colourAt(picture, 60, 50, 0, 0, 0)) << "between the two rectangles nothing changed";
    EXPECT_TRUE(colourAt(picture, 30, 20, 0, 0, 0));
    EXPECT_TRUE(GetWindowInvalidRegionForTesting(host.window).empty());

    kortest::drainMainLoop();
    EXPECT_EQ(draws.events.size(), 1u) << "nothing is invalid any more";
}

TEST_F(DrawnPane, AnImageBlittedAt128LandsThereWithByteZeroIgnored) {
    SolidImage sector(128, 128, 1, 2, 3);
    EventRecorder draws(GetControlEventTarget(pane), {{kEventClassControl, kEventControlDraw}});
    draws.onEvent = [&](const SeenEvent&, CGContextRef context) {
        const HIRect at = CGRectMake(128, 0, 128, 128);
        HIViewDrawCGImage(context, &at, sector.image);
    };
    // A null rectangle invalidates the whole pane.
    ASSERT_EQ(HIViewSetNeedsDisplayInRect(pane, nullptr, true), noErr);
    kortest::drainMainLoop();
    ASSERT_EQ(draws.events.size(), 1u);
    const Framebuffer picture = pictureOf(host.window);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // The image at x 128 in the pane lands at window x 138 to 266 and y 20 to 148; every
            // other pixel of the window must still be black.
            const bool inside = x >= 10 + 128 && x < 10 + 256 && y >= 20 && y < 20 + 128;
            ASSERT_TRUE(inside ? colourAt(picture, x, y, 1, 2, 3) : colourAt(picture, x, y, 0, 0, 0))
                << x << ", " << y;
        }

    // The picture survives a PNG file byte for byte.
    kortest::TempFolder folder;
    const std::string path = folder.path() + "/window.png";
    ASSERT_EQ(SaveFramebufferPNG(picture, path), noErr);
    Framebuffer loaded;
    ASSERT_EQ(LoadFramebufferPNG(path, &loaded), noErr);
    // Pixels are compared byte for byte, including the zero first byte of each.
    EXPECT_EQ(loaded.pixels, picture.pixels);
}

TEST_F(DrawnPane, Draw1ControlDrawsAtOnceClippedToTheControl) {
    SolidImage green(600, 600, 0, 250, 0);
    EventRecorder draws(GetControlEventTarget(pane), {{kEventClassControl, kEventControlDraw}});
    draws.onEvent = [&](const SeenEvent&, CGContextRef context) {
        const HIRect big = CGRectMake(-50, -50, 600, 600);
        HIViewDrawCGImage(context, &big, green.image);
    };
    // Draws at once; no drain is needed before the count below.
    Draw1Control(pane);
    ASSERT_EQ(draws.events.size(), 1u);
    // The image spans (-50, -50) to (550, 550), past the pane on every side, yet the clip is the
    // pane's window rectangle, so (9, 20) and (394, 147) stay black.
    EXPECT_EQ(draws.events[0].clip.bounds(), (PixelRect{10, 20, 394, 148}));
    const Framebuffer picture = pictureOf(host.window);
    EXPECT_TRUE(colourAt(picture, 10, 20, 0, 250, 0));
    EXPECT_TRUE(colourAt(picture, 393, 147, 0, 250, 0));
    EXPECT_TRUE(colourAt(picture, 9, 20, 0, 0, 0));
    EXPECT_TRUE(colourAt(picture, 394, 147, 0, 0, 0));
    EXPECT_EQ(GetControlDrawCountForTesting(pane), 1);
}

// Each call with the stale reference must return an error or null or do nothing, and a second
// dispose must not lower the live count again.
TEST_F(DrawnPane, ADisposedControlsReferenceIsRefusedNeverFollowed) {
    ControlRef gone = pane;
    const int controls = GetLiveControlCount();
    DisposeControl(gone);
    pane = nullptr;
    EXPECT_EQ(GetLiveControlCount(), controls - 1);
    Rect bounds{1, 2, 3, 4};
    // The passed pointer comes back with the bounds cleared: bottom goes from 3 to 0.
    EXPECT_EQ(GetControlBounds(gone, &bounds), &bounds);
    EXPECT_EQ(bounds.bottom, 0);
    EXPECT_EQ(GetControlOwner(gone), nullptr);
    EXPECT_EQ(GetControlEventTarget(gone), nullptr);
    EXPECT_EQ(EmbedControl(gone, host.control), errUnknownControl);
    EXPECT_EQ(HIViewAddSubview(gone, host.control), errUnknownControl);
    EXPECT_EQ(HIViewSetNeedsDisplayInRect(gone, nullptr, true), errUnknownControl);
    EXPECT_EQ(HIViewNewTrackingArea(gone, nullptr, 1, nullptr), errUnknownControl);
    CFStringRef text = CFSTR("x");
    EXPECT_EQ(SetControlData(gone, kControlEntireControl, kControlStaticTextCFStringTag, sizeof text, &text),
              errUnknownControl);
    ControlRef super = nullptr;
    EXPECT_EQ(GetSuperControl(gone, &super), errUnknownControl);
    Draw1Control(gone);
    SizeControl(gone, 5, 5);
    DisposeControl(gone);
    EXPECT_EQ(GetLiveControlCount(), controls - 1);
}

// A window with only the standard handler attribute has no root control until CreateRootControl
// makes one, and a second creation is refused.
TEST(WindowDrawing, WindowsThatAreNotCompositingDrawTheirContentOnUpdate) {
    kortest::drainMainLoop();
    HostWindow plain(Rect{50, 50, 250, 350}, kWindowStandardHandlerAttribute);
    ControlRef root = nullptr;
    EXPECT_EQ(GetRootControl(plain.window, &root), errNoRootControl);
    ASSERT_EQ(CreateRootControl(plain.window, &root), noErr);
    EXPECT_EQ(CreateRootControl(plain.window, &root), errRootAlreadyExists);
    // HIViewGetRoot is null for this window even after CreateRootControl.
    EXPECT_EQ(HIViewGetRoot(plain.window), nullptr);

    SolidImage blue(128, 128, 5, 6, 250);
    PixelRegion clip;
    EventRecorder content(GetWindowEventTarget(plain.window), {{kEventClassWindow, kEventWindowDrawContent}});
    content.onEvent = [&](const SeenEvent&, CGContextRef) {
        // The window's draw routine: a port context, flipped to y downwards.
        CGContextRef context = nullptr;
        ASSERT_EQ(QDBeginCGContext(GetWindowPort(plain.window), &context), noErr);
        CGContextRef second = nullptr;
        EXPECT_EQ(QDBeginCGContext(GetWindowPort(plain.window), &second), paramErr) << "one at a time";
        Rect port{};
        GetWindowPortBounds(plain.window, &port);
        CGContextSaveGState(context);
        // Moving the origin down by the port height and scaling y by -1 flips the context so y
        // grows downwards, as the image rectangle below assumes.
        CGContextTranslateCTM(context, 0, port.bottom - port.top);
        CGContextSetShouldAntialias(context, false);
        CGContextScaleCTM(context, 1, -1);
        // Captured while the port context is open; the context is ended before the handler
        // returns.
        clip = CGContextGetClipRegionForTesting(context);
        const HIRect at = CGRectMake(128, 0, 128, 128);
        HIViewDrawCGImage(context, &at, blue.image);
        CGContextRestoreGState(context);
        EXPECT_EQ(QDEndCGContext(GetWindowPort(plain.window), &context), noErr);
        EXPECT_EQ(context, nullptr);
    };
    // In Rect order, the first covers x 130 to 140 and y 0 to 10, the second x 200 to 210 and y
    // 100 to 120, as the expected region restates.
    Rect first{0, 130, 10, 140}, second{100, 200, 120, 210};
    InvalWindowRect(plain.window, &first);
    InvalWindowRect(plain.window, &second);
    kortest::drainMainLoop();
    ASSERT_EQ(content.events.size(), 1u);
    PixelRegion expected(PixelRect{130, 0, 140, 10});
    expected.add(PixelRect{200, 100, 210, 120});
    EXPECT_EQ(clip.rects(), expected.rects());
    const Framebuffer picture = pictureOf(plain.window);
    EXPECT_TRUE(colourAt(picture, 130, 0, 5, 6, 250));
    EXPECT_TRUE(colourAt(picture, 209, 119, 5, 6, 250));
    // (150, 50) lies inside the blue image's rectangle, x 128 to 256 and y 0 to 128, but in
    // neither invalid rectangle, so the clip kept it black.
    EXPECT_TRUE(colourAt(picture, 150, 50, 0, 0, 0));
    EXPECT_TRUE(colourAt(picture, 250, 0, 0, 0, 0)) << "outside the invalid rectangles";
    DisposeControl(root);
}

TEST(WindowDrawing, AResizeKeepsThePictureWhereItOverlapsAndRedrawsTheWhole) {
    kortest::drainMainLoop();
    HostWindow window(Rect{100, 100, 200, 300});
    SolidImage grey(400, 400, 90, 90, 90);
    EventRecorder draws(GetControlEventTarget(window.control), {{kEventClassControl, kEventControlDraw}});
    draws.onEvent = [&](const SeenEvent&, CGContextRef context) {
        const HIRect all = CGRectMake(0, 0, 400, 400);
        HIViewDrawCGImage(context, &all, grey.image);
    };
    Draw1Control(window.control);
    // From 200 x 100 to 250 x 150 content pixels.
    Rect larger{100, 100, 250, 350};
    ASSERT_EQ(SetWindowBounds(window.window, kWindowContentRgn, &larger), noErr);
    Framebuffer picture = pictureOf(window.window);
    ASSERT_EQ(picture.width, 250);
    ASSERT_EQ(picture.height, 150);
    EXPECT_TRUE(colourAt(picture, 199, 99, 90, 90, 90)) << "kept";
    // (200, 100) is just outside the old 200 x 100 picture, so it is still black; the whole
    // resized window is then invalid.
    EXPECT_TRUE(colourAt(picture, 200, 100, 0, 0, 0)) << "new";
    EXPECT_EQ(GetWindowInvalidRegionForTesting(window.window).bounds(), (PixelRect{0, 0, 250, 150}));

    // A window of size 0 has no framebuffer and draws nothing.
    const size_t seen = draws.events.size();
    // Zero height: top and bottom are both 100.
    Rect none{100, 100, 100, 300};
    ASSERT_EQ(SetWindowBounds(window.window, kWindowContentRgn, &none), noErr);
    kortest::drainMainLoop();
    EXPECT_TRUE(pictureOf(window.window).empty());
    EXPECT_EQ(draws.events.size(), seen);
    CGContextRef context = nullptr;
    // With no framebuffer there is no port context to begin.
    EXPECT_EQ(QDBeginCGContext(GetWindowPort(window.window), &context), paramErr);
}

TEST(WindowDrawing, TheContentViewHoldsTheHostsControlAndBoundsAreRelativeToTheContainer) {
    HostWindow host(Rect{100, 100, 400, 500});
    HIViewRef root = HIViewGetRoot(host.window);
    ASSERT_NE(root, nullptr);
    HIViewRef content = nullptr;
    ASSERT_EQ(HIViewFindByID(root, kHIViewWindowContentID, &content), noErr);
    EXPECT_EQ(HIViewGetSuperview(content), root);
    EXPECT_EQ(HIViewGetSuperview(host.control), content);
    HIViewRef none = nullptr;
    EXPECT_EQ(HIViewFindByID(root, HIViewID{fourCC("none"), 7}, &none), errUnknownControl);

    const Rect inner{10, 20, 30, 60};
    ControlRef nested = nullptr, deeper = nullptr;
    // nested is created with kControlSupportsEmbedding because deeper is added to it.
    ASSERT_EQ(CreateUserPaneControl(nullptr, &inner, kControlSupportsEmbedding, &nested), noErr);
    ASSERT_EQ(CreateUserPaneControl(nullptr, &inner, 0, &deeper), noErr);
    ASSERT_EQ(HIViewAddSubview(nested, deeper), noErr);
    EXPECT_EQ(GetControlOwner(deeper), nullptr) << "in no window yet";
    ASSERT_EQ(HIViewAddSubview(host.control, nested), noErr);
    EXPECT_EQ(GetControlOwner(deeper), host.window) << "it joined the window with its container";
    // Offsets add along the chain: deeper's (20, 10) inside nested's (20, 10) gives (40, 20) with
    // size 40 x 20, so the expected rectangle has the host's control at the window's origin.
    EXPECT_EQ(GetControlWindowRectForTesting(deeper), (PixelRect{40, 20, 80, 40}));
    SizeControl(deeper, 5, 6);
    Rect sized{};
    GetControlBounds(deeper, &sized);
    EXPECT_EQ(sized.right - sized.left, 5);
    EXPECT_EQ(sized.bottom - sized.top, 6);
    DisposeControl(deeper);
    DisposeControl(nested);

    // Disposing the window leaves the controls of others in no window.
    WindowRef window = host.window;
    ControlRef control = host.control;
    DisposeWindow(window);
    // Cleared after disposal so host keeps no reference to the disposed window; the host's control
    // is then left with neither owner nor superview.
    host.window = nullptr;
    EXPECT_EQ(GetControlOwner(control), nullptr);
    EXPECT_EQ(HIViewGetSuperview(control), nullptr);
}

TEST(WindowDrawing, PaneCreationFailsWhenToldTo) {
    // Only the next creation is made to fail; the one at the end succeeds again.
    SetNextUserPaneCreationResult(memFullErr);
    const Rect bounds{0, 0, 10, 10};
    // Preset to a non-null value so the check below shows that a failed creation clears the
    // output.
    ControlRef pane = reinterpret_cast<ControlRef>(&pane);
    EXPECT_EQ(CreateUserPaneControl(nullptr, &bounds, 0, &pane), memFullErr);
    EXPECT_EQ(pane, nullptr);
    ASSERT_EQ(CreateUserPaneControl(nullptr, &bounds, 0, &pane), noErr);
    DisposeControl(pane);
}

} // namespace
