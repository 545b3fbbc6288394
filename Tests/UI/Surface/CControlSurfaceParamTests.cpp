// The control surface's points as views of ui-param elements, over the loopback
// link: the engine's values read into points (counts, changed ranges, range
// objects, the selection and the active point, activity), and edits written back
// (marks, moves, the flush in runs of consecutive elements, one undo step per
// gesture), in the band editor and the product's precision slider.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "UI/Surface/SurfaceParamFixture.h"

namespace kortest {
namespace {

using kor::CControlSurface;
using kor::CCSPointIndex;
using kor::CString;

class SurfaceParamTest : public SurfaceParamFixture {
protected:
    // The editor's messages of type 7 (parameter changes) since `from`.
    std::vector<std::string> changes(size_t from) const {
        std::vector<std::string> out;
        for (const std::string& line : sent(from))
            if (line.rfind("7 ", 0) == 0)
                out.push_back(line.substr(line.find(' ', 2) + 1));
        return out;
    }
};

// The engine's values become the points: x through the frequency's normalised
// value, y and the bandwidth as they are; the count from the count parameter.
TEST_F(SurfaceParamTest, TheBandEditorReadsItsParameters) {
    CControlSurface* s = bandEditor();
    ASSERT_NE(s, nullptr);
    const kor::CCSGroupStruct* g = s->getGroup(0);
    ASSERT_EQ(g->pointCount, 4);
    EXPECT_EQ(g->isInactive, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(g->points[i].x, xNorm(100.0 * (i + 1)), 1e-12) << i;
        EXPECT_NEAR(g->points[i].y, 0.5, 1e-12) << i;
        EXPECT_NEAR(g->points[i].bandwidth, 0.5, 1e-12) << i;
    }
    setEngine(yBridge, 1, {6.0});
    setEngine(bwBridge, 2, {0.25});
    EXPECT_NEAR(g->points[1].y, 0.75, 1e-12);
    EXPECT_NEAR(g->points[2].bandwidth, 0.25, 1e-12);
    EXPECT_NEAR(g->points[0].y, 0.5, 1e-12);
}

// A count of 3.6 makes 4 points; going from 2 to 4 reads elements 2 and 3 of x,
// y and the bandwidth; going back to 2 keeps their records, and returning to 4
// reads them again.
TEST_F(SurfaceParamTest, PointCountsFollowTheCountParameter) {
    CControlSurface* s = bandEditor();
    const kor::CCSGroupStruct* g = s->getGroup(0);
    setEngine(countBridge, 0, {3.6});
    EXPECT_EQ(g->pointCount, 4);
    setEngine(countBridge, 0, {2.0});
    ASSERT_EQ(g->pointCount, 2);

    // Changes of elements past the count are not read while the count is 2.
    setEngine(xBridge, 2, {5000.0, 6000.0});
    setEngine(yBridge, 2, {-6.0, 12.0});
    setEngine(bwBridge, 2, {0.1, 0.9});
    EXPECT_NEAR(g->points[2].x, xNorm(300.0), 1e-12);
    EXPECT_NEAR(g->points[3].y, 0.5, 1e-12);

    setEngine(countBridge, 0, {4.0});
    ASSERT_EQ(g->pointCount, 4);
    EXPECT_NEAR(g->points[2].x, xNorm(5000.0), 1e-12);
    EXPECT_NEAR(g->points[3].x, xNorm(6000.0), 1e-12);
    EXPECT_NEAR(g->points[2].y, 0.25, 1e-12);
    EXPECT_NEAR(g->points[3].y, 1.0, 1e-12);
    EXPECT_NEAR(g->points[2].bandwidth, 0.1, 1e-12);
    EXPECT_NEAR(g->points[3].bandwidth, 0.9, 1e-12);

    setEngine(countBridge, 0, {2.0});
    EXPECT_EQ(g->pointCount, 2);
    EXPECT_NEAR(g->points[3].x, xNorm(6000.0), 1e-12) << "the record stays";
    setEngine(xBridge, 3, {7000.0});
    setEngine(countBridge, 0, {4.0});
    EXPECT_NEAR(g->points[3].x, xNorm(7000.0), 1e-12);
    EXPECT_EQ(g->pointOrder.getCount(), 4);
}

// A change of elements 5 to 9 of a group of 8 points reads elements 0 to 7; a
// change within the count reads only its elements.
TEST_F(SurfaceParamTest, AChangePastTheCountRefreshesTheWholeGroup) {
    CControlSurface* s = bandEditor();
    kor::CCSGroupStruct* g = s->getGroup(0);
    setEngine(countBridge, 0, {8.0});
    ASSERT_EQ(g->pointCount, 8);
    g->points[0].x = 0.9;
    g->points[4].x = 0.9;
    setEngine(xBridge, 2, {3000.0, 3100.0});
    EXPECT_EQ(g->points[0].x, 0.9) << "elements 2 and 3 only";
    EXPECT_NEAR(g->points[2].x, xNorm(3000.0), 1e-12);
    setEngine(xBridge, 5, {1000.0, 1000.0, 1000.0, 1000.0, 1000.0});
    EXPECT_NEAR(g->points[0].x, xNorm(100.0), 1e-12);
    EXPECT_NEAR(g->points[4].x, xNorm(500.0), 1e-12);
    EXPECT_NEAR(g->points[7].x, xNorm(1000.0), 1e-12);
}

// The selection parameter names the active point: 0 none ("curpos-band-sel"
// -1), 2 point 1, which joins the selection. A request goes through the
// parameter.
TEST_F(SurfaceParamTest, TheSelectionParameterNamesTheActivePoint) {
    CControlSurface* s = bandEditor();
    setEngine(selBridge, 0, {2.0});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 1}));
    EXPECT_EQ(s->getIntAttribute(CString("curpos-band-sel"), -9), 1);
    EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 1}}));
    setEngine(selBridge, 0, {0.0});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{-1, -1}));
    EXPECT_EQ(s->getIntAttribute(CString("curpos-band-sel"), -9), -1);

    s->requestActivePoint(CCSPointIndex{0, 3}, true);
    EXPECT_EQ(s->activePoint, (CCSPointIndex{-1, -1})) << "the parameter has not answered yet";
    pump();
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 3}));
    EXPECT_EQ(value("band-sel", 0, 0), 4.0);
}

