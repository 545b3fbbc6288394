// The drag tracker and the view's cursor operations it stands on, on a view in a
// window of its own at (100, 100): the cursor read relative to a view, moved by
// program (silently or not), hidden and shown; deltas, limits in both modes, the
// precision factor, a child tracker, tablet mode and the listener list.
#include "UI/Window/CDragInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Cursor.h"
#include "UI/Window/WindowFixture.h"

namespace kortest {
namespace {

using kor::CDragInfo;
using kor::CPoint;
using kor::CRectangle;

class CursorTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ResetCursorRecord();
        window = openWindow("main", 300, 200, {{"window-x", "100"}, {"window-y", "100"}});
        ASSERT_TRUE(window->isNativeCreated);
        view = box(rootOf(window), "v", 20, 30, 50, 40);
        settings = dynamic_cast<kor::CGlobalSettings*>(ui->findObjectInternal(".global-settings"));
        CRecordingWindow::Log.clear();
    }
    void TearDown() override {
        ResetCursorRecord();
        WindowTest::TearDown();
    }
    kor::CHIDInfo& hid() { return sharedData->hidInfo; }
    // The mouse as the window records it from an event.
    void mouseAt(double x, double y) {
        hid().cursorX = hid().eventCursorX = x;
        hid().cursorY = hid().eventCursorY = y;
    }
    CWindow* window = nullptr;
    CPaintView* view = nullptr;
    kor::CGlobalSettings* settings = nullptr;
};

// A listener that counts the programmatic moves it is told of.
struct CountingListener : kor::CHIDInfoUpdateHandler {
    void handleMouseMove() override { order.push_back(id); }
    int id = 0;
    std::vector<int>& order;
    CountingListener(int i, std::vector<int>& o) : id(i), order(o) {}
};

TEST_F(CursorTest, HidingAndShowingStayPaired) {
    view->showCursor(false);
    view->showCursor(false);
    EXPECT_EQ(GetCursorRecord().hideCalls, 1);
    EXPECT_EQ(hid().isCursorVisible, 0);
    view->showCursor(true);
    view->showCursor(true);
    EXPECT_EQ(GetCursorRecord().showCalls, 1);
    EXPECT_EQ(GetCursorRecord().hideLevel, 0);
}

