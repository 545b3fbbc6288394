// Injected input routed as the platform routes it: presses with their click counts
// on the main loop's clock, drags that stay with their window, the wheel to the
// pane under the mouse, one exit when the mouse leaves a pane, keys to the focus
// window only, activation, focus and close requests.
#include <gtest/gtest.h>

#include "Platform/CarbonEvents.h"
#include "Platform/Cursor.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Platform/MacControls.h"
#include "Platform/MacWindows.h"
#include "Support/HeadlessWindows.h"

namespace {

using kortest::EventRecorder;
using kortest::HostWindow;
using kortest::SeenEvent;

// Event kinds handed to the recorders: the window's mouse traffic, what a pane receives under the
// mouse, raw keys, and changes of window state.
const std::vector<EventTypeSpec> MouseEvents = {{kEventClassMouse, kEventMouseDown},
                                                {kEventClassMouse, kEventMouseUp},
                                                {kEventClassMouse, kEventMouseMoved},
                                                {kEventClassMouse, kEventMouseDragged},
                                                {kEventClassMouse, kEventMouseWheelMoved}};
const std::vector<EventTypeSpec> PaneEvents = {{kEventClassMouse, kEventMouseWheelMoved},
                                               {kEventClassControl, kEventControlTrackingAreaExited},
                                               {kEventClassControl, kEventControlTrackingAreaEntered}};
const std::vector<EventTypeSpec> KeyEvents = {{kEventClassKeyboard, kEventRawKeyDown},
                                              {kEventClassKeyboard, kEventRawKeyRepeat}};
const std::vector<EventTypeSpec> WindowEvents = {{kEventClassWindow, kEventWindowActivated},
                                                 {kEventClassWindow, kEventWindowDeactivated},
                                                 {kEventClassWindow, kEventWindowFocusAcquired},
                                                 {kEventClassWindow, kEventWindowFocusRelinquish},
                                                 {kEventClassWindow, kEventWindowClose}};

// An editor pane 200 x 100 at (50, 40) in a host window whose content starts at
// (100, 100): the pane covers global (150, 140) to (350, 240).
class EmbeddedPane : public ::testing::Test {
protected:
    // Injected input is reset before and after each test so buttons, modifiers and mouse position
    // from one test do not carry into the next.
    void SetUp() override {
        ResetInjectedInput();
        kortest::drainMainLoop();
        const Rect bounds{40, 50, 140, 250};
        ASSERT_EQ(CreateUserPaneControl(nullptr, &bounds, 0, &pane), noErr);
        ASSERT_EQ(HIViewAddSubview(host.control, pane), noErr);
        // A tracking area with id 1 and a null shape; the exit test checks that the exit event
        // names this area and its id.
        ASSERT_EQ(HIViewNewTrackingArea(pane, nullptr, 1, &area), noErr);
    }
    void TearDown() override {
        DisposeControl(pane);
        ResetInjectedInput();
    }