// A request in a group without a selection ui-param changes nothing; while
// another group's point is active, that group's selection parameter is cleared.
TEST_F(SurfaceParamTest, ARequestWithoutSelectionParameterChangesNothing) {
    CControlSurface* s = bandEditor();
    group(s, "plain", {{"point-count", "3"}});
    size_t from = mark();
    s->requestActivePoint(CCSPointIndex{1, 2}, true);
    pump();
    EXPECT_EQ(s->activePoint, (CCSPointIndex{-1, -1}));
    EXPECT_EQ(changes(from), std::vector<std::string>{});
    EXPECT_EQ(value("band-sel", 0, 0), 0.0);

    setEngine(selBridge, 0, {1.0});
    ASSERT_EQ(s->activePoint, (CCSPointIndex{0, 0}));
    from = mark();
    s->requestActivePoint(CCSPointIndex{1, 2}, true);
    pump();
    EXPECT_EQ(changes(from), std::vector<std::string>{"0:0+1 0"});
    EXPECT_EQ(s->activePoint, (CCSPointIndex{-1, -1}));
}

// Switching the ui-params from channel group 0 to 1 and back restores the
// selection of group 0; group 1 starts empty.
TEST_F(SurfaceParamTest, EachChannelGroupKeepsItsSelection) {
    CControlSurface* s = bandEditor();
    s->selectedPoints.add(CCSPointIndex{0, 0});
    s->selectedPoints.add(CCSPointIndex{0, 2});
    EXPECT_EQ(takeChain(selector->setGroupIndex(1)), Lines{});
    pump();
    EXPECT_EQ(s->selectionParamGroup, 1);
    EXPECT_EQ(selection(s), std::vector<CCSPointIndex>{});
    s->selectedPoints.add(CCSPointIndex{0, 3});
    EXPECT_EQ(takeChain(selector->setGroupIndex(0)), Lines{});
    pump();
    EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 0}, {0, 2}}));
    EXPECT_EQ(takeChain(selector->setGroupIndex(1)), Lines{});
    pump();
    EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 3}}));
}

