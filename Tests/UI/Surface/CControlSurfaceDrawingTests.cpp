// The control surface's graph rectangle, display lists and picture: margins, the
// half-pixel image variants, segments, slider bars, point numbers, hairline views,
// overlays, the rubber band, inactive groups, colours a palette lacks, and the
// golden pictures of the precision sliders and of a band editor.
#include <memory>

#include "Support/GoldenImages.h"
#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "UI/Surface/SurfaceFixture.h"

using namespace kortest;
using kor::CCSPointIndex;
using kor::CRectangle;

namespace {

// Per-channel tolerance of the golden pictures: the same code draws them; only
// rounding in the merges may differ between compilers.
constexpr int kGoldenTolerance = 2;

// Counts the "slider-count-changed" events of the surface it listens to.
class CSliderCountListener : public kor::CObject {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* object = new CSliderCountListener;
        object->setHandlers(handlers);
        return object;
    }
    static void registerHandlers(kor::CObjectHandlers& table) {
        kor::CObject::registerHandlers(table);
        table.regEvent("slider-count-changed", &_onChanged);
    }
    static unsigned long _onChanged(kor::CObject* object) {
        ++static_cast<CSliderCountListener*>(object)->changes;
        return 0;
    }
    int changes = 0;

protected:
    CSliderCountListener() = default;
};

