// The control surface's pointer on the band editor: drags of a selection against
// the graph's edges, the rubber band, the empty click that clears the reset
// ui-param, shift-presses on selected points, segment grabs, the temporary point
// of a ctrl-press, the bandwidth mode and the double-click insertion, checked in
// the points, the selection and the engine's values and undo history.
#include <cmath>
#include <string>
#include <vector>

#include "UI/Surface/SurfaceMouseFixture.h"

namespace kortest {
namespace {

using kor::CControlSurface;
using kor::CCSPointIndex;
using kor::CPoint;
using kor::CString;

class SurfaceBandMouseTest : public SurfaceMouseFixture {
protected:
    SurfaceBandMouseTest() {
        defineParam("band-reset", {{"converter", "real"},
                                   {"min-values", "0"},
                                   {"max-values", "1"},
                                   {"def-values", "1;1"},
                                   {"visual-name", "Band reset"}});
        resetBridge = activeBridge("reset-bridge", "plugin.modMain.band-reset");
    }

    // The band editor (its graph inside margins: 12, 10, 276 x 130) with bands at
    // the normalised positions given, bandwidths 0.1, 0.2, ..., filter modes 1,
    // no band selected in the engine.
    CControlSurface* bands(const std::vector<CPoint>& points) {
        std::vector<double> xs, ys, widths;
        for (const CPoint& p : points) {
            xs.push_back(20 + p.x * 19980);
            ys.push_back(-12 + p.y * 24);
            widths.push_back(0.1 * static_cast<double>(xs.size()));
        }
        setEngine(selBridge, 0, {0});
        setEngine(countBridge, 0, {static_cast<double>(points.size())});
        setEngine(xBridge, 0, xs);
        setEngine(yBridge, 0, ys);
        setEngine(bwBridge, 0, widths);
        CControlSurface* s = laidOut("test:band-editor", {{"is-use-margins", "true"}});
        addPrevMode(s);
        EXPECT_EQ(s->getGroup(0)->pointCount, static_cast<int>(points.size()));
        EXPECT_EQ(selection(s), std::vector<CCSPointIndex>{});
        return s;
    }
    // Three bands rising from left to right.
    CControlSurface* threeBands() { return bands({{0.2, 0.25}, {0.45, 0.5}, {0.5, 0.75}}); }

    // The reset ui-param joins the band group.
    void addReset(CControlSurface* s) {
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(s->findObjectInternal(CString(".bands")), made, "ui:ui-param", "ui-param-reset",
                           {{"bridge", "ui.reset-bridge"}, {"group-selector", "ui.groupsel"}}),
                  Lines{});
        pump();
        ASSERT_NE(s->getGroup(0)->paramReset, nullptr);
    }

