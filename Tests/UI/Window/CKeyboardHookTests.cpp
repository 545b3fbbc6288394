/*
 * Tests a keyboard hook that takes a window and one of its installed event handlers, makes that
 * handler accept raw key-down and key-repeat events, and moves the user focus to that window. The
 * hook remembers the focus it replaced and gives it back on reset. The fixture shows one host
 * window and creates two hidden windows. Each hidden window has a recording handler that was
 * installed for an unrelated event type, so its handler receives keys only after the hook adds
 * them. pressKey sends a new keyboard event to whichever window holds the user focus, so each
 * check shows both where the focus went and which kinds the handler accepted. A second setHook
 * first undoes the previous hook.
 */
#include "UI/Window/CKeyboardHook.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kor::CKeyboardHook;

// Collects the kinds of keyboard events a handler received, in the order they arrived, so a test
// can compare the whole sequence at once.
struct KeyLog {
    std::vector<UInt32> kinds;
};

// userData must point at a KeyLog. Returning noErr marks the event handled, and that status is
// what pressKey hands back to the test.
OSStatus recordKey(EventHandlerCallRef, EventRef event, void* userData) {
    static_cast<KeyLog*>(userData)->kinds.push_back(GetEventKind(event));
    return noErr;
}

// What the platform does with a key press: it goes to the user-focus window.
OSStatus pressKey(UInt32 kind) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassKeyboard, kind, 0, kEventAttributeNone, &event);
    // With no focus window the event is never sent and the result is eventNotHandledErr. A focused
    // window whose handler ignores the kind gives that same status.
    WindowRef focus = GetUserFocusWindow();
    const OSStatus result = focus ? SendEventToEventTarget(event, GetWindowEventTarget(focus)) : eventNotHandledErr;
    ReleaseEvent(event);
    return result;
}

class KeyboardHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The focus is set back to automatic before the windows are made, so an explicit focus
        // left by an earlier test cannot carry into this one.
        SetUserFocusWindow(kUserFocusAuto);
        // Only the host is shown, so it is the window the tests focus first and expect to get the
        // focus back after a reset.
        host = makeWindow(true);
        plugin = makeWindow(false);
        other = makeWindow(false);
        // The windows' own handlers, installed for other events.
        const EventTypeSpec none{fourCC("wind"), 1};
        // setHook is given an already installed handler. Each hidden window records into its own
        // KeyLog, so a test can tell which window received a key.
        ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(plugin), recordKey, 1, &none, &pluginKeys, &pluginHandler),
                  noErr);
        ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(other), recordKey, 1, &none, &otherKeys, &otherHandler),
                  noErr);
    }
    void TearDown() override {
        DisposeWindow(other);
        DisposeWindow(plugin);
        DisposeWindow(host);
        // The focus goes back to automatic after the windows are gone, the same state SetUp starts
        // from.
        SetUserFocusWindow(kUserFocusAuto);
    }
    static WindowRef makeWindow(bool shown) {
        const Rect bounds{0, 0, 100, 100};
        WindowRef window = nullptr;
        EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window), noErr);
        if (shown)
            ShowWindow(window);
        return window;
    }

    // A fresh hook for each test, inactive until setHook succeeds.
    CKeyboardHook hook;
    WindowRef host = nullptr, plugin = nullptr, other = nullptr;
    EventHandlerRef pluginHandler = nullptr, otherHandler = nullptr;
    KeyLog pluginKeys, otherKeys;
};

