// The window's mouse dispatch: which view gets each press, release, cancel, move
// and wheel step (one table of cases), the coordinates and attributes it gets,
// popups closed by a click elsewhere and the drop-down release into a popup, a
// blocked window, the hover and the hint, and the auto-click.
#include <gtest/gtest.h>

#include <functional>

#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

using kor::CViewBaseState;

// The main window at (300, 200), 300 × 200, with views at window coordinates:
//   a (10, 10, 50, 30) holding child (5, 5, 20, 10); b (100, 10, 50, 30);
//   holder (200, 100, 80, 80) holding through (10, 10, 20, 20, click-through)
//   and deco (40, 40, 20, 20, decorative); grab (10, 100, 40, 40, intercepting);
//   grabkids (100, 100, 60, 60, intercepting, allowing children) holding kid
//   (10, 10, 20, 20); off (10, 160, 30, 20, disabled).
class MouseTest : public WindowTest {
protected:
    // Builds the layout described above. takeEvents then drops whatever the setup recorded.
    void SetUp() override {
        WindowTest::SetUp();
        main = openWindow("main", 300, 200, {{"window-x", "300"}, {"window-y", "200"}});
        CView* root = rootOf(main);
        a = input(root, "a", 10, 10, 50, 30);
        input(a, "child", 5, 5, 20, 10);
        b = input(root, "b", 100, 10, 50, 30);
        CInputView* holder = input(root, "holder", 200, 100, 80, 80);
        input(holder, "through", 10, 10, 20, 20, {{"is-click-through", "true"}});
        input(holder, "deco", 40, 40, 20, 20, {{"is-decorative", "true"}});
        input(root, "grab", 10, 100, 40, 40, {{"is-intercepting", "true"}});
        CInputView* grabkids = input(root, "grabkids", 100, 100, 60, 60,
                                     {{"is-intercepting", "true"}, {"is-intercepting-allow-childs", "true"}});
        input(grabkids, "kid", 10, 10, 20, 20);
        input(root, "off", 10, 160, 30, 20, {{"is-disabled", "true"}});
        takeEvents();
    }
    // Window events as the platform layer makes them; (x, y) in window coordinates.
    unsigned long button(char kind, int code, double x, double y, bool simulated = false) {
        CMap<CString, CAttribute> args;
        // The window origin (300, 200) is added, so callers give window coordinates while the
        // event args carry screen coordinates.
        args.insertNode("x")->value.setDouble(300 + x);
        args.insertNode("y")->value.setDouble(200 + y);
        args.insertNode("button")->value.setInt(code);
        // Only a press ('P') sets the down flag and the L or R flag that matches its button. A
        // release sends all three as 0, and only the button code tells which button it was.
        args.insertNode("is-button-down")->value.setInt(kind == 'P');
        args.insertNode("is-button-l")->value.setInt(kind == 'P' && code == 'L');
        args.insertNode("is-button-r")->value.setInt(kind == 'P' && code == 'R');
        args.insertNode("is-alt")->value.setInt(0);
        // Ctrl is always sent as 1, which is why the recorded press line shows is-ctrl=1.
        args.insertNode("is-ctrl")->value.setInt(1);
        args.insertNode("is-shift")->value.setInt(0);
        args.insertNode("is-double-click")->value.setInt(0);
        // Only the simulated right-click case sets this flag; otherwise it is absent.
        if (simulated)
            args.insertNode("is-right-click-simulated")->value.setInt(1);
        return main->runEvent("mouse-button", args);
    }
    // Moves and wheel steps share one builder. Delta is added only when withDelta is set, so a
    // wheel step with delta 0 still sends delta=0.
    unsigned long move(double x, double y, const char* event = "mouse-move", int delta = 0, bool withDelta = false) {
        CMap<CString, CAttribute> args;
        args.insertNode("x")->value.setDouble(300 + x);
        args.insertNode("y")->value.setDouble(200 + y);
        for (const char* flag : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
            args.insertNode(flag)->value.setInt(0);
        if (withDelta)
            args.insertNode("delta")->value.setInt(delta);
        return main->runEvent(event, args);
    }
    // The recorded events as "view event", with "delta" when there is one.
    static std::vector<std::string> brief(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            std::istringstream in(line);
            std::string view, event, word, extra;
            in >> view >> event;
            while (in >> word)
                if (word.rfind("delta=", 0) == 0)
                    extra = " " + word;
            out.push_back(view + " " + event + extra);
        }
        return out;
    }
    // Clears the button, the pressed view, the captured view and the simulated flag directly in
    // the shared data, so one case's leftover state cannot change the next. '?' means no button is
    // held, which the checks after each case expect.
    void resetMouse() {
        sharedData->buttonDown = '?';
        sharedData->pressedViewPath = CString();
        sharedData->capturedViewPath = CString();
        sharedData->isRightClickSimulated = 0;
        takeEvents();
    }
    // The first entry of the hover chain, or an empty string when nothing is hovered.
    std::string hover() { return sharedData->hoverChain.getCount() ? str(sharedData->hoverChain[0]) : ""; }
    CWindow* main = nullptr;
    CInputView* a = nullptr;
    CInputView* b = nullptr;
};