class SurfaceDrawingTest : public SurfaceTest {
protected:
    static RGB at(const Framebuffer& picture, int x, int y) {
        const uint8_t* p = picture.pixel(x, y);
        return RGB{p[1], p[2], p[3]};
    }
    static bool near(const RGB& a, const RGB& b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
    // A palette colour of the product at full shade.
    RGB productColor(const char* name) const {
        auto* object = dynamic_cast<kor::CPaletteObject*>(kor::CObject::SharedObject->findObjectInternal("pal.Product"));
        EXPECT_NE(object, nullptr);
        const kor::CColor* c = object->getPalette()->findColor(kor::CString(name), 0.0);
        return RGB{c->rampR[255], c->rampG[255], c->rampB[255]};
    }
    // The background of the root view as drawn.
    RGB background(const Framebuffer& picture) const { return at(picture, 2, 2); }
};

TEST_F(SurfaceDrawingTest, TheGraphRectangleKeepsTheMargins) {
    // No groups: 2 pixels at each side, none at the top and bottom.
    CTestSurface* empty = surface("empty", 10, 10, 200, 100, {{"is-use-margins", "true"}});
    EXPECT_DOUBLE_EQ(empty->graphRect.x, 2.0);
    EXPECT_DOUBLE_EQ(empty->graphRect.y, 0.0);
    EXPECT_DOUBLE_EQ(empty->graphRect.width, 196.0);
    EXPECT_DOUBLE_EQ(empty->graphRect.height, 100.0);
    // Without margins: the whole area.
    CTestSurface* plain = surface("plain", 10, 120, 200, 100, {{"color-swatch", "ui.band-swatch"}});
    group(plain, "g", {{0.5, 0.5, 1, 3}});
    rebuild(plain);
    EXPECT_DOUBLE_EQ(plain->graphRect.x, 0.0);
    EXPECT_DOUBLE_EQ(plain->graphRect.width, 200.0);
    EXPECT_DOUBLE_EQ(plain->graphRect.height, 100.0);
    // With margins the largest image counts (the anchor, 30 × 30), hidden groups too.
    CTestSurface* band = surface("band", 220, 10, 160, 100,
                                 {{"is-use-margins", "true"}, {"color-swatch", "ui.band-swatch"}});
    group(band, "points", {{0.5, 0.5}});
    const int anchors = group(band, "anchors", {{0.2, 0.2, 1, 3}});
    band->setGroupIsVisible(anchors, false);
    rebuild(band);
    EXPECT_DOUBLE_EQ(band->graphRect.x, 17.0);
    EXPECT_DOUBLE_EQ(band->graphRect.y, 15.0);
    EXPECT_DOUBLE_EQ(band->graphRect.width, 126.0);
    EXPECT_DOUBLE_EQ(band->graphRect.height, 70.0);
    // A surface smaller than its margins: 0.001, never 0 or negative.
    CTestSurface* small = surface("small", 10, 240, 30, 20,
                                  {{"is-use-margins", "true"}, {"color-swatch", "ui.band-swatch"}});
    group(small, "g", {{0.5, 0.5, 1, 3}});
    rebuild(small);
    EXPECT_DOUBLE_EQ(small->graphRect.width, 0.001);
    EXPECT_DOUBLE_EQ(small->graphRect.height, 0.001);
    EXPECT_DOUBLE_EQ(small->graphRect.x, 17.0);
}

TEST_F(SurfaceDrawingTest, EveryRulerGetsTheGraphRectangleAndTheOwnerRangeFlag) {
    auto* across = view<kor::CRuler>(rootPaint, "across", {{"placement", "left"}}, "ui:ruler");
    auto* down = view<kor::CRuler>(rootPaint, "down", {{"placement", "left"}}, "ui:ruler");
    ASSERT_NE(across, nullptr);
    across->isVertical = false;
    // A name that is no ruler is passed over.
    CTestSurface* s = surface("cs", 20, 30, 200, 100,
                              {{"is-use-margins", "true"}, {"color-swatch", "ui.band-swatch"},
                               {"ruler", "ui.main.across  ui.main.nothing ui.main.down"}});
    ASSERT_EQ(s->rulers.getCount(), 2);
    group(s, "g", {{0.5, 0.5, 1, 3}});
    rebuild(s);
    // Anchors (30 × 30): graph rectangle (17, 15, 166, 70).
    EXPECT_DOUBLE_EQ(across->rangeStart, 17.0);
    EXPECT_DOUBLE_EQ(across->rangeEnd, 183.0);
    EXPECT_DOUBLE_EQ(down->rangeStart, 15.0);
    EXPECT_DOUBLE_EQ(down->rangeEnd, 85.0);
    EXPECT_TRUE(across->isRangeManual);
    EXPECT_TRUE(down->isRangeManual);
    // The hairline views' rulers join while their views exist.
    CTestSurface* slider = surface("slider", 20, 150, 300, 80,
                                   {{"is-slider-mode", "true"}, {"is-use-margins", "true"},
                                    {"color-swatch", "ui.slider-swatch"}});
    group(slider, "a", {{0.25, 0.75}});
    group(slider, "b", {{0.5, 0.25}});
    rebuild(slider);
    ASSERT_EQ(slider->rulers.getCount(), 4);
    EXPECT_DOUBLE_EQ(slider->rulers[3]->rangeStart, slider->graphRect.y);
    EXPECT_DOUBLE_EQ(slider->rulers[3]->rangeEnd, slider->graphRect.y + slider->graphRect.height);
    slider->setGroupIsVisible(1, false);
    rebuild(slider);
    EXPECT_EQ(slider->rulers.getCount(), 2);
}

TEST_F(SurfaceDrawingTest, TheHalfPixelVariantIsChosenBeyondAQuarterPixel) {
    // A surface 64 × 64 without margins at window (20, 30): view x = 64 × point x
    // exactly, and likewise view y = 64 × (1 - point y).
    CTestSurface* s = surface("cs", 20, 30, 64, 64, {{"color-swatch", "ui.band-swatch"}});
    struct Case {
        double exact; // the view position on both axes
        int variant;  // 0 whole pixel, else the half-pixel variant
        int shift;    // the image position less the rounded position
    };
    const Case cases[] = {
        {32.125, 0, 0},  // the rounded 32 lies 0.125 to the left
        {32.25, 0, 0},   // exactly a quarter to the left
        {32.375, 1, 0},  // more than a quarter to the left: the variant at the rounded position
        {32.625, 1, -1}, // 33 lies 0.375 to the right: the variant one pixel further left
        {32.75, 0, 0},   // 33 lies a quarter to the right
    };
    group(s, "g", {{0.5, 0.5}});
    for (const Case& c : cases) {
        s->getGroup(0)->getPoint(0)->x = c.exact / 64.0;
        s->getGroup(0)->getPoint(0)->y = 1.0 - c.exact / 64.0;
        rebuild(s);
        ASSERT_EQ(s->drawPoints.getCount(), 1);
        const kor::CCSDrawPoint& dp = s->drawPoints[0];
        const int rounded = static_cast<int>(std::lround(c.exact));
        EXPECT_EQ(dp.image, c.variant * 3) << c.exact; // +1 across, +2 down
        EXPECT_EQ(dp.imagePos.x, 20 + rounded + c.shift) << c.exact;
        EXPECT_EQ(dp.imagePos.y, 30 + rounded + c.shift) << c.exact;
        EXPECT_DOUBLE_EQ(dp.position.x, c.exact);
        EXPECT_DOUBLE_EQ(dp.position.y, c.exact);
        // The hit rectangle is the kind's image (20 × 20), centred on the exact position.
        EXPECT_DOUBLE_EQ(dp.rect.width, 20.0);
        EXPECT_DOUBLE_EQ(dp.rect.x, c.exact - 10.0);
    }
}

TEST_F(SurfaceDrawingTest, SegmentsJoinTheEditableGroupAndGroupsThatDragSegments) {
    CTestSurface* s = surface("cs", 20, 30, 200, 100, {{"color-swatch", "ui.band-swatch"}});
    const int editable = group(s, "editable", {{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.1}});
    const int plain = group(s, "plain", {{0.1, 0.9}, {0.9, 0.9}});
    const int dragging = group(s, "dragging", {{0.2, 0.3}, {0.8, 0.3}});
    s->setGroupIsDragSegments(dragging, true);
    s->editableGroup = editable;
    rebuild(s);
    ASSERT_EQ(s->segments.getCount(), 3);
    EXPECT_EQ(s->segments[0].from, (CCSPointIndex{editable, 0}));
    EXPECT_EQ(s->segments[1].to, (CCSPointIndex{editable, 2}));
    EXPECT_EQ(s->segments[2].from, (CCSPointIndex{dragging, 0}));
    // Their ends are window pixels.
    EXPECT_DOUBLE_EQ(s->segments[0].points[0].x, 20 + 20.0);
    EXPECT_DOUBLE_EQ(s->segments[0].points[0].y, 30 + 90.0);
    (void)plain;
    // A group in another drawing order joins its points in that order.
    s->getGroup(editable)->pointOrder[0] = 2;
    s->getGroup(editable)->pointOrder[2] = 0;
    rebuild(s);
    EXPECT_EQ(s->segments[0].from, (CCSPointIndex{editable, 2}));
    EXPECT_EQ(s->segments[0].to, (CCSPointIndex{editable, 1}));
}

TEST_F(SurfaceDrawingTest, SliderModeFillsTheSliderTablesAndAnnouncesCountChanges) {
    registerClass<CSliderCountListener>("test:slider-count");
    auto* listener = add<CSliderCountListener>(ui, "counter", {}, "test:slider-count");
    CTestSurface* s = surface("cs", 20, 30, 300, 40,
                              {{"is-slider-mode", "true"}, {"is-use-margins", "true"},
                               {"color-swatch", "ui.slider-swatch"}});
    listener->listenObject(s->getFullName(), "slider-count-changed", "slider-count-changed");
    group(s, "precision", {{0.25, 0.5}});
    rebuild(s);
    EXPECT_EQ(listener->changes, 1);
    ASSERT_EQ(s->sliderCount, 1);
    // Margins of the horizontal thumb (40 × 25): 22 at the sides, 12.5 above and below.
    EXPECT_DOUBLE_EQ(s->graphRect.x, 22.0);
    EXPECT_DOUBLE_EQ(s->graphRect.width, 256.0);
    EXPECT_DOUBLE_EQ(s->graphRect.y, 12.5);
    EXPECT_DOUBLE_EQ(s->graphRect.height, 15.0);
    const double x = 22.0 + 0.25 * 256.0, y = 12.5 + 0.5 * 15.0;
    EXPECT_EQ(s->sliderPoints[0], (CCSPointIndex{0, 0}));
    EXPECT_EQ(s->sliderPositions[0].x, 20 + std::lround(x));
    EXPECT_EQ(s->sliderPositions[0].y, 30 + std::lround(y));
    const CRectangle& bar = s->sliderRects[0];
    EXPECT_DOUBLE_EQ(bar.x, 22.0);
    EXPECT_DOUBLE_EQ(bar.width, 256.0);
    EXPECT_DOUBLE_EQ(bar.height, 25.0);
    EXPECT_DOUBLE_EQ(bar.y, y - 12.5);
    EXPECT_EQ(s->sliderBars[0].image, 200);
    EXPECT_EQ(s->sliderBars[0].start.x, 20 + 22 + 256);
    EXPECT_EQ(s->sliderBars[0].end.x, 20 + 22);
    EXPECT_NE(s->sliderBars[0].clipRegion, 0);
    // The hit rectangle of the thumb is 0.65 of its height across the bar.
    EXPECT_DOUBLE_EQ(s->drawPoints[0].rect.height, 25.0 * 0.65);
    EXPECT_DOUBLE_EQ(s->drawPoints[0].rect.width, 40.0);
    // A rebuild with the same count is not announced; a hidden group takes its slider away.
    rebuild(s);
    EXPECT_EQ(listener->changes, 1);
    s->setGroupIsVisible(0, false);
    rebuild(s);
    EXPECT_EQ(s->sliderCount, 0);
    EXPECT_EQ(listener->changes, 2);
}

// In slider mode a change repaints only the bars whose point moved or changed
// its hover or selection state, widened across the surface (a vertical group's
// over its height); the first comparison, and any change of the draw points'
// number, lays the surface out instead.
TEST_F(SurfaceDrawingTest, SliderModeRepaintsOnlyTheChangedBars) {
    for (bool vertical : {false, true}) {
        CTestSurface* s = surface(vertical ? "v" : "h", 20, 30, 200, 120,
                                  {{"is-slider-mode", "true"}, {"is-use-margins", "true"},
                                   {"color-swatch", "ui.slider-swatch"}});
        group(s, "g", {{0.2, 0.3}, {0.6, 0.7}}, true, vertical);
        rebuild(s);
        ASSERT_EQ(s->sliderCount, 2);
        const CRectangle total = s->viewArea->totalRect;
        auto clean = [&] {
            s->dirtyRects.setItemCount(0);
            s->isRedrawAll = 0;
            s->isSurfaceDirty = 0;
        };
        clean();
        s->calcWeakUpdates();
        ASSERT_EQ(s->weakUpdates.getCount(), 2);
        EXPECT_EQ(s->weakUpdates[1].point, (CCSPointIndex{0, 1}));
        EXPECT_EQ(s->weakUpdates[1].position.x, 0.6);
        EXPECT_EQ(s->dirtyRects.getCount(), 0) << "the first comparison lays the surface out";

        clean();
        s->calcWeakUpdates();
        EXPECT_EQ(s->dirtyRects.getCount(), 0) << "nothing changed";
        EXPECT_EQ(s->isSurfaceDirty, 0);

        s->getGroup(0)->getPoint(1)->x = 0.65;
        s->calcWeakUpdates();
        ASSERT_EQ(s->dirtyRects.getCount(), 1);
        EXPECT_EQ(s->isSurfaceDirty, 1);
        const CRectangle bar = s->sliderRects[1];
        EXPECT_GT(vertical ? bar.y : bar.x, 0.0) << "the margins make the bar shorter than the surface";
        const CRectangle expected = vertical ? CRectangle(total.x + bar.x, total.y, bar.width, total.height)
                                             : CRectangle(total.x, total.y + bar.y, total.width, bar.height);
        EXPECT_DOUBLE_EQ(s->dirtyRects[0].x, expected.x) << vertical;
        EXPECT_DOUBLE_EQ(s->dirtyRects[0].y, expected.y) << vertical;
        EXPECT_DOUBLE_EQ(s->dirtyRects[0].width, expected.width) << vertical;
        EXPECT_DOUBLE_EQ(s->dirtyRects[0].height, expected.height) << vertical;
        EXPECT_EQ(s->weakUpdates[1].position.x, 0.65);

        clean();
        s->selectedPoints.add(CCSPointIndex{0, 0});
        s->calcWeakUpdates();
        EXPECT_EQ(s->dirtyRects.getCount(), 1) << "the newly selected bar";
        EXPECT_EQ(s->weakUpdates[0].isSelected, 1);
        clean();
        s->hoverPoints.add(CCSPointIndex{0, 1});
        s->calcWeakUpdates();
        EXPECT_EQ(s->dirtyRects.getCount(), 1) << "the newly hovered bar";
        EXPECT_EQ(s->weakUpdates[1].isHovered, 1);
    }
}

TEST_F(SurfaceDrawingTest, MoreThanThirtyEditablePointsGiveBarsToTheFirstThirty) {
    CTestSurface* s = surface("cs", 20, 30, 360, 40,
                              {{"is-slider-mode", "true"}, {"color-swatch", "ui.slider-swatch"}});
    std::vector<FixturePoint> points;
    for (int i = 0; i < 35; ++i)
        points.push_back({i / 34.0, 0.5});
    group(s, "many", points);
    rebuild(s);
    EXPECT_EQ(s->sliderCount, 30);
    EXPECT_EQ(s->drawPoints.getCount(), 35);
    EXPECT_EQ(s->sliderPoints[29], (CCSPointIndex{0, 29}));
    EXPECT_EQ(s->hairlines.getCount(), 30);
    EXPECT_NO_FATAL_FAILURE(renderWindow());
}

TEST_F(SurfaceDrawingTest, EachSliderHasAHairlineViewPlacedOnItsBar) {
    CTestSurface* s = surface("cs", 20, 30, 300, 80,
                              {{"is-slider-mode", "true"}, {"is-use-margins", "true"},
                               {"color-swatch", "ui.slider-swatch"}, {"min-max", "ui.range"}});
    group(s, "a", {{0.25, 0.75}});
    group(s, "b", {{0.5, 0.25}});
    rebuild(s);
    ASSERT_EQ(s->hairlines.getCount(), 2);
    for (int i = 0; i < 2; ++i) {
        kor::CView* h = s->hairlines[i];
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(str(h->getStringAttribute("min-max", kor::CString())), "ui.range");
        EXPECT_DOUBLE_EQ(h->getDoubleAttribute("width", 0.0), s->sliderRects[i].width);
        EXPECT_FLOAT_EQ(h->viewArea->getValue(kor::CViewArea::VarOuterBorderLeft),
                        static_cast<float>(s->sliderPositions[i].x - 20 - 0.5 - s->sliderRects[i].width / 2.0));
    }
    // One slider fewer: the last hairline view goes.
    kor::CView* second = s->hairlines[1];
    const kor::CString path = second->getFullName();
    s->setGroupIsVisible(1, false);
    rebuild(s);
    runLoop();
    EXPECT_EQ(s->hairlines.getCount(), 1);
    EXPECT_EQ(root->findObjectInternal(path), nullptr);
    // Outside slider mode there are none to make.
    CTestSurface* band = bandEditor("band", 20, 120, 300, 150);
    EXPECT_EQ(band->hairlines.getCount(), 0);
}

TEST_F(SurfaceDrawingTest, TheInsertedPointIsNeitherDrawnNorNumbered) {
    CTestSurface* s = surface("cs", 20, 30, 300, 200,
                              {{"color-swatch", "ui.band-swatch"}, {"control-points-alpha", "1.0"},
                               {"max-point-number-shown", "10"}, {"max-point-number-shown-groups", "10"}});
    group(s, "g", {{0.25, 0.5, 1}, {0.75, 0.5, 2}});
    s->getGroup(0)->paramX = add<kor::CUIParam>(ui, "x", {}, "test:ui-param");
    rebuild(s);
    ASSERT_EQ(s->pointNumberViews.getCount(), 2);
    EXPECT_EQ(s->pointNumberViews[0]->getIntAttribute("title", 0), 1);
    EXPECT_EQ(s->pointNumberViews[1]->getIntAttribute("title", 0), 2);
    EXPECT_EQ(s->pointNumberViews[1]->getIntAttribute("is-hidden", 1), 0);
    const Framebuffer before = renderWindow();
    const kor::CPointInt p1 = s->drawPoints[1].imagePos;
    const RGB back = background(before);
    EXPECT_FALSE(near(at(before, p1.x, p1.y), back, 2));

    s->insertedPoint = CCSPointIndex{0, 1};
    rebuild(s);
    EXPECT_EQ(s->getPointNumber({0, 1}), 0);
    EXPECT_EQ(s->pointNumberViews[1]->getIntAttribute("is-hidden", 0), 1);
    EXPECT_EQ(s->pointNumberViews[0]->getIntAttribute("is-hidden", 1), 0);
    const Framebuffer after = renderWindow();
    EXPECT_EQ(at(after, p1.x, p1.y), at(after, p1.x, p1.y - 40));
    EXPECT_EQ(at(after, s->drawPoints[0].imagePos.x, s->drawPoints[0].imagePos.y),
              at(before, s->drawPoints[0].imagePos.x, s->drawPoints[0].imagePos.y));
}

TEST_F(SurfaceDrawingTest, InactiveGroupsDrawAtAQuarterOfTheirOpacity) {
    CTestSurface* s = surface("cs", 20, 30, 300, 200,
                              {{"color-swatch", "ui.band-swatch"}, {"control-points-alpha", "1.0"}});
    group(s, "active", {{0.25, 0.5, 1}});
    const int inactive = group(s, "inactive", {{0.75, 0.5, 1}});
    s->getGroup(inactive)->isInactive = 1;
    rebuild(s);
    const Framebuffer picture = renderWindow();
    const RGB back = background(picture);
    const kor::CPointInt a = s->drawPoints[0].imagePos, b = s->drawPoints[1].imagePos;
    const RGB full = at(picture, a.x, a.y);
    EXPECT_FALSE(near(full, back, 4));
    EXPECT_TRUE(near(at(picture, b.x, b.y), mix(back, full, 0.25), 2))
        << at(picture, b.x, b.y) << " vs " << mix(back, full, 0.25);
}

TEST_F(SurfaceDrawingTest, SelectedAndActivePointsGetTheirOverlays) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    const Framebuffer plain = renderWindow();
    s->selectedPoints.add(CCSPointIndex{0, 1});
    s->activePoint = CCSPointIndex{0, 2};
    const Framebuffer marked = renderWindow();
    const RGB line = productColor("CSSelectLine");
    // The overlay ring lies 8.5 pixels from the centre; the active point's also has a dot.
    for (int i : {1, 2}) {
        const kor::CPointInt p = s->drawPoints[i].imagePos;
        const RGB ringBefore = at(plain, p.x + 8, p.y), ring = at(marked, p.x + 8, p.y);
        if (i == 1) {
            EXPECT_TRUE(near(ring, mix(ringBefore, line, 0.5), 12)) << ring << " vs " << mix(ringBefore, line, 0.5);
        } else {
            EXPECT_TRUE(near(ring, line, 12)) << ring;
            EXPECT_TRUE(near(at(marked, p.x, p.y), line, 12)) << at(marked, p.x, p.y);
        }
    }
    // Other points are drawn as before.
    const kor::CPointInt p3 = s->drawPoints[3].imagePos;
    EXPECT_EQ(at(marked, p3.x + 8, p3.y), at(plain, p3.x + 8, p3.y));
}

