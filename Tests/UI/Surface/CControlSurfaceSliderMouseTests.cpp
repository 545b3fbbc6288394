// The control surface's pointer in the slider presentation: the product's
// precision slider (x on a shared attribute) and the band editor's bridged bands
// shown as stacked slider bars. Drags, clicks, the rubber band beside the thumb,
// the double-click reset, the right-button stroke, the wheel, and the hold of
// the groups' updates until 0.2 s after a gesture.
#include <cmath>
#include <string>
#include <vector>

#include "UI/Surface/SurfaceMouseFixture.h"

namespace kortest {
namespace {

using kor::CControlSurface;
using kor::CCSPointIndex;
using kor::CString;

class SurfaceSliderMouseTest : public SurfaceMouseFixture {
protected:
    // The precision slider with its attribute at 0.3 (the default) moved to value.
    CControlSurface* precisionSlider(const char* value = "0.3") {
        precision = sharedAttribute("precision", "0.3");
        if (std::string(value) != "0.3") {
            precision->setValue(CString(value));
            runLoop();
        }
        CControlSurface* s = laidOut("test:precision-slider");
        EXPECT_EQ(s->drawPoints.getCount(), 1);
        return s;
    }
    // The band editor as three stacked sliders: bands 0, 1, 2 at 6, 0 and -6 dB.
    CControlSurface* stackedSliders() {
        setEngine(countBridge, 0, {3});
        setEngine(yBridge, 0, {6, 0, -6});
        CControlSurface* s = laidOut("test:band-editor", {{"is-slider-mode", "true"}});
        EXPECT_EQ(s->sliderCount, 3);
        return s;
    }
    double x0(CControlSurface* s) { return s->getGroup(0)->points[0].x; }

    kor::CSharedAttribute* precision = nullptr;
};

// A press on the thumb selects it; the drag moves x only (the y movement is
// dropped), follows the cursor from the press, reaches the attribute on the
// update timer's tick and at the release; afterwards nothing stays selected.
TEST_F(SurfaceSliderMouseTest, ADragOnTheThumbMovesXOnly) {
    CControlSurface* s = precisionSlider();
    const kor::CPoint thumb = at(s, 0, 0);
    const double width = s->graphRect.width;
    press(s, thumb.x, thumb.y);
    EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 0}}));
    EXPECT_EQ(s->isElementDrag, 1);
    move(s, thumb.x + 10, thumb.y + 7);
    move(s, thumb.x + 20, thumb.y - 5);
    EXPECT_NEAR(x0(s), 0.3 + 20 / width, 1e-9);
    EXPECT_NEAR(s->getGroup(0)->points[0].y, 0.5, 1e-12) << "y is fixed";
    EXPECT_NEAR(std::stod(sharedValue(precision)), 0.3, 1e-9) << "a move only marks the point";
    advance(1.0 / 15 + 0.001);
    runLoop();
    EXPECT_NEAR(std::stod(sharedValue(precision)), 0.3 + 20 / width, 1e-4)
        << "the update timer's tick sends it";
    move(s, thumb.x + 30, thumb.y);
    const std::vector<std::string> steps = history();
    release(s, thumb.x + 30, thumb.y);
    runLoop();
    EXPECT_NEAR(std::stod(sharedValue(precision)), 0.3 + 30 / width, 1e-4) << "the release sends the rest";
    EXPECT_EQ(selection(s), std::vector<CCSPointIndex>{});
    EXPECT_EQ(s->isPressed, 0);
    pump();
    EXPECT_EQ(history(), steps) << "a shared attribute makes no undo step";
}

// Shift makes a drag finer by the shift-key factor (2/3 here), also when it is
// pressed during the drag.
TEST_F(SurfaceSliderMouseTest, ShiftMakesADragFiner) {
    CControlSurface* s = precisionSlider();
    const kor::CPoint thumb = at(s, 0, 0);
    const double width = s->graphRect.width;
    press(s, thumb.x, thumb.y);
    move(s, thumb.x + 30, thumb.y, shiftKey);
    EXPECT_NEAR(x0(s), 0.3 + 30 * (2.0 / 3.0) / width, 1e-9);
    move(s, thumb.x + 60, thumb.y);
    EXPECT_NEAR(x0(s), 0.3 + (20 + 30) / width, 1e-9) << "without shift the full step again";
    release(s, thumb.x + 60, thumb.y);
}