TEST_F(CursorTest, TheCursorRelativeToAViewCountsItsEdgesWithinATolerance) {
    // The view's whole rectangle spans screen x 120 .. 170, y 130 .. 170. (The
    // distances are measured on screen coordinates, so 0.01 past the right edge
    // is a hair less than 0.01 in doubles: 0.011 stands for it there.)
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {{120, 130, true},          {170, 170, true},         {170.0099, 150, true},
                          {170.011, 150, false},      {119.9901, 150, true},    {119.99, 150, false},
                          {150, 129.9901, true},     {150, 170.011, false},     {10, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        mouseAt(c.x, c.y);
        CPoint p;
        EXPECT_EQ(view->getCursorCoords(p, false), c.inside);
        EXPECT_NEAR(p.x, c.x - 120, 1e-9);
        EXPECT_NEAR(p.y, c.y - 130, 1e-9);
    }
    // Against the visible part: a view half outside its window.
    CPaintView* half = box(rootOf(window), "half", 280, 10, 40, 20);
    mouseAt(100 + 300 + 5, 115);
    CPoint p;
    EXPECT_TRUE(half->getCursorCoords(p, false));
    EXPECT_FALSE(half->getCursorCoords(p, true));
    // No platform window yet.
    CWindow* hidden = openWindow("hidden", 100, 100, {}, {}, false);
    CPaintView* inHidden = box(rootOf(hidden), "w", 0, 0, 10, 10);
    EXPECT_FALSE(inHidden->getCursorCoords(p, false));
    EXPECT_EQ(p.x, -1.0);
    EXPECT_EQ(p.y, -1.0);
}

TEST_F(CursorTest, MovingTheCursorByProgram) {
    std::vector<int> order;
    CountingListener first(1, order), second(2, order);
    hid().updateHandlers.add(&first);
    hid().updateHandlers.add(&second);

    view->moveCursor(CPoint{-1, 5}, false);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(GetCursorRecord().warps, 0);
    EXPECT_TRUE(seen("mouse-move").empty());

    view->moveCursor(CPoint{0, 0}, true);
    EXPECT_EQ(GetCursorRecord().warps, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(seen("mouse-move").empty()) << "silent";
    EXPECT_TRUE(GetCursorRecord().associated);

    // Single precision reaches the system and the event; the record keeps the
    // double (until the window handles the event: here it only records it).
    CRecordingWindow::PassOn = false;
    view->moveCursor(CPoint{16777217.5, 200.25}, false);
    EXPECT_EQ(hid().cursorX, 16777217.5);
    EXPECT_EQ(hid().eventCursorY, 200.25);
    EXPECT_EQ(GetCursorRecord().lastWarp.x, 16777218.0f);
    std::vector<Seen> moves = seen("mouse-move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].params, (std::map<std::string, std::string>{{"is-alt", "0"},
                                                                   {"is-button-l", "0"},
                                                                   {"is-button-r", "0"},
                                                                   {"is-ctrl", "0"},
                                                                   {"is-shift", "0"},
                                                                   {"x", "16777218.0000"},
                                                                   {"y", "200.2500"}}));
    hid().updateHandlers.setItemCount(0);

    // Relative to the view: its top-left corner on the screen.
    view->moveCursorInView(CPoint{0, 0}, true);
    EXPECT_EQ(hid().cursorX, 120.0);
    EXPECT_EQ(hid().cursorY, 130.0);
    CPoint p;
    EXPECT_TRUE(view->getCursorCoords(p, false));
    EXPECT_EQ(p.x, 0.0);
}

// --- The drag tracker ---

class DragInfoTest : public CursorTest {
protected:
    // Moves the mouse by (dx, dy) and updates the tracker.
    void drag(CDragInfo& d, double dx, double dy, bool precision = false) {
        mouseAt(hid().eventCursorX + dx, hid().eventCursorY + dy);
        d.update(precision);
    }
};

TEST_F(DragInfoTest, WithoutLimitsThePositionIsTheSumOfTheDeltas) {
    CDragInfo d;
    mouseAt(150, 150);
    d.update(false);
    EXPECT_EQ(d.posX, 0.0) << "an inactive tracker changes nothing";
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    EXPECT_EQ(d.getCursorDistance(), 0.0);
    EXPECT_EQ(hid().updateHandlers.getCount(), 1);
    const std::pair<double, double> moves[] = {{3, -2}, {-10.5, 4}, {0.25, 0}, {7, 7}};
    double sumX = 0, sumY = 0;
    for (const auto& [dx, dy] : moves) {
        drag(d, dx, dy);
        EXPECT_EQ(d.deltaX, dx);
        EXPECT_EQ(d.deltaY, dy);
        sumX += dx;
        sumY += dy;
    }
    EXPECT_EQ(d.posX, sumX);
    EXPECT_EQ(d.posY, sumY);
    EXPECT_EQ(d.rawX, d.posX);
    EXPECT_NEAR(d.getCursorDistance(), std::hypot(sumX, sumY), 1e-12);
    // A restart keeps one place in the listener list and begins at 0.
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    EXPECT_EQ(hid().updateHandlers.getCount(), 1);
    EXPECT_EQ(d.posX, 0.0);
    d.stop();
    EXPECT_EQ(hid().updateHandlers.getCount(), 0);
}