TEST_F(SurfaceDrawingTest, TheRubberBandIsFilledAndEdgedAndMarksThePointsInside) {
    CTestSurface* s = bandEditor("cs", 20, 30, 300, 200);
    const Framebuffer plain = renderWindow();
    s->isSelectingArea = 1;
    s->selectAnchor = kor::CPoint{s->drawPoints[1].position.x - 15, 5};
    ASSERT_EQ(takeChain(s->handleSelectArea(s->drawPoints[2].position.x + 15, 190)), std::vector<std::string>{});
    const Framebuffer band = renderWindow();
    const RGB line = productColor("CSSelectLine");
    // The strips in the line colour: along the top and the left from the top-left
    // corner, along the bottom and the right up to the bottom-right corner.
    const kor::CPointInt v0 = s->selectAreaImagePos[0], h1 = s->selectAreaImagePos[1];
    const kor::CPointInt v2 = s->selectAreaImagePos[2], h3 = s->selectAreaImagePos[3];
    EXPECT_TRUE(near(at(band, h1.x + 20, h1.y), line, 2)) << at(band, h1.x + 20, h1.y);
    EXPECT_TRUE(near(at(band, v0.x, v0.y + 20), line, 2)) << at(band, v0.x, v0.y + 20);
    EXPECT_TRUE(near(at(band, h3.x + 30, h3.y + 1), line, 2)) << at(band, h3.x + 30, h3.y + 1);
    EXPECT_TRUE(near(at(band, v2.x + 1, v2.y + 30), line, 2)) << at(band, v2.x + 1, v2.y + 30);
    const int left = v0.x, top = v0.y;
    // Inside, away from the points and the segments: the translucent fill.
    const int x = left + 3, y = top + 100;
    EXPECT_FALSE(near(at(band, x, y), at(plain, x, y), 2));
    // Points inside the band get the selection overlay; the point outside does not.
    const kor::CPointInt p1 = s->drawPoints[1].imagePos, p4 = s->drawPoints[4].imagePos;
    EXPECT_FALSE(near(at(band, p1.x + 8, p1.y), at(plain, p1.x + 8, p1.y), 8));
    EXPECT_EQ(at(band, p4.x + 10, p4.y), at(plain, p4.x + 10, p4.y));
}