    HostWindow host;
    ControlRef pane = nullptr;
    HIViewTrackingAreaRef area = nullptr;
};

TEST_F(EmbeddedPane, APressReachesTheWindowWithItsClickCountOnTheLoopsClock) {
    // Answering eventNotHandledErr passes each event on, so the window's standard handler still
    // gets the press.
    EventRecorder window(GetWindowEventTarget(host.window), MouseEvents, eventNotHandledErr);
    EXPECT_EQ(GetControlOwner(pane), host.window);
    // Bounds {40, 50, 140, 250} in Rect order: left 50, top 40, 200 x 100.
    EXPECT_EQ(GetControlWindowRectForTesting(pane), (PixelRect{50, 40, 250, 140}));

    EXPECT_EQ(InjectMouseDown(160.5, 150.25, kEventMouseButtonPrimary, cmdKey), noErr)
        << "the standard handler takes the press";
    const SeenEvent* down = window.last(kEventClassMouse, kEventMouseDown);
    ASSERT_NE(down, nullptr);
    // The fractional coordinates arrive unrounded in the event.
    EXPECT_EQ(down->location.x, 160.5f);
    EXPECT_EQ(down->location.y, 150.25f);
    EXPECT_EQ(down->button, kEventMouseButtonPrimary);
    EXPECT_EQ(down->clicks, 1u);
    EXPECT_EQ(down->modifiers, cmdKey);
    EXPECT_EQ(down->window, host.window);
    // The primary button sets the value 1.
    EXPECT_EQ(GetCurrentButtonState(), 1u);
    InjectMouseUp(160.5, 150.25, kEventMouseButtonPrimary);
    EXPECT_EQ(window.last(kEventClassMouse, kEventMouseUp)->clicks, 1u);
    EXPECT_EQ(GetCurrentButtonState(), 0u);

    // Click counts: 0.3 s later one more, 0.6 s after that a new first click; a
    // press farther than 4 pixels away starts again too.
    const struct {
        double wait;
        double x, y;
        EventMouseButton button;
        UInt32 clicks;
    } presses[] = {
        {0.3, 161, 151, kEventMouseButtonPrimary, 2}, {0.6, 161, 151, kEventMouseButtonPrimary, 1},
        {0.5, 164, 153, kEventMouseButtonPrimary, 2}, {0.1, 164, 153, kEventMouseButtonPrimary, 3},
        {0.1, 169, 153, kEventMouseButtonPrimary, 1}, {0.1, 169, 153, kEventMouseButtonSecondary, 1},
        {0.1, 169, 153, kEventMouseButtonPrimary, 2},
    };
    for (const auto& p : presses) {
        // Only the main loop's clock moves; click counting reads time from it, so no real waiting
        // happens.
        EventLoop::main().advance(p.wait);
        InjectMouseDown(p.x, p.y, p.button);
        InjectMouseUp(p.x, p.y, p.button);
        EXPECT_EQ(window.last(kEventClassMouse, kEventMouseDown)->clicks, p.clicks) << p.wait << " " << p.x;
        EXPECT_EQ(window.last(kEventClassMouse, kEventMouseUp)->clicks, p.clicks);
        EXPECT_EQ(window.last(kEventClassMouse, kEventMouseDown)->button, p.button);
    }
}

TEST_F(EmbeddedPane, DragsAndTheReleaseStayWithThePressedWindowWhereverTheMouseGoes) {
    HostWindow other(Rect{100, 600, 400, 900});
    EventRecorder window(GetWindowEventTarget(host.window), MouseEvents);
    EventRecorder elsewhere(GetWindowEventTarget(other.window), MouseEvents);
    // Pressed inside the host window; the moves below cross the other window and empty screen
    // while the button is held.
    InjectMouseDown(200, 200, kEventMouseButtonPrimary);
    InjectMouseMove(700, 300); // over the other window
    InjectMouseMove(50, 50);   // over nothing
    InjectMouseUp(700, 300, kEventMouseButtonPrimary);
    ASSERT_EQ(window.count(kEventClassMouse, kEventMouseDragged), 2u);
    // events[0] is the press, so events[1] is the first drag, recorded at the other window's
    // position.
    EXPECT_EQ(window.events[1].location.x, 700.0f);
    EXPECT_EQ(window.count(kEventClassMouse, kEventMouseUp), 1u);
    EXPECT_TRUE(elsewhere.events.empty());

    // Without a button, moves go to the window under the mouse.
    InjectMouseMove(700, 300);
    EXPECT_EQ(elsewhere.count(kEventClassMouse, kEventMouseMoved), 1u);
    EXPECT_EQ(InjectMouseMove(20, 20), eventNotHandledErr) << "over no window";
    // The host saw only drags while the button was held, and the free move went to the other
    // window.
    EXPECT_EQ(window.count(kEventClassMouse, kEventMouseMoved), 0u);
}

TEST_F(EmbeddedPane, TheWheelReachesThePaneUnderTheMouseElseItsWindow) {
    EventRecorder onPane(GetControlEventTarget(pane), PaneEvents);
    EventRecorder window(GetWindowEventTarget(host.window), MouseEvents);
    // (200, 200) is inside the pane, which covers (150, 140) to (350, 240).
    EXPECT_EQ(InjectMouseWheel(200, 200, -3, shiftKey), noErr);
    ASSERT_EQ(onPane.count(kEventClassMouse, kEventMouseWheelMoved), 1u);
    EXPECT_EQ(onPane.last(kEventClassMouse, kEventMouseWheelMoved)->wheelDelta, -3);
    EXPECT_EQ(onPane.last(kEventClassMouse, kEventMouseWheelMoved)->modifiers, shiftKey);
    EXPECT_EQ(window.count(kEventClassMouse, kEventMouseWheelMoved), 0u);

    // Outside the pane: its containers have no handler, so the window takes it.
    InjectMouseWheel(120, 120, 1);
    EXPECT_EQ(onPane.count(kEventClassMouse, kEventMouseWheelMoved), 1u);
    EXPECT_EQ(window.count(kEventClassMouse, kEventMouseWheelMoved), 1u);
}

TEST_F(EmbeddedPane, LeavingThePaneSendsItsTrackingAreaOneExit) {
    EventRecorder onPane(GetControlEventTarget(pane), PaneEvents);
    // Both moves are inside the pane; only the first one enters it.
    InjectMouseMove(200, 200);
    InjectMouseMove(210, 220);
    EXPECT_EQ(onPane.count(kEventClassControl, kEventControlTrackingAreaEntered), 1u);
    InjectMouseMove(400, 200); // still in the window, out of the pane
    InjectMouseMove(450, 300);
    InjectMouseMove(20, 20); // out of the window
    // Three moves outside the pane, two within the window and one beyond it, still give only one
    // exit.
    ASSERT_EQ(onPane.count(kEventClassControl, kEventControlTrackingAreaExited), 1u);
    const SeenEvent* exit = onPane.last(kEventClassControl, kEventControlTrackingAreaExited);
    EXPECT_EQ(exit->trackingArea, area);
    HIViewTrackingAreaID id = 0;
    ASSERT_EQ(HIViewGetTrackingAreaID(exit->trackingArea, &id), noErr);
    EXPECT_EQ(id, 1u);

    // A window in front of the pane covers it: moving onto it leaves the pane too.
    InjectMouseMove(200, 200);
    // The new window covers global (180, 180) to (300, 300) in front of the pane; after the move
    // back into the pane at (200, 200), moving to (201, 201) over the cover counts as a second
    // exit.
    HostWindow cover(Rect{180, 180, 300, 300});
    InjectMouseMove(201, 201);
    EXPECT_EQ(onPane.count(kEventClassControl, kEventControlTrackingAreaExited), 2u);
    // A warp moves the mouse without any event.
    const CGPoint far{1000, 1000};
    const size_t seen = onPane.events.size();
    CGWarpMouseCursorPosition(far);
    EXPECT_EQ(onPane.events.size(), seen);
}

// Two windows side by side; only the one holding the user focus receives keys.
TEST(WindowInput, KeysReachOnlyTheFocusWindowAsUtf16) {
    ResetInjectedInput();
    HostWindow first(Rect{100, 100, 200, 200});
    HostWindow second(Rect{100, 300, 200, 400});
    EventRecorder one(GetWindowEventTarget(first.window), KeyEvents);
    EventRecorder two(GetWindowEventTarget(second.window), KeyEvents);
    ASSERT_EQ(SetUserFocusWindow(first.window), noErr);
    // Key code 0x00 with the text "a": the UTF-32 text arrives as UTF-16 units in the event, and
    // the modifiers become the current key modifiers.
    EXPECT_EQ(InjectKeyDown(0x00, U"a", shiftKey), noErr);
    ASSERT_EQ(one.events.size(), 1u);
    EXPECT_TRUE(two.events.empty());
    EXPECT_EQ(one.events[0].keyCode, 0x00u);
    EXPECT_EQ(one.events[0].text, u"a");
    EXPECT_EQ(one.events[0].modifiers, shiftKey);
    EXPECT_EQ(GetCurrentKeyModifiers(), shiftKey);

    // InjectUserFocus moves the focus to the second window, so the repeats below reach it and not
    // the first.
    ASSERT_EQ(InjectUserFocus(second.window), noErr);
    const struct {
        std::u32string text;
        std::u16string units;
    } texts[] = {
        {U"\U0001F600", u"\xD83D\xDE00"},                 // above U+FFFF: a surrogate pair
        {std::u32string(1, char32_t(0xD800)), u"\xFFFD"}, // a surrogate code point is no character
        {std::u32string(1, char32_t(0x110000)), u"\xFFFD"},
        {U"\u00E9x", u"\u00E9x"},
        {U"", u""},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(InjectKeyRepeat(0x24, t.text), noErr);
        EXPECT_EQ(two.events.back().kind, kEventRawKeyRepeat);
        EXPECT_EQ(two.events.back().text, t.units);
        EXPECT_EQ(two.events.back().keyCode, 0x24u);
    }
    // The first window still has only its one key down.
    EXPECT_EQ(one.events.size(), 1u);
    // Focus returns to automatic so later tests start from it.
    SetUserFocusWindow(kUserFocusAuto);
}

TEST(WindowInput, KeysNobodyTakesGoOnToTheApplication) {
    HostWindow window(Rect{100, 100, 200, 200});
    // The focus window's recorder answers eventNotHandledErr, so the key goes on to the
    // application target and the injection still reports noErr.
    EventRecorder focus(GetWindowEventTarget(window.window), KeyEvents, eventNotHandledErr);
    EventRecorder application(GetApplicationEventTarget(), KeyEvents);
    SetUserFocusWindow(window.window);
    EXPECT_EQ(InjectKeyDown(0x35, U"\x1B"), noErr);
    EXPECT_EQ(focus.events.size(), 1u);
    EXPECT_EQ(application.events.size(), 1u);
    SetUserFocusWindow(kUserFocusAuto);
}

TEST(WindowInput, APressFrontsAndActivatesItsWindow) {
    ResetInjectedInput();
    HostWindow back(Rect{100, 100, 300, 300});
    HostWindow front(Rect{150, 150, 350, 350});
    // front is brought forward and covers (150, 150) to (350, 350), so (200, 200) finds it.
    SelectWindow(front.window);
    EventRecorder backEvents(GetWindowEventTarget(back.window), WindowEvents);
    EventRecorder frontEvents(GetWindowEventTarget(front.window), WindowEvents);
    WindowRef found = nullptr;
    EXPECT_EQ(FindWindow(Point{200, 200}, &found), inContent);
    EXPECT_EQ(found, front.window);

    // (120, 120) is inside back only; the press brings it forward, activates it, deactivates front
    // and moves the automatic focus with it.
    InjectMouseDown(120, 120, kEventMouseButtonPrimary); // only the back window is there
    InjectMouseUp(120, 120, kEventMouseButtonPrimary);
    EXPECT_EQ(FrontWindow(), back.window);
    EXPECT_TRUE(IsWindowActive(back.window));
    EXPECT_FALSE(IsWindowActive(front.window));
    EXPECT_EQ(frontEvents.count(kEventClassWindow, kEventWindowDeactivated), 1u);
    EXPECT_EQ(backEvents.count(kEventClassWindow, kEventWindowActivated), 1u);
    // The automatic focus follows the front window.
    EXPECT_EQ(frontEvents.count(kEventClassWindow, kEventWindowFocusRelinquish), 1u);
    EXPECT_EQ(backEvents.count(kEventClassWindow, kEventWindowFocusAcquired), 1u);
    EXPECT_EQ(FindWindow(Point{200, 200}, &found), inContent);
    EXPECT_EQ(found, back.window);

    // Activating no window deactivates back, its first deactivation in this test.
    InjectActivation(nullptr);
    EXPECT_FALSE(IsWindowActive(back.window));
    EXPECT_EQ(backEvents.count(kEventClassWindow, kEventWindowDeactivated), 1u);
}

TEST(WindowInput, FocusChangesTellTheOldWindowThenTheNewOne) {
    HostWindow a(Rect{100, 100, 200, 200});
    HostWindow b(Rect{100, 300, 200, 400});
    ASSERT_EQ(SetUserFocusWindow(a.window), noErr);
    // Each recorder appends its window and the event kind, giving the order across both windows.
    std::vector<std::pair<WindowRef, UInt32>> order;
    EventRecorder aEvents(GetWindowEventTarget(a.window), WindowEvents);
    EventRecorder bEvents(GetWindowEventTarget(b.window), WindowEvents);
    aEvents.onEvent = [&](const SeenEvent& e, CGContextRef) { order.push_back({a.window, e.kind}); };
    bEvents.onEvent = [&](const SeenEvent& e, CGContextRef) { order.push_back({b.window, e.kind}); };
    ASSERT_EQ(InjectUserFocus(b.window), noErr);
    const std::vector<std::pair<WindowRef, UInt32>> expected = {{a.window, kEventWindowFocusRelinquish},
                                                                {b.window, kEventWindowFocusAcquired}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(SetUserFocusWindow(b.window), noErr);
    EXPECT_EQ(order.size(), 2u) << "no change, no event";
    SetUserFocusWindow(kUserFocusAuto);
}

TEST(WindowInput, ACloseRequestDisposesAnOwnWindowUnlessAHandlerAnswersFirst) {
    const Rect bounds{200, 200, 300, 400};
    // Both windows share the same attributes, including the standard handler, so only the
    // recorder's answer decides between keeping and disposing them.
    const WindowAttributes own =
        kWindowStandardHandlerAttribute | kWindowCompositingAttribute | kWindowNoTitleBarAttribute;
    WindowRef kept = nullptr, closed = nullptr;
    ASSERT_EQ(CreateNewWindow(kUtilityWindowClass, own, &bounds, &kept), noErr);
    ASSERT_EQ(CreateNewWindow(kUtilityWindowClass, own, &bounds, &closed), noErr);
    const int windows = GetLiveWindowCount();
    {
        // Answering noErr takes the close request, so the window is not disposed; the recorder's
        // scope ends before the second window is tried.
        EventRecorder refuses(GetWindowEventTarget(kept), {{kEventClassWindow, kEventWindowClose}}, noErr);
        EXPECT_EQ(InjectCloseRequest(kept), noErr);
        EXPECT_EQ(refuses.events.size(), 1u);
    }
    EXPECT_EQ(GetLiveWindowCount(), windows);
    // eventNotHandledErr passes the request on and the window is disposed: one fewer live window.
    EventRecorder passes(GetWindowEventTarget(closed), {{kEventClassWindow, kEventWindowClose}},
                         eventNotHandledErr);
    EXPECT_EQ(InjectCloseRequest(closed), noErr);
    EXPECT_EQ(passes.events.size(), 1u);
    EXPECT_EQ(GetLiveWindowCount(), windows - 1);
    EXPECT_EQ(GetWindowClass(closed), 0u) << "the reference is refused now";
    // A request for the disposed window is refused with paramErr.
    EXPECT_EQ(InjectCloseRequest(closed), paramErr);
    // kept survived its close request, so the test disposes it.
    DisposeWindow(kept);
}

TEST(WindowInput, MousePositionButtonsAndModifiersAreQueriedAsTheLastEventLeftThem) {
    ResetInjectedInput();
    // Fractional global coordinates with two modifiers; the modifiers become the current key
    // modifiers.
    InjectMouseMove(612.4, 407.6, optionKey | cmdKey);
    Point where{};
    GetGlobalMouse(&where);
    EXPECT_EQ(where.h, 612);
    // GetGlobalMouse rounds to the nearest pixel: 612.4 gives 612, 407.6 gives 408.
    EXPECT_EQ(where.v, 408);
    EXPECT_EQ(GetCurrentKeyModifiers(), optionKey | cmdKey);
    InjectMouseDown(612, 408, kEventMouseButtonSecondary);
    EXPECT_EQ(GetCurrentButtonState(), 2u);
    InjectMouseDown(612, 408, kEventMouseButtonPrimary);
    // Buttons are bits: secondary 2, primary 1, both held 3.
    EXPECT_EQ(GetCurrentButtonState(), 3u);
    InjectMouseUp(612, 408, kEventMouseButtonSecondary);
    InjectMouseUp(612, 408, kEventMouseButtonPrimary);
    EXPECT_EQ(GetCurrentButtonState(), 0u);
    // Button 0 is refused.
    EXPECT_EQ(InjectMouseDown(1, 1, 0), paramErr);
    InjectMouseMove(1e12, -1e12);
    GetGlobalMouse(&where);
    // Coordinates beyond the range of a Point are clamped to the short range, 32767 and -32768.
    EXPECT_EQ(where.h, 32767);
    EXPECT_EQ(where.v, -32768);
    ResetInjectedInput();
}

} // namespace