    static void select(CControlSurface* s, const std::vector<int>& points) {
        s->selectedPoints.setItemCount(0);
        for (int p : points)
            s->selectedPoints.add(CCSPointIndex{0, p});
    }
    static std::vector<CCSPointIndex> points(const std::vector<int>& indices) {
        std::vector<CCSPointIndex> out;
        for (int p : indices)
            out.push_back(CCSPointIndex{0, p});
        return out;
    }
    static std::vector<double> ys(CControlSurface* s) {
        std::vector<double> out;
        for (int i = 0; i < s->getGroup(0)->pointCount; ++i)
            out.push_back(s->getGroup(0)->points[i].y);
        return out;
    }
    static std::vector<double> xs(CControlSurface* s) {
        std::vector<double> out;
        for (int i = 0; i < s->getGroup(0)->pointCount; ++i)
            out.push_back(s->getGroup(0)->points[i].x);
        return out;
    }
    static std::vector<double> widths(CControlSurface* s) {
        std::vector<double> out;
        for (int i = 0; i < s->getGroup(0)->pointCount; ++i)
            out.push_back(s->getGroup(0)->points[i].bandwidth);
        return out;
    }
    static void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                           const std::string& what, double tolerance = 1e-9) {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
    }
    // The midpoint of the segment between points p and q of group 0.
    static CPoint between(CControlSurface* s, int p, int q) {
        const CPoint a = at(s, 0, p), b = at(s, 0, q);
        return CPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    int steps() { return undoPositionAndCount()[1]; }
    std::vector<double> engine(const char* name) { return engineValues(name, 0); }

    kor::CParamBridgeAudio* resetBridge = nullptr;
};

// The drag of a selection may go on until its last point reaches the opposite
// edge: points that reach the edge earlier stay there, and coming back the
// points take up their shape again. One step for the group's move.
TEST_F(SurfaceBandMouseTest, ADraggedSelectionStopsAtTheEdges) {
    CControlSurface* s = threeBands();
    const double h = s->graphRect.height;
    select(s, {0, 1, 2});
    const CPoint a = at(s, 0, 0);
    press(s, a.x, a.y);
    EXPECT_EQ(selection(s), points({0, 1, 2})) << "a press on a selected point keeps the selection";
    move(s, a.x, a.y - 50);
    expectNear(ys(s), {0.25 + 50 / h, 0.5 + 50 / h, 1.0}, "band 2 stops at the top edge");
    // Into the margin above the graph: 8 pixels further than band 0 may go.
    move(s, a.x, s->graphRect.y - 8);
    expectNear(ys(s), {1.0, 1.0, 1.0}, "all at the edge");
    // The drag stopped when band 0 reached the edge (0.75 of the height): 20
    // pixels back down bring it 20 pixels below the edge.
    move(s, a.x, s->graphRect.y + 12);
    expectNear(ys(s), {1.0 - 20 / h, 1.0, 1.0}, "the way back starts at the limit");
    move(s, a.x, a.y - 2 - 8);
    const double d = (0.75 * h - 20 - (a.y - 10 - (s->graphRect.y + 12))) / h;
    expectNear(ys(s), {0.25 + d, 0.5 + d, 0.75 + d}, "the shape again");
    expectNear(xs(s), {0.2, 0.45, 0.5}, "x stays");
    const int before = steps();
    release(s, a.x, a.y - 10);
    pump();
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().back(), "Filter group position change (1)");
    EXPECT_NEAR(value("band-y", 0, 2), -12 + 24 * (0.75 + d), 1e-6);
}

// A press on empty space with nothing selected starts a rubber band; its release
// selects the bands inside it and, when that is one band and none is active,
// requests it as the active band. With shift the band adds to the selection.
TEST_F(SurfaceBandMouseTest, ARubberBandSelectsThePointsInside) {
    const struct {
        double fromX, fromY, toX, toY; // relative to band 0
        std::vector<int> before;
        UInt32 modifiers;
        std::vector<int> selected;
        double requested; // the engine's selection: band + 1
    } cases[] = {{-37, 27, 23, -17, {}, 0, {0}, 1},
                 {133, 32, -7, -41, {}, 0, {0, 1}, 0},
                 {-37, 27, 23, -17, {2}, shiftKey, {2, 0}, 0}};
    for (const auto& c : cases) {
        CControlSurface* s = threeBands();
        select(s, c.before);
        const CPoint a = at(s, 0, 0);
        press(s, a.x + c.fromX, a.y + c.fromY, c.modifiers);
        EXPECT_EQ(s->isSelectingArea, 1);
        EXPECT_EQ(s->isElementDrag, 0);
        move(s, a.x + c.toX, a.y + c.toY, c.modifiers);
        release(s, a.x + c.toX, a.y + c.toY, c.modifiers);
        pump();
        EXPECT_EQ(selection(s), points(c.selected));
        EXPECT_NEAR(value("band-sel"), c.requested, 1e-9);
        expectNear(ys(s), {0.25, 0.5, 0.75}, "nothing moves");
        pause();
        s->releaseBridged();
        runLoop();
    }
}

