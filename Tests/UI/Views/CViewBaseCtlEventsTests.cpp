// Control events: input flags, hover, commands of mouse events, window blocking.
#include "UI/Views/CViewBaseCtlEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Views/ViewTreeFixture.h"

namespace {

using namespace kor;
using kortest::CTestView;
using kortest::takeChain;

// Each test starts with a window and its main view from makeWindow.
class CtlEventsTest : public kortest::ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        makeWindow();
    }
    int blockers() const {
        int count = 0;
        // The loop counts the main view's children whose full name begins with the blocker prefix;
        // each such child is one overlay laid by block-window.
        for (int i = 0; i < mainView->getChildCount(); ++i)
            if (kortest::str(mainView->getChild(i)->getFullName()).rfind("ui.main.window-blocker", 0) == 0)
                ++count;
        return count;
    }
    // A second window with its root view "ui.message", as a message window has.
    void makeMessageWindow() {
        // The window object is made first so that the root view's window attribute, ui.win2, names
        // it.
        add<CObject>(ui, "win2", {}, "test:window");
        add(ui, "message", {{"is-root-view", "true"}, {"window", "ui.win2"}});
    }
};

TEST_F(CtlEventsTest, FlagsAreReadAtInitAndOnlyClickThroughFollows) {
    CTestView* plain = add(mainView, "plain", {});
    EXPECT_EQ(plain->isClickThrough, 0) << "a view that omits the attribute is not click-through";
    EXPECT_EQ(plain->isFocusable, 0);
    CTestView* view = add(mainView, "view", {{"is-click-through", "true"}, {"is-focusable", "true"},
                                             {"is-intercepting", "true"}, {"is-intercepting-allow-childs", "true"}});
    EXPECT_EQ(view->isClickThrough, 1);
    EXPECT_EQ(view->isFocusable, 1);
    EXPECT_EQ(view->isIntercepting, 1);
    EXPECT_EQ(view->isInterceptingAllowChilds, 1);
    // After init only click-through follows the attribute; focusability keeps the 1 read at
    // creation.
    view->setAttribute("is-click-through", CString("false"), true);
    view->setAttribute("is-focusable", CString("false"), true);
    EXPECT_EQ(view->isClickThrough, 0);
    EXPECT_EQ(view->isFocusable, 1);
}

TEST_F(CtlEventsTest, HoverFollowsEnterAndExitUnlessTheirCommandsFail) {
    CTestView* view = add(mainView, "view", {});
    // With no commands, enter and exit succeed and set and clear hover.
    EXPECT_EQ(takeChain(view->runEvent("mouse-enter")), std::vector<std::string>{});
    EXPECT_TRUE(view->isStateActive("hover"));
    EXPECT_EQ(takeChain(view->runEvent("mouse-exit")), std::vector<std::string>{});
    EXPECT_FALSE(view->isStateActive("hover"));

    addCommand(view, {{"on-event", "mouse-enter"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}});
    addCommand(view, {{"on-event", "mouse-exit"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}});
    // The window refuses test-event, so the command run for mouse-enter fails and the view stays
    // without hover.
    window->failTestEvent = true;
    EXPECT_FALSE(takeChain(view->runEvent("mouse-enter")).empty());
    EXPECT_FALSE(view->isStateActive("hover"));
    window->failTestEvent = false;
    // A working enter sets hover before the failing exit, which then leaves hover on.
    view->runEvent("mouse-enter");
    window->failTestEvent = true;
    EXPECT_FALSE(takeChain(view->runEvent("mouse-exit")).empty());
    EXPECT_TRUE(view->isStateActive("hover"));
}

TEST_F(CtlEventsTest, MouseEventsRunTheirOwnCommandsWithTheirParameters) {
    CTestView* view = add(mainView, "view", {});
    const char* events[] = {"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "mouse-move",
                            "mouse-cancel", "mouse-cancel-r"};
    // Each event gets a command that forwards x and y to the window and sets a state named after
    // the event.
    for (const char* event : events)
        addCommand(view, {{"on-event", event}, {"run-event", "test-event"}, {"run-event-target", "ui.win"},
                          {"run-event-forward-params", "x y"}, {"set-state", event}});
    for (const char* event : events) {
        SCOPED_TRACE(event);
        window->events.clear();
        CMap<CString, CAttribute> args;
        args.insertNode("x")->value.setDouble(3.5);
        args.insertNode("y")->value.setDouble(4.0);
        EXPECT_EQ(takeChain(view->runEvent(event, args)), std::vector<std::string>{});
        ASSERT_EQ(window->events.size(), 1u);
        // Cancel events forward no parameters although x and y are given; the other events forward
        // both.
        const bool withParameters = std::string(event).find("cancel") == std::string::npos;
        EXPECT_EQ(window->events[0].params.size(), withParameters ? 2u : 0u);
        EXPECT_TRUE(view->isStateActive(event));
        EXPECT_EQ(static_cast<int>(view->activeStates.getCount()), 1) << "no other event's commands ran";
        // The state is cleared so the next event starts with none active.
        view->unsetState(event, true);
    }
    // The events of the base layer without behaviour.
    for (const char* event : {"blur", "focus", "key-press", "key-release", "mouse-top-exit", "mouse-wheel"}) {
        SCOPED_TRACE(event);
        addCommand(view, {{"on-event", event}, {"set-state", "ran"}});
        EXPECT_EQ(takeChain(view->runEvent(event)), std::vector<std::string>{});
        // The command does not run, yet the event returns no error.
        EXPECT_FALSE(view->isStateActive("ran"));
    }
}

