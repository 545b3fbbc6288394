// The control surface's published read-outs ("curpos-..." attributes) and the
// automatic scroll of the views that carry it.
#include "UI/Controls/CMinMax.h"
#include "UI/Surface/SurfaceFixture.h"

using namespace kortest;
using kor::CCSPointIndex;
using kor::CString;

namespace {

// Fixture for the read-out tests. Each test builds its own surface with readoutSurface, places the
// mouse with cursorAt, and calls updateExportedReadouts by hand, so read-outs change only when a
// test asks for them.
class SurfaceReadoutTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // The platform window is opened before any surface exists, because cursorAt adds the
        // window's actual origin to every cursor position.
        viewWindow->openPlatformWindow(400, 300);
    }
    // Puts the mouse at a position of the surface (view pixels).
    void cursorAt(kor::CView* view, double x, double y) {
        // The surface reads the mouse from its HID info as window coordinates, so the helper turns
        // view-local pixels into window pixels.
        kor::CHIDInfo* hid = view->getHIDInfo();
        ASSERT_NE(hid, nullptr);
        // Example: a view whose total rectangle starts at x 20 gets cursorX = originX + 20 + x, so
        // cursorAt(s, 100, …) lands 100 pixels into that view.
        hid->cursorX = viewWindow->getActualOriginX() + view->viewArea->totalRect.x + x;
        hid->cursorY = viewWindow->getActualOriginY() + view->viewArea->totalRect.y + y;
    }
    // A surface exporting the read-outs, one group of one point at (x, y).
    CTestSurface* readoutSurface(double x, double y, Attributes more = {}) {
        // The three is-export flags make updateExportedReadouts write the curpos attributes; the
        // "silent" surface in the last read-out test has none of them and gets no curpos-x at all.
        CTestSurface* s = surface("cs", 20, 30, 201, 200,
                                  {{"is-export-x", "true"}, {"is-export-y", "true"}, {"is-export-bw", "true"},
                                   {"color-swatch", "ui.band-swatch"}});
        // Extra attributes are set after creation, and each must leave an empty chain.
        for (const auto& [key, value] : more)
            EXPECT_EQ(takeChain(s->setAttribute(CString(key), CString(value), true)), std::vector<std::string>{});
        // FixturePoint's third value is the colour index. TheActivePointShowsItsValuesAndColour
        // expects colour 2 to read back as "Custom2".
        group(s, "g", {{x, y, 2}});
        // rebuild computes the graph rectangle, which the mouse-to-value conversion uses.
        rebuild(s);
        return s;
    }
    // The ui-param "ui.<name>" reading through a kilohertz bridge.
    kor::CUIParam* bridged(const char* name) {
        // The plain ui-param has no owner, so the test sets its bridge by hand.
        auto* param = add<kor::CUIParam>(ui, name, {}, "test:ui-param");
        const std::string bridgeName = std::string(name) + "-bridge";
        // With the kilohertz bridge a normalised value v reads as v × 1000 with two decimals, e.g.
        // 0.44 gives "440.00". The bridge name is derived from the param name so that the "x", "y"
        // and "bw" params can share ui.
        param->bridge = add<kor::CParamBridge>(ui, bridgeName.c_str(), {}, "test:khz-bridge");
        return param;
    }
    static std::string text(kor::CObject* s, const char* name) {
        // "<unset>" is returned for a missing attribute, so a test can tell an attribute that was
        // never written from one written empty.
        return str(s->getStringAttribute(CString(name), CString("<unset>")));
    }
    static std::vector<std::string> readouts(kor::CObject* s) {
        std::vector<std::string> out;
        // Each entry is "name=value", so comparing two snapshots shows exactly which read-outs
        // moved.
        for (const char* name : {"curpos-x", "curpos-note", "curpos-detone", "curpos-y", "curpos-y-opacity",
                                 "curpos-bw", "curpos-bw-opacity", "curpos-alignment", "curpos-hide-labels",
                                 "curpos-hide-spectrum", "curpos-hide-values", "curpos-active-color"})
            out.push_back(std::string(name) + "=" + text(s, name));
        return out;
    }
};