TEST_F(DragInfoTest, DeltaModeHoldsThePositionUntilTheTravelComesBack) {
    CDragInfo d;
    mouseAt(150, 150);
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    d.setMinMax(0, 100);
    struct Step {
        double move, delta, pos, raw;
    };
    const Step steps[] = {{90, 90, 90, 90}, {15, 10, 100, 105}, {-3, 0, 100, 102}, {-4, -4, 96, 98},
                          {-200, -96, 0, -102}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.move);
        drag(d, s.move, 0);
        EXPECT_EQ(d.deltaX, s.delta);
        EXPECT_EQ(d.posX, s.pos);
        EXPECT_EQ(d.rawX, s.raw);
    }
    // Vertical: the limits are on y.
    CDragInfo v;
    ASSERT_EQ(takeChain(v.start(view, nullptr, true, false, false)), std::vector<std::string>{});
    v.setMinMax(-5, 5);
    drag(v, 20, 20);
    EXPECT_EQ(v.posX, 20.0);
    EXPECT_EQ(v.posY, 5.0);
}

TEST_F(DragInfoTest, PositionModeLimits) {
    CDragInfo d;
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    d.setMinMaxFromRect(CRectangle{0, 0, 200, 100}, CRectangle{50, 40, 20, 10});
    EXPECT_EQ((std::vector<double>{d.minX, d.maxX, d.minY, d.maxY}), (std::vector<double>{-70, 150, -50, 60}));
    drag(d, 500, -500);
    EXPECT_EQ(d.posX, 150.0);
    EXPECT_EQ(d.posY, -50.0);
    EXPECT_EQ(d.deltaX, 500.0) << "the deltas stay as measured";

    // Automatic limits: the side the position is on.
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    drag(d, 30, 0);
    d.setMinMaxAuto();
    EXPECT_TRUE(d.hasMaxX);
    EXPECT_FALSE(d.hasMinX);
    EXPECT_EQ(d.maxX, 30.0);
    drag(d, 12, 0);
    EXPECT_EQ(d.posX, 30.0);
    EXPECT_EQ(d.deltaX, 12.0);
    drag(d, -50, 0);
    EXPECT_EQ(d.posX, -20.0);
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    d.setMinMaxAuto();
    EXPECT_TRUE(d.hasMinX);
    EXPECT_EQ(d.minX, 0.0);
}

TEST_F(DragInfoTest, ThePrecisionFactorScalesBothDeltas) {
    ASSERT_EQ(takeChain(settings->setAttribute("shift-key-precision", 0.5, true)), std::vector<std::string>{});
    const double factor = 1.0 / (1.5 * std::pow(20.0 / 3.0, 0.5));
    EXPECT_NEAR(settings->m_shiftKeyFactor, 0.258, 5e-4);
    CDragInfo d;
    mouseAt(150, 150);
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    drag(d, 100, -40, true);
    EXPECT_NEAR(d.deltaX, 100 * factor, 1e-12);
    EXPECT_NEAR(d.deltaY, -40 * factor, 1e-12);
    EXPECT_EQ(d.refX, 250.0) << "the reference point still follows the cursor";
    drag(d, 10, 0, false);
    EXPECT_EQ(d.deltaX, 10.0);
}

// A locked axis makes no step while the lock is set; start clears both locks.
TEST_F(DragInfoTest, ALockedAxisMakesNoStep) {
    CDragInfo d;
    mouseAt(150, 150);
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    d.isLockX = 1;
    drag(d, 10, -4);
    EXPECT_EQ((std::vector<double>{d.deltaX, d.deltaY, d.posX, d.posY}), (std::vector<double>{0, -4, 0, -4}));
    d.isLockX = 0;
    d.isLockY = 1;
    drag(d, 5, 6);
    EXPECT_EQ((std::vector<double>{d.deltaX, d.deltaY, d.posX, d.posY}), (std::vector<double>{5, 0, 5, -4}))
        << "the reference follows the cursor while locked";
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    EXPECT_EQ(d.isLockX, 0);
    EXPECT_EQ(d.isLockY, 0);
}