TEST_F(MouseTest, WhoGetsTheMouse) {
    struct Step {
        char kind; // P press, R release, M move, W wheel
        int code;  // button, or the wheel's delta
        double x, y;
        bool simulated = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> events;
    };
    // a covers 10..60 × 10..40 and its child covers 15..35 × 15..25, so (50, 35) hits a rather
    // than its child.
    const double ax = 50, ay = 35; // in a, outside its child
    // Other points follow the layout. (215, 115) lies in through (210..230 × 110..130), (245, 145)
    // in deco (240..260 × 140..160), (20, 110) in grab, (105, 105) in grabkids but outside kid
    // (110..130), and (20, 170) in off. (120, 20) lies in b, and (-200, -100) lies outside the
    // window.
    const Case cases[] = {
        {"R while L is held is ignored, and so is its release",
         {{'P', 'L', ax, ay}, {'P', 'R', 120, 20}, {'R', 'R', 120, 20}, {'R', 'L', ax, ay}},
         {"a mouse-press", "a mouse-release"}},
        {"a release with no button held", {{'R', 'L', ax, ay}}, {}},
        {"the simulated right click", {{'P', 'R', ax, ay, true}, {'R', 'L', ax, ay}},
         {"a mouse-press-r", "a mouse-release-r"}},
        {"a release over another view cancels", {{'P', 'L', ax, ay}, {'R', 'L', 120, 20}}, {"a mouse-press", "a mouse-cancel"}},
        {"and cancels the right button's press", {{'P', 'R', ax, ay}, {'R', 'R', 120, 20}},
         {"a mouse-press-r", "a mouse-cancel-r"}},
        {"a release strictly inside the pressed view: cancel, then release",
         {{'P', 'L', ax, ay}, {'R', 'L', 20, 20}},
         {"a mouse-press", "a mouse-cancel", "a mouse-release"}},
        {"click-through passes presses to the parent", {{'P', 'L', 215, 115}, {'R', 'L', 215, 115}},
         {"holder mouse-press", "holder mouse-release"}},
        {"but a click-through view still gets moves", {{'M', 0, 215, 115}}, {"through mouse-move"}},
        {"a decorative view passes moves to its parent", {{'M', 0, 245, 145}}, {"holder mouse-move"}},
        {"capture: everything goes to the capturing view",
         {{'P', 'L', 20, 110}, {'M', 0, 120, 20}, {'M', 0, -200, -100}, {'R', 'L', 120, 20}},
         {"grab mouse-press", "grab mouse-move", "grab mouse-move", "grab mouse-release"}},
        {"capture with children: its children get theirs",
         {{'P', 'L', 105, 105}, {'M', 0, 115, 115}, {'M', 0, 120, 20}, {'M', 0, -200, -100}, {'R', 'L', 115, 115}},
         {"grabkids mouse-press", "kid mouse-move", "grabkids mouse-move", "grabkids mouse-cancel",
          "grabkids mouse-release"}},
        {"a disabled target gets nothing", {{'P', 'L', 20, 170}, {'M', 0, 20, 170}, {'R', 'L', 20, 170}}, {}},
        {"the wheel", {{'W', 0, ax, ay}, {'W', 5, ax, ay}, {'W', -3, ax, ay}},
         {"a mouse-move", "a mouse-wheel delta=1", "a mouse-wheel delta=-1"}},
    };
    // Wheel steps arrive as their sign only, so 5 becomes delta=1 and -3 becomes delta=-1. A delta
    // of 0 is recorded as a plain move on a.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no button, no pressed or captured view and no simulated click.
        resetMouse();
        for (const Step& s : c.steps) {
            unsigned long error = 0;
            if (s.kind == 'M')
                error = move(s.x, s.y);
            else if (s.kind == 'W')
                error = move(s.x, s.y, "mouse-wheel", s.code, true);
            else
                error = button(s.kind, s.code, s.x, s.y, s.simulated);
            // Every step's own error chain must be empty; the path of a failing view is tested
            // separately.
            ASSERT_EQ(takeChain(error), std::vector<std::string>{});
        }
        EXPECT_EQ(brief(takeEvents()), c.events);
        // Every case must end with no button held and no capture, including the ignored right
        // press and the capture cases.
        EXPECT_EQ(sharedData->buttonDown, '?');
        EXPECT_EQ(str(sharedData->capturedViewPath), "");
    }
}