TEST_F(KeyboardHookTest, TheHookedWindowGetsRawKeysUntilReset) {
    ASSERT_EQ(SetUserFocusWindow(host), noErr);
    EXPECT_FALSE(hook.getIsHookActive());
    hook.setHook(pluginHandler, plugin);
    EXPECT_TRUE(hook.getIsHookActive());
    EXPECT_EQ(GetUserFocusWindow(), plugin);
    EXPECT_EQ(pressKey(kEventRawKeyDown), noErr);
    EXPECT_EQ(pressKey(kEventRawKeyRepeat), noErr);
    EXPECT_EQ(pressKey(kEventRawKeyUp), eventNotHandledErr); // not hooked
    // Exactly two entries, down then repeat, in the order they were pressed; the unhandled key-up
    // left no trace.
    EXPECT_EQ(pluginKeys.kinds, (std::vector<UInt32>{kEventRawKeyDown, kEventRawKeyRepeat}));

    hook.resetHook();
    EXPECT_FALSE(hook.getIsHookActive());
    EXPECT_EQ(GetUserFocusWindow(), host);
    // Reset takes the key kinds off the handler again, not only the focus.
    EXPECT_FALSE(IsEventTypeInHandler(pluginHandler, kEventClassKeyboard, kEventRawKeyDown));
    hook.resetHook(); // nothing active: nothing happens
    EXPECT_EQ(GetUserFocusWindow(), host);
}

TEST_F(KeyboardHookTest, HookingTheSameWindowAgainChangesNothing) {
    ASSERT_EQ(SetUserFocusWindow(host), noErr);
    hook.setHook(pluginHandler, plugin);
    hook.setHook(pluginHandler, plugin); // must not take the plug-in window as the focus to go back to
    hook.resetHook();
    // If the second call had recorded the plug-in window as the focus to restore, the reset would
    // leave the focus there instead of on host.
    EXPECT_EQ(GetUserFocusWindow(), host);
}

TEST_F(KeyboardHookTest, ANewHookGivesBackTheFocusOfTheOldOneFirst) {
    ASSERT_EQ(SetUserFocusWindow(host), noErr);
    hook.setHook(pluginHandler, plugin);
    hook.setHook(otherHandler, other);
    // Switching hooks first undoes the plug-in hook: its key types are removed and the focus moves
    // to the new window.
    EXPECT_FALSE(IsEventTypeInHandler(pluginHandler, kEventClassKeyboard, kEventRawKeyDown));
    EXPECT_EQ(GetUserFocusWindow(), other);
    pressKey(kEventRawKeyDown);
    // The key goes only to other. The final reset still restores host, the focus from before the
    // first hook.
    EXPECT_TRUE(pluginKeys.kinds.empty());
    EXPECT_EQ(otherKeys.kinds.size(), 1u);
    hook.resetHook();
    EXPECT_EQ(GetUserFocusWindow(), host);
}

TEST_F(KeyboardHookTest, WithoutAFocusBeforeTheFocusBecomesAutomatic) {
    // Hiding the only shown window under automatic focus leaves no focus window, so the hook has
    // nothing to remember.
    HideWindow(host);
    ASSERT_EQ(GetUserFocusWindow(), nullptr);
    hook.setHook(pluginHandler, plugin);
    // While the hook is set the focus is explicit. A reset with nothing remembered goes back to
    // automatic focus rather than to some window.
    EXPECT_FALSE(IsUserFocusAutomatic());
    hook.resetHook();
    EXPECT_TRUE(IsUserFocusAutomatic());
}

TEST_F(KeyboardHookTest, AHandlerThatCannotTakeTheEventsLeavesTheHookInactive) {
    ASSERT_EQ(SetUserFocusWindow(host), noErr);
    EventHandlerRef gone = nullptr;
    const EventTypeSpec none{fourCC("wind"), 1};
    // The handler is installed and then removed at once, so its reference can no longer take event
    // types.
    ASSERT_EQ(InstallEventHandler(GetWindowEventTarget(plugin), recordKey, 1, &none, &pluginKeys, &gone), noErr);
    ASSERT_EQ(RemoveEventHandler(gone), noErr);
    hook.setHook(gone, plugin);
    // A failed setHook is silent: the hook stays inactive and the focus never moves off host.
    EXPECT_FALSE(hook.getIsHookActive());
    EXPECT_EQ(GetUserFocusWindow(), host);
}

} // namespace
