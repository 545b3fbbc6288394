// Where windows are and which is in front: the screen and its constraint, the
// structure around the content, FindWindow, window groups, recorded modality, the
// cursor calls and the clock that animations read.
#include <gtest/gtest.h>

#include "Platform/CoreFoundation.h"
#include "Platform/Cursor.h"
#include "Platform/EventLoop.h"
#include "Platform/InputInjection.h"
#include "Platform/MacWindows.h"
#include "Support/HeadlessWindows.h"

namespace {

using kortest::EventRecorder;

// A window made for one test and disposed with it.
struct Window {
    // Passes the copied content rectangle to CreateNewWindow. A failed creation is reported, but
    // the test goes on with ref still null.
    Window(WindowClass windowClass, WindowAttributes attributes, Rect content) {
        EXPECT_EQ(CreateNewWindow(windowClass, attributes, &content, &ref), noErr);
    }
    // Disposal at scope end keeps each test's windows out of later tests' window lists and
    // FindWindow hits.
    ~Window() { DisposeWindow(ref); }
    // With copying deleted, no two Window objects can dispose the same WindowRef.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    WindowRef ref = nullptr;
};

// With no title bar, the structure of these windows equals their content: the structure test
// expects a title bar of 0 for them. The constants test pins this combination as 0x2080200.
constexpr WindowAttributes Own =
    kWindowStandardHandlerAttribute | kWindowCompositingAttribute | kWindowNoTitleBarAttribute;

// Rect braces run top, left, bottom, right. So Rect{24, 0, 1080, 1920} is top 24, left 0, bottom
// 1080, right 1920.
bool sameRect(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The expected area is a 1920 by 1080 main screen without the 24-pixel menu bar at its top.
TEST(WindowPlacement, TheScreenAndItsAvailableArea) {
    Rect area{};
    ASSERT_EQ(GetAvailableWindowPositioningBounds(GetMainDevice(), &area), noErr);
    EXPECT_TRUE(sameRect(area, Rect{24, 0, 1080, 1920}));
}

// A window that overhangs is shifted, not resized. Corner case {1000, 1900, 1150, 2100}, 150 high
// and 200 wide: bottom 1150 passes 1080, so it moves up to 930..1080; right 2100 passes 1920, so
// it moves left to 1720..1920. When it is larger than the area, the top-left corner wins: {-50,
// -50, 1200, 2500} keeps its 1250 by 2550 size from {24, 0}.
TEST(WindowPlacement, ConstrainingKeepsARegionOnTheAvailableArea) {
    const struct {
        const char* what;
        Rect content;
        WindowRegionCode region;
        // For the content region this is also the content bounds the window must end up with.
        Rect expected; // of the region
    } cases[] = {
        {"the corner case", {1000, 1900, 1150, 2100}, kWindowContentRgn, {930, 1720, 1080, 1920}},
        {"above the menu bar", {0, 10, 100, 110}, kWindowContentRgn, {24, 10, 124, 110}},
        {"already inside", {300, 400, 500, 700}, kWindowContentRgn, {300, 400, 500, 700}},
        {"larger than the screen", {-50, -50, 1200, 2500}, kWindowContentRgn, {24, 0, 1274, 2550}},
        {"negative", {-400, -300, -200, -100}, kWindowContentRgn, {24, 0, 224, 200}},
    };
    // Each case's window is made and disposed within one pass, so cases never overlap.
    for (const auto& c : cases) {
        Window window(kUtilityWindowClass, Own, c.content);
        Rect result{};
        // The null screen rectangle makes the available area of the main device the limit.
        ASSERT_EQ(ConstrainWindowToScreen(window.ref, c.region, kWindowConstrainUseTransitionWindow, nullptr,
                                          &result),
                  noErr);
        // The message prints left, top, right, bottom, which is not the order of the Rect braces.
        EXPECT_TRUE(sameRect(result, c.expected)) << c.what << ": " << result.left << ", " << result.top
                                                  << ", " << result.right << ", " << result.bottom;
        // The window itself must have moved, not only the returned rectangle.
        Rect now{};
        GetWindowBounds(window.ref, kWindowContentRgn, &now);
        EXPECT_TRUE(sameRect(now, c.expected)) << c.what << ": the window moved there";
    }

    // The structure of a window with a title bar stays below the menu bar as a whole.
    Window titled(kDocumentWindowClass, kWindowNoAttributes, Rect{30, 100, 130, 300});
    Rect structure{};
    // The document window's content top is 30 and its title bar is 22, so its structure starts at
    // 8. Constraining the structure region moves that top to 24, which puts the content at 24 + 22
    // = 46.
    ASSERT_EQ(ConstrainWindowToScreen(titled.ref, kWindowStructureRgn, 0, nullptr, &structure), noErr);
    EXPECT_EQ(structure.top, 24);
    Rect content{};
    GetWindowBounds(titled.ref, kWindowContentRgn, &content);
    EXPECT_EQ(content.top, 46);

    // Computing only moves nothing; another screen rectangle is used when given.
    Window calc(kUtilityWindowClass, Own, Rect{1000, 1900, 1150, 2100});
    // With a screen of {0, 0, 500, 500}, the 150 by 200 content goes to bottom 500 and top 350,
    // right 500 and left 300. Because of kWindowConstrainCalcOnly, the window keeps its left of
    // 1900.
    Rect where{};
    const Rect small{0, 0, 500, 500};
    ASSERT_EQ(ConstrainWindowToScreen(calc.ref, kWindowContentRgn, kWindowConstrainCalcOnly, &small, &where),
              noErr);
    EXPECT_TRUE(sameRect(where, Rect{350, 300, 500, 500}));
    GetWindowBounds(calc.ref, kWindowContentRgn, &where);
    EXPECT_EQ(where.left, 1900);
}

TEST(WindowPlacement, TheStructureAddsATitleBarUnlessTheWindowHasNone) {
    const struct {
        WindowClass windowClass;
        WindowAttributes attributes;
        // Only the top width is expected: 22 for document windows, 16 for utility and floating
        // windows, and 0 for plain windows and for windows without a title bar.
        SInt16 titleBar;
    } cases[] = {
        {kDocumentWindowClass, kWindowNoAttributes, 22},
        {kUtilityWindowClass, kWindowNoAttributes, 16},
        {kFloatingWindowClass, kWindowNoAttributes, 16},
        {kPlainWindowClass, kWindowNoAttributes, 0},
        {kUtilityWindowClass, Own, 0},
    };
    for (const auto& c : cases) {
        Window window(c.windowClass, c.attributes, Rect{100, 200, 300, 400});
        Rect widths{}, structure{};
        ASSERT_EQ(GetWindowStructureWidths(window.ref, &widths), noErr);
        // Streaming the class tells which case failed.
        EXPECT_EQ(widths.top, c.titleBar) << c.windowClass;
        // The sides and the bottom add nothing, so the sum of the three is 0.
        EXPECT_EQ(widths.left + widths.right + widths.bottom, 0);
        ASSERT_EQ(GetWindowBounds(window.ref, kWindowStructureRgn, &structure), noErr);
        // For a document window, content top 100 gives structure top 78.
        EXPECT_EQ(structure.top, 100 - c.titleBar);
        // Setting the structure places the content below the title bar.
        const Rect moved{500, 600, 700, 900};
        // Structure top 500 gives content top 522 for a document window. The left stays at 600
        // because the side widths are 0.
        ASSERT_EQ(SetWindowBounds(window.ref, kWindowStructureRgn, &moved), noErr);
        Rect content{};
        GetWindowBounds(window.ref, kWindowContentRgn, &content);
        EXPECT_EQ(content.top, 500 + c.titleBar);
        EXPECT_EQ(content.left, 600);
    }
    // Bounds beyond 16 bits are clamped, never wrapped.
    Window high(kDocumentWindowClass, kWindowNoAttributes, Rect{-32768, 0, -32700, 100});
    Rect structure{};
    GetWindowBounds(high.ref, kWindowStructureRgn, &structure);
    EXPECT_EQ(structure.top, -32768);
    // Region code 0 is neither the structure (32) nor the content (33) region.
    EXPECT_EQ(GetWindowBounds(high.ref, 0, &structure), paramErr) << "no such region here";
}

TEST(WindowPlacement, FindWindowGivesTheFrontVisibleWindowAndThePart) {
    Window back(kDocumentWindowClass, kWindowNoAttributes, Rect{100, 100, 300, 300});
    // The later window starts in front. The hidden one is never shown but covers every point
    // probed.
    Window front(kDocumentWindowClass, kWindowNoAttributes, Rect{200, 200, 400, 400});
    Window hidden(kDocumentWindowClass, kWindowNoAttributes, Rect{0, 0, 1000, 1000});
    ShowWindow(back.ref);
    ShowWindow(front.ref);
    WindowRef found = nullptr;
    // Point braces run v, h. Point{250, 250} lies in both windows' content, and the front one
    // wins.
    EXPECT_EQ(FindWindow(Point{250, 250}, &found), inContent);
    EXPECT_EQ(found, front.ref);
    // At v 190, h 250, the point is above front's content top of 200 but within its 22-pixel title
    // bar, which starts at 178.
    EXPECT_EQ(FindWindow(Point{190, 250}, &found), inDrag) << "the front window's title bar";
    EXPECT_EQ(found, front.ref);
    // At 150, 150 only back covers the point, since front's structure starts at 178.
    EXPECT_EQ(FindWindow(Point{150, 150}, &found), inContent);
    EXPECT_EQ(found, back.ref);
    // The hidden window covers 50, 50, yet the result is the desktop and no window.
    EXPECT_EQ(FindWindow(Point{50, 50}, &found), inDesk) << "the hidden window does not count";
    EXPECT_EQ(found, nullptr);
    BringToFront(back.ref);
    FindWindow(Point{250, 250}, &found);
    EXPECT_EQ(found, back.ref);
    EXPECT_EQ(FrontWindow(), back.ref);
    // Every window, visible or not, front to back.
    std::vector<WindowRef> all;
    // The list runs front to back over every window, hidden ones included.
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
        all.push_back(w);
    EXPECT_NE(std::find(all.begin(), all.end(), hidden.ref), all.end());
    // After BringToFront, back must come earlier in the list than front, that is, nearer the
    // front.
    EXPECT_LT(std::find(all.begin(), all.end(), back.ref), std::find(all.begin(), all.end(), front.ref));
}

TEST(WindowPlacement, AHelperGroupLiesInFrontOfTheUtilityGroup) {
    // A helper window's group goes in front of the utility windows' group, so the
    // helper stays in front of a utility window brought to the front later.
    Window utility(kUtilityWindowClass, Own, Rect{100, 100, 300, 300});
    // Both windows take the same rectangle, so the window found at its middle is the one on top.
    Window helper(kUtilityWindowClass, Own, Rect{100, 100, 300, 300});
    WindowGroupRef group = nullptr;
    ASSERT_EQ(CreateWindowGroup(0, &group), noErr);
    // This moves the utility class's group behind the new group. The helper joins the group only
    // afterwards.
    ASSERT_EQ(SendWindowGroupBehind(GetWindowGroupOfClass(kUtilityWindowClass), group), noErr);
    ASSERT_EQ(SetWindowGroup(helper.ref, group), noErr);
    EXPECT_EQ(GetWindowGroup(helper.ref), group);
    ShowWindow(helper.ref);
    ShowWindow(utility.ref);
    // BringToFront only reorders within the utility group, so the helper's group still lies over
    // it.
    BringToFront(utility.ref);
    WindowRef found = nullptr;
    FindWindow(Point{200, 200}, &found);
    EXPECT_EQ(found, helper.ref);

    // A document window lies behind both.
    Window document(kDocumentWindowClass, kWindowNoAttributes, Rect{100, 100, 300, 300});
    ShowWindow(document.ref);
    FindWindow(Point{200, 200}, &found);
    EXPECT_EQ(found, helper.ref);

    // Released, the group gives its window back to its class.
    ASSERT_EQ(ReleaseWindowGroup(group), noErr);
    // A second release of the freed reference must be refused.
    EXPECT_EQ(GetWindowGroup(helper.ref), GetWindowGroupOfClass(kUtilityWindowClass));
    EXPECT_EQ(ReleaseWindowGroup(group), paramErr) << "the reference is refused now";
}

TEST(WindowPlacement, GroupsNestLayerAndRefuseCyclesAndInjectedFailures) {
    Window window(kUtilityWindowClass, Own, Rect{10, 10, 20, 20});
    WindowGroupRef groups[4] = {};
    for (WindowGroupRef& g : groups)
        ASSERT_EQ(CreateWindowGroup(0, &g), noErr);
    // groups[0] becomes a child of the window's current group, the utility class group, before the
    // window moves into it.
    ASSERT_EQ(SetWindowGroupParent(groups[0], GetWindowGroup(window.ref)), noErr);
    ASSERT_EQ(ChangeWindowGroupAttributes(groups[0], kWindowGroupAttrLayerTogether, 0), noErr);
    ASSERT_EQ(SetWindowGroup(window.ref, groups[0]), noErr);
    // This builds the chain groups[0] > groups[1] > groups[2] > groups[3], each layered together
    // with its parent.
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(SetWindowGroupParent(groups[i], groups[i - 1]), noErr);
        ASSERT_EQ(ChangeWindowGroupAttributes(groups[i], kWindowGroupAttrLayerTogether, 0), noErr);
    }
    EXPECT_EQ(GetWindowGroupParent(groups[3]), groups[2]);
    WindowGroupAttributes attributes = 0;
    ASSERT_EQ(GetWindowGroupAttributes(groups[2], &attributes), noErr);
    EXPECT_EQ(attributes, kWindowGroupAttrLayerTogether);
    // groups[3] already descends from groups[0], so this would close a cycle.
    EXPECT_EQ(SetWindowGroupParent(groups[0], groups[3]), paramErr) << "a group inside itself";
    EXPECT_EQ(SetWindowGroupParent(groups[1], groups[1]), paramErr);
    // groups[1] is a child of groups[0], not its sibling, so it cannot be sent behind it.
    EXPECT_EQ(SendWindowGroupBehind(groups[1], groups[0]), paramErr) << "not siblings";
    // Releasing runs deepest first. Once all are released, the window falls back to its class
    // group.
    for (int i = 3; i >= 0; --i)
        ASSERT_EQ(ReleaseWindowGroup(groups[i]), noErr);
    EXPECT_EQ(GetWindowGroup(window.ref), GetWindowGroupOfClass(kUtilityWindowClass));

    // The failure is injected for the next creation only; the call at 207 succeeds.
    SetNextWindowGroupCreationResult(memFullErr);
    // Starting from a non-null value shows that the failing call writes nullptr.
    WindowGroupRef failed = reinterpret_cast<WindowGroupRef>(&failed);
    EXPECT_EQ(CreateWindowGroup(0, &failed), memFullErr);
    EXPECT_EQ(failed, nullptr);
    ASSERT_EQ(CreateWindowGroup(0, &failed), noErr);
    ReleaseWindowGroup(failed);
}

TEST(WindowPlacement, ModalityIsRecorded) {
    Window parent(kDocumentWindowClass, kWindowNoAttributes, Rect{10, 10, 20, 20});
    Window modal(kUtilityWindowClass, Own, Rect{10, 10, 20, 20});
    // Both the modality and the parent window are read back unchanged.
    ASSERT_EQ(SetWindowModality(modal.ref, kWindowModalityWindowModal, parent.ref), noErr);
    WindowModality modality = kWindowModalityNone;
    WindowRef of = nullptr;
    ASSERT_EQ(GetWindowModality(modal.ref, &modality, &of), noErr);
    EXPECT_EQ(modality, kWindowModalityWindowModal);
    EXPECT_EQ(of, parent.ref);
}

TEST(WindowPlacement, CursorCallsAreRecordedAndAWarpMovesTheMouseSilently) {
    // Resetting both records makes every count below start from zero.
    ResetCursorRecord();
    ResetInjectedInput();
    kortest::HostWindow host(Rect{100, 100, 400, 500});
    // The recorder catches mouse-moved events sent to the host window's target, to show that the
    // warp sends none.
    EventRecorder moves(GetWindowEventTarget(host.window), {{kEventClassMouse, kEventMouseMoved}});
    EXPECT_EQ(SetThemeCursor(kThemeArrowCursor), noErr);
    // Two hides and one show leave a hide level of 1, while the call counters count 2 and 1.
    CGDisplayHideCursor(CGMainDisplayID());
    CGDisplayHideCursor(CGMainDisplayID());
    CGDisplayShowCursor(CGMainDisplayID());
    // The cursor is detached only for the warp. It is attached again, so associated reads true.
    CGAssociateMouseAndMouseCursorPosition(false);
    CGWarpMouseCursorPosition(CGPointMake(200.5f, 300.25f));
    CGAssociateMouseAndMouseCursorPosition(true);
    const CursorRecord record = GetCursorRecord();
    EXPECT_EQ(record.themeCursor, kThemeArrowCursor);
    EXPECT_EQ(record.themeCursorCalls, 1);
    EXPECT_EQ(record.hideCalls, 2);
    EXPECT_EQ(record.showCalls, 1);
    EXPECT_EQ(record.hideLevel, 1);
    EXPECT_TRUE(record.associated);
    EXPECT_EQ(record.warps, 1);
    EXPECT_EQ(record.lastWarp.x, 200.5f);
    Point where{};
    GetGlobalMouse(&where);
    // 200.5 becomes h 201 and 300.25 becomes v 300, so the global mouse position is rounded, not
    // truncated.
    EXPECT_EQ(where.h, 201);
    EXPECT_EQ(where.v, 300);
    EXPECT_TRUE(moves.events.empty()) << "a warp sends no moved event";
    // Resetting again keeps the warped position out of later tests.
    ResetInjectedInput();
}

TEST(WindowPlacement, TheAbsoluteTimeIsTheMainLoopsClock) {
    const CFAbsoluteTime before = CFAbsoluteTimeGetCurrent();
    // Both reads come from the same main-loop clock with no step between them, so they compare
    // exactly.
    EXPECT_EQ(before, EventLoop::main().now());
    EventLoop::main().advance(0.025);
    // Advancing the main loop moves the absolute time by the same amount; the tolerance allows for
    // floating-point addition.
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent() - before, 0.025, 1e-9);
}

} // namespace
