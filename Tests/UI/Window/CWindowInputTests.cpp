// The window's keys, key focus, blocking, activation and popup bookkeeping: key
// events translated (command shortcuts, reserved codes, characters in the old key
// range) and delivered to the key-focus view; the focus held for a moment after
// a text view took it; nested blocks; a popup window closed after it lost
// activation unless its own tree was activated first.
#include <gtest/gtest.h>

#include "Core/Services/CTimer.h"
#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

using kor::CViewBaseState;

// The fixture opens a main window at (300, 200) with two focusable inputs and gives edit the key
// focus. The events from this setup are drained, so each test sees only its own.
class WindowInputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        main = openWindow("main", 300, 200, {{"window-x", "300"}, {"window-y", "200"}});
        edit = input(rootOf(main), "edit", 10, 10, 100, 20, {{"is-focusable", "true"}});
        other = input(rootOf(main), "other", 10, 50, 100, 20, {{"is-focusable", "true"}});
        focus(edit);
        takeEvents();
    }
    // Sends change-key-focus with the view's full name. A null view sends an empty string, which
    // clears the focus, as NoFocusViewOrADisabledOneGetsNothing relies on.
    void focus(CView* view) {
        CMap<CString, CAttribute> args;
        args.insertNode("key-focus-view")->value.setString(view != nullptr ? view->getFullName() : CString());
        ASSERT_EQ(takeChain(main->runEvent("change-key-focus", args)), std::vector<std::string>{});
    }
    // Runs a key event on the window; keycode < 0 leaves it out.
    void key(int keycode, bool ctrl = false, bool shift = false, bool alt = false, const char* event = "key-press") {
        CMap<CString, CAttribute> args;
        if (keycode >= 0)
            args.insertNode("keycode")->value.setInt(keycode);
        // The three modifier flags are always sent as 0 or 1, even when the keycode is left out.
        args.insertNode("is-ctrl")->value.setInt(ctrl);
        args.insertNode("is-shift")->value.setInt(shift);
        args.insertNode("is-alt")->value.setInt(alt);
        ASSERT_EQ(takeChain(main->runEvent(event, args)), std::vector<std::string>{});
    }
    // Builds the line a recording view logs for a delivered key press. The attributes appear in
    // the recorded order: is-alt, is-ctrl, is-shift, keycode.
    static std::string press(int code, int ctrl = 0, int shift = 0, int alt = 0) {
        return "edit key-press is-alt=" + std::to_string(alt) + " is-ctrl=" + std::to_string(ctrl) +
               " is-shift=" + std::to_string(shift) + " keycode=" + std::to_string(code);
    }
    CWindow* main = nullptr;
    CInputView* edit = nullptr;
    CInputView* other = nullptr;
};