TEST_F(MouseTest, CoordinatesAttributesAndWhatAPressLeaves) {
    ASSERT_EQ(takeChain(button('P', 'L', 50, 35)), std::vector<std::string>{});
    // The view gets coordinates relative to itself: window (50, 35) minus a's origin (10, 10)
    // gives (40, 25).
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                                "a mouse-press is-alt=0 is-ctrl=1 is-double-click=0 is-shift=0 x=40.0000 y=25.0000"}));
    EXPECT_EQ(str(sharedData->pressedViewPath), "ui.main.a");
    // The press also makes main the real focused window.
    EXPECT_EQ(sharedData->getRealFocusedWindow(), main);
    ASSERT_EQ(takeChain(move(-10, 12.5)), std::vector<std::string>{}); // a move outside every view
    ASSERT_EQ(takeChain(button('R', 'L', 52, 36)), std::vector<std::string>{});
    // The release at (52, 36) still lands in a, giving (42, 26). The move out of every view before
    // it caused no cancel.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"a mouse-release x=42.0000 y=26.0000"}));
    ASSERT_EQ(takeChain(move(110, 20)), std::vector<std::string>{});
    // The move reaches b at (110 - 100, 20 - 10) = (10, 10), and b becomes the hovered view.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"b mouse-move button=63 is-alt=0 is-button-l=0 is-button-r=0 "
                                                      "is-ctrl=0 is-shift=0 x=10.0000 y=10.0000"}));
    EXPECT_EQ(hover(), "ui.main.b");
    // The shared cursor is kept in screen coordinates: 300 + 110 = 410.
    EXPECT_EQ(sharedData->hidInfo.eventCursorX, 410.0);

    // A disabled view pressed is still the pressed view, captured when it intercepts.
    resetMouse();
    ASSERT_EQ(takeChain(button('P', 'L', 20, 170)), std::vector<std::string>{});
    // The pressed path is set even though the view is disabled, and it was shown above to receive
    // nothing.
    EXPECT_EQ(str(sharedData->pressedViewPath), "ui.main.off");
    // A failing view event is returned, the state stays as it was.
    resetMouse();
    b->failOn = "mouse-press";
    // The error from b's refusing handler comes back through the chain. b is still recorded as
    // pressed, and L as held.
    EXPECT_EQ(takeFirstErrorLine(button('P', 'L', 120, 20)), "Refused.");
    EXPECT_EQ(str(sharedData->pressedViewPath), "ui.main.b");
    EXPECT_EQ(sharedData->buttonDown, 'L');
}