// The hovered point's x goes through the bridged x ui-param: the bridge gives the text, and the
// note and detune come from that frequency.
TEST_F(SurfaceReadoutTest, TheHoveredPointsFrequencyReadsAsTextNoteAndDetune) {
    struct Case {
        double x;
        const char* text;
        const char* note;
        const char* detune;
    };
    const Case cases[] = {
        {0.44, "440.00", "A4", "0"},     {0.26163, "261.63", "C4", "0"}, {1.0, "1000.00", "B5", "21"},
        {0.02, "20.00", "D#0", "49"},    {0.46616, "466.16", "A#4", "0"}, {0.52325, "523.25", "C5", "0"},
        // No frequency, no note (the logarithm of 0 has none).
        {0.0, "0.00", "", ""},
    };
    CTestSurface* s = readoutSurface(0.5, 0.5);
    s->getGroup(0)->paramX = bridged("x");
    // Setting hoverPoint makes the surface read the point, not the mouse. The cursor only has to
    // lie inside the surface.
    cursorAt(s, 100, 100);
    s->hoverPoint = CCSPointIndex{0, 0};
    for (const Case& c : cases) {
        s->getGroup(0)->getPoint(0)->x = c.x;
        // Each case overwrites the same point's x and rebuilds the read-outs from it.
        ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
        EXPECT_EQ(text(s, "curpos-x"), c.text) << c.x;
        EXPECT_EQ(text(s, "curpos-note"), c.note) << c.x;
        EXPECT_EQ(text(s, "curpos-detone"), c.detune) << c.x;
    }
}

// No hoverPoint is set, so the mouse position becomes the value. Both x and y have bridged params.
TEST_F(SurfaceReadoutTest, WithoutAPointTheMousePositionIsRead) {
    CTestSurface* s = readoutSurface(0.9, 0.9);
    s->getGroup(0)->paramX = bridged("x");
    s->getGroup(0)->paramY = bridged("y");
    // Graph width 201: x 100 reads 100 / 200.
    cursorAt(s, 100, 50);
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(text(s, "curpos-x"), "500.00");
    EXPECT_EQ(text(s, "curpos-note"), "B4");
    // Height 200: y 50 reads 1 - 50 / 199.
    EXPECT_EQ(text(s, "curpos-y"), str(kor::ftos((1.0 - 50.0 / 199.0) * 1000.0, 2)));
    // With a bridged y the y read-out is shown at opacity 0.5.
    EXPECT_DOUBLE_EQ(s->getDoubleAttribute("curpos-y-opacity", -1), 0.5);
    // With no min-max-y-alt range the alternative read-out is written empty, not left unset.
    EXPECT_EQ(text(s, "curpos-y-alt"), "");
    // No point: no bandwidth.
    EXPECT_EQ(text(s, "curpos-bw"), "");
    // The bandwidth read-out is written but faded to 0 when no point is hovered.
    EXPECT_DOUBLE_EQ(s->getDoubleAttribute("curpos-bw-opacity", -1), 0.0);
    EXPECT_EQ(s->getIntAttribute("curpos-hide-labels", -1), 0);
    EXPECT_EQ(s->getIntAttribute("curpos-hide-spectrum", -1), 0);
}

// Without a bridged x ui-param the x read-out is the point's x on the group's x
// range object, as a frequency text; the alternative y read-out is the y on the
// "min-max-y-alt" range with one decimal. Ranges that cannot place a value give
// no text.
TEST_F(SurfaceReadoutTest, RangeObjectsGiveTheXAndAlternativeYReadouts) {
    // CMinMax is registered so that add can create the range object below.
    registerClass<kor::CMinMax>("ui:min-max");
    struct Case {
        const char* what;
        double min, max;
        bool isLog;
        double power;
        double position;
        const char* text;
        const char* note;
        const char* detune;
        const char* alternative;
    };
    const Case cases[] = {
        {"logarithmic", 20, 20000, true, 1.0, 0.5, "632", "D#5", "28", "632.5"},
        {"linear", 0, 1000, false, 1.0, 0.44, "440", "A4", "0", "440.0"},
        {"powered", 0, 1000, false, 2.0, 0.25, "500", "B4", "21", "500.0"},
        {"no power given", 0, 1000, false, 0.0, 0.44, "440", "A4", "0", "440.0"},
        {"thousands", 0, 20000, false, 1.0, 0.75, "15.0k", "A#9", "10", "15000.0"},
        {"logarithmic from 0", 0, 20000, true, 1.0, 0.5, "", "", "", ""},
        {"logarithmic below 0", -10, 100, true, 1.0, 0.5, "", "", "", ""},
    };
    // One range serves both x and y-alt, and each case puts the point's x and y at the same
    // position, so both read-outs come from one mapping.
    auto* range = add<kor::CMinMax>(ui, "range", {}, "ui:min-max");
    CTestSurface* s = readoutSurface(0.5, 0.5);
    s->getGroup(0)->minMaxX = range;
    s->getGroup(0)->minMaxYAlt = range;
    cursorAt(s, 100, 100);
    s->hoverPoint = CCSPointIndex{0, 0};
    for (const Case& c : cases) {
        range->min = c.min;
        range->max = c.max;
        range->isLog = c.isLog;
        range->scalePower = c.power;
        s->getGroup(0)->getPoint(0)->x = c.position;
        s->getGroup(0)->getPoint(0)->y = c.position;
        ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
        EXPECT_EQ(text(s, "curpos-x"), c.text) << c.what;
        EXPECT_EQ(text(s, "curpos-note"), c.note) << c.what;
        EXPECT_EQ(text(s, "curpos-detone"), c.detune) << c.what;
        EXPECT_EQ(text(s, "curpos-y-alt"), c.alternative) << c.what;
    }
    // A bridged x ui-param takes precedence over the range object.
    s->getGroup(0)->paramX = bridged("x");
    s->getGroup(0)->getPoint(0)->x = 0.44;
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(text(s, "curpos-x"), "440.00");
    s->getGroup(0)->minMaxYAlt = nullptr;
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(text(s, "curpos-y-alt"), "");
}