// A click on empty space with nothing selected sets the single group's reset
// ui-param to 0; a click on a band, a click with a selection before it and a
// rubber band with an area leave it.
TEST_F(SurfaceBandMouseTest, AnEmptyClickClearsTheResetParameter) {
    const struct {
        const char* what;
        double x, y, toX, toY; // relative to band 0
        bool selected;
        double reset;
    } cases[] = {{"empty click", 100, 25, 100, 25, false, 0.0},
                 {"click on a band", 0, 0, 0, 0, false, 1.0},
                 {"click with a selection", 100, 25, 100, 25, true, 1.0},
                 {"rubber band", 100, 25, 140, 15, false, 1.0}};
    for (const auto& c : cases) {
        CControlSurface* s = threeBands();
        addReset(s);
        setEngine(resetBridge, 0, {1});
        if (c.selected)
            select(s, {2});
        const CPoint a = at(s, 0, 0);
        press(s, a.x + c.x, a.y + c.y);
        move(s, a.x + c.toX, a.y + c.toY);
        release(s, a.x + c.toX, a.y + c.toY);
        pump();
        EXPECT_NEAR(value("band-reset"), c.reset, 1e-9) << c.what;
        pause();
        s->releaseBridged();
        runLoop();
    }
}

// A shift-press on a selected band takes it out of the selection; the gesture
// drags the rest, and the release runs no click rule (which would select the
// band under the cursor alone).
TEST_F(SurfaceBandMouseTest, AShiftPressOnASelectedPointRemovesIt) {
    CControlSurface* s = threeBands();
    const double h = s->graphRect.height;
    select(s, {0, 1, 2});
    const CPoint b = at(s, 0, 1);
    press(s, b.x, b.y, shiftKey);
    EXPECT_EQ(selection(s), points({0, 2}));
    move(s, b.x, b.y - 13, shiftKey);
    const double d = 13 * (2.0 / 3.0) / h;
    expectNear(ys(s), {0.25 + d, 0.5, 0.75 + d}, "the rest of the selection moves (finely with shift)");
    release(s, b.x, b.y - 13, shiftKey);
    EXPECT_EQ(selection(s), points({0, 2}));

    pause();
    const CPoint c = at(s, 0, 2);
    click(s, c.x, c.y, shiftKey);
    EXPECT_EQ(selection(s), points({0})) << "a shift-click without movement only deselects";
}

// A drag that comes back to where it started puts the bands back: the dead zone
// of the first pixel holds only until the drag has moved.
TEST_F(SurfaceBandMouseTest, ADragBackToItsStartPutsTheBandsBack) {
    CControlSurface* s = threeBands();
    const double w = s->graphRect.width;
    const CPoint b = at(s, 0, 1);
    press(s, b.x, b.y);
    move(s, b.x + 0.5, b.y);
    expectNear(xs(s), {0.2, 0.45, 0.5}, "half a pixel moves nothing");
    move(s, b.x + 20, b.y);
    expectNear(xs(s), {0.2, 0.45 + 20 / w, 0.5}, "moved", 1e-6);
    move(s, b.x, b.y);
    expectNear(xs(s), {0.2, 0.45, 0.5}, "back at the start", 1e-6);
    release(s, b.x, b.y);
    pump();
    EXPECT_NEAR(value("band-x", 0, 1), 20 + 0.45 * 19980, 1e-6);
}

// While ctrl is held a drag moves the band vertically only.
TEST_F(SurfaceBandMouseTest, CtrlLocksTheDragToTheVertical) {
    CControlSurface* s = threeBands();
    const double w = s->graphRect.width, h = s->graphRect.height;
    const CPoint b = at(s, 0, 1);
    press(s, b.x, b.y);
    move(s, b.x + 10, b.y - 10, cmdKey);
    EXPECT_NEAR(s->getGroup(0)->points[1].x, 0.45, 1e-6);
    EXPECT_NEAR(s->getGroup(0)->points[1].y, 0.5 + 10 / h, 1e-6);
    move(s, b.x + 30, b.y - 10);
    EXPECT_NEAR(s->getGroup(0)->points[1].x, 0.45 + 20 / w, 1e-6) << "free again";
    release(s, b.x + 30, b.y - 10);
}