TEST_F(MouseTest, ABlockedWindowRecordsTheMouseAndSendsNothing) {
    ASSERT_EQ(takeChain(move(20, 20)), std::vector<std::string>{});
    // The hover starts on child, because (20, 20) lies within child's 15..35 × 15..25.
    ASSERT_EQ(hover(), "ui.main.a.child");
    CMap<CString, CAttribute> none;
    // A block with no blocked-by argument still blocks the window.
    ASSERT_EQ(takeChain(main->runEvent("block-window", none)), std::vector<std::string>{});
    // Drops whatever the block itself recorded.
    takeEvents();
    ASSERT_EQ(takeChain(button('P', 'L', 120, 20)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(move(130, 25)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(main->runEvent("mouse-exit")), std::vector<std::string>{});
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
    // The move was still recorded (300 + 130 = 430), but no view received it and the press left no
    // button held.
    EXPECT_EQ(sharedData->hidInfo.cursorX, 430.0);
    EXPECT_EQ(sharedData->buttonDown, '?');
    EXPECT_EQ(hover(), "ui.main.a.child") << "the exit changed nothing";
    ASSERT_EQ(takeChain(main->runEvent("unblock-window")), std::vector<std::string>{});
    ASSERT_EQ(takeChain(main->runEvent("mouse-exit")), std::vector<std::string>{});
    // Once unblocked, the exit clears the hover.
    EXPECT_EQ(hover(), "");
}

TEST_F(MouseTest, HoveringShowsTheHintInTheStatusLine) {
    CWindow* w = openWindow("hinted", 200, 100, {{"window-x", "100"}, {"window-y", "500"},
                                                 {"window-status-path", "status"}});
    // The status view at the bottom, named by window-status-path, receives the hint as its title.
    CPaintView* status = box(rootOf(w), "status", 0, 80, 200, 20);
    CInputView* tip = input(rootOf(w), "tip", 10, 10, 50, 30, {{"hint", "Boost the lows"}});
    input(tip, "inner", 5, 5, 10, 10);
    InjectMouseMove(100 + 20, 500 + 20); // through the platform: over tip's inner view
    // tip's hint shows while the cursor is over its child inner, which has no hint of its own.
    EXPECT_EQ(str(status->getStringAttribute("title", CString())), "Boost the lows");
    EXPECT_EQ(hover(), "ui.hinted.tip.inner");
    // (150, 50) in the window lies over no hinted view, so the title is emptied.
    InjectMouseMove(100 + 150, 500 + 50);
    EXPECT_EQ(str(status->getStringAttribute("title", CString())), "");
}

TEST_F(MouseTest, PopupsCloseOnAClickElsewhereAndTakeTheDropDownRelease) {
    // The opener covers window 200..260 × 10..30, which is screen 500..560 × 210..230. Its press
    // opens the popup at screen (500, 230), right below it.
    CInputView* opener = input(rootOf(main), "opener", 200, 10, 60, 20);
    CWindow* popup = nullptr;
    CInputView* item = nullptr;
    // The opener's press opens a popup list below it, as its command would.
    opener->onPress = [&] {
        popup = openWindow("list", 100, 80, {{"is-popup-window", "true"}, {"opener", "ui.main.opener"},
                                             {"window-x", "500"}, {"window-y", "230"}});
        item = input(rootOf(popup), "item", 10, 10, 60, 20);
    };
    // Each round clears the mouse state and presses the opener at (210, 15). That press must leave
    // the newly opened popup registered.
    auto pressOpener = [&] {
        resetMouse();
        ASSERT_EQ(takeChain(button('P', 'L', 210, 15)), std::vector<std::string>{});
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(sharedData->getPopupWindow(), popup);
        takeEvents();
    };
    // Drag into the list and release over an item: the item gets the release, the
    // opener no cancel.
    pressOpener();
    ASSERT_EQ(takeChain(button('R', 'L', 220, 45)), std::vector<std::string>{}); // screen (520, 245)
    // In popup coordinates the release is at (20, 15), inside item's 10..70 × 10..30, so the item
    // gets the release.
    EXPECT_EQ(brief(takeEvents()), (std::vector<std::string>{"item mouse-release"}));
    // A release over the opener is swallowed: the list stays open.
    ASSERT_EQ(takeChain(popup->runEvent("close-window")), std::vector<std::string>{});
    runLoop();
    pressOpener();
    // (211, 16) is back over the opener itself.
    ASSERT_EQ(takeChain(button('R', 'L', 211, 16)), std::vector<std::string>{});
    EXPECT_EQ(brief(takeEvents()), std::vector<std::string>{});
    EXPECT_TRUE(popup->isNativeCreated);
    // A press on another view closes it first, then reaches that view.
    ASSERT_EQ(takeChain(button('P', 'L', 120, 20)), std::vector<std::string>{});
    EXPECT_FALSE(popup->isNativeCreated);
    // The close comes first, and only then does b receive the press.
    EXPECT_EQ(brief(takeEvents()), (std::vector<std::string>{"b mouse-press"}));
    // The matching release ends b's click before the next round.
    ASSERT_EQ(takeChain(button('R', 'L', 120, 20)), std::vector<std::string>{});
    runLoop();
    // With the drop-down behaviour disabled the opener gets its release.
    ASSERT_EQ(takeChain(opener->setAttribute("is-drop-down-behavior-disabled", 1, false)),
              std::vector<std::string>{});
    pressOpener();
    ASSERT_EQ(takeChain(button('R', 'L', 211, 16)), std::vector<std::string>{});
    // The release at the same point as before now reaches the opener.
    EXPECT_EQ(brief(takeEvents()), (std::vector<std::string>{"opener mouse-release"}));
    // A press where there is no view only closes the popup.
    resetMouse();
    // (-250, -150) is outside the window, so the press closes the popup and leaves no view
    // pressed.
    ASSERT_EQ(takeChain(button('P', 'L', -250, -150)), std::vector<std::string>{});
    EXPECT_FALSE(popup->isNativeCreated);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
    EXPECT_EQ(str(sharedData->pressedViewPath), "");
}

TEST_F(MouseTest, AutoClickRepeatsOnTheViewUnderTheRestingCursor) {
    CWindow* w = openWindow("list", 200, 100, {{"window-x", "100"}, {"window-y", "500"},
                                               {"auto-click-timeout", "0.1"}},
                            {{"auto-click-fps", "30"}});
    // The window opens with its auto-click timer. The ticks below run the timer's event by hand
    // with the UI clock set.
    ASSERT_NE(w->autoClickTimer, nullptr);
    input(rootOf(w), "item", 10, 10, 50, 30);
    // Screen (120, 525) lies in item, at window (20, 25).
    InjectMouseMove(100 + 20, 500 + 25);
    takeEvents();
    auto tick = [&](double now) {
        CViewBaseState::Time = now;
        ASSERT_EQ(takeChain(w->runEvent("auto-click-timer")), std::vector<std::string>{});
    };
    tick(50.0); // arms the deadline
    tick(50.05);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
    // 50.1 is 0.1 after the arming tick, which equals the timeout, so the first auto-click fires.
    // It carries item-relative coordinates (20 - 10, 25 - 10) = (10, 15).
    tick(50.1);
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"item auto-click x=10.0000 y=15.0000"}));
    tick(50.15);
    tick(50.2);
    // The clicks repeat every 0.1: nothing at 50.15, one at 50.2.
    EXPECT_EQ(brief(takeEvents()), (std::vector<std::string>{"item auto-click"}));
    ASSERT_EQ(takeChain(w->runEvent("reset-auto-click")), std::vector<std::string>{});
    tick(50.25);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{}) << "the dwell starts again";
    // Over another window: nothing.
    InjectMouseMove(300 + 55, 200 + 35);
    takeEvents();
    // Screen (355, 235) lies over main, not over the list window, so the list's timer fires
    // nothing, however late the tick.
    tick(60.0);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
}