// A click without movement changes nothing and leaves nothing selected; a press
// beside the thumb starts a rubber band and the drag moves nothing.
TEST_F(SurfaceSliderMouseTest, ClicksAndPressesBesideTheThumbMoveNothing) {
    CControlSurface* s = precisionSlider("0.5");
    const kor::CPoint thumb = at(s, 0, 0);
    const size_t from = mark();
    click(s, thumb.x, thumb.y);
    runLoop();
    EXPECT_NEAR(std::stod(sharedValue(precision)), 0.5, 1e-9);
    EXPECT_NEAR(x0(s), 0.5, 1e-12);
    EXPECT_EQ(selection(s), std::vector<CCSPointIndex>{});

    const double beside = thumb.x - 40;
    pause();
    press(s, beside, thumb.y);
    EXPECT_EQ(s->isSelectingArea, 1);
    EXPECT_EQ(s->isElementDrag, 0);
    move(s, beside + 60, thumb.y + 3);
    EXPECT_NEAR(s->selectArea.width, 60, 1e-9) << "the rubber band follows";
    release(s, beside + 60, thumb.y + 3);
    EXPECT_EQ(s->isSelectingArea, 0);
    runLoop();
    EXPECT_NEAR(x0(s), 0.5, 1e-12);
    EXPECT_NEAR(std::stod(sharedValue(precision)), 0.5, 1e-9);
    EXPECT_EQ(selection(s), std::vector<CCSPointIndex>{}) << "a slider keeps no selection";
    for (const std::string& line : sent(from))
        EXPECT_NE(line.rfind("7 ", 0), 0u) << line;
}

// A double-click resets the slider under it and starts no drag; with ctrl the
// same point of the linked group is reset too. The release after it runs the
// click rule and leaves the selection empty.
TEST_F(SurfaceSliderMouseTest, ADoubleClickResetsTheSliderAndWithCtrlTheLinkedOne) {
    for (bool ctrl : {false, true}) {
        setEngine(xBridge, 0, {5000, 6000, 7000});
        setEngine(xBridge, 0, {5000, 6000, 7000}, 1);
        CControlSurface* s = laidOut("test:band-editor", {{"is-slider-mode", "true"}});
        // A second group on channel group 1 of the same bands, linked from the first.
        kor::CControlSurfaceGroup* other = group(s, "linked", {{"is-editable", "true"}});
        kor::CObject* made = nullptr;
        EXPECT_EQ(
            addChild(other, made, "ui:ui-param", "ui-param-x", {{"bridge", "ui.x-bridge"}, {"group", "1"}}),
            Lines{});
        EXPECT_EQ(addChild(other, made, "ui:ui-param", "ui-param-count",
                           {{"bridge", "ui.count-bridge"}, {"group", "1"}}),
                  Lines{});
        s->setGroupLinkedGroup(0, CString("linked"));
        relayout(s);
        const kor::CPoint p1 = at(s, 0, 1);
        doubleClick(s, p1.x, p1.y, ctrl ? cmdKey : 0);
        EXPECT_EQ(s->isPressed, 0) << "no drag";
        pump();
        EXPECT_NEAR(value("band-x", 0, 1), 200, 1e-6) << ctrl;
        EXPECT_NEAR(value("band-x", 0, 0), 5000, 1e-6) << "only the point under the cursor";
        EXPECT_NEAR(value("band-x", 1, 1), ctrl ? 200 : 6000, 1e-6) << ctrl;
        EXPECT_NEAR(value("band-x", 1, 0), 5000, 1e-6);
        release(s, p1.x, p1.y);
        EXPECT_EQ(selection(s), std::vector<CCSPointIndex>{});
        pause();
        s->releaseBridged();
        runLoop();
    }
}

// A right press sets the bar under the cursor at once; a right stroke across
// the stacked bars sets each bar it crossed where the line between two cursor
// positions crossed its row. One undo step, "Filter position change" given.
TEST_F(SurfaceSliderMouseTest, TheRightButtonDrawsTheBarsItCrosses) {
    CControlSurface* s = stackedSliders();
    const kor::CRectangle r = s->graphRect;
    const kor::CPoint b0 = at(s, 0, 0), b1 = at(s, 0, 1), b2 = at(s, 0, 2);
    ASSERT_LT(b0.y, b1.y);
    ASSERT_LT(b1.y, b2.y);
    const double xa = r.x + 0.2 * r.width;
    press(s, xa, b0.y, 0, true);
    EXPECT_EQ(s->isDrawMode, 1);
    EXPECT_NEAR(x0(s), 0.2, 1e-9) << "the press sets the bar under it";

    // One move from bar 0's row to bar 2's row, from 0.2 to 0.8 of the width:
    // bar 1 is crossed halfway.
    const double xb = r.x + 0.8 * r.width;
    move(s, xb, b2.y);
    const double f1 = (b1.y - b0.y) / (b2.y - b0.y);
    EXPECT_NEAR(s->getGroup(0)->points[1].x, 0.2 + f1 * 0.6, 1e-9);
    EXPECT_NEAR(s->getGroup(0)->points[2].x, 0.8, 1e-9);
    EXPECT_NEAR(x0(s), 0.2, 1e-9) << "the row the stroke left is not set again";
    const int steps = undoPositionAndCount()[1];
    release(s, xb, b2.y, 0, true);
    pump();
    EXPECT_EQ(s->isDrawMode, 0);
    EXPECT_NEAR(value("band-x", 0, 1), 20 + (0.2 + f1 * 0.6) * 19980, 1e-3);
    EXPECT_NEAR(value("band-x", 0, 2), 20 + 0.8 * 19980, 1e-3);
    EXPECT_EQ(undoPositionAndCount()[1], steps + 1) << "one step for the stroke";
    EXPECT_EQ(history().back(), "Filter position change (1)") << "the stroke's name, in channel group 1";
}