// With a y range wider than the parameter's, a point above the position of the
// parameter's maximum stays there when the maximum is reported, and follows any
// other value; likewise below the minimum.
TEST_F(SurfaceParamTest, APointBeyondAnEndStaysWhenTheEndIsReported) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "ui:min-max", "y-range", {{"min", "-24"}, {"max", "24"}}), Lines{});
    CControlSurface* s = bandEditor();
    kor::CObject* groupObject = s->findObjectInternal(CString(".bands"));
    EXPECT_EQ(takeChain(groupObject->setAttribute(CString("min-max-y"), "ui.y-range", true)), Lines{});
    kor::CCSGroupStruct* g = s->getGroup(0);
    ASSERT_EQ(g->minMaxY, made);
    EXPECT_NEAR(s->applyMinMax(true, 0, 1.0, false), 0.75, 1e-12);
    EXPECT_NEAR(s->applyMinMax(true, 0, 0.0, false), 0.25, 1e-12);

    g->points[0].y = 0.9;
    g->points[1].y = 0.1;
    setEngine(yBridge, 0, {12.0, -12.0});
    EXPECT_EQ(g->points[0].y, 0.9);
    EXPECT_EQ(g->points[1].y, 0.1);
    setEngine(yBridge, 0, {6.0, -6.0});
    EXPECT_NEAR(g->points[0].y, 0.625, 1e-12);
    EXPECT_NEAR(g->points[1].y, 0.375, 1e-12);
    g->points[0].y = 0.9;
    setEngine(yBridge, 0, {12.0});
    EXPECT_NEAR(g->points[0].y, 0.9, 1e-12);
    g->points[0].y = 0.7;
    setEngine(yBridge, 0, {12.0});
    EXPECT_NEAR(g->points[0].y, 0.75, 1e-12) << "below the end's position the report moves the point";
}

// A changed range object ("min-max-update" naming it) reads the groups that
// follow it again.
TEST_F(SurfaceParamTest, ARangeUpdateReadsItsGroupsAgain) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "ui:min-max", "y-range", {{"min", "-24"}, {"max", "24"}}), Lines{});
    auto* range = dynamic_cast<kor::CMinMax*>(made);
    CControlSurface* s = bandEditor();
    EXPECT_EQ(
        takeChain(
            s->findObjectInternal(CString(".bands"))->setAttribute(CString("min-max-y"), "ui.y-range", true)),
        Lines{});
    setEngine(yBridge, 0, {6.0});
    ASSERT_NEAR(s->getGroup(0)->points[0].y, 0.625, 1e-12);
    range->min = -12.0;
    range->max = 12.0;
    kor::CMap<CString, kor::CAttribute> args;
    args.insertNode("min-max")->value.setString(range->getFullName());
    EXPECT_EQ(takeChain(range->sendEvent(CString("min-max-update"), args, false)), Lines{});
    runLoop();
    EXPECT_NEAR(s->getGroup(0)->points[0].y, 0.75, 1e-12);

    // An event naming no range object changes nothing.
    range->min = -48.0;
    range->max = 48.0;
    kor::CMap<CString, kor::CAttribute> wrong;
    wrong.insertNode("min-max")->value.setString(CString("ui.x-bridge"));
    EXPECT_EQ(takeChain(s->runEvent(CString("min-max-update"), wrong)), Lines{});
    EXPECT_NEAR(s->getGroup(0)->points[0].y, 0.75, 1e-12);
}