TEST_F(MouseTest, APressMovesTheKeyFocusExceptARightPressOnATextView) {
    CInputView* text = input(rootOf(main), "text", 200, 40, 60, 20, {{"is-focusable", "true"}});
    // Makes text a text view, the kind that a right press does not focus.
    text->textView = true;
    CInputView* field = input(rootOf(main), "field", 200, 70, 60, 20, {{"is-focusable", "true"}});
    struct Step {
        int button;
        double x, y;
        const char* focus;
    };
    // The steps run in order. A left press on text focuses it, a right press on field focuses
    // field, a right press on text keeps field, a press with '?' on text changes nothing, and a
    // final left press on text focuses it again.
    const Step steps[] = {{'L', 210, 45, "ui.main.text"}, {'R', 210, 75, "ui.main.field"},
                          {'R', 210, 45, "ui.main.field"}, {'?', 210, 45, "ui.main.field"},
                          {'L', 210, 45, "ui.main.text"}};
    for (const Step& st : steps) {
        resetMouse();
        ASSERT_EQ(takeChain(button('P', st.button, st.x, st.y)), std::vector<std::string>{});
        ASSERT_EQ(takeChain(button('R', st.button, st.x, st.y)), std::vector<std::string>{});
        EXPECT_EQ(str(sharedData->keyFocusViewPath), st.focus);
    }
    (void)field;
}

