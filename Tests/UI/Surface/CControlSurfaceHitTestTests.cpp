// What lies under a position of the control surface, hover, click selection with
// toggling, the rubber band's rectangle and stepping the active point.
#include "UI/Surface/SurfaceFixture.h"

using namespace kortest;
using kor::CCSPointIndex;
using kor::CControlSurface;
using kor::CPoint;

namespace {

class SurfaceHitTest : public SurfaceTest {
protected:
    // Replaces the draw points by plain ones: centre, hit rectangle and point.
    static void drawPointsOf(CControlSurface* s,
                             const std::vector<std::pair<kor::CRectangle, CCSPointIndex>>& points) {
        s->drawPoints.setItemCount(0);
        for (const auto& [rect, index] : points) {
            kor::CCSDrawPoint& dp = s->drawPoints.add();
            dp.rect = rect;
            dp.position = CPoint{rect.x + rect.width / 2.0, rect.y + rect.height / 2.0};
            dp.point = index;
        }
    }
    // The window position of a view position of the surface.
    static CPoint window(const CControlSurface* s, double x, double y) {
        return CPoint{x + s->viewArea->totalRect.x, y + s->viewArea->totalRect.y};
    }
    static void segmentOf(CControlSurface* s, CPoint a, CPoint b, CCSPointIndex from, CCSPointIndex to) {
        kor::CCSSegmentStruct& seg = s->segments.add();
        seg.from = from;
        seg.to = to;
        seg.points.add(window(s, a.x, a.y));
        seg.points.add(window(s, b.x, b.y));
    }
};

TEST_F(SurfaceHitTest, TheNearestDrawPointPrefersTheLowerIndexAndLeavesRightAndBottomEdgesOut) {
    CTestSurface* s = surface("cs", 20, 30, 200, 100);
    group(s, "g", {{0, 0}, {0, 0}, {0, 0}});
    s->editableGroup = 0;
    // Two rectangles of 20 whose centres lie 10 apart, and a third far away.
    drawPointsOf(s, {{{10, 10, 20, 20}, {0, 0}}, {{20, 10, 20, 20}, {0, 1}}, {{100, 10, 20, 20}, {0, 2}}});
    struct Case {
        double x, y;
        int expected;
    };
    const Case cases[] = {
        {25, 20, 0},   // midway between the two centres: the lower index
        {21, 20, 0},   // nearer the first
        {29, 20, 1},   // nearer the second
        {30, 20, 1},   // the first's right edge is outside it
        {39.99, 20, 1}, // inside the second only
        {40, 20, -1},  // the second's right edge
        {15, 30, -1},  // the bottom edge
        {10, 10, 0},   // the top-left corner is inside
        {110, 20, 2},
        {5, 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->getNearestDrawPoint(c.x, c.y, false), c.expected) << c.x << ", " << c.y;
    // The editable-only search passes over an inactive group.
    s->getGroup(0)->isInactive = 1;
    EXPECT_EQ(s->getNearestDrawPoint(25, 20, false), 0);
    EXPECT_EQ(s->getNearestDrawPoint(25, 20, true), -1);
}

TEST_F(SurfaceHitTest, TheDistanceToASegmentHitsOnlyBetweenItsEnds) {
    const CPoint a{0, 0}, b{100, 0};
    struct Case {
        CPoint p;
        bool hit;
    };
    const Case cases[] = {
        {{11.9, 0}, false},  // on the line, too near the first end
        {{88.1, 0}, false},  // too near the second end
        {{12, 3.9}, true},   // 12 from the first end's line foot, 3.9 from the line
        {{50, 3.9}, true},
        {{50, 4.0}, false},  // the distance must be below 4
        {{50, -3.9}, true},
        {{-20, 1}, false},   // the projection falls before the segment
        {{120, 1}, false},   // after it
    };
    for (const Case& c : cases) {
        CPoint projection{-1, -1};
        const double d = CControlSurface::getDistancePointToSegment(c.p, a, b, &projection);
        EXPECT_EQ(d < CControlSurface::MaxDistToSegment, c.hit) << c.p.x << ", " << c.p.y << ": " << d;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(projection.x, c.p.x);
            EXPECT_DOUBLE_EQ(projection.y, 0.0);
        }
    }
    // 12.0 from both ends exactly and 3.9 from the line of a 24-pixel segment.
    const double side = std::sqrt(12.0 * 12.0 - 3.9 * 3.9);
    EXPECT_LT(CControlSurface::getDistancePointToSegment({side, 3.9}, {0, 0}, {2 * side, 0}, nullptr), 4.0);
    // A segment whose ends coincide is never hit, however near.
    EXPECT_EQ(CControlSurface::getDistancePointToSegment({0, 0.5}, {0, 0}, {0, 0}, nullptr),
              CControlSurface::NoHitDistance);
    EXPECT_GE(CControlSurface::getDistancePointToSegment({30, 0}, {20, 0}, {20, 0}, nullptr), 4.0);
}

TEST_F(SurfaceHitTest, SegmentSearchesTakeTheEarlierOfEqualSegmentsAndWorkInViewPixels) {
    CTestSurface* s = surface("cs", 20, 30, 200, 100);
    group(s, "a", {{0, 0}, {0, 0}}, false);
    group(s, "b", {{0, 0}, {0, 0}});
    s->editableGroup = 1;
    s->drawPoints.setItemCount(0);
    s->segments.setItemCount(0);
    segmentOf(s, {10, 50}, {110, 50}, {0, 0}, {0, 1});
    segmentOf(s, {10, 50}, {110, 50}, {1, 0}, {1, 1});
    EXPECT_EQ(s->getNearestSegment(60, 52, false), 0);
    EXPECT_EQ(s->getNearestSegment(60, 55, false), -1);
    // Group 0 not editable: the editable-only search finds the second.
    EXPECT_EQ(s->getNearestSegment(60, 52, true), 1);
    CPoint projection;
    const kor::CCSSegmentStruct* hit = s->getEditableSegmentAt(60, 52, projection);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->from, (CCSPointIndex{1, 0}));
    EXPECT_DOUBLE_EQ(projection.x, 60.0);
    EXPECT_DOUBLE_EQ(projection.y, 50.0);
    s->editableGroup = -1;
    EXPECT_EQ(s->getEditableSegmentAt(60, 52, projection), nullptr);
}