// Two groups following one range object: one of them taking another range does
// not stop the other from following the first.
TEST_F(SurfaceParamTest, GroupsSharingARangeObjectEachFollowIt) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "ui:min-max", "shared-range", {{"min", "-24"}, {"max", "24"}}), Lines{});
    auto* shared = dynamic_cast<kor::CMinMax*>(made);
    EXPECT_EQ(addChild(ui, made, "ui:min-max", "other-range", {{"min", "-12"}, {"max", "12"}}), Lines{});
    CControlSurface* s = bandEditor();
    kor::CControlSurfaceGroup* second = group(s, "second", {{"min-max-y", "ui.shared-range"}});
    EXPECT_EQ(addChild(second, made, "ui:ui-param", "ui-param-y", {{"bridge", "ui.y-bridge"}}), Lines{});
    EXPECT_EQ(takeChain(second->setAttribute(CString("point-count"), 1, false)), Lines{});
    EXPECT_EQ(takeChain(second->rebuildPoints()), Lines{});
    kor::CObject* bands = s->findObjectInternal(CString(".bands"));
    EXPECT_EQ(takeChain(bands->setAttribute(CString("min-max-y"), "ui.shared-range", true)), Lines{});
    EXPECT_EQ(takeChain(bands->setAttribute(CString("min-max-y"), "ui.other-range", true)), Lines{});
    setEngine(yBridge, 0, {6.0});
    ASSERT_NEAR(s->getGroup(1)->points[0].y, 0.625, 1e-12);
    shared->min = -12.0;
    shared->max = 12.0;
    kor::CMap<CString, kor::CAttribute> args;
    args.insertNode("min-max")->value.setString(shared->getFullName());
    EXPECT_EQ(takeChain(shared->sendEvent(CString("min-max-update"), args, false)), Lines{});
    runLoop();
    EXPECT_NEAR(s->getGroup(1)->points[0].y, 0.75, 1e-12);
}

// Marks: two of one point send one value; a group marked whole and then one of
// its points marked sends each point once. Points 0, 1 and 3 changed give two
// writes: elements 0 to 1, then 3. Everything goes into one undo step.
TEST_F(SurfaceParamTest, FlushesSendRunsOfMarkedPoints) {
    CControlSurface* s = bandEditor();
    kor::CCSGroupStruct* g = s->getGroup(0);
    EXPECT_EQ(takeChain(s->sendGroupUpdates()), Lines{});
    size_t from = mark();
    EXPECT_EQ(takeChain(s->sendGroupUpdates()), Lines{});
    EXPECT_EQ(changes(from), std::vector<std::string>{}) << "nothing marked, nothing sent";

    g->points[1].bandwidth = 0.3;
    s->updateGroupPoint(CCSPointIndex{0, 1});
    s->updateGroupPoint(CCSPointIndex{0, 1});
    from = mark();
    EXPECT_EQ(takeChain(s->sendGroupUpdates()), Lines{});
    std::vector<std::string> sentChanges = changes(from);
    ASSERT_EQ(sentChanges.size(), 3u) << "x, y and the bandwidth of point 1";
    for (const std::string& line : sentChanges)
        EXPECT_EQ(line.substr(0, 6), "0:1+1 ") << line;

    s->updateGroup(0);
    s->updateGroupPoint(CCSPointIndex{0, 2});
    from = mark();
    EXPECT_EQ(takeChain(s->sendGroupUpdates()), Lines{});
    sentChanges = changes(from);
    ASSERT_EQ(sentChanges.size(), 3u);
    for (const std::string& line : sentChanges)
        EXPECT_EQ(line.substr(0, 6), "0:0+4 ") << line;

    g->points[3].bandwidth = 0.8;
    for (int point : {3, 0, 1})
        s->updateGroupPoint(CCSPointIndex{0, point});
    from = mark();
    EXPECT_EQ(takeChain(s->sendGroupUpdates()), Lines{});
    sentChanges = changes(from);
    ASSERT_EQ(sentChanges.size(), 6u);
    int runs01 = 0, runs3 = 0;
    for (const std::string& line : sentChanges) {
        const std::string range = line.substr(0, 6);
        runs01 += range == "0:0+2 ";
        runs3 += range == "0:3+1 ";
    }
    EXPECT_EQ(runs01, 3);
    EXPECT_EQ(runs3, 3);
    pump();
    EXPECT_NEAR(value("band-bw", 0, 3), 0.8, 1e-9);
    EXPECT_NEAR(value("band-bw", 0, 1), 0.3, 1e-9);
    EXPECT_NEAR(value("band-x", 0, 3), 400.0, 1e-6) << "unmoved points send their own values";

    // The gesture's end names the step: the three flushes are one undo step.
    const int before = undoPositionAndCount()[1];
    s->groupUndo.submit(CString("Move bands"));
    pump();
    EXPECT_EQ(undoPositionAndCount()[1], before + 1);
}