// Through the platform: a press runs the view's command, whose state shows in the
// next frame's pixels.
TEST_F(WindowTest, APressRunsACommandWhoseStateShowsInTheNextFrame) {
    CWindow* w = openWindow("editor", 200, 100, {{"window-x", "100"}, {"window-y", "500"}});
    CInputView* lamp = input(rootOf(w), "lamp", 20, 20, 40, 30, {{"color", "Panel"}, {"paint-fill", "1"}});
    // A view state named on switches the fill to Fore, and the command below sets that state on a
    // mouse press.
    add<CObject>(lamp, "on", {{"state-name", "on"}, {"color", "Fore"}}, "ui:view-state");
    add<CObject>(lamp, "press", {{"on-event", "mouse-press"}, {"set-state", "on"}}, "ui:view-command");
    // The first frame is rendered and the main loop drained, so the framebuffer holds that frame
    // before it is read.
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    drainMainLoop();
    Framebuffer picture;
    auto at = [&](int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        // Bytes 1 to 3 of each pixel are taken as red, green and blue; byte 0 is skipped.
        return RGB{p[1], p[2], p[3]};
    };
    ASSERT_EQ(CopyWindowFramebuffer(w->nativeWindow, &picture), noErr);
    EXPECT_EQ(at(30, 30), colorOf("Panel"));
    // A press and release at window (30, 30), which lies inside lamp's 20..60 × 20..50.
    InjectMouseDown(100 + 30, 500 + 30, kEventMouseButtonPrimary);
    InjectMouseUp(100 + 30, 500 + 30, kEventMouseButtonPrimary);
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    drainMainLoop();
    ASSERT_EQ(CopyWindowFramebuffer(w->nativeWindow, &picture), noErr);
    // The lamp pixel now shows Fore, while (10, 10), outside lamp, still shows Back.
    EXPECT_EQ(at(30, 30), colorOf("Fore"));
    EXPECT_EQ(at(10, 10), colorOf("Back"));
}

} // namespace
} // namespace kortest