// Hovering a point whose group has no bridged params gives empty texts and zero opacities, even
// with a bandwidth on the point.
TEST_F(SurfaceReadoutTest, AGroupWithoutBridgedParametersReadsEmptyTexts) {
    CTestSurface* s = readoutSurface(0.25, 0.75);
    s->getGroup(0)->getPoint(0)->bandwidth = 0.3;
    cursorAt(s, 10, 10);
    s->hoverPoint = CCSPointIndex{0, 0};
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(text(s, "curpos-x"), "");
    EXPECT_EQ(text(s, "curpos-note"), "");
    EXPECT_EQ(text(s, "curpos-detone"), "");
    EXPECT_EQ(text(s, "curpos-y"), "");
    EXPECT_DOUBLE_EQ(s->getDoubleAttribute("curpos-y-opacity", -1), 0.0);
    EXPECT_DOUBLE_EQ(s->getDoubleAttribute("curpos-bw-opacity", -1), 0.0);
    // With a bridged bandwidth the hovered point's bandwidth reads.
    s->getGroup(0)->paramBandwidth = bridged("bw");
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    // Bandwidth 0.3 through the kilohertz bridge reads "300.00".
    EXPECT_EQ(text(s, "curpos-bw"), "300.00");
    EXPECT_DOUBLE_EQ(s->getDoubleAttribute("curpos-bw-opacity", -1), 0.5);
}

TEST_F(SurfaceReadoutTest, TheLabelsKeepClearOfTheMouseNearEitherEdge) {
    CTestSurface* s = readoutSurface(0.5, 0.5);
    // The y read-out of the mouse lies at 30 + y × 200 / 199 in the window; the
    // visible part runs from 30 to 230.
    struct Step {
        double y;
        const char* alignment;
    };
    // Only a cursor within 30 pixels of an edge changes the alignment. Both 70.2 and 130.5 lie
    // between the bands, yet read "top" and "bottom": each keeps the alignment set by the step
    // before it.
    const Step steps[] = {
        {160, "bottom"}, // 191: above the bottom band
        {175, "top"},    // 205.9: within 30 of the bottom edge
        {40, "top"},     // 70.2: below the top band
        {25, "bottom"},  // 55.1: within 30 of the top edge
        {100, "bottom"},
    };
    for (const Step& step : steps) {
        cursorAt(s, 100, step.y);
        ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
        EXPECT_EQ(text(s, "curpos-alignment"), step.alignment) << step.y;
    }
    // A point's y counts instead of the mouse: a point at the bottom.
    s->getGroup(0)->getPoint(0)->y = 0.02;
    s->hoverPoint = CCSPointIndex{0, 0};
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(text(s, "curpos-alignment"), "top");
}