TEST_F(DragInfoTest, AChildTrackerFollowsItsParentWithItsOwnLimits) {
    CDragInfo parent, child;
    mouseAt(150, 150);
    ASSERT_EQ(takeChain(parent.start(view, nullptr, false, false, false)), std::vector<std::string>{});
    mouseAt(160, 170); // the child's start does not read the cursor
    ASSERT_EQ(takeChain(child.start(view, &parent, false, false, false)), std::vector<std::string>{});
    EXPECT_EQ(child.holdX, 150.0);
    EXPECT_EQ(child.holdY, 150.0);
    child.setMinMax(-100, 15);
    parent.update(false);
    child.update(false);
    EXPECT_EQ(child.deltaX, 10.0);
    EXPECT_EQ(child.deltaY, 20.0);
    drag(parent, 10, 0);
    child.update(false);
    EXPECT_EQ(parent.posX, 20.0);
    EXPECT_EQ(child.posX, 15.0);
    EXPECT_EQ(child.deltaX, 5.0);
    EXPECT_EQ(child.refX, parent.refX);
    child.stop();
    EXPECT_EQ(child.parent, nullptr);
}

TEST_F(DragInfoTest, HoldingCenteringAndRestoringTheCursor) {
    CDragInfo d;
    mouseAt(150, 150);
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, true, true)), std::vector<std::string>{});
    drag(d, 30, 5);
    EXPECT_EQ(GetCursorRecord().hideCalls, 1);
    // Held: the jump back is not movement, the next delta counts from the hold point.
    d.holdCursor();
    EXPECT_EQ(hid().cursorX, 150.0);
    EXPECT_EQ(d.refX, 150.0);
    drag(d, 4, 0);
    EXPECT_EQ(d.deltaX, 4.0);
    EXPECT_EQ(d.posX, 34.0);
    EXPECT_TRUE(seen("mouse-move").empty()) << "programmatic moves are silent";
    // Centred on a rectangle of the view: the new hold point.
    d.center(CRectangle{0, 0, 50, 40});
    EXPECT_EQ(d.holdX, 145.0);
    EXPECT_EQ(d.holdY, 150.0);
    mouseAt(10, 10);
    d.stop();
    d.stop();
    EXPECT_EQ(hid().cursorX, 145.0) << "put back where it was held";
    EXPECT_EQ(GetCursorRecord().showCalls, 1) << "shown once";
    EXPECT_EQ(d.posX, 0.0);
    EXPECT_EQ(d.rawX, 34.0) << "the raw travel stays";

    // Tablet mode: nothing moves the cursor, hiding and showing still happen.
    ASSERT_EQ(takeChain(settings->setAttribute("tablet-mode", 1, true)), std::vector<std::string>{});
    ResetCursorRecord();
    mouseAt(150, 150);
    ASSERT_EQ(takeChain(d.start(view, nullptr, false, true, true)), std::vector<std::string>{});
    drag(d, 20, 0);
    d.holdCursor();
    d.center(CRectangle{0, 0, 10, 10});
    d.stop();
    EXPECT_EQ(GetCursorRecord().warps, 0);
    EXPECT_EQ(hid().cursorX, 170.0);
    EXPECT_EQ(GetCursorRecord().hideCalls, 1);
    EXPECT_EQ(GetCursorRecord().showCalls, 1);
    ASSERT_EQ(takeChain(settings->setAttribute("tablet-mode", 0, true)), std::vector<std::string>{});
}

TEST_F(DragInfoTest, ADestroyedTrackerLeavesTheListenerList) {
    {
        auto d = std::make_unique<CDragInfo>();
        ASSERT_EQ(takeChain(d->start(view, nullptr, false, false, false)), std::vector<std::string>{});
        EXPECT_EQ(hid().updateHandlers.getCount(), 1);
    }
    EXPECT_EQ(hid().updateHandlers.getCount(), 0);
    view->moveCursor(CPoint{10, 10}, true); // no listener left to call
    EXPECT_EQ(hid().cursorX, 10.0);
}

} // namespace
} // namespace kortest