// The release puts the cursor where it would be had it followed the dragged
// band: on the band, at the offset of the press.
TEST_F(SurfaceBandMouseTest, TheReleasePutsTheCursorOntoTheDraggedBand) {
    CControlSurface* s = threeBands();
    const CPoint a = at(s, 0, 0);
    press(s, a.x + 3, a.y + 2);
    // Past the top edge, which band 0 reaches 8 pixels before the cursor.
    move(s, a.x + 3, s->graphRect.y - 6);
    ASSERT_NEAR(s->getGroup(0)->points[0].y, 1.0, 1e-9);
    release(s, a.x + 3, s->graphRect.y - 6);
    Point now = {0, 0};
    GetGlobalMouse(&now);
    const CPoint expected = global(s, a.x + 3, s->graphRect.y + 2);
    EXPECT_NEAR(now.h, expected.x, 1.0);
    EXPECT_NEAR(now.v, expected.y, 1.0);
}

// A press beside the bands on a segment drags its two ends with the selection;
// after the release the selection is what it was before the press.
TEST_F(SurfaceBandMouseTest, ASegmentDragMovesItsEndsWithTheSelection) {
    CControlSurface* s = threeBands();
    const double h = s->graphRect.height;
    select(s, {2});
    const CPoint m = between(s, 0, 1);
    press(s, m.x, m.y);
    EXPECT_EQ(selection(s), points({2, 0, 1})) << "the ends join the selection";
    EXPECT_NE(s->pressSegment, -1);
    move(s, m.x, m.y - 20);
    expectNear(ys(s), {0.25 + 20 / h, 0.5 + 20 / h, 0.75 + 20 / h}, "all move");
    release(s, m.x, m.y - 20);
    pump();
    EXPECT_EQ(selection(s), points({2})) << "the selection before the press";
    EXPECT_NEAR(value("band-y", 0, 0), -12 + 24 * (0.25 + 20 / h), 1e-6);
    EXPECT_NEAR(value("band-y", 0, 2), -12 + 24 * (0.75 + 20 / h), 1e-6);
}

// A ctrl-press on empty space inserts a temporary band, selected and dragged;
// the release deletes it without an undo step and keeps its bandwidth for the
// next temporary band.
TEST_F(SurfaceBandMouseTest, ACtrlPressMakesATemporaryPoint) {
    CControlSurface* s = threeBands();
    const double w = s->graphRect.width;
    const int before = steps();
    const CPoint a = at(s, 0, 0);
    const CPoint p{a.x + 150, a.y + 10};
    press(s, p.x, p.y, cmdKey);
    // Selected before the engine has answered.
    EXPECT_EQ(s->insertedPoint, (CCSPointIndex{0, 3}));
    EXPECT_EQ(selection(s), points({3}));
    pump();
    EXPECT_NEAR(value("band-count"), 4, 1e-9);
    EXPECT_NEAR(value("band-bw", 0, 3), 0.5, 1e-9) << "the first temporary band's bandwidth";
    const double x = s->getGroup(0)->points[3].x;
    move(s, p.x + 30, p.y, cmdKey);
    EXPECT_NEAR(s->getGroup(0)->points[3].x, x + 30 / w, 1e-9) << "follows the drag, ctrl locking nothing";
    wheel(s, p.x + 30, p.y, 1, cmdKey);
    pump();
    EXPECT_NEAR(s->getGroup(0)->points[3].bandwidth, 0.7, 1e-9) << "the wheel in the drag widens it";
    release(s, p.x + 30, p.y, cmdKey);
    pump();
    EXPECT_NEAR(value("band-count"), 3, 1e-9) << "deleted";
    EXPECT_EQ(s->insertedPoint, CCSPointIndex{});
    EXPECT_EQ(steps(), before) << "no undo step";
    EXPECT_NEAR(s->newPointBandwidth, 0.7, 1e-9);

    pause();
    press(s, p.x, p.y + 5, cmdKey);
    pump();
    EXPECT_NEAR(value("band-bw", 0, 3), 0.7, 1e-9) << "the next temporary band's bandwidth";
    release(s, p.x, p.y + 5, cmdKey);
    pump();
    EXPECT_NEAR(value("band-count"), 3, 1e-9);
    EXPECT_EQ(steps(), before);

    // A ctrl-click quicker than the engine's answer removes only its own band.
    pause();
    click(s, p.x, p.y, cmdKey);
    pump();
    EXPECT_NEAR(value("band-count"), 3, 1e-9);
    EXPECT_EQ(s->getGroup(0)->pointCount, 3);
    EXPECT_EQ(steps(), before);
}