// A marked point whose position changed is written through the range objects;
// a move adds to the parameter's current value, held to 0..1; moves of invalid
// points are dropped.
TEST_F(SurfaceParamTest, MovesAndPositionsAreWrittenAsParameterValues) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "ui:min-max", "y-range", {{"min", "-24"}, {"max", "24"}}), Lines{});
    CControlSurface* s = bandEditor();
    EXPECT_EQ(
        takeChain(
            s->findObjectInternal(CString(".bands"))->setAttribute(CString("min-max-y"), "ui.y-range", true)),
        Lines{});
    kor::CCSGroupStruct* g = s->getGroup(0);
    g->points[0].y = 0.625; // +6 dB on the wider range
    g->points[0].x = xNorm(2000.0);
    s->updateGroupPoint(CCSPointIndex{0, 0});
    kor::CCSMoveStruct move;
    move.point = CCSPointIndex{0, 2};
    move.dx = 0.5;
    move.hasX = 1;
    s->pendingMoves.add(move);
    move.point = CCSPointIndex{0, 9};
    s->pendingMoves.add(move);
    move.point = CCSPointIndex{0, 1};
    move.dy = -2.0;
    move.hasX = 0;
    move.hasY = 1;
    s->pendingMoves.add(move);
    EXPECT_EQ(takeChain(s->sendGroupUpdates()), Lines{});
    EXPECT_EQ(s->pendingMoves.getCount(), 0);
    pump();
    EXPECT_NEAR(value("band-y", 0, 0), 6.0, 1e-9);
    EXPECT_NEAR(value("band-x", 0, 0), 2000.0, 1e-6);
    EXPECT_NEAR(value("band-x", 0, 2), 300.0 + 0.5 * 19980.0, 1e-6);
    EXPECT_NEAR(value("band-y", 0, 1), -12.0, 1e-9) << "held to the parameter's minimum";
    EXPECT_NEAR(value("band-x", 0, 9), 1000.0, 1e-9) << "point 9 is past the count";
}

// A rebuild that removes the active point clears the selection parameter; a
// later rebuild in which the point exists again asks for it again.
TEST_F(SurfaceParamTest, ARebuildRemembersTheActivePoint) {
    CControlSurface* s = bandEditor();
    setEngine(selBridge, 0, {4.0});
    ASSERT_EQ(s->activePoint, (CCSPointIndex{0, 3}));
    setEngine(countBridge, 0, {2.0});
    pump();
    EXPECT_EQ(s->activePoint, (CCSPointIndex{-1, -1}));
    EXPECT_EQ(s->requestedActivePoint, (CCSPointIndex{0, 3}));
    EXPECT_EQ(value("band-sel", 0, 0), 0.0);
    setEngine(countBridge, 0, {4.0});
    pump();
    EXPECT_EQ(s->activePoint, (CCSPointIndex{0, 3}));
    EXPECT_EQ(value("band-sel", 0, 0), 4.0);
    EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 3}}));
}

