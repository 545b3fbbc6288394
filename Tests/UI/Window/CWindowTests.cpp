// The window object on the headless window system: ids and timers, the native
// side in a host's window or of its own, platform events turned into window
// events, the render pass and paint, placement, and a whole editor window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Core/Objects/CStdEventBridge.h"
#include "Core/Objects/CUIEventBridge.h"
#include "Core/Services/CGlobalSettings.h"
#include "Core/Services/CTimer.h"
#include "Platform/CoreFoundation.h"
#include "Platform/InputInjection.h"
#include "Support/ErrorChain.h"
#include "Support/HeadlessWindows.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Window/KeyCodes.h"
#include "UI/Views/ViewFixture.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindow.h"
#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

// Window ids come from a counter. b gets a's id plus one, and after a's tree is released its id is
// no longer live. c then gets idA + 2, so the freed id is skipped rather than reused. An
// auto-click timer exists only when "auto-click-timeout" is given, as it is for b (0.1), while
// render and deactivate timers exist either way.
TEST_F(WindowTest, IdsAreNeverReusedAndTimersFollowTheirSettings) {
    CWindow* a = openWindow("a", 100, 100, {}, {}, false);
    CWindow* b = openWindow("b", 100, 100, {{"auto-click-timeout", "0.1"}}, {}, false);
    EXPECT_EQ(b->uniqueWindowId, a->uniqueWindowId + 1);
    EXPECT_TRUE(CWindow::isWindowLive(a->uniqueWindowId));
    const int idA = a->uniqueWindowId;
    // Releasing the root view takes its window object down with it, so isWindowLive turns false
    // for the id saved just before.
    rootOf(a)->release();
    EXPECT_FALSE(CWindow::isWindowLive(idA));
    CWindow* c = openWindow("c", 100, 100, {}, {}, false);
    EXPECT_EQ(c->uniqueWindowId, idA + 2) << "ids are never handed out again";
    // c had no auto-click-timeout, so there is neither the member nor a child object named
    // ".auto-click-timer".
    EXPECT_EQ(c->autoClickTimer, nullptr);
    EXPECT_EQ(c->findObjectInternal(".auto-click-timer"), nullptr);
    ASSERT_NE(b->autoClickTimer, nullptr);
    EXPECT_NE(c->renderTimer, nullptr);
    EXPECT_NE(c->deactivateTimer, nullptr);
    // The root view records its window object's full path under "window", and the cursor timer is
    // a child of that object, so its path extends the window's.
    EXPECT_EQ(str(rootOf(c)->getStringAttribute("window", CString())), "ui.c.window-renderer");
    EXPECT_EQ(str(rootOf(c)->getStringAttribute("cursor-timer", CString())), "ui.c.window-renderer.cursor-timer");
    EXPECT_EQ(takeChain(c->runEvent("mouse-button-reset")), std::vector<std::string>{});
    // A window object outside a view.
    EXPECT_EQ(addFailing(ui, "stray", {}, "ui:window-renderer").at(0), "Unable to find root view.");
}

// With ParentWindow and ParentControl set on the root before opening, the main window builds only
// a user pane inside the host's control. It reuses the host's window as nativeWindow and publishes
// the pane as "OpControl".
TEST_F(WindowTest, TheEmbeddedMainWindowIsAPaneOfTheHostsControl) {
    HostWindow host;
    // Read again after the host's window exists, so an equal count later means the CWindow added
    // no window of its own.
    windowsBefore = GetLiveWindowCount();
    root->setAttribute("ParentWindow", static_cast<void*>(host.window), false);
    root->setAttribute("ParentControl", static_cast<void*>(host.control), false);
    // Counted before opening: after destroyWindow the count returns to this, so the pane was taken
    // out of the host's control.
    const int controls = GetLiveControlCount();
    CWindow* w = openWindow("main", 300, 200, {}, {{"is-main-window", "true"}});
    EXPECT_TRUE(w->isNativeCreated);
    EXPECT_TRUE(w->isEmbedded);
    EXPECT_EQ(w->nativeWindow, host.window);
    EXPECT_EQ(HIViewGetSuperview(w->userPane), host.control);
    EXPECT_EQ(root->getPointerAttribute("OpControl", nullptr), static_cast<void*>(w->userPane));
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore) << "no window of its own";
    EXPECT_EQ(sharedData->getMainAppWindow(), w);
    // "close-app" leaves an embedded main window alone.
    EXPECT_EQ(takeChain(w->runEvent("close-app")), std::vector<std::string>{});
    EXPECT_TRUE(w->isNativeCreated);
    // Destroying removes only the pane. nativeWindow keeps pointing at the host's window, which
    // stays visible.
    w->destroyWindow();
    EXPECT_EQ(GetLiveControlCount(), controls);
    EXPECT_TRUE(IsWindowVisible(host.window)) << "the host's window stays";
    EXPECT_EQ(w->nativeWindow, host.window);
}