// A left drag with alt changes the bandwidth of the selection by the horizontal
// movement (one graph width the whole range), held to 0..1, and moves nothing.
TEST_F(SurfaceBandMouseTest, TheBandwidthMode) {
    CControlSurface* s = threeBands();
    const double w = s->graphRect.width;
    select(s, {0, 1});
    const CPoint a = at(s, 0, 0);
    press(s, a.x, a.y);
    move(s, a.x + 1, a.y, optionKey);
    EXPECT_EQ(s->isBandwidthMode, 1);
    const std::vector<double> start = widths(s);
    move(s, a.x + 1 + 0.25 * w, a.y + 9, optionKey);
    expectNear(widths(s), {start[0] + 0.25, start[1] + 0.25, 0.3}, "a quarter of the width", 1e-6);
    // Back to the graph's left edge: band 0 would go below 0.
    const double left = s->graphRect.x + 20;
    const double d = (left - (a.x + 1)) / w;
    ASSERT_LT(start[0] + d, 0.0);
    move(s, left, a.y, optionKey);
    expectNear(widths(s), {0.0, start[1] + d, 0.3}, "held at 0", 1e-6);
    expectNear(xs(s), {0.2, 0.45, 0.5}, "x stays");
    expectNear(ys(s), {0.25, 0.5, 0.75}, "y stays");
    const int before = steps();
    release(s, left, a.y, optionKey);
    pump();
    EXPECT_EQ(s->isBandwidthMode, 0);
    EXPECT_NEAR(value("band-bw", 0, 0), 0.0, 1e-9);
    EXPECT_NEAR(value("band-bw", 0, 1), start[1] + d, 1e-6);
    EXPECT_NEAR(value("band-bw", 0, 2), 0.3, 1e-9);
    EXPECT_EQ(steps(), before + 1);
}

// Without a press the wheel widens the band under the cursor only and makes it
// the requested active band; successive wheel steps merge into one undo step.
TEST_F(SurfaceBandMouseTest, TheWheelWidensTheBandUnderTheCursor) {
    CControlSurface* s = threeBands();
    select(s, {0, 2});
    const CPoint b = at(s, 0, 1);
    move(s, b.x, b.y);
    ASSERT_EQ(s->hoverPoint, (CCSPointIndex{0, 1}));
    const int before = steps();
    wheel(s, b.x, b.y, 1);
    pump();
    EXPECT_NEAR(value("band-bw", 0, 1), 0.2 + 0.2, 1e-9);
    EXPECT_NEAR(value("band-bw", 0, 0), 0.1, 1e-9);
    EXPECT_NEAR(value("band-bw", 0, 2), 0.3, 1e-9);
    EXPECT_NEAR(value("band-sel"), 2, 1e-9) << "band 1 requested as the active band";
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().back(), "Band width change (1)");
    wheel(s, b.x, b.y, -1, shiftKey);
    pump();
    EXPECT_NEAR(value("band-bw", 0, 1), 0.4 - 0.2 * 2.0 / 3.0, 1e-9);
    EXPECT_EQ(steps(), before + 1) << "the wheel's steps merge";
}