// A ui-param that turns inactive makes its group inactive; the group is active
// again once all its point ui-params are.
TEST_F(SurfaceParamTest, AGroupIsInactiveWhileAPointParameterIs) {
    CControlSurface* s = bandEditor();
    kor::CCSGroupStruct* g = s->getGroup(0);
    EXPECT_TRUE(s->isGroupEditableActive(0));
    g->paramY->element = -1; // an element offset below 0 makes the ui-param inactive
    g->paramY->checkActiveState();
    EXPECT_EQ(g->isInactive, 1);
    EXPECT_FALSE(s->isGroupEditableActive(0));
    s->activateParam(0, g->paramX);
    EXPECT_EQ(g->isInactive, 1) << "y is still inactive";
    g->paramY->element = 0;
    g->paramY->checkActiveState();
    EXPECT_EQ(g->isInactive, 0);
}

// "current-graph-point": the hovered point before the active one, while its
// filter mode is on.
TEST_F(SurfaceParamTest, TheCurrentGraphPointFollowsTheFilterMode) {
    CControlSurface* s = bandEditor();
    setEngine(selBridge, 0, {2.0});
    EXPECT_EQ(takeChain(s->updateCurrentGraphPointAttr(false)), Lines{});
    EXPECT_EQ(s->getIntAttribute(CString("current-graph-point"), -9), 1);
    setEngine(modeBridge, 1, {0.0});
    EXPECT_EQ(s->getIntAttribute(CString("current-graph-point"), -9), -1) << "the mode's report refreshes it";
    EXPECT_EQ(takeChain(s->updateCurrentGraphPointAttr(true)), Lines{});
    EXPECT_EQ(s->getIntAttribute(CString("current-graph-point"), -9), 1);
    s->hoverPoint = CCSPointIndex{0, 2};
    EXPECT_EQ(takeChain(s->updateCurrentGraphPointAttr(false)), Lines{});
    EXPECT_EQ(s->getIntAttribute(CString("current-graph-point"), -9), 2);
}

// The product's precision slider: one point whose x is the shared attribute's
// value and whose y stays in the middle; an edit goes to the attribute as text.
TEST_F(SurfaceParamTest, ThePrecisionSliderFollowsItsSharedAttribute) {
    kor::CSharedAttribute* precision = sharedAttribute("precision", "0.3");
    CControlSurface* s = surface("test:precision-slider");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->isSliderMode, 1);
    ASSERT_NE(s->updateTimer, nullptr);
    EXPECT_EQ(s->updateTimer->getIntAttribute(CString("fps"), 0), 15);
    EXPECT_EQ(positions(s), std::vector<std::string>{"0.300,0.500"});
    EXPECT_EQ(s->getGroup(0)->points[0].isFixedY, 1);

    precision->setValue(CString("0.45"));
    runLoop();
    EXPECT_EQ(positions(s), std::vector<std::string>{"0.450,0.500"});

    s->getGroup(0)->points[0].x = 0.7;
    s->updateGroupPoint(CCSPointIndex{0, 0});
    EXPECT_EQ(takeChain(s->runEvent(CString("update-timer"))), Lines{});
    runLoop();
    EXPECT_EQ(sharedValue(precision), "0.7000");
    EXPECT_EQ(positions(s), std::vector<std::string>{"0.700,0.500"});
}