// Each case opens a window that makes its own native window. The main window and the plain tool
// window get the utility class, and the "is-mac-window-fix" window gets the floating class. All of
// them get the same attribute mask, and only the tool window is brought to the front of its class.
TEST_F(WindowTest, OwnWindowsByKind) {
    struct Case {
        const char* name;
        Attributes root;
        Attributes window;
        WindowClass windowClass;
        bool fronted;
    };
    const Case cases[] = {
        {"main", {}, {{"is-main-window", "true"}}, kUtilityWindowClass, false},
        {"tool", {}, {}, kUtilityWindowClass, true},
        {"fixed", {}, {{"is-mac-window-fix", "true"}}, kFloatingWindowClass, true},
    };
    // A utility window in front: a new window of that class goes behind it
    // unless it is brought to the front.
    const Rect somewhere = {500, 500, 600, 600};
    // An already shown utility window that a newly created utility window would sit behind. The
    // head of GetWindowList then tells whether the CWindow brought itself to the front.
    WindowRef other = nullptr;
    ASSERT_EQ(CreateNewWindow(kUtilityWindowClass, kWindowNoAttributes, &somewhere, &other), noErr);
    ShowWindow(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWindow* w = openWindow(c.name, 200, 100, c.root, c.window, false);
        // openWindow was passed false here, so the native window comes from this explicit
        // createWindow call, whose error chain must be empty.
        ASSERT_EQ(takeChain(w->createWindow()), std::vector<std::string>{});
        ASSERT_NE(w->nativeWindow, nullptr);
        EXPECT_FALSE(w->isEmbedded);
        EXPECT_EQ(GetWindowClass(w->nativeWindow), c.windowClass);
        EXPECT_EQ(GetWindowAttributes(w->nativeWindow), 0x2080200u);
        // Fronting is compared only for the utility class, the class that the pre-made window
        // shares.
        if (c.windowClass == kUtilityWindowClass)
            EXPECT_EQ(GetWindowList() == w->nativeWindow, c.fronted);
        // Each case's tree is released before the next. After disposing the extra window, the live
        // count returns to the fixture's starting value.
        rootOf(w)->release();
    }
    DisposeWindow(other);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
}

TEST_F(WindowTest, CreationNoOpsAndFailures) {
    // A width of 0 gives no native window at all, so nothing is added to the live count.
    CWindow* tiny = openWindow("tiny", 0, 50);
    EXPECT_FALSE(tiny->isNativeCreated);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);

    CWindow* w = openWindow("w", 200, 100, {}, {}, false);
    // The injected result applies to the next pane creation only. The message carries memFullErr's
    // code, -108, and the window that creation had already made is disposed again.
    SetNextUserPaneCreationResult(memFullErr);
    EXPECT_EQ(takeFirstErrorLine(w->runEvent("content-ready")), "Unable to create control (error -108).");
    EXPECT_FALSE(w->isNativeCreated);
    EXPECT_EQ(w->nativeWindow, nullptr);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore) << "the window made before the pane is gone again";

    // Now the window creation itself fails, and createWindow reports it with the same error code
    // and leaves no window behind.
    SetNextWindowCreationResult(memFullErr);
    EXPECT_EQ(takeFirstErrorLine(w->createWindow()), "Unable to create new window (error -108).");
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
}

// The host's window holds the user focus until the popup opens and takes it. Closing the popup
// sends "popup-closed" to the opener named by the "opener" attribute. Only when the opener accepts
// does the popup go, and the focus returns to the host's window.
TEST_F(WindowTest, APopupTakesTheUserFocusAndGivesItBack) {
    HostWindow host;
    InjectUserFocus(host.window);
    CWindow* main = openWindow("main", 540, 373);
    COpenerView* opener = add<COpenerView>(rootOf(main), "opener", {}, "test:opener");
    CWindow* popup = openWindow("popup", 200, 150,
                                {{"is-popup-window", "true"}, {"opener", "ui.main.opener"}});
    EXPECT_EQ(GetUserFocusWindow(), popup->nativeWindow);
    EXPECT_EQ(sharedData->getPopupWindow(), popup);
    // A refused "popup-closed" keeps the popup.
    opener->refuse = true;
    // The refusal comes back as a non-empty error chain, and the popup stays both created and
    // registered as the popup window.
    EXPECT_FALSE(takeChain(popup->runEvent("close-window")).empty());
    EXPECT_TRUE(popup->isNativeCreated);
    EXPECT_EQ(sharedData->getPopupWindow(), popup);
    opener->refuse = false;
    EXPECT_EQ(takeChain(popup->runEvent("close-window")), std::vector<std::string>{});
    // The opener counts every "popup-closed" it received, the refused one included, hence 2.
    EXPECT_EQ(opener->closed, 2);
    EXPECT_EQ(GetUserFocusWindow(), host.window);
    EXPECT_EQ(sharedData->getPopupWindow(), nullptr);
    // The tree is released through the bridge's queue, so it can still be found until the loop
    // runs.
    runLoop(); // the bridge releases the popup's tree
    EXPECT_EQ(ui->findObjectInternal(".popup"), nullptr);
}

// --- Platform events ---

class WindowEventsTest : public WindowTest {
protected:
    // The window's content starts at (300, 200) and is 200 by 150, so the injected points at (350,
    // 250) fall inside it. The log is cleared so each test sees only its own window events.
    void SetUp() override {
        WindowTest::SetUp();
        window = openWindow("main", 200, 150, {{"window-x", "300"}, {"window-y", "200"}});
        ASSERT_TRUE(window->isNativeCreated);
        CRecordingWindow::Log.clear();
    }
    CWindow* window = nullptr;
};