// A double-click on a band switches it off (and on again); with ctrl the y of
// every selected band returns to its default and the release after it does
// nothing.
TEST_F(SurfaceBandMouseTest, DoubleClicksSwitchABandOrResetTheSelection) {
    CControlSurface* s = threeBands();
    const CPoint b = at(s, 0, 1);
    const int before = steps();
    doubleClick(s, b.x, b.y);
    release(s, b.x, b.y);
    pump();
    EXPECT_NEAR(value("band-mode", 0, 1), 0, 1e-9) << "switched off";
    EXPECT_NEAR(value("band-prev", 0, 1), 1, 1e-9);
    EXPECT_NEAR(value("band-mode", 0, 0), 1, 1e-9);
    EXPECT_EQ(steps(), before + 1);

    // On band 0 of the selection: the first click keeps the selection whole.
    pause();
    select(s, {0, 2});
    const CPoint a = at(s, 0, 0);
    doubleClick(s, a.x, a.y, cmdKey);
    EXPECT_EQ(s->isResetClick, 1);
    release(s, a.x, a.y, cmdKey);
    pump();
    EXPECT_EQ(s->isResetClick, 0);
    EXPECT_NEAR(value("band-y", 0, 0), 0, 1e-9) << "the default";
    EXPECT_NEAR(value("band-y", 0, 2), 0, 1e-9);
    EXPECT_NEAR(value("band-x", 0, 0), 20 + 0.2 * 19980, 1e-6) << "only y";
    EXPECT_EQ(selection(s), points({0, 2})) << "the release does nothing";
}

// Every press keeps the selection it found: the release after a shift-press on
// a segment puts back the selection from before that press, not the one of an
// older press.
TEST_F(SurfaceBandMouseTest, AShiftPressOnASegmentRestoresTheSelectionBeforeIt) {
    CControlSurface* s = threeBands();
    const CPoint a = at(s, 0, 0), c = at(s, 0, 2);
    click(s, a.x, a.y);
    EXPECT_EQ(selection(s), points({0}));
    pause();
    click(s, c.x, c.y, shiftKey);
    EXPECT_EQ(selection(s), points({0, 2}));
    pause();
    const CPoint m = between(s, 0, 1);
    press(s, m.x, m.y, shiftKey);
    EXPECT_NE(s->pressSegment, -1);
    release(s, m.x, m.y, shiftKey);
    EXPECT_EQ(selection(s), points({0, 2}));
}

// Without group 0, or without its count ui-param, a double-click with
// "is-dblclick-add-point" inserts nothing: the press goes on as a plain press.
TEST_F(SurfaceBandMouseTest, ADoubleClickAddsNothingWithoutACount) {
    for (bool withGroup : {false, true}) {
        setEngine(countBridge, 0, {3});
        CControlSurface* s = surface("ui:control-surface", {{"is-dblclick-add-point", "true"},
                                                            {"editable-group", "bands"},
                                                            {"placement", "overlay"},
                                                            {"width", "300"},
                                                            {"height", "150"},
                                                            {"color-swatch", "ui.mouse-swatch"},
                                                            {"image-set", "ui.mouse-is"}});
        if (withGroup) {
            kor::CControlSurfaceGroup* g =
                group(s, "bands", {{"is-editable", "true"}, {"point-count", "3"}});
            kor::CObject* made = nullptr;
            EXPECT_EQ(addChild(g, made, "ui:ui-param", "ui-param-x", {{"bridge", "ui.x-bridge"}}), Lines{});
            pump();
            ASSERT_NE(s->getGroup(0), nullptr);
            EXPECT_EQ(s->getGroup(0)->paramCount, nullptr);
        }
        relayout(s);
        const int before = steps();
        const std::vector<double> x = engine("band-x");
        doubleClick(s, 250, 20);
        EXPECT_EQ(s->isSelectingArea, 1) << withGroup << ": a plain press, starting a rubber band";
        release(s, 250, 20);
        pump();
        EXPECT_EQ(engine("band-x"), x) << withGroup;
        EXPECT_NEAR(value("band-count"), 3, 1e-9) << withGroup;
        EXPECT_EQ(steps(), before) << withGroup;
        pause();
        s->releaseBridged();
        runLoop();
    }
}

} // namespace
} // namespace kortest