TEST_F(SurfaceDrawingTest, AColourThePaletteLacksDrawsInTheFallbackAndIsLoggedOnce) {
    // Whole-pixel positions: x 75 and 225, y 100.
    CTestSurface* s = surface("cs", 20, 30, 300, 200,
                              {{"color-swatch", "ui.band-swatch"}, {"control-points-alpha", "1.0"}});
    group(s, "g", {{0.25, 0.5, 1}, {0.75, 0.5, 1}});
    rebuild(s);
    s->drawPoints[0].colorName = kor::CString("NoSuchSurfaceColour");
    s->drawPoints[1].colorName = kor::CString("Default");
    RecordingConsole console;
    const Framebuffer picture = renderWindow();
    renderWindow();
    int said = 0;
    for (const std::string& line : console.lines())
        if (line.find("NoSuchSurfaceColour") != std::string::npos)
            ++said;
    EXPECT_EQ(said, 1);
    // Drawn as the palette's fallback, its "Default".
    const kor::CPointInt a = s->drawPoints[0].imagePos, b = s->drawPoints[1].imagePos;
    EXPECT_EQ(s->drawPoints[0].image, s->drawPoints[1].image);
    for (int d = -6; d <= 6; d += 3)
        EXPECT_EQ(at(picture, a.x + d, a.y), at(picture, b.x + d, b.y)) << d;
    EXPECT_FALSE(near(at(picture, a.x, a.y), background(picture), 4));
}