TEST_F(WindowEventsTest, MouseButtons) {
    // A primary click with the control key is reported as a simulated right click: is-button-r is
    // 1, is-button-l is 0, and is-ctrl stays 0. Coordinates are formatted with four decimals.
    ASSERT_EQ(InjectMouseDown(350, 250, kEventMouseButtonPrimary, controlKey), noErr);
    InjectMouseUp(350, 250, kEventMouseButtonPrimary, controlKey);
    std::vector<Seen> buttons = seen("mouse-button");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].params, (std::map<std::string, std::string>{
                                     {"button", "82"}, {"is-alt", "0"}, {"is-button-down", "1"},
                                     {"is-button-l", "0"}, {"is-button-r", "1"}, {"is-ctrl", "0"},
                                     {"is-double-click", "0"}, {"is-right-click-simulated", "1"},
                                     {"is-shift", "0"}, {"x", "350.0000"}, {"y", "250.0000"}}));
    // The matching up event carries a different button value and no is-right-click-simulated entry
    // at all.
    EXPECT_EQ(buttons[1].params["button"], "76");
    EXPECT_EQ(buttons[1].params["is-button-down"], "0");
    EXPECT_EQ(buttons[1].params["is-button-l"], "0");
    EXPECT_EQ(buttons[1].params.count("is-right-click-simulated"), 0u);

    CRecordingWindow::Log.clear();
    // Advancing the loop clock by one second keeps these clicks from pairing with the earlier ones
    // as a double click.
    GetMainEventLoop()->advance(1.0); // a new run of clicks
    // Four clicks at one point give downs marked 0, 1, 0, 1. The third click starts a new pair
    // instead of counting as a triple.
    for (int i = 0; i < 4; ++i) {
        InjectMouseDown(350, 250, kEventMouseButtonPrimary);
        InjectMouseUp(350, 250, kEventMouseButtonPrimary);
    }
    std::vector<std::string> doubles;
    for (const Seen& s : seen("mouse-button"))
        if (s.params.at("is-button-down") == "1")
            doubles.push_back(s.params.at("is-double-click"));
    EXPECT_EQ(doubles, (std::vector<std::string>{"0", "1", "0", "1"}));

    CRecordingWindow::Log.clear();
    // The wheel reports only a direction: a raw 0 comes out as -1 and a raw 3 as 1.
    InjectMouseWheel(350, 250, 0);
    InjectMouseWheel(350, 250, 3);
    std::vector<Seen> wheels = seen("mouse-wheel");
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].params["delta"], "-1");
    EXPECT_EQ(wheels[1].params["delta"], "1");
}

TEST_F(WindowEventsTest, KeysGoToTheWindowOnlyWithThePlatformFocus) {
    // Adds the keyboard hook's two event types to the window's handler so key events can reach it.
    AddEventTypesToHandler(window->windowHandler, 2, kor::CKeyboardHook::HookedEvents);
    // eventNotHandledErr passes the key on to the host, and no key-press is recorded.
    EXPECT_EQ(InjectKeyDown(0x24, U"\r"), eventNotHandledErr) << "no focus yet: the host gets it";
    EXPECT_TRUE(seen("key-press").empty());
    InjectUserFocus(window->nativeWindow);
    EXPECT_TRUE(window->hasKeyboardFocus);
    struct Key {
        UInt32 virtualKey;
        std::u32string text;
        int keycode;
    };
    // Return and the keypad's 0x4C both give kKeyEnter. Text outside the BMP arrives as a
    // surrogate pair and is reported as the whole code point 0x1F600, while a BMP character is
    // reported as itself.
    const Key keys[] = {{0x24, U"\r", kor::kKeyEnter},     {0x4C, U"\x03", kor::kKeyEnter},
                        {0x35, U"\x1b", kor::kKeyEscape},  {0x00, U"a", 'a'},
                        {0x00, U"\U0001F600", 0x1F600},         {0x00, U"\x7F04", 0x7F04}};
    for (const Key& k : keys) {
        CRecordingWindow::Log.clear();
        EXPECT_EQ(InjectKeyDown(k.virtualKey, k.text), noErr);
        std::vector<Seen> presses = seen("key-press");
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].params["keycode"], std::to_string(k.keycode));
    }
    // A lone high surrogate with no low half is turned into U+FFFD.
    const uint16_t lone[] = {0xD83D};
    EXPECT_EQ(kor::keyTextCodePoint(lone, 1), 0xFFFD);
}

TEST_F(WindowEventsTest, ACloseDuringACaptureIsRefused) {
    // A capture on the window's root view makes the close request be refused: the live count still
    // includes this window. The path is cleared afterwards so teardown is not refused too.
    sharedData->capturedViewPath = rootOf(window)->getFullName();
    InjectCloseRequest(window->nativeWindow);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore + 1);
    sharedData->capturedViewPath = CString();
}

// The handler that runs before the window's own on a click: it releases the window.
OSStatus releaseOnClick(EventHandlerCallRef, EventRef, void* userData) {
    // userData is the root view passed at install time, so the whole tree goes on the first click.
    static_cast<CObject*>(userData)->release();
    return noErr;
}

// Handlers installed later run first. Reinstalling the window's handler puts it above the
// releaser, so the window passes the click on to the releaser and must see afterwards that it is
// gone instead of sending "mouse-button".
TEST_F(WindowEventsTest, AWindowReleasedByTheNextHandlerGetsNoMouseButton) {
    // The window's handler goes back on top of a handler that releases its tree.
    RemoveEventHandler(window->windowHandler);
    EventHandlerRef releaser = nullptr;
    const EventTypeSpec click = {kEventClassMouse, kEventMouseDown};
    InstallEventHandler(GetWindowEventTarget(window->nativeWindow), &releaseOnClick, 1, &click, rootOf(window),
                        &releaser);
    // Reinstalled with the same proc and all ten WinEvents types, and the new reference is stored
    // back into windowHandler.
    InstallEventHandler(GetWindowEventTarget(window->nativeWindow), window->handlerProc, 10, CWindow::WinEvents,
                        window, &window->windowHandler);
    EXPECT_EQ(InjectMouseDown(350, 250, kEventMouseButtonPrimary), noErr);
    EXPECT_TRUE(seen("mouse-button").empty());
    // The tree is gone at once, not through the bridge, and its native window has been disposed.
    EXPECT_EQ(ui->findObjectInternal(".main"), nullptr);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
}

// --- Rendering ---

class RenderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A main window that exports its draw load. Draining the loop runs the first display pass,
        // so each test starts with every sector already painted.
        window = openWindow("main", 540, 373, {}, {{"is-export-draw-load", "true"}, {"is-main-window", "true"}});
        ASSERT_TRUE(window->isNativeCreated);
        drainMainLoop();
    }
    std::string drawLoad() { return str(window->getStringAttribute("draw-load", CString())); }
    CWindow* window = nullptr;
};