TEST_F(CtlEventsTest, BlockingLaysAnOverlayAndAsksTheWindow) {
    makeMessageWindow();
    CTestView* view = add(mainView, "view", {});
    CMap<CString, CAttribute> args = kortest::attributeMap({{"blocked-by", "ui.message"}});
    // One block lays one overlay in the main view. It sends the window mouse-exit and then
    // block-window.
    EXPECT_EQ(takeChain(view->runEvent("block-window", args)), std::vector<std::string>{});
    EXPECT_EQ(blockers(), 1);
    ASSERT_EQ(window->names(), (std::vector<std::string>{"mouse-exit", "block-window"}));
    // blocked-by names the root view ui.message, but the window receives the name of that view's
    // window, ui.win2.
    EXPECT_EQ(window->events[1].params.at("blocked-by"), "ui.win2");
    auto* overlay = dynamic_cast<CTestView*>(mainView->findObjectInternal(".window-blocker"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isDecorative);
    // The overlay takes no input of its own and lies above z-index 200000000.
    EXPECT_GT(overlay->zIndex, 200000000);

    // Without "blocked-by": overlay and hover end, no "block-window".
    window->events.clear();
    CMap<CString, CAttribute> none;
    EXPECT_EQ(takeChain(view->runEvent("block-window", none)), std::vector<std::string>{});
    EXPECT_EQ(window->names(), std::vector<std::string>{"mouse-exit"});
    // A block without blocked-by still lays a second overlay while sending only mouse-exit.
    EXPECT_EQ(blockers(), 2);
}

TEST_F(CtlEventsTest, BlocksNestAndEveryEventIsPassedOn) {
    makeMessageWindow();
    CTestView* view = add(mainView, "view", {});
    CMap<CString, CAttribute> args = kortest::attributeMap({{"blocked-by", "ui.message"}});
    view->runEvent("block-window", args);
    // Blocking from the main view as well as from view lays a second overlay, and each block sends
    // its own pair of events.
    mainView->runEvent("block-window", args);
    EXPECT_EQ(blockers(), 2);
    EXPECT_EQ(takeChain(view->runEvent("unblock-window")), std::vector<std::string>{});
    // Overlays are released in a deferred step, so the count is checked after the loop runs.
    runLoop();
    EXPECT_EQ(blockers(), 1) << "one unblock releases one overlay";
    EXPECT_EQ(window->names(), (std::vector<std::string>{"mouse-exit", "block-window", "mouse-exit", "block-window",
                                                          "unblock-window"}));

    // Two unblocks before the deferred releases run take both overlays.
    view->runEvent("block-window", args);
    // A new block brings back a second overlay. Both unblocks are given before the loop, and the
    // loop then releases both overlays.
    view->runEvent("unblock-window");
    view->runEvent("unblock-window");
    runLoop();
    EXPECT_EQ(blockers(), 0);
    window->events.clear();
    // With no overlay left, unblock still returns no error.
    EXPECT_EQ(takeChain(view->runEvent("unblock-window")), std::vector<std::string>{});
    EXPECT_EQ(window->names(), std::vector<std::string>{"unblock-window"}) << "passed on without an overlay";
}

TEST_F(CtlEventsTest, ABlockWithoutAWindowStillLaysTheOverlay) {
    // This root view names no window, so the block has no window to ask.
    CTestView* lonely = add(ui, "lonely", {{"is-root-view", "true"}});
    CTestView* view = add(lonely, "view", {});
    CMap<CString, CAttribute> args = kortest::attributeMap({{"blocked-by", "ui.main"}});
    EXPECT_EQ(takeChain(view->runEvent("block-window", args)), std::vector<std::string>{});
    EXPECT_NE(lonely->findObjectInternal(".window-blocker"), nullptr);
    // Nothing reaches the test window, yet the overlay is laid in the lonely root.
    EXPECT_TRUE(window->events.empty());
    // resetFocus without a window also returns no error.
    EXPECT_EQ(takeChain(view->resetFocus()), std::vector<std::string>{});
}

TEST_F(CtlEventsTest, ResetFocusAsksTheWindow) {
    CTestView* view = add(mainView, "view", {});
    EXPECT_EQ(takeChain(view->resetFocus()), std::vector<std::string>{});
    // resetFocus sends the window a single focus-lost event.
    EXPECT_EQ(window->names(), std::vector<std::string>{"focus-lost"});
}

} // namespace