TEST_F(WindowInputTest, KeysAndShortcutsReachTheKeyFocusView) {
    struct Case {
        const char* what;
        int keycode;
        bool ctrl, shift, alt;
        int delivered; // -1: nothing
    };
    // Only the keycode is ever translated. The expected line for a delivered key repeats the
    // modifier flags exactly as they were sent, so command-Z arrives as the undo code with
    // is-ctrl=1.
    const Case cases[] = {
        {"command-P is paste", 'p', true, false, false, kor::kKeyPaste},
        {"command-V is nothing", 'v', true, false, false, -1},
        {"command-A", 'A', true, false, false, kor::kKeySelectAll},
        {"command-X", 'x', true, false, false, kor::kKeyCut},
        {"command-C", 'c', true, false, false, kor::kKeyCopy},
        {"command-Z is undo", 'z', true, false, false, kor::kKeyUndo},
        {"command-shift-Z is redo", 'Z', true, true, false, kor::kKeyRedo},
        {"command-Y is redo", 'y', true, false, false, kor::kKeyRedo},
        {"command with an arrow", kor::kKeyLeft, true, false, false, -1},
        {"command with a digit", '5', true, false, false, -1},
        {"command with escape", kor::kKeyEscape, true, false, false, -1},
        {"command with insert is copy", kor::kKeyInsert, true, false, false, kor::kKeyCopy},
        {"shift with insert is paste", kor::kKeyInsert, false, true, false, kor::kKeyPaste},
        {"the first reserved code", kor::kKeyReserved1, false, false, false, -1},
        {"the second reserved code", kor::kKeyReserved2, false, false, false, -1},
        {"the third reserved code passes", kor::kKeyReserved3, false, false, false, kor::kKeyReserved3},
        {"U+7F04 is a character", 0x7F04, false, false, false, 0x7F04},
        {"U+7F0F is a character", 0x7F0F, false, false, false, 0x7F0F},
        {"a character above U+FFFF", 0x1F600, false, false, false, 0x1F600},
        {"shift leaves a letter", 'A', false, true, false, 'A'},
        {"alt changes nothing", 'a', false, false, true, 'a'},
        {"no keycode", -1, false, false, false, -1},
    };
    // All cases run against the same focused edit view with no reset between them. A case that
    // delivers nothing must leave no event behind, or the next case's comparison would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        key(c.keycode, c.ctrl, c.shift, c.alt);
        const std::vector<std::string> expected =
            c.delivered < 0 ? std::vector<std::string>{} : std::vector<std::string>{press(c.delivered, c.ctrl, c.shift, c.alt)};
        EXPECT_EQ(takeEvents(), expected);
    }
    // A release is translated alike.
    key('c', true, false, false, "key-release");
    // The release keeps the command flag as is-ctrl=1, and 'c' becomes the copy code, just as a
    // press would.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"edit key-release is-alt=0 is-ctrl=1 is-shift=0 keycode=" +
                                                      std::to_string(kor::kKeyCopy)}));
}

TEST_F(WindowInputTest, KeysFromThePlatformReachTheFocusedView) {
    // (The keyboard hook adds the key events to the focused window's handler;
    // the tests have no hook, so they are added here.)
    AddEventTypesToHandler(main->windowHandler, 2, kor::CKeyboardHook::HookedEvents);
    // Gives the native window the user focus, so the window marks itself keyboard-focused before
    // any key arrives.
    InjectUserFocus(main->nativeWindow);
    ASSERT_TRUE(main->hasKeyboardFocus);
    // Three platform key-downs. The command key with "p" becomes paste, the command key with "v"
    // gives nothing, and the plain key with no character arrives as kKeyLeft.
    InjectKeyDown(0x23, U"p", cmdKey);
    InjectKeyDown(0x09, U"v", cmdKey);
    InjectKeyDown(0x7B, U"", 0);
    // Only two lines: the command-v press is dropped, as in the table case.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{press(kor::kKeyPaste, 1), press(kor::kKeyLeft)}));
}

TEST_F(WindowInputTest, NoFocusViewOrADisabledOneGetsNothing) {
    ASSERT_EQ(takeChain(edit->setAttribute("is-disabled", 1, true)), std::vector<std::string>{});
    sharedData->keyFocusViewPath = edit->getFullName(); // kept while it became disabled
    // The focus path still names edit, but edit is disabled, so no key-press is recorded.
    key('a');
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
    focus(nullptr);
    // With the focus cleared the key has no target, and the stored focus path stays empty.
    key('a');
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
    EXPECT_EQ(str(sharedData->keyFocusViewPath), "");
}

TEST_F(WindowInputTest, ThePressingViewTakesTheFocusAndFocusLostHoldsItForAMoment) {
    focus(other);
    // Moving the focus blurs the old view before it focuses the new one.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"edit blur", "other focus"}));
    // A text view that took the focus holds it for 0.2 s of the UI clock.
    CViewBaseState::Time = 100.0;
    // focusHoldTime is an absolute time on the UI clock. A focus-lost at 100.0 comes before 100.2
    // and keeps the focus. A focus-lost at 100.25 comes after it, so the focus is dropped and
    // other is blurred.
    main->focusHoldTime = 100.2;
    ASSERT_EQ(takeChain(main->runEvent("focus-lost")), std::vector<std::string>{});
    EXPECT_EQ(str(sharedData->keyFocusViewPath), "ui.main.other");
    CViewBaseState::Time = 100.25;
    ASSERT_EQ(takeChain(main->runEvent("focus-lost")), std::vector<std::string>{});
    EXPECT_EQ(str(sharedData->keyFocusViewPath), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"other blur"}));
}