TEST_F(SurfaceHitTest, HoverFindsThePointTheSegmentAndTheSlider) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    ASSERT_EQ(s->drawPoints.getCount(), 5);
    const CPoint p2 = s->drawPoints[2].position;
    s->hoverAt(p2.x + 3, p2.y - 2);
    EXPECT_EQ(s->hoverPoint, (CCSPointIndex{0, 2}));
    EXPECT_EQ(indices(s->hoverPoints), (std::vector<CCSPointIndex>{{0, 2}}));
    EXPECT_EQ(s->hoverSegment, -1);
    EXPECT_EQ(s->isGraphPointDirty, 1);
    // Midway between points 0 and 1, on their segment.
    const CPoint p0 = s->drawPoints[0].position, p1 = s->drawPoints[1].position;
    s->hoverAt((p0.x + p1.x) / 2, (p0.y + p1.y) / 2);
    EXPECT_EQ(s->hoverPoint, (CCSPointIndex{-1, -1}));
    EXPECT_TRUE(s->hoverPoints.getCount() == 0);
    EXPECT_EQ(s->hoverSegment, 0);
    // No slider rectangle: no slider.
    EXPECT_EQ(s->hoverSlider, (CCSPointIndex{-1, -1}));

    CTestSurface* slider = precisionSlider("slider", 250, 0.25);
    ASSERT_EQ(slider->sliderCount, 1);
    const kor::CRectangle bar = slider->sliderRects[0];
    slider->hoverAt(bar.x + bar.width - 1, bar.y + 1);
    EXPECT_EQ(slider->hoverSlider, (CCSPointIndex{0, 0}));
    slider->hoverAt(bar.x + bar.width, bar.y + 1);
    EXPECT_EQ(slider->hoverSlider, (CCSPointIndex{-1, -1}));
}