// The mouse leaves the 201-wide surface at x 250 while a point is still hovered.
TEST_F(SurfaceReadoutTest, OutsideTheSurfaceOnlyTheHideFlagsChange) {
    CTestSurface* s = readoutSurface(0.44, 0.5);
    s->getGroup(0)->paramX = bridged("x");
    cursorAt(s, 100, 100);
    s->hoverPoint = CCSPointIndex{0, 0};
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    std::vector<std::string> inside = readouts(s);
    cursorAt(s, 250, 100);
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    std::vector<std::string> outside = readouts(s);
    // Inside the surface both hide flags read "0", so replacing the last character with '1' gives
    // the expected outside snapshot. Every other read-out must stay the same.
    for (std::string& line : inside)
        if (line.rfind("curpos-hide-labels", 0) == 0 || line.rfind("curpos-hide-spectrum", 0) == 0)
            line.back() = '1';
    EXPECT_EQ(outside, inside);
    // The note still comes from the hovered point at 0.44.
    EXPECT_EQ(text(s, "curpos-note"), "A4");
}

TEST_F(SurfaceReadoutTest, TheActivePointShowsItsValuesAndColour) {
    CTestSurface* s = readoutSurface(0.5, 0.5);
    cursorAt(s, 10, 10);
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    // With no active point the values are hidden and the active colour falls back to "Default".
    EXPECT_EQ(s->getIntAttribute("curpos-hide-values", -1), 1);
    EXPECT_EQ(text(s, "curpos-active-color"), "Default");
    // selectPoint goes through CTestSurface::requestActivePoint, which makes the point active at
    // once.
    s->selectPoint({0, 0});
    ASSERT_EQ(takeChain(s->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(s->getIntAttribute("curpos-hide-values", -1), 0);
    EXPECT_EQ(text(s, "curpos-active-color"), "Custom2");
    // The default -2 tells a band-sel left unset apart from the written index 0.
    EXPECT_EQ(s->getIntAttribute("curpos-band-sel", -2), 0);
}

TEST_F(SurfaceReadoutTest, WithTwoGroupsOrNoExportNothingChanges) {
    CTestSurface* two = readoutSurface(0.5, 0.5);
    group(two, "second", {{0.2, 0.2}});
    rebuild(two);
    // The snapshot is taken before the mouse or hover is set. With two groups the update must
    // leave every listed read-out as it was.
    const std::vector<std::string> before = readouts(two);
    cursorAt(two, 100, 100);
    two->hoverPoint = CCSPointIndex{0, 0};
    ASSERT_EQ(takeChain(two->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(readouts(two), before);
    // curpos-hide-labels is outside the snapshot's comparison here, and it reads 1.
    EXPECT_EQ(two->getIntAttribute("curpos-hide-labels", -1), 1);

    CTestSurface* silent = surface("silent", 20, 30, 100, 100, {{"color-swatch", "ui.band-swatch"}});
    group(silent, "g", {{0.5, 0.5}});
    rebuild(silent);
    cursorAt(silent, 50, 50);
    ASSERT_EQ(takeChain(silent->updateExportedReadouts()), std::vector<std::string>{});
    EXPECT_EQ(silent->getIntAttribute("curpos-hide-labels", -1), 1);
    // Without export flags the hide flag is still written, but curpos-x never is.
    EXPECT_EQ(text(silent, "curpos-x"), "<unset>");
}

class SurfaceScrollTest : public SurfaceReadoutTest {
protected:
    // A scrolling view 200 × 150 at (20, 20) showing half its content, a surface
    // that fills the content (400 wide).
    CTestSurface* carried(bool scrolls) {
        // ratio-x 0.5 shows half of the content, so a surface filling the content is 400 wide
        // behind a 200-wide window.
        base = box(rootPaint, "base", 20, 20, 200, 150,
                   {{"is-scrollable", scrolls ? "true" : "false"}, {"ratio-x", scrolls ? "0.5" : "1"}});
        // scroller-base-view-x names the box made above, which the surface then scrolls.
        kor::CMap<kor::CString, kor::CAttribute> attributes = attributeMap(
            {{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}, {"image-set", "ui.cs-is"},
             {"color-swatch", "ui.band-swatch"}, {"scroller-base-view-x", "ui.main.base"},
             {"interface-client", "ui.interface-client"}});
        kor::CObject* made = nullptr;
        // The surface is created as a child of base, so the 100% width and height refer to base's
        // content.
        EXPECT_EQ(takeChain(base->createChild(made, "test:control-surface", "cs", false, nullptr, &attributes)),
                  std::vector<std::string>{});
        // The layout runs before the points are added, so the surface has its 400-pixel width when
        // rebuild places them.
        relayout();
        auto* s = dynamic_cast<CTestSurface*>(made);
        // Points at 0.1 and 0.9 lie at 40 and 360 of the 400 pixels.
        group(s, "g", {{0.1, 0.5}, {0.9, 0.5}});
        rebuild(s);
        return s;
    }
    // Offset and ratio come from base's view area, not from its attributes.
    double offsetX() const { return base->viewArea->getValue(kor::CViewArea::VarVirtualOffsetX); }
    double ratioX() const { return base->viewArea->getValue(kor::CViewArea::VarVirtualRatioX); }
    CPaintView* base = nullptr;
};

TEST_F(SurfaceScrollTest, TheScrollMovesFifteenPercentOfTheRemainingWayAndStops) {
    CTestSurface* s = carried(true);
    ASSERT_EQ(s->scrollerBaseViewX, base);
    ASSERT_NEAR(ratioX(), 0.5, 1e-6);
    ASSERT_DOUBLE_EQ(offsetX(), 0.0);
    // The point at 0.9 of the surface: 360 of 400; kept 20 inside the visible half.
    s->selectPoint({0, 1});
    // scrollToPointStart only sets the target and the isScrolling flag. The movement happens on
    // each onAutoScrollTimer call.
    s->scrollToPointStart();
    EXPECT_EQ(s->isScrolling, 1);
    // Each tick the view's offset goes 15 % of the way from where its area is to the target.
    int ticks = 0;
    // The 1000-tick cap ends the loop if scrolling never stops.
    while (s->isScrolling && ticks < 1000) {
        const double before = offsetX();
        ASSERT_EQ(takeChain(s->onAutoScrollTimer()), std::vector<std::string>{});
        // Relayout lets base's area take the offset-x just written, so the next tick's "before" is
        // the area's value.
        relayout();
        if (s->isScrolling) {
            EXPECT_DOUBLE_EQ(base->getDoubleAttribute("offset-x", -1), before * 0.85 + s->scrollTarget.x * 0.15)
                << ticks;
        }
        ++ticks;
    }
    // The target is (360 + 20 − 200) / 400 = 0.45: the point plus its 20-pixel margin at the right
    // edge of the 200 visible pixels.
    EXPECT_DOUBLE_EQ(s->scrollTarget.x, (360.0 + 20.0 - 200.0) / 400.0);
    // It stops once a tick moves nothing: the layout keeps offsets to its own precision.
    EXPECT_NEAR(offsetX(), s->scrollTarget.x, 1e-3);
    EXPECT_EQ(s->isScrolling, 0);
    // A 15 % step covers only part of the distance each tick, so more than ten ticks are needed.
    EXPECT_GT(ticks, 10);
    EXPECT_LT(ticks, 1000);
    // Back to the first point: the target becomes its left margin.
    s->selectPoint({0, 0});
    s->scrollToPointStart();
    ASSERT_EQ(takeChain(s->onAutoScrollTimer()), std::vector<std::string>{});
    // Scrolling back left puts the point 20 pixels in from the left edge: (40 − 20) / 400 = 0.05.
    EXPECT_DOUBLE_EQ(s->scrollTarget.x, (40.0 - 20.0) / 400.0);
}

// A base that is not scrollable ends the scroll on the first tick, keeps the target at 0, and
// never gets an offset-x attribute.
TEST_F(SurfaceScrollTest, ABaseViewThatDoesNotScrollNeverMoves) {
    CTestSurface* s = carried(false);
    s->selectPoint({0, 1});
    s->scrollToPointStart();
    ASSERT_EQ(takeChain(s->onAutoScrollTimer()), std::vector<std::string>{});
    EXPECT_EQ(s->isScrolling, 0);
    EXPECT_DOUBLE_EQ(s->scrollTarget.x, 0.0);
    EXPECT_EQ(base->getAttribute("offset-x"), nullptr);
}

// Both modes skip the movement without clearing isScrolling, so the scroll is still pending
// afterwards.
TEST_F(SurfaceScrollTest, SliderModeAndTheDrawModeScrollNothing) {
    CTestSurface* s = carried(true);
    s->selectPoint({0, 1});
    s->scrollToPointStart();
    s->isDrawMode = 1;
    ASSERT_EQ(takeChain(s->onAutoScrollTimer()), std::vector<std::string>{});
    EXPECT_EQ(base->getAttribute("offset-x"), nullptr);
    s->isDrawMode = 0;
    s->isSliderMode = 1;
    ASSERT_EQ(takeChain(s->onAutoScrollTimer()), std::vector<std::string>{});
    EXPECT_EQ(base->getAttribute("offset-x"), nullptr);
    EXPECT_EQ(s->isScrolling, 1);
}

} // namespace