TEST_F(WindowInputTest, BlocksNestAndABlockedWindowUpdatesTheModifiersOnly) {
    // A second window; its root view is the one named as the blocker.
    CWindow* box = openWindow("box", 100, 80, {{"window-x", "350"}, {"window-y", "250"}});
    // The root view lays its overlay and blocks the window, twice (the view
    // layer names the blocking view; the window gets its window).
    CMap<CString, CAttribute> by;
    by.insertNode("blocked-by")->value.setString(rootOf(box)->getFullName());
    ASSERT_EQ(takeChain(rootOf(main)->runEvent("block-window", by)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(rootOf(main)->runEvent("block-window", by)), std::vector<std::string>{});
    // Each block-window adds one to the count. Because it is a count and not a flag, the window
    // stays blocked after a single unblock.
    EXPECT_EQ(main->isBlocked, 2);
    ASSERT_EQ(takeChain(rootOf(main)->runEvent("unblock-window")), std::vector<std::string>{});
    EXPECT_EQ(main->isBlocked, 1) << "still under the other box";
    // While the window is blocked the key is not delivered, but shift and alt still update the
    // shared modifier state.
    key('a', false, true, true);
    EXPECT_EQ(takeEvents(), std::vector<std::string>{});
    EXPECT_TRUE(sharedData->hidInfo.isShift);
    EXPECT_TRUE(sharedData->hidInfo.isAlt);
    ASSERT_EQ(takeChain(rootOf(main)->runEvent("unblock-window")), std::vector<std::string>{});
    EXPECT_EQ(main->isBlocked, 0);
    key('a');
    // Once unblocked, the same key reaches edit again, this time with no modifiers.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{press('a')}));
    // Never below 0: one unblock too many, then one block still blocks.
    ASSERT_EQ(takeChain(main->runEvent("unblock-window")), std::vector<std::string>{});
    CMap<CString, CAttribute> byWindow;
    byWindow.insertNode("blocked-by")->value.setString(box->getFullName());
    // This time the event goes to the window itself and names a window, not a root view. A single
    // block after the extra unblock gives 1, not 0.
    ASSERT_EQ(takeChain(main->runEvent("block-window", byWindow)), std::vector<std::string>{});
    EXPECT_EQ(main->isBlocked, 1);
}

// Adds an opener view to main and opens a popup window that names it as its opener. The setup
// checks that opening the popup registered it in the shared data.
class PopupWindowTest : public WindowInputTest {
protected:
    void SetUp() override {
        WindowInputTest::SetUp();
        opener = add<COpenerView>(rootOf(main), "opener", {}, "test:opener");
        popup = openWindow("popup", 100, 80, {{"is-popup-window", "true"}, {"opener", "ui.main.opener"}});
        ASSERT_EQ(sharedData->getPopupWindow(), popup);
    }
    // Read with false as the default, so a missing attribute counts as not deactivated.
    bool deactivated(CWindow* w) { return w->getBoolAttribute("popup-deactivated", false); }
    COpenerView* opener = nullptr;
    CWindow* popup = nullptr;
};

TEST_F(PopupWindowTest, ADeactivatedPopupClosesAtTheNextTickUnlessItsTreeIsActivatedFirst) {
    ASSERT_EQ(takeChain(main->runEvent("deactivate-window")), std::vector<std::string>{});
    EXPECT_EQ(popup->getAttribute(CString("popup-deactivated")), nullptr) << "not the popup: nothing";

    ASSERT_EQ(takeChain(popup->runEvent("deactivate-window")), std::vector<std::string>{});
    EXPECT_TRUE(deactivated(popup));
    // Activating the popup before its timer ticks clears the mark, so the tick that follows leaves
    // the native window open.
    ASSERT_EQ(takeChain(popup->runEvent("activate-window")), std::vector<std::string>{});
    EXPECT_FALSE(deactivated(popup));
    ASSERT_EQ(takeChain(popup->runEvent("deactivate-timer")), std::vector<std::string>{});
    EXPECT_TRUE(popup->isNativeCreated);

    // A window whose root view lies in the popup's tree keeps it open too; the
    // main window does not.
    CMap<CString, CAttribute> attributes =
        attributeMap({{"is-root-view", "true"}, {"width", "40"}, {"height", "30"}, {"palette", "Default"}});
    CObject* made = nullptr;
    ASSERT_EQ(takeChain(rootOf(popup)->createChild(made, "test:paint", "sub", false, nullptr, &attributes)),
              std::vector<std::string>{});
    // A window renderer under a root view created inside the popup's root view. Its activation
    // counts as the popup's own tree, while main's activation does not.
    auto* inner = add<CWindow>(made, "window-renderer", {}, "ui:window-renderer");
    ASSERT_EQ(takeChain(popup->runEvent("deactivate-window")), std::vector<std::string>{});
    ASSERT_EQ(takeChain(main->runEvent("activate-window")), std::vector<std::string>{});
    EXPECT_TRUE(deactivated(popup));
    ASSERT_EQ(takeChain(inner->runEvent("activate-window")), std::vector<std::string>{});
    EXPECT_FALSE(deactivated(popup));

    // Deactivated with nothing activated before the tick, so the timer closes the popup, notifies
    // the opener once and clears the shared popup.
    ASSERT_EQ(takeChain(popup->runEvent("deactivate-window")), std::vector<std::string>{});
    ASSERT_EQ(takeChain(popup->runEvent("deactivate-timer")), std::vector<std::string>{});
    EXPECT_FALSE(popup->isNativeCreated);
    EXPECT_EQ(opener->closed, 1);
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
}

TEST_F(PopupWindowTest, TheDeactivateTimerTicksOnTheMainLoop) {
    ASSERT_EQ(takeChain(popup->runEvent("deactivate-window")), std::vector<std::string>{});
    GetMainEventLoop()->advance(0.1); // the popup's timer ticks (30 a second in the product)
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    EXPECT_EQ(opener->closed, 1);
    // The popup object itself is gone from the tree, not just hidden.
    EXPECT_EQ(ui->findObjectInternal(".popup"), nullptr) << "closed and released";
}

TEST_F(PopupWindowTest, PopupChangedAndPopupClose) {
    // Without a usable popup the popup window is cleared; the opener is kept.
    CMap<CString, CAttribute> args;
    args.insertNode("opener")->value.setString(other->getFullName());
    args.insertNode("popup")->value.setString("ui.nothing");
    ASSERT_EQ(takeChain(main->runEvent("popup-changed", args)), std::vector<std::string>{});
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    EXPECT_EQ(sharedData->getPopupOpener(), other);
    EXPECT_EQ(takeChain(main->runEvent("popup-close")), std::vector<std::string>{}) << "no popup: nothing";
    EXPECT_TRUE(popup->isNativeCreated);
    // With the popup's root object: its window.
    args.insertNode("opener")->value.setString(opener->getFullName());
    // The popup is now named by its root view's path, and that resolves to the popup's window.
    args.insertNode("popup")->value.setString(rootOf(popup)->getFullName());
    ASSERT_EQ(takeChain(main->runEvent("popup-changed", args)), std::vector<std::string>{});
    EXPECT_EQ(sharedData->getPopupWindow(), popup);
    EXPECT_EQ(sharedData->getPopupOpener(), opener);
    // popup-close closes the stored popup and notifies its opener once.
    ASSERT_EQ(takeChain(main->runEvent("popup-close")), std::vector<std::string>{});
    EXPECT_FALSE(popup->isNativeCreated);
    EXPECT_EQ(opener->closed, 1);
}

TEST_F(PopupWindowTest, FocusLostWithAPopupOpenDropsTheFocus) {
    // With a popup open, focus-lost drops edit's focus at once, with no hold time set here.
    ASSERT_EQ(takeChain(main->runEvent("focus-lost")), std::vector<std::string>{});
    EXPECT_EQ(str(sharedData->keyFocusViewPath), "");
}

} // namespace
} // namespace kortest