TEST_F(SurfaceHitTest, AClickOnASegmentSelectsBothEndsAndKeepsTheActivePoint) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    s->selectPoint({0, 4});
    ASSERT_EQ(s->activePoint, (CCSPointIndex{0, 4}));
    s->requests.clear();
    const CPoint p1 = s->drawPoints[1].position, p2 = s->drawPoints[2].position;
    EXPECT_EQ(takeChain(s->selectPointAt((p1.x + p2.x) / 2, (p1.y + p2.y) / 2, false, true)),
              std::vector<std::string>{});
    EXPECT_EQ(s->pressSegment, 1);
    EXPECT_EQ(indices(s->selectedPoints), (std::vector<CCSPointIndex>{{0, 4}, {0, 1}, {0, 2}}));
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 4}));
    EXPECT_TRUE(s->requests.empty());
    EXPECT_EQ(s->pointDrag.isLockX, 1) << "the horizontal lock";
    // Clicking nothing leaves the selection as it is.
    EXPECT_EQ(takeChain(s->selectPointAt(2, 2, false, true)), std::vector<std::string>{});
    EXPECT_EQ(s->pressSegment, -1);
    EXPECT_EQ(s->selectedPoints.getCount(), 3);
}

TEST_F(SurfaceHitTest, TogglingClicksAddAndRemovePoints) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    const auto at = [&](int i) { return s->drawPoints[i].position; };
    // A plain click selects the point and asks for it as the active point.
    ASSERT_EQ(takeChain(s->selectPointAt(at(1).x, at(1).y, false, true)), std::vector<std::string>{});
    EXPECT_EQ(s->requests, (std::vector<CCSPointIndex>{{0, 1}}));
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 1}));
    // A toggling click on another point adds it and asks for it.
    ASSERT_EQ(takeChain(s->selectPointAt(at(3).x, at(3).y, true, true)), std::vector<std::string>{});
    EXPECT_EQ(indices(s->selectedPoints), (std::vector<CCSPointIndex>{{0, 1}, {0, 3}}));
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 3}));
    // A toggling click on the active point removes it and clears the active point.
    ASSERT_EQ(takeChain(s->selectPointAt(at(3).x, at(3).y, true, true)), std::vector<std::string>{});
    EXPECT_EQ(indices(s->selectedPoints), (std::vector<CCSPointIndex>{{0, 1}}));
    EXPECT_EQ(s->activePoint, (CCSPointIndex{-1, -1}));
    EXPECT_EQ(s->requests.back(), (CCSPointIndex{-1, -1}));
    // A toggling click on a selected point that is not active only removes it.
    s->requests.clear();
    ASSERT_EQ(takeChain(s->selectPointAt(at(1).x, at(1).y, true, true)), std::vector<std::string>{});
    EXPECT_EQ(s->selectedPoints.getCount(), 0);
    EXPECT_TRUE(s->requests.empty());
}

TEST_F(SurfaceHitTest, NextAndPreviousStepByXAndWrap) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    // No active point: the first point of group 0.
    ASSERT_EQ(takeChain(s->onSelNext()), std::vector<std::string>{});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 0}));
    EXPECT_EQ(indices(s->selectedPoints), (std::vector<CCSPointIndex>{{0, 0}}));
    // Previous from the first: the last by x.
    ASSERT_EQ(takeChain(s->onSelPrev()), std::vector<std::string>{});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 4}));
    // Next from the last: the first.
    ASSERT_EQ(takeChain(s->onSelNext()), std::vector<std::string>{});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 0}));
    ASSERT_EQ(takeChain(s->onSelNext()), std::vector<std::string>{});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 1}));
    EXPECT_EQ(indices(s->selectedPoints), (std::vector<CCSPointIndex>{{0, 1}}));
}