TEST_F(RenderTest, PassesWithoutMarksCornersAndPaintLists) {
    window->listenObject(window->getFullName(), "render", "render");
    // The window listens to its own "render", which records one entry per pass.
    EXPECT_EQ(list(window->paintList), std::vector<int>{}) << "the first paint took every sector";
    CRecordingWindow::Log.clear();
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    EXPECT_EQ(seen("render").size(), 1u);
    EXPECT_EQ(list(window->paintList), std::vector<int>{});

    CPaintView* v = box(rootOf(window), "v", 100, 100, 60, 60);
    window->render();
    // The paint list is emptied by hand after the box's first draw, so only the marks from the
    // next redraw show.
    window->paintList.setItemCount(0);
    v->redrawArea(kor::CRectangle{20, 20, 16, 16}); // window (120, 120) to (136, 136)
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    // The 16 by 16 area straddles x 128 and y 128, so it touches four sectors. The indices fit
    // 128-pixel sectors in rows of five: 0 and 1 in the first row, 5 and 6 in the second.
    EXPECT_EQ(list(window->paintList), (std::vector<int>{0, 5, 1, 6})) << "in the order they were marked";
    // The display pass posted by render paints the listed sectors and empties the list.
    drainMainLoop(); // the display pass paints them
    EXPECT_EQ(list(window->paintList), std::vector<int>{});

    // While the map is resizing a pass still sends "render" but draws nothing.
    v->redraw();
    // With isResizing set, the pending redraw of v stays pending. Clearing it lets the next pass
    // mark the same four sectors, since v (100 to 160) also crosses 128 both ways.
    window->sectorMap->isResizing = 1;
    CRecordingWindow::Log.clear();
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    EXPECT_EQ(seen("render").size(), 1u);
    EXPECT_EQ(list(window->paintList), std::vector<int>{});
    window->sectorMap->isResizing = 0;
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    EXPECT_EQ(list(window->paintList), (std::vector<int>{0, 5, 1, 6}));
}

TEST_F(RenderTest, DrawLoadAndStaticViewUpdate) {
    // Each case fills the sample list, sets the bitmap's draw counter and runs one pass. The first
    // two fix the scale: a counter of 2,000,000 reads 100% and 100,000 reads 5%.
    struct Case {
        std::vector<double> before;
        int drawLoad;
        const char* figure;
    };
    const Case cases[] = {
        {{}, 2000000, "100.0000%"},
        {{}, 100000, "5.0000%"},
        {{1.0, 9.0}, 40000, "9.0000%"}, // peak above the mean
        {{100.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "5.0000%"}, // the mean
        {std::vector<double>(20, 1.0), 0, "1.0000%"}, // 21 samples: the oldest goes
    };
    for (const Case& c : cases) {
        // Samples are reset per case so earlier passes don't leak into the figure.
        window->drawLoadSamples.setItemCount(0);
        for (double s : c.before)
            window->drawLoadSamples.add(s);
        kor::CLinearBitmap::DrawLoad = c.drawLoad;
        ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
        EXPECT_EQ(drawLoad(), c.figure);
        // However many samples were preset, the list holds at most 20 after the pass.
        EXPECT_LE(window->drawLoadSamples.getCount(), 20);
        EXPECT_EQ(kor::CLinearBitmap::DrawLoad, 0) << "a main window starts the count again";
    }
    // Pairs of age in seconds and expected figure. They fit 1 - age / 2 floored at zero: 0.025
    // gives 0.9875, 1 gives 0.5, and 2 or more give 0.
    const std::pair<double, double> ages[] = {{0.025, 0.9875}, {1.0, 0.5}, {2.0, 0.0}, {5.0, 0.0}};
    for (const auto& [age, figure] : ages) {
        // Backdating the draw time sets the age the next pass measures.
        window->staticViewDrawTime = CFAbsoluteTimeGetCurrent() - age;
        ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
        EXPECT_NEAR(window->getDoubleAttribute("static-view-update", -1), figure, 1e-9) << age;
    }
}

// The snapshot of sector 0 holds the static views drawn under the dynamic one. A redraw of a view
// above is served by restoring the snapshot and redrawing that view. A redraw of a view under the
// dynamic one drops the snapshot, so the whole sector is drawn again and a new snapshot is taken.
TEST_F(RenderTest, AStaticViewUnderADynamicOneRedrawsTheWholeSector) {
    CPaintView* under = box(rootOf(window), "under", 10, 10, 40, 40);
    CPaintView* dynamic = box(rootOf(window), "dynamic", 20, 20, 40, 40, {{"is-dynamic", "true"}});
    CPaintView* above = box(rootOf(window), "above", 30, 30, 10, 10);
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    kor::CSectorMap::CSector* sector = window->sectorMap->sectors[0];
    EXPECT_TRUE(sector->hasSnapshot);
    const int drawsUnder = under->draws, drawsAbove = above->draws;
    above->redrawArea(kor::CRectangle{0, 0, 5, 5});
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    EXPECT_EQ(under->draws, drawsUnder) << "restored from the snapshot";
    EXPECT_GT(above->draws, drawsAbove);
    under->redraw();
    // Only the update calculation runs here, and it already drops the snapshot before anything is
    // drawn.
    EXPECT_EQ(takeChain(window->renderCalcUpdates()), std::vector<std::string>{});
    EXPECT_FALSE(sector->hasSnapshot) << "the snapshot held the old picture of this view";
    ASSERT_EQ(takeChain(window->render()), std::vector<std::string>{});
    EXPECT_GT(under->draws, drawsUnder);
    EXPECT_TRUE(sector->hasSnapshot);
    (void)dynamic;
}

// --- Placement ---

class WindowPlacementTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The opener box lies at (40, 50), 100 by 20, in the main window's root view, and every
        // popup below names it as its opener.
        main = openWindow("main", 540, 373);
        opener = box(rootOf(main), "opener", 40, 50, 100, 20);
    }
    // Makes the popup without a native window, puts the placement attributes on its root view, and
    // sets the fields the alignment reads. updateWindowAlignment can then run on its own, before
    // any content-ready.
    CWindow* popup(const char* alignment, Attributes more = {}) {
        std::vector<std::pair<const char*, const char*>> attributes = {
            {"is-popup-window", "true"}, {"opener", "ui.main.opener"}, {"window-x", "300"},
            {"window-y", "200"}, {"window-alignment", alignment}};
        for (const auto& a : more)
            attributes.push_back(a);
        CMap<CString, CAttribute> map;
        CWindow* made = openWindow("popup", 200, 150, {}, {}, false);
        for (const auto& [k, v] : attributes)
            rootOf(made)->setAttribute(k, CString(v), false);
        made->constrainY = rootOf(made)->getDoubleAttribute("constrain-y", 0.0);
        made->isPopupWindow = true;
        made->setAttribute("x", 300, false);
        made->setAttribute("y", 200, false);
        made->originX = 300;
        made->originY = 200;
        return made;
    }
    CWindow* main = nullptr;
    CPaintView* opener = nullptr;
};