// Bad counts: held to 0..256, nothing grows past it, and no position is NaN.
TEST_F(SurfaceParamTest, BadCountsAreHeld) {
    sharedAttribute("count", "2");
    CControlSurface* s = surface("ui:control-surface");
    kor::CControlSurfaceGroup* g = group(s, "g", {});
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(g, made, "ui:ui-param", "ui-param-count",
                       {{"shared-attribute", "ui.global-data.count"},
                        {"shared-attribute-value", "{*/ui.global-data.count count}"}}),
              Lines{});
    EXPECT_EQ(addChild(g, made, "ui:ui-param", "ui-param-x", {{"bridge", "ui.x-bridge"}}), Lines{});
    auto* count = dynamic_cast<kor::CUIParam*>(g->findObjectInternal(CString(".ui-param-count")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(s->getGroup(0)->pointCount, 2);
    struct Case {
        const char* text;
        int points;
    } cases[] = {{"1000000000", 256}, {"-7", 0}, {"NaN", 0}, {"3", 3}, {"1e9", 0}, {"300", 256}};
    for (const Case& c : cases) {
        EXPECT_EQ(takeChain(count->setAttribute(CString("shared-attribute-value"), c.text, true)), Lines{});
        const kor::CCSGroupStruct* record = s->getGroup(0);
        EXPECT_EQ(record->pointCount, c.points) << c.text;
        EXPECT_LE(record->points.getCount(), 256) << c.text;
        for (int i = 0; i < record->points.getCount(); ++i)
            ASSERT_TRUE(std::isfinite(record->points[i].x) && std::isfinite(record->points[i].y))
                << c.text << i;
    }
}

// A bridge whose display values of the normalised ends are set by the test
// (linear between them, printed in full).
class CEndsBridge : public kor::CParamBridge {
public:
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* bridge = new CEndsBridge;
        bridge->setHandlers(handlers);
        return bridge;
    }
    static void registerHandlers(kor::CObjectHandlers& table) { kor::CObject::registerHandlers(table); }
    bool isActive() const override { return true; }
    using kor::CParamBridge::convertAutomationToStringValue;
    kor::CString convertAutomationToStringValue(double value, int) override {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", d0 + value * (d1 - d0));
        return kor::CString(text);
    }
    double d0 = 20.0;
    double d1 = 20000.0;

protected:
    CEndsBridge() = default;
};

class SurfaceMappingTest : public SurfaceParamFixture {
protected:
    SurfaceMappingTest() {
        registerClass<CEndsBridge>("test:ends-bridge");
        kor::CObject* made = nullptr;
        EXPECT_EQ(addChild(ui, made, "test:ends-bridge", "ends", {}), Lines{});
        ends = dynamic_cast<CEndsBridge*>(made);
        EXPECT_EQ(addChild(ui, made, "ui:min-max", "range", {{"min", "1"}, {"max", "2"}}), Lines{});
        range = dynamic_cast<kor::CMinMax*>(made);
        s = surface("ui:control-surface");
        kor::CControlSurfaceGroup* g = group(s, "g", {{"min-max-x", "ui.range"}, {"min-max-y", "ui.range"}});
        EXPECT_EQ(addChild(g, made, "ui:ui-param", "ui-param-x", {{"bridge", "ui.ends"}}), Lines{});
        EXPECT_EQ(addChild(g, made, "ui:ui-param", "ui-param-y", {{"bridge", "ui.ends"}}), Lines{});
    }
    CEndsBridge* ends = nullptr;
    kor::CMinMax* range = nullptr;
    CControlSurface* s = nullptr;
};

// For random linear, logarithmic and powered ranges, a position mapped to the
// ui-param's value and back returns within 1e-9, on both axes.
TEST_F(SurfaceMappingTest, PositionsRoundTripThroughTheParameter) {
    std::mt19937 random(58);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 300; ++trial) {
        const int kind = trial % 3; // linear, logarithmic, powered
        range->min = 1.0 + 999.0 * unit(random);
        range->max = range->min * (1.5 + 100.0 * unit(random));
        range->isLog = kind == 1 || (kind == 2 && unit(random) < 0.5);
        range->scalePower = kind == 2 ? 0.2 + 4.0 * unit(random) : 1.0;
        ends->d0 = 1.0 + 100.0 * unit(random);
        ends->d1 = ends->d0 * (2.0 + 1000.0 * unit(random));
        for (int i = 0; i < 10; ++i) {
            const double position = unit(random);
            for (bool isY : {false, true}) {
                const double param = s->applyMinMax(isY, 0, position, true);
                const double back = s->applyMinMax(isY, 0, param, false);
                ASSERT_NEAR(back, position, 1e-9) << "trial " << trial << (isY ? " y" : " x");
            }
        }
    }
}