TEST_F(SurfaceHitTest, StepsFollowTheImageColumnsNotThePointIndices) {
    CTestSurface* s = surface("cs", 20, 30, 300, 200, {{"color-swatch", "ui.band-swatch"}});
    // Points 0 and 2 share a pixel column; point 1 lies left of both.
    group(s, "g", {{0.5, 0.2}, {0.1, 0.5}, {0.5, 0.8}});
    rebuild(s);
    s->selectPoint({0, 1});
    std::vector<CCSPointIndex> visited;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(takeChain(s->onSelNext()), std::vector<std::string>{});
        visited.push_back(s->activePoint);
    }
    EXPECT_EQ(visited, (std::vector<CCSPointIndex>{{0, 0}, {0, 2}, {0, 1}, {0, 0}}));
    // A stale entry (the group shrank before a rebuild) steps to a point that exists.
    EXPECT_EQ(takeChain(s->setGroupPointCount(0, 2)), std::vector<std::string>{});
    s->selectPoint({0, 0});
    ASSERT_EQ(takeChain(s->onSelNext()), std::vector<std::string>{});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 0}));
    s->selectPoint({0, 1});
    ASSERT_EQ(takeChain(s->onSelPrev()), std::vector<std::string>{});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 1}));
}

TEST_F(SurfaceHitTest, SelectPointIgnoresInvalidIndices) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    s->selectPoint({0, 2});
    for (const CCSPointIndex& bad : {CCSPointIndex{0, 5}, CCSPointIndex{1, 0}, CCSPointIndex{-1, 0},
                                     CCSPointIndex{0, -1}}) {
        s->selectPoint(bad);
        EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 2}));
        EXPECT_EQ(indices(s->selectedPoints), (std::vector<CCSPointIndex>{{0, 2}}));
    }
    // No groups: stepping does nothing.
    CTestSurface* empty = surface("empty", 0, 0, 50, 50);
    ASSERT_EQ(takeChain(empty->onSelNext()), std::vector<std::string>{});
    EXPECT_TRUE(empty->requests.empty());
}

TEST_F(SurfaceHitTest, TheRubberBandIsNormalisedAndItsStripsSitOnItsCorners) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    s->selectAnchor = CPoint{200, 150};
    ASSERT_EQ(takeChain(s->handleSelectArea(120, 40)), std::vector<std::string>{});
    EXPECT_DOUBLE_EQ(s->selectArea.x, 120.0);
    EXPECT_DOUBLE_EQ(s->selectArea.y, 40.0);
    EXPECT_DOUBLE_EQ(s->selectArea.width, 80.0);
    EXPECT_DOUBLE_EQ(s->selectArea.height, 110.0);
    EXPECT_DOUBLE_EQ(s->selectCorner.x, 120.0);
    // Window pixels: the vertical strip (2 × 53) at the top-left and the bottom-right
    // corner, the horizontal one (53 × 2) likewise.
    const int left = 20 + 120, top = 30 + 40, right = left + 80, bottom = top + 110;
    EXPECT_EQ(s->selectAreaImagePos[0].x, left);
    EXPECT_EQ(s->selectAreaImagePos[0].y, top);
    EXPECT_EQ(s->selectAreaImagePos[1].x, left);
    EXPECT_EQ(s->selectAreaImagePos[1].y, top);
    EXPECT_EQ(s->selectAreaImagePos[2].x, right - 2);
    EXPECT_EQ(s->selectAreaImagePos[2].y, bottom - 53);
    EXPECT_EQ(s->selectAreaImagePos[3].x, right - 53);
    EXPECT_EQ(s->selectAreaImagePos[3].y, bottom - 2);
}

TEST_F(SurfaceHitTest, PointsAtAPositionAndSelectedPointsThere) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    const CPoint p3 = s->drawPoints[3].position;
    EXPECT_EQ(s->getEditablePointAt(p3.x, p3.y), (CCSPointIndex{0, 3}));
    EXPECT_EQ(s->getEditablePointAt(1, 1), s->noPoint);
    EXPECT_FALSE(s->findSelectedPointsAt(p3.x, p3.y));
    s->selectPoint({0, 3});
    EXPECT_TRUE(s->findSelectedPointsAt(p3.x, p3.y));
    s->editableGroup = -1;
    EXPECT_EQ(s->getEditablePointAt(p3.x, p3.y), s->noPoint);
}

} // namespace