TEST_F(SurfaceDrawingTest, GoldenBandEditorWithASelectedAndAnActivePoint) {
    CTestSurface* s = bandEditor("cs", 20, 20, 360, 260);
    s->selectedPoints.add(CCSPointIndex{0, 1});
    s->activePoint = CCSPointIndex{0, 3};
    s->hoverSegment = 3;
    EXPECT_TRUE(matchesGolden(renderWindow(), "UI/Surface/BandEditor", kGoldenTolerance));
}

class SurfaceScaleTest : public SurfaceDrawingTest, public ::testing::WithParamInterface<double> {
protected:
    void SetUp() override {
        scale = std::make_unique<ScopedUIScale>(GetParam());
        SurfaceDrawingTest::SetUp();
    }
    void TearDown() override {
        SurfaceDrawingTest::TearDown();
        scale.reset();
    }
    std::unique_ptr<ScopedUIScale> scale;
};

TEST_P(SurfaceScaleTest, GoldenPrecisionSliders) {
    // Mouse-wheel, shift-key and drag precision; the second one selected.
    precisionSlider("wheel", 20, 0.1);
    CTestSurface* shift = precisionSlider("shift", 80, 0.5);
    precisionSlider("drag", 140, 1.0);
    shift->selectedPoints.add(CCSPointIndex{0, 0});
    char name[64];
    std::snprintf(name, sizeof name, "UI/Surface/PrecisionSliders%.0f", GetParam() * 100);
    EXPECT_TRUE(matchesGolden(renderWindow(), name, kGoldenTolerance));
}

INSTANTIATE_TEST_SUITE_P(Scales, SurfaceScaleTest, ::testing::Values(0.8, 1.0, 1.25));

} // namespace