// The mapping's known values: x logarithmic in display units between the
// parameter's ends, y linear about the middle; a range without "scale-power"
// (0) is linear; ranges that cannot be mapped leave the value as it is.
TEST_F(SurfaceMappingTest, KnownValuesAndRangesThatCannotBeMapped) {
    struct Case {
        const char* what;
        double min, max;
        bool isLog;
        double power, d0, d1;
        bool isY, toParam;
        double value, expected;
    } cases[] = {
        {"log x to param", 20, 20000, true, 1.0, 20, 20000, false, true, 0.5, 0.5},
        {"linear range x", 0, 100, false, 1.0, 10, 1000, false, false, 0.5, 1.0},
        {"powered range x", 0, 100, false, 2.0, 10, 1000, false, false, 0.25, 0.1},
        {"no power given", 0, 100, false, 0.0, 10, 1000, false, false, 0.25, 0.31622776601683794},
        {"y wider range", -24, 24, false, 1.0, -12, 12, true, false, 1.0, 0.75},
        {"y to param", -24, 24, false, 1.0, -12, 12, true, true, 0.75, 1.0},
        {"d0 = 0", 20, 20000, true, 1.0, 0, 20000, false, false, 0.3, 0.3},
        {"d0 = 0 to param", 20, 20000, true, 1.0, 0, 20000, false, true, 0.3, 0.3},
        {"negative end", 20, 20000, false, 1.0, -5, 20000, false, true, 0.3, 0.3},
        {"min = max", 50, 50, false, 1.0, 20, 20000, false, false, 0.3, 0.3},
        {"min = max y", 5, 5, false, 1.0, -12, 12, true, true, 0.3, 0.3},
        {"d0 = d1 y", -24, 24, false, 1.0, 3, 3, true, false, 0.3, 0.3},
        {"log range min 0", 0, 100, true, 1.0, 20, 20000, false, false, 0.3, 0.3},
        {"log range min < 0", -10, 100, true, 1.0, 20, 20000, false, true, 0.3, 0.3},
        {"negative power", 0, 100, false, -2.0, 10, 1000, false, false, 0.5, 1.0},
    };
    for (const Case& c : cases) {
        range->min = c.min;
        range->max = c.max;
        range->isLog = c.isLog;
        range->scalePower = c.power;
        ends->d0 = c.d0;
        ends->d1 = c.d1;
        const double got = s->applyMinMax(c.isY, 0, c.value, c.toParam);
        EXPECT_TRUE(std::isfinite(got)) << c.what;
        EXPECT_NEAR(got, c.expected, 1e-9) << c.what;
    }
    // Without a range object, or for a group that does not exist, the value.
    EXPECT_EQ(s->applyMinMax(false, 5, 0.3, true), 0.3);
    s->setGroupMinMaxX(0, nullptr);
    EXPECT_EQ(s->applyMinMax(false, 0, 0.3, false), 0.3);
}

// Reports through a range that cannot be mapped never make a position that is
// not a number.
TEST_F(SurfaceMappingTest, DegenerateRangesMakeNoNaNPositions) {
    kor::CCSGroupStruct* g = s->getGroup(0);
    EXPECT_EQ(takeChain(s->setGroupPointCount(0, 3)), Lines{});
    for (double d0 : {0.0, -1.0, 20.0}) {
        for (double min : {0.0, 50.0}) {
            ends->d0 = d0;
            range->min = min;
            range->max = 50.0;
            range->isLog = true;
            EXPECT_EQ(takeChain(s->updateParamState(0, g->paramX, 0, 0)), Lines{});
            EXPECT_EQ(takeChain(s->updateParamState(0, g->paramY, 0, 0)), Lines{});
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(g->points[i].x)) << d0 << " " << min;
                EXPECT_TRUE(std::isfinite(g->points[i].y)) << d0 << " " << min;
            }
        }
    }
}

} // namespace
} // namespace kortest