// The wheel over a slider steps by the wheel factor (0.2 here) times "delta"
// (the window gives 1 or -1), by the shift factor (2/3) too with shift;
// nothing while pressed or away from every slider.
TEST_F(SurfaceSliderMouseTest, TheWheelStepsTheSliderUnderTheCursor) {
    CControlSurface* s = precisionSlider();
    const kor::CPoint thumb = at(s, 0, 0);
    move(s, thumb.x, thumb.y);
    ASSERT_EQ(s->hoverSlider, (CCSPointIndex{0, 0}));
    wheel(s, thumb.x, thumb.y, 3);
    runLoop();
    EXPECT_NEAR(x0(s), 0.5, 1e-9);
    EXPECT_NEAR(std::stod(sharedValue(precision)), 0.5, 1e-4) << "sent at once";
    wheel(s, thumb.x, thumb.y, -1, shiftKey);
    EXPECT_NEAR(x0(s), 0.5 - 0.2 * 2.0 / 3.0, 1e-9);
    for (int i = 0; i < 5; ++i)
        wheel(s, thumb.x, thumb.y, 1);
    EXPECT_NEAR(x0(s), 1.0, 1e-12) << "held to the range";

    press(s, thumb.x, thumb.y);
    wheel(s, thumb.x, thumb.y, -1);
    EXPECT_NEAR(x0(s), 1.0, 1e-12) << "nothing while pressed";
    release(s, thumb.x, thumb.y);
    const double away = s->viewArea->totalRect.height - 1;
    move(s, 1, away);
    EXPECT_EQ(s->hoverSlider, CCSPointIndex{});
    wheel(s, 1, away, -1);
    EXPECT_NEAR(x0(s), 1.0, 1e-12) << "nothing away from the slider";
}

// Engine changes of a held group reach the points only 0.2 s after the gesture
// ended; a pending release fires during the next gesture too.
TEST_F(SurfaceSliderMouseTest, HeldUpdatesAreReleasedAfterTheGesture) {
    CControlSurface* s = stackedSliders();
    const kor::CPoint b2 = at(s, 0, 2);
    const double before = s->getGroup(0)->points[2].x;
    press(s, b2.x, b2.y);
    EXPECT_EQ(s->isPressed, 1);
    EXPECT_TRUE(s->getGroup(0)->paramX->held);
    setEngine(xBridge, 2, {10000});
    EXPECT_NEAR(s->getGroup(0)->points[2].x, before, 1e-12) << "held";
    release(s, b2.x, b2.y);
    advance(0.1);
    EXPECT_NEAR(s->getGroup(0)->points[2].x, before, 1e-12) << "still held 0.1 s after";
    advance(0.11);
    EXPECT_NEAR(s->getGroup(0)->points[2].x, xNorm(10000), 1e-9) << "released 0.2 s after";
    EXPECT_FALSE(s->getGroup(0)->paramX->held);
    EXPECT_EQ(s->unholdTimer, nullptr);

    // A press 0.1 s after the last release: the release still fires in the gesture.
    const kor::CPoint b0 = at(s, 0, 0), b1 = at(s, 0, 1);
    pause();
    click(s, b0.x, b0.y);
    advance(0.1);
    press(s, b1.x, b1.y);
    setEngine(xBridge, 2, {12000});
    EXPECT_NEAR(s->getGroup(0)->points[2].x, xNorm(10000), 1e-9);
    advance(0.11);
    EXPECT_EQ(s->isPressed, 1);
    EXPECT_NEAR(s->getGroup(0)->points[2].x, xNorm(12000), 1e-9) << "the hold ended during the gesture";
    release(s, b1.x, b1.y);
}

} // namespace
} // namespace kortest