TEST_F(WindowPlacementTest, AlignmentsToTheOpenerAndTheCursor) {
    struct Case {
        const char* alignment;
        double x, y;
        SInt16 left, top;
    };
    // The cursor position that the "cursor" alignment starts from.
    sharedData->hidInfo.cursorX = 612.0;
    sharedData->hidInfo.cursorY = 407.0;
    // "cursor" lands five and three pixels past (612, 407). "left" puts the popup's 200-pixel
    // width and the opener's x of 40 to the left of x 300, which gives 60. "bottom-local-center"
    // gives 300 + 50 - 100, which is 250.
    const Case cases[] = {{"right", 800, 130, 800, 130},
                          {"center", 430, 241.5, 430, 241},
                          {"cursor", 617, 410, 617, 410},
                          {"left", 300 - 40 - 200, 130, 60, 130},
                          {"bottom-local-center", 300 + 50 - 100, 200, 250, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        CWindow* w = popup(c.alignment);
        // Alignment alone only moves originX and originY; no native window exists yet.
        ASSERT_EQ(takeChain(w->updateWindowAlignment()), std::vector<std::string>{});
        EXPECT_DOUBLE_EQ(w->originX, c.x);
        EXPECT_DOUBLE_EQ(w->originY, c.y);
        // Creation aligns again from the same base, then the bounds take whole pixels.
        ASSERT_EQ(takeChain(w->runEvent("content-ready")), std::vector<std::string>{});
        const Rect content = contentOf(w->nativeWindow);
        // The fractional 241.5 of "center" becomes a top of 241 once the bounds are whole pixels.
        EXPECT_EQ(content.left, c.left);
        EXPECT_EQ(content.top, c.top);
        w->destroyWindow();
        rootOf(w)->release();
    }
}

// With "bottom", the popup's bottom edge sits on constrain-y. A height of 150 puts the top at 350,
// and growing to 180 moves the top to 320 while the bottom stays at 500.
TEST_F(WindowPlacementTest, ABottomPopupKeepsItsBottomEdgeAsItGrows) {
    CWindow* w = popup("bottom", {{"constrain-y", "500"}});
    ASSERT_EQ(takeChain(w->runEvent("content-ready")), std::vector<std::string>{});
    EXPECT_EQ(contentOf(w->nativeWindow).top, 350);
    ASSERT_EQ(takeChain(rootOf(w)->setAttribute("height", CString("180"), true)), std::vector<std::string>{});
    // The delayed operations apply the new height but only mark the window's bounds as pending.
    // The native bounds move on the next render.
    ASSERT_EQ(takeChain(rootOf(w)->viewArea->updateDelayedOperations()), std::vector<std::string>{});
    EXPECT_TRUE(w->isBoundsPending) << "only marked until the next pass";
    EXPECT_EQ(contentOf(w->nativeWindow).top, 350);
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    EXPECT_EQ(contentOf(w->nativeWindow).top, 320);
    EXPECT_EQ(contentOf(w->nativeWindow).bottom, 500);
}

TEST_F(WindowPlacementTest, AnUnknownAlignmentIsRefused) {
    // Matching is case-sensitive, so "Center" is refused like the empty string. The message quotes
    // the value, and no native window is made.
    for (const char* alignment : {"Center", ""}) {
        CWindow* w = popup(alignment);
        EXPECT_EQ(takeFirstErrorLine(w->runEvent("content-ready")),
                  std::string("Invalid window alignment '") + alignment + "'");
        EXPECT_FALSE(w->isNativeCreated);
        rootOf(w)->release();
    }
}

// --- A whole window ---

TEST_F(WindowTest, AnEditorWindowRendersEverySectorAndOnlyWhatChanges) {
    // Posted events are counted before the window opens, so the display pass can be singled out
    // afterwards.
    const size_t posted = GetMainEventLoop()->postedEventCount();
    auto* bridge = static_cast<kor::CUIEventBridge*>(static_cast<kor::CStdEventBridge*>(ui)->getBridge());
    CWindow* w = openWindow("main", 540, 373, {{"window-x", "100"}, {"window-y", "100"}}, {}, false);
    CPaintView* fill = box(rootOf(w), "fill", 200, 150, 300, 200, {{"color", "Fore"}, {"paint-fill", "1"}});
    CPaintView* dynamic = box(rootOf(w), "dynamic", 10, 10, 100, 100,
                              {{"color", "Glass"}, {"is-dynamic", "true"}, {"paint-fill", "1"}});
    ASSERT_EQ(takeChain(w->runEvent("content-ready")), std::vector<std::string>{});
    // 540 by 373 gives 15 sectors, five columns by three rows of 128 pixels.
    EXPECT_EQ(w->sectorMap->columns * w->sectorMap->rows, 15);
    EXPECT_EQ(list(w->paintList), std::vector<int>{}) << "shown: every sector was drawn at once";
    // Showing draws the pane once, with every sector painted in that one draw.
    EXPECT_EQ(GetControlDrawCountForTesting(w->userPane), 1);
    EXPECT_EQ(bridge->getQueuedCount(), 0) << "nothing on the render path goes through the bridge";
    EXPECT_EQ(GetMainEventLoop()->postedEventCount(), posted + 1) << "only the display pass";
    drainMainLoop();
    Framebuffer picture;
    ASSERT_EQ(CopyWindowFramebuffer(w->nativeWindow, &picture), noErr);
    // Skips the first byte of each pixel and reads the next three as red, green and blue.
    auto at = [&](int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(5, 5), colorOf("Back"));
    EXPECT_EQ(at(50, 50), colorOf("Glass"));
    EXPECT_EQ(at(300, 250), colorOf("Fore"));
    EXPECT_EQ(at(539, 372), colorOf("Back"));

    // A state change of the dynamic view redraws its sectors only.
    ASSERT_EQ(takeChain(dynamic->setAttribute("color", CString("Fore"), true)), std::vector<std::string>{});
    const int fillDraws = fill->draws;
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    EXPECT_EQ(list(w->paintList), std::vector<int>{0});
    EXPECT_EQ(fill->draws, fillDraws);
    drainMainLoop();
    ASSERT_EQ(CopyWindowFramebuffer(w->nativeWindow, &picture), noErr);
    EXPECT_EQ(at(50, 50), colorOf("Fore"));

    // Closing leaves no window, and the tree goes through the bridge.
    ASSERT_EQ(takeChain(w->runEvent("close-window")), std::vector<std::string>{});
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    runLoop();
    EXPECT_EQ(ui->findObjectInternal(".main"), nullptr);
    EXPECT_EQ(sharedData->windowPaths.getCount(), 0);
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

TEST_F(WindowTest, AHelperWindowHasAGroupInFrontOfTheUtilityWindows) {
    // A helper window gets a window group of its own, set on its native window.
    CWindow* helper = openWindow("helper", 200, 100, {{"is-helper-window", "true"}});
    ASSERT_TRUE(helper->isNativeCreated);
    ASSERT_NE(helper->windowGroup, nullptr);
    EXPECT_EQ(GetWindowGroup(helper->nativeWindow), helper->windowGroup);
    CWindow* tool = openWindow("tool", 200, 100);
    // The tool window opened later still lies behind the helper because the helper's group is in
    // front.
    EXPECT_EQ(GetWindowList(), helper->nativeWindow) << "its group lies in front of the utility windows";
    EXPECT_EQ(GetNextWindow(helper->nativeWindow), tool->nativeWindow);
    EXPECT_EQ(sharedData->getRealFocusedWindow(), helper);
    helper->destroyWindow();
    // Destroying the native window also drops its group and clears the pointer.
    EXPECT_EQ(helper->windowGroup, nullptr);
}

TEST_F(WindowTest, OriginsMoveAtOnceAreClampedAndKeptOnTheScreen) {
    CWindow* w = openWindow("w", 200, 100, {{"window-x", "300"}, {"window-y", "200"}});
    EXPECT_EQ(contentOf(w->nativeWindow).left, 300);
    // Passing true applies x at once: the content's left edge moves to 410 without waiting for a
    // render pass.
    ASSERT_EQ(takeChain(w->setAttribute("x", 410, true)), std::vector<std::string>{});
    EXPECT_EQ(contentOf(w->nativeWindow).left, 410) << "x moves the window at once";
    // Origins beyond the 16-bit range are clamped, not wrapped.
    w->originX = 70000;
    // Marking the bounds pending makes updateWindowBoundsReal apply originX. After the clamp the
    // left edge is still positive, and x is then set back to 410 for the steps below.
    w->isBoundsPending = true;
    w->updateWindowBoundsReal();
    EXPECT_GT(contentOf(w->nativeWindow).left, 0);
    ASSERT_EQ(takeChain(w->setAttribute("x", 410, true)), std::vector<std::string>{});
    // The screen constraint slides a window back onto the screen.
    ASSERT_EQ(takeChain(w->setAttribute("y", -500, true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(w->runEvent("constrain-window")), std::vector<std::string>{});
    EXPECT_GE(contentOf(w->nativeWindow).top, kHeadlessMenuBarHeight);
    EXPECT_EQ(w->getIntAttribute("y", 0), contentOf(w->nativeWindow).top);
    // The origin read back from the platform.
    ASSERT_EQ(takeChain(w->runEvent("update-window-origin")), std::vector<std::string>{});
    // "actual-x" is the origin the platform reports, which matches the 410 set last.
    EXPECT_DOUBLE_EQ(w->getDoubleAttribute("actual-x", 0), 410.0);
}

// With a popup open, deactivating the main window sends "deactivate-window" to the popup's window
// object instead, and the focus stays on the popup. Giving the focus back to the main window makes
// the popup lose it. That sends "focus-lost", has the opener close it once, destroys its native
// window, and releases its tree on the next loop run.
TEST_F(WindowEventsTest, APopupThatLosesTheFocusClosesAndDeactivationReachesThePopup) {
    COpenerView* opener = add<COpenerView>(rootOf(window), "opener", {}, "test:opener");
    CWindow* popup = openWindow("popup", 100, 80, {{"is-popup-window", "true"}, {"opener", "ui.main.opener"}});
    ASSERT_EQ(sharedData->getPopupWindow(), popup);
    sharedData->setMainAppWindow(window);
    CRecordingWindow::Log.clear();
    InjectActivation(window->nativeWindow);
    InjectActivation(nullptr); // the main window loses its activation
    std::vector<Seen> deactivations = seen("deactivate-window");
    ASSERT_EQ(deactivations.size(), 1u);
    EXPECT_EQ(deactivations[0].window, "ui.popup.window-renderer");
    EXPECT_EQ(GetUserFocusWindow(), popup->nativeWindow);
    InjectUserFocus(window->nativeWindow); // the popup loses the focus
    EXPECT_EQ(seen("focus-lost").size(), 1u);
    EXPECT_EQ(opener->closed, 1);
    EXPECT_FALSE(popup->isNativeCreated);
    runLoop();
    EXPECT_EQ(ui->findObjectInternal(".popup"), nullptr);
}


// A host window without compositing: the pane is embedded in the host's control,
// sectors are invalidated in the window and drawn through its update event; the
// main window polls the mouse on each pass.
TEST_F(WindowTest, ANonCompositingHostDrawsThroughTheWindowUpdateAndIsPolled) {
    // The host's window gets no compositing attribute, so isCompositing ends up false for the
    // embedded pane.
    HostWindow host(Rect{100, 100, 400, 500}, kWindowStandardHandlerAttribute);
    windowsBefore = GetLiveWindowCount();
    root->setAttribute("ParentWindow", static_cast<void*>(host.window), false);
    root->setAttribute("ParentControl", static_cast<void*>(host.control), false);
    CWindow* w = openWindow("main", 300, 200, {}, {{"is-main-window", "true"}}, false);
    // The fill covers x 140 to 200 and y 20 to 170, which the pixel checks below probe on both
    // sides of its bottom edge.
    box(rootOf(w), "fill", 140, 20, 60, 150, {{"color", "Fore"}, {"paint-fill", "1"}});
    ASSERT_EQ(takeChain(w->runEvent("content-ready")), std::vector<std::string>{});
    EXPECT_TRUE(w->isEmbedded);
    EXPECT_FALSE(w->isCompositing);
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
    ControlRef container = nullptr;
    ASSERT_EQ(GetSuperControl(w->userPane, &container), noErr);
    EXPECT_EQ(container, host.control);
    // The first pass invalidated every sector in the window; the display pass
    // sends the update, which blits them through the port's context.
    EXPECT_EQ(list(w->paintList).size(), 6u);
    const int displays = GetWindowDisplayCountForTesting(host.window);
    drainMainLoop();
    EXPECT_EQ(GetWindowDisplayCountForTesting(host.window), displays + 1);
    EXPECT_EQ(list(w->paintList), std::vector<int>{});
    // The context used to blit during the update is not kept once the update is done.
    EXPECT_EQ(w->drawContext, nullptr);
    Framebuffer picture;
    ASSERT_EQ(CopyWindowFramebuffer(host.window, &picture), noErr);
    auto at = [&](int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(5, 5), colorOf("Back"));
    EXPECT_EQ(at(150, 30), colorOf("Fore")) << "upright: the flip of the port's context is undone";
    EXPECT_EQ(at(150, 165), colorOf("Fore"));
    EXPECT_EQ(at(150, 175), colorOf("Back"));
    EXPECT_EQ(at(299, 199), colorOf("Back"));
    // Black beyond x 300: the pane paints only the editor's own size.
    EXPECT_EQ(at(320, 100), (RGB{0, 0, 0})) << "nothing beyond the editor's size";

    // One changed view: one sector invalidated, only its rectangle of the window.
    auto* fill = dynamic_cast<CPaintView*>(rootOf(w)->findObjectInternal(".fill"));
    ASSERT_EQ(takeChain(fill->setAttribute("color", CString("Glass"), true)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    // The fill lies in column 1, so with three columns it marks sectors 1 and 4. Only that column
    // is invalidated, from x 128 to 256.
    EXPECT_EQ(list(w->paintList), (std::vector<int>{1, 4}));
    EXPECT_EQ(GetWindowInvalidRegionForTesting(host.window).bounds(), (PixelRect{128, 0, 256, 256}));
    drainMainLoop();
    ASSERT_EQ(CopyWindowFramebuffer(host.window, &picture), noErr);
    EXPECT_EQ(at(150, 30), colorOf("Glass"));

    // The poll: a pass of this window reads the mouse and, when it moved, handles
    // a move there (the view under it becomes the hover view).
    // (The injected move reaches the window too: the record is set back to where
    // it saw the mouse before, as when the host kept the move to itself.)
    InjectMouseMove(260, 240, shiftKey);
    // The hover view and the recorded cursor x and shift state are set back by hand. The next pass
    // must then find a move by polling the mouse.
    ASSERT_EQ(takeChain(sharedData->setHoverView(nullptr)), std::vector<std::string>{});
    sharedData->hidInfo.cursorX = 10;
    sharedData->hidInfo.isShift = 0;
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    // The poll handled a move at the real mouse position: the view under it heads the hover chain,
    // shift is read again from the modifiers, and eventCursorX is 260.
    ASSERT_EQ(sharedData->hoverChain.getCount(), 2);
    EXPECT_EQ(str(sharedData->hoverChain[0]), "ui.main.fill");
    EXPECT_TRUE(sharedData->hidInfo.isShift);
    EXPECT_DOUBLE_EQ(sharedData->hidInfo.eventCursorX, 260.0);
    ASSERT_EQ(takeChain(sharedData->setHoverView(nullptr)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    // The second pass compares the mouse with what the first poll recorded and finds no move, so
    // no hover is set.
    EXPECT_EQ(sharedData->hoverChain.getCount(), 0) << "the mouse did not move since";
    w->destroyWindow();
    EXPECT_EQ(GetLiveWindowCount(), windowsBefore);
}

TEST_F(WindowTest, ACompositingWindowIsNotPolled) {
    HostWindow host;
    root->setAttribute("ParentWindow", static_cast<void*>(host.window), false);
    root->setAttribute("ParentControl", static_cast<void*>(host.control), false);
    CWindow* w = openWindow("main", 300, 200, {}, {{"is-main-window", "true"}});
    ASSERT_TRUE(w->isCompositing);
    // The point lies outside the host's window, so only polling could report it. A compositing
    // window does not poll, so no "mouse-move" appears and the cursor record keeps its old x.
    InjectMouseMove(600, 50); // outside the host's window: no platform event reaches it
    CRecordingWindow::Log.clear();
    ASSERT_EQ(takeChain(w->render()), std::vector<std::string>{});
    EXPECT_TRUE(seen("mouse-move").empty());
    EXPECT_NE(sharedData->hidInfo.cursorX, 600.0);
}

// A window renders from its timer or from the refresh entry, never both.
TEST_F(WindowTest, BuiltinRefreshMovesTheRenderingOfAHostDrivenMainWindowToTheRefreshEntry) {
    // Only when builtin refresh, "is-plugin-vst" and "is-main-window" are all true does the render
    // move from the timer to handleRefresh. Each of the other cases leaves out at least one of the
    // three.
    struct Case {
        bool builtinRefresh, pluginVst, mainWindow;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, false, true},
                          {false, true, true},   {true, true, true}};
    auto* settings = dynamic_cast<kor::CGlobalSettings*>(ui->findObjectInternal(".global-settings"));
    ASSERT_NE(settings, nullptr);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.builtinRefresh) + std::to_string(c.pluginVst) + std::to_string(c.mainWindow));
        const std::string name = "w" + std::to_string(n++);
        CWindow* w = openWindow(name.c_str(), 100, 100, {},
                                {{"is-plugin-vst", c.pluginVst ? "true" : "false"},
                                 {"is-main-window", c.mainWindow ? "true" : "false"}});
        // The setting changes after the window was opened, and the next tick follows it, so the
        // choice is made on each tick rather than at creation.
        ASSERT_EQ(takeChain(settings->setAttribute("builtin-refresh", c.builtinRefresh ? 1 : 0, true)),
                  std::vector<std::string>{});
        w->listenObject(w->getFullName(), "render", "render");
        const bool hostDriven = c.builtinRefresh && c.pluginVst && c.mainWindow;
        CRecordingWindow::Log.clear();
        ASSERT_EQ(takeChain(w->runEvent("render-timer")), std::vector<std::string>{});
        EXPECT_EQ(seen("render").size(), hostDriven ? 0u : 1u) << "the timer";
        CRecordingWindow::Log.clear();
        w->handleRefresh();
        EXPECT_EQ(seen("render").size(), hostDriven ? 1u : 0u) << "the refresh entry";
        rootOf(w)->release();
    }
    // The global setting is set back to 0 so tests that follow render from their timers.
    ASSERT_EQ(takeChain(settings->setAttribute("builtin-refresh", 0, true)), std::vector<std::string>{});
}

// The window of the view under which a window's root view was made.
TEST_F(WindowTest, TheParentWindowIsTheWindowOfTheViewThatHoldsTheRoot) {
    CWindow* main = openWindow("main", 300, 200, {}, {}, false);
    CPaintView* holder = box(rootOf(main), "holder", 10, 10, 50, 50);
    // Creates a child root view under the given parent, 80 by 60, and runs its delayed operations.
    // Only then is the window object added to it.
    auto makeRoot = [&](CObject* parent, const char* name) {
        CMap<CString, CAttribute> attributes =
            attributeMap({{"is-root-view", "true"}, {"width", "80"}, {"height", "60"}, {"palette", "Default"}});
        CObject* made = nullptr;
        EXPECT_EQ(takeChain(parent->createChild(made, "test:paint", name, false, nullptr, &attributes)),
                  std::vector<std::string>{});
        auto* view = dynamic_cast<CView*>(made);
        view->viewArea->addToUpdateList();
        EXPECT_EQ(takeChain(view->viewArea->updateDelayedOperations()), std::vector<std::string>{});
        return add<CWindow>(view, "window-renderer", {}, "ui:window-renderer");
    };
    CWindow* inner = makeRoot(holder, "inner");
    ASSERT_NE(inner, nullptr);
    // inner's root view was made under holder, so its parent window is holder's window, main.
    EXPECT_EQ(inner->getParentWindow(), main);
    EXPECT_EQ(main->getParentWindow(), nullptr) << "a root made under no view";
    // Missing links give none: a root whose root view names no window, or a stale path.
    CWindow* deeper = makeRoot(rootOf(inner)->findObjectInternal("."), "deeper");
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(deeper->getParentWindow(), inner);
    // The parent window is found through the "window" attribute of the root view. A path to no
    // object, or an empty path, gives no parent window.
    rootOf(inner)->setAttribute("window", CString("ui.gone"), false);
    EXPECT_EQ(deeper->getParentWindow(), nullptr);
    rootOf(inner)->setAttribute("window", CString(), false);
    EXPECT_EQ(deeper->getParentWindow(), nullptr);
}

// The mouse leaving the pane's tracking area is the window's "mouse-exit"; other
// areas on the pane are not.
TEST_F(WindowTest, LeavingThePaneIsAMouseExit) {
    HostWindow host;
    root->setAttribute("ParentWindow", static_cast<void*>(host.window), false);
    root->setAttribute("ParentControl", static_cast<void*>(host.control), false);
    CWindow* w = openWindow("main", 300, 200, {}, {{"is-main-window", "true"}});
    HIViewTrackingAreaRef other = nullptr;
    // A second tracking area on the same pane, whose exits must not count as the window's.
    ASSERT_EQ(HIViewNewTrackingArea(w->userPane, nullptr, 2, &other), noErr);
    InjectMouseMove(150, 150); // inside the pane (the host's content starts at 100, 100)
    CRecordingWindow::Log.clear();
    // Local y 250 is below the 200-pixel pane, so the mouse left the pane's own area and exactly
    // one "mouse-exit" is sent.
    InjectMouseMove(150, 350); // below the editor, still in the host's window
    EXPECT_EQ(seen("mouse-exit").size(), 1u);
    CRecordingWindow::Log.clear();
    // A further move while already outside sends no second exit, and the other area adds none
    // either.
    InjectMouseMove(160, 360);
    EXPECT_TRUE(seen("mouse-exit").empty());
    HIViewDisposeTrackingArea(other);
    w->destroyWindow();
}

} // namespace
} // namespace kortest
