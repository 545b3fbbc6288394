// The control surface's band edits over the loopback link: the filter type of a
// new band, insertion at a position and on a segment, deletion, switching a band
// off and on, the popup's result, the resets and the copy to another parameter
// group, each checked in the engine's values and undo history.
#include <cmath>
#include <string>
#include <vector>

#include "UI/Surface/SurfaceMouseFixture.h"

namespace kortest {
namespace {

using kor::CControlSurface;
using kor::CCSPointIndex;
using kor::CString;

class SurfaceEditingTest : public SurfaceMouseFixture {
protected:
    // The band editor with three bands: 2000, 8000 and 14000 Hz at 6, 0 and -6
    // dB, bandwidths 0.1, 0.2, 0.3, filter modes 1, 2, 3.
    CControlSurface* threeBands(AttributeList attributes = {}) {
        setEngine(countBridge, 0, {3});
        setEngine(xBridge, 0, {2000, 8000, 14000});
        setEngine(yBridge, 0, {6, 0, -6});
        setEngine(bwBridge, 0, {0.1, 0.2, 0.3});
        setEngine(modeBridge, 0, {1, 2, 3});
        CControlSurface* s = laidOut("test:band-editor", attributes);
        addPrevMode(s);
        EXPECT_EQ(s->getGroup(0)->pointCount, 3);
        return s;
    }
    std::vector<double> engine(const char* name, int count) {
        std::vector<double> all = engineValues(name, 0);
        all.resize(count);
        return all;
    }
    static void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                           double tolerance, const char* what) {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
    }
    int steps() { return undoPositionAndCount()[1]; }
    // The view position of a normalised point.
    static kor::CPoint viewAt(CControlSurface* s, double x, double y) {
        return kor::CPoint{s->graphRect.x + x * s->graphRect.width,
                           s->graphRect.y + (1 - y) * s->graphRect.height};
    }
};

// The first rule whose min..max (both included) holds the shown frequency
// rounded to an integer gives the type; no rule, or no x ui-param, gives 0.
TEST_F(SurfaceEditingTest, TheFilterTypeOfANewBandFollowsTheRules) {
    CControlSurface* s = threeBands({{"add-band-auto-types", "21,200,2,150,2000,5"}});
    const struct {
        double hertz;
        double type;
    } cases[] = {{20, 0},  {20.4, 0}, {20.6, 2}, {21, 2},   {150, 2},
                 {200, 2}, {201, 5},  {1500, 5}, {2000, 5}, {2001, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(s->getFilterAutoType(0, xNorm(c.hertz)), c.type) << c.hertz;
    EXPECT_EQ(s->getFilterAutoType(1, xNorm(150)), 0.0) << "no such group";
    s->getGroup(0)->paramX = nullptr;
    EXPECT_EQ(s->getFilterAutoType(0, xNorm(150)), 0.0) << "no x ui-param";

    CControlSurface* none = laidOut("test:band-editor");
    EXPECT_EQ(none->getFilterAutoType(0, xNorm(150)), 0.0) << "no rules";
}

// An insertion appends the band: every band ui-param's element 3, the count 4,
// one "Band add" step; the temporary form writes the temporary bandwidth and
// filter mode and makes no step. The new band becomes the requested active one.
TEST_F(SurfaceEditingTest, AnInsertionAppendsTheBand) {
    for (bool temporary : {false, true}) {
        CControlSurface* s =
            threeBands({{"add-band-auto-types", "20,2000,2"}, {"temp-point-filter-mode", "3"}});
        s->newPointBandwidth = 0.7;
        setEngine(prevBridge, 0, {0, 0, 0, 1});
        const int before = steps();
        bool inserted = false;
        const kor::CPoint p = viewAt(s, xNorm(1000), 0.75);
        EXPECT_EQ(takeChain(s->insertPointAt(0, p.x, p.y, inserted, temporary)), Lines{});
        EXPECT_TRUE(inserted);
        pump();
        EXPECT_NEAR(value("band-count"), 4, 1e-9) << temporary;
        EXPECT_NEAR(value("band-x", 0, 3), 1000, 1e-6);
        EXPECT_NEAR(value("band-y", 0, 3), 6, 1e-9);
        EXPECT_NEAR(value("band-bw", 0, 3), temporary ? 0.7 : 0.5, 1e-9)
            << "temporary bandwidth, else the default";
        EXPECT_NEAR(value("band-mode", 0, 3), temporary ? 3 : 2, 1e-9) << "temporary type, else the rule's";
        EXPECT_NEAR(value("band-prev", 0, 3), 0, 1e-9) << "the default";
        expectNear(engine("band-x", 3), {2000, 8000, 14000}, 1e-6, "the others stay");
        EXPECT_EQ(steps(), before + (temporary ? 0 : 1));
        if (!temporary) {
            EXPECT_EQ(history().back().rfind("Band add", 0), 0u) << history().back();
        }
        EXPECT_EQ(s->getGroup(0)->pointCount, 4);
        EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 3}})) << "the new band, reported active";
        s->releaseBridged();
        runLoop();
        setEngine(countBridge, 0, {3});
    }
}

// Positions outside the graph rectangle clamp to its edges; without a group
// (group -1 and no editable group) nothing is inserted.
TEST_F(SurfaceEditingTest, InsertionsOutsideTheGraphClamp) {
    CControlSurface* s = threeBands();
    const kor::CRectangle r = s->graphRect;
    const struct {
        double x, y, hertz, gain;
    } cases[] = {{r.x - 30, r.y + r.height / 2, 20, 0},
                 {r.x + r.width + 30, r.y + r.height / 2, 20000, 0},
                 {r.x + r.width / 2, r.y + r.height + 30, 10010, -12},
                 {r.x + r.width / 2, r.y - 30, 10010, 12}};
    int count = 3;
    for (const auto& c : cases) {
        bool inserted = false;
        EXPECT_EQ(takeChain(s->insertPointAt(-1, c.x, c.y, inserted, false)), Lines{});
        pump();
        EXPECT_NEAR(value("band-x", 0, count), c.hertz, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(value("band-y", 0, count), c.gain, 1e-9) << c.x << "," << c.y;
        ++count;
    }
    s->editableGroup = -1;
    bool inserted = true;
    const int before = steps();
    EXPECT_EQ(takeChain(s->insertPointAt(-1, 50, 50, inserted, false)), Lines{});
    EXPECT_FALSE(inserted);
    pump();
    EXPECT_NEAR(value("band-count"), count, 1e-9);
    EXPECT_EQ(steps(), before);
}

// A deletion moves the last band into the gap and lowers the count ("Band
// remove"); deleting the last only lowers the count; the temporary form makes
// no step; an index outside the group deletes nothing.
TEST_F(SurfaceEditingTest, ADeletionMovesTheLastBandIntoTheGap) {
    CControlSurface* s = threeBands();
    setEngine(prevBridge, 0, {0, 1, 2});
    int before = steps();
    EXPECT_EQ(takeChain(s->deletePoint(CCSPointIndex{0, 0}, false)), Lines{});
    pump();
    EXPECT_NEAR(value("band-count"), 2, 1e-9);
    expectNear(engine("band-x", 2), {14000, 8000}, 1e-6, "x");
    expectNear(engine("band-y", 2), {-6, 0}, 1e-9, "y");
    expectNear(engine("band-bw", 2), {0.3, 0.2}, 1e-9, "bandwidth");
    expectNear(engine("band-mode", 2), {3, 2}, 1e-9, "mode");
    expectNear(engine("band-prev", 2), {2, 1}, 1e-9, "previous mode");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().back().rfind("Band remove", 0), 0u) << history().back();
    EXPECT_EQ(s->getGroup(0)->pointCount, 2);

    before = steps();
    EXPECT_EQ(takeChain(s->deletePoint(CCSPointIndex{0, 1}, true)), Lines{});
    pump();
    EXPECT_NEAR(value("band-count"), 1, 1e-9);
    expectNear(engine("band-x", 1), {14000}, 1e-6, "the last only lowers the count");
    EXPECT_EQ(steps(), before) << "temporary: no step";

    for (CCSPointIndex bad :
         {CCSPointIndex{0, 1}, CCSPointIndex{0, -1}, CCSPointIndex{1, 0}, CCSPointIndex{-1, 0}})
        EXPECT_EQ(takeChain(s->deletePoint(bad, false)), Lines{}) << bad.group << "," << bad.point;
    pump();
    EXPECT_NEAR(value("band-count"), 1, 1e-9) << "nothing deleted";
    EXPECT_EQ(steps(), before);
}

// A band that is on is switched off keeping its type in the previous mode, and
// on again from there; a band off with no previous type gets the new band's
// type; "enable only" leaves a band that is on alone, without a step.
TEST_F(SurfaceEditingTest, SwitchingABandOffAndOn) {
    CControlSurface* s = threeBands({{"add-band-auto-types", "20,20000,3"}});
    const int before = steps();
    s->togglePointFilterMode(CCSPointIndex{0, 1}, false);
    pump();
    EXPECT_NEAR(value("band-mode", 0, 1), 0, 1e-9);
    EXPECT_NEAR(value("band-prev", 0, 1), 2, 1e-9);
    EXPECT_EQ(history().back(), "Filter type change (1)");
    s->togglePointFilterMode(CCSPointIndex{0, 1}, false);
    pump();
    EXPECT_NEAR(value("band-mode", 0, 1), 2, 1e-9);
    EXPECT_EQ(steps(), before + 2);

    s->togglePointFilterMode(CCSPointIndex{0, 0}, true);
    pump();
    EXPECT_NEAR(value("band-mode", 0, 0), 1, 1e-9) << "on stays on";
    EXPECT_EQ(steps(), before + 2) << "no step";

    setEngine(modeBridge, 0, {0}, 0);
    s->togglePointFilterMode(CCSPointIndex{0, 0}, true);
    pump();
    EXPECT_NEAR(value("band-mode", 0, 0), 3, 1e-9) << "the new band's type";
}

// The popup's result: item i minus the value list's leading items sets the
// type (one unnamed step per selected band), -2 deletes the first selected band
// only, anything else does nothing; nothing selected does nothing.
TEST_F(SurfaceEditingTest, ThePopupResultSetsTypesOrDeletes) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "test:popup-value-list", "types-empty", {{"add-empty-value", "true"}}),
              Lines{});
    // Two leading items: the empty value and one manual item.
    EXPECT_EQ(addChild(ui, made, "test:popup-value-list", "types-manual",
                       {{"add-empty-value", "true"}, {"is-add-manual-items", "true"}}),
              Lines{});
    kor::CObject* item = nullptr;
    EXPECT_EQ(addChild(made, item, "content", "a", {{"value", "Delete"}}), Lines{});
    EXPECT_EQ(takeChain(dynamic_cast<kor::CValueList*>(made)->doUpdateValues()), Lines{});
    ASSERT_EQ(dynamic_cast<kor::CValueList*>(made)->manualCount, 2);

    auto choose = [&](CControlSurface* s, int index) {
        kor::CMap<CString, kor::CAttribute> args;
        args.insertNode(CString("index"))->value.setInt(index);
        EXPECT_EQ(takeChain(s->onPopupResult(args)), Lines{});
        pump();
    };
    const struct {
        const char* list;
        int index;
        double mode;
        int count;
    } cases[] = {{"ui.types-empty", 0, 2, 3},  {"ui.types-empty", 1, 0, 3},  {"ui.types-empty", 4, 3, 3},
                 {"ui.types-manual", 0, 3, 2}, {"ui.types-manual", 1, 2, 3}, {"ui.types-manual", 2, 0, 3}};
    for (const auto& c : cases) {
        CControlSurface* s = threeBands();
        s->getGroup(0)->filterModeValueList = CString(c.list);
        s->selectPoint(CCSPointIndex{0, 1});
        choose(s, c.index);
        EXPECT_NEAR(value("band-count"), c.count, 1e-9) << c.list << " " << c.index;
        EXPECT_NEAR(value("band-mode", 0, 1), c.mode, 1e-9)
            << c.list << " " << c.index << " (a deletion moves band 2 there)";
        s->releaseBridged();
        runLoop();
        setEngine(modeBridge, 0, {1, 2, 3});
        setEngine(countBridge, 0, {3});
        setEngine(xBridge, 0, {2000, 8000, 14000});
    }

    // The new surface shows the band the engine's selection names (band 1, left
    // by the cases above) as selected: the three bands are selected from nothing.
    CControlSurface* s = threeBands();
    EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 1}}));
    s->getGroup(0)->filterModeValueList = CString("ui.types-empty");
    s->selectedPoints.setItemCount(0);
    for (int p : {0, 1, 2})
        s->selectedPoints.add(CCSPointIndex{0, p});
    const int beforeTypes = steps();
    choose(s, 1 + 3);
    expectNear(engine("band-mode", 3), {3, 3, 3}, 1e-9, "every selected band");
    EXPECT_EQ(steps(), beforeTypes + 3) << "one unnamed step per selected band";
    const std::vector<std::string> names = history();
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              std::vector<std::string>(3, "Band mode change (1)"))
        << "named after the changed parameter";
    s->selectedPoints.setItemCount(0);
    for (int p : {1, 0, 2})
        s->selectedPoints.add(CCSPointIndex{0, p});
    s->getGroup(0)->filterModeValueList = CString("ui.types-manual");
    choose(s, 0);
    EXPECT_NEAR(value("band-count"), 2, 1e-9) << "only the first selected band is deleted";
    expectNear(engine("band-x", 2), {2000, 14000}, 1e-6, "band 1 deleted");

    s->selectedPoints.setItemCount(0);
    const int before = steps();
    choose(s, 4);
    EXPECT_NEAR(value("band-count"), 2, 1e-9) << "nothing selected: nothing happens";
    EXPECT_EQ(steps(), before);
}

// A right press on a band of the band editor selects it alone and opens the
// popup of its filter types at the press, with the band's type as the selected
// item; the chosen item comes back to the surface as its result. In slider mode,
// away from every band and for a group without a value list no popup opens.
TEST_F(SurfaceEditingTest, ARightPressOnABandOpensItsPopup) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "test:popup-value-list", "types", {{"add-empty-value", "true"}}), Lines{});
    auto popups = [](CControlSurface* s) {
        std::vector<kor::CObject*> out;
        for (int i = 0; i < s->getChildCount(); ++i)
            if (str(s->getChild(i)->getFullName()).find(".popup-") != std::string::npos)
                out.push_back(s->getChild(i));
        return out;
    };
    const struct {
        const char* what;
        bool slider, list, onBand;
        int popups;
    } cases[] = {{"on a band", false, true, true, 1},
                 {"slider mode", true, true, true, 0},
                 {"no value list", false, false, true, 0},
                 {"away from the bands", false, true, false, 0}};
    for (const auto& c : cases) {
        CControlSurface* s = threeBands();
        s->isSliderMode = c.slider ? 1 : 0;
        s->getGroup(0)->filterModeValueList = CString(c.list ? "ui.types" : "");
        s->selectedPoints.setItemCount(0);
        s->selectedPoints.add(CCSPointIndex{0, 0});
        const kor::CPoint b = c.onBand ? at(s, 0, 1) : viewAt(s, 0.9, 0.95);
        press(s, b.x, b.y, 0, true);
        const std::vector<kor::CObject*> open = popups(s);
        ASSERT_EQ(open.size(), static_cast<size_t>(c.popups)) << c.what;
        if (c.popups == 0) {
            release(s, b.x, b.y, 0, true);
            s->releaseBridged();
            runLoop();
            continue;
        }
        EXPECT_EQ(selection(s), (std::vector<CCSPointIndex>{{0, 1}})) << "the band alone";
        kor::CObject* popup = open[0];
        EXPECT_EQ(str(popup->getStringAttribute(CString("popup-text-source"), CString())), "ui.types");
        EXPECT_EQ(str(popup->getStringAttribute(CString("popup-inner-border"), CString())), "LR6");
        EXPECT_EQ(popup->getIntAttribute(CString("selected-item"), -1), 2 + 1) << "type 2 after the empty item";
        EXPECT_EQ(str(popup->getStringAttribute(CString("opener"), CString())), str(s->getFullName()));
        release(s, b.x, b.y, 0, true);

        const int before = steps();
        kor::CMap<CString, kor::CAttribute> result;
        result.insertNode(CString("index"))->value.setInt(1 + 3);
        EXPECT_EQ(takeChain(s->runEvent(CString("popup-result"), result)), Lines{});
        pump();
        EXPECT_NEAR(value("band-mode", 0, 1), 3, 1e-9) << "the chosen type";
        EXPECT_NEAR(value("band-mode", 0, 0), 1, 1e-9);
        EXPECT_EQ(steps(), before + 1);
        s->releaseBridged();
        runLoop();
    }
}

// deleteEditablePoint deletes an eraseable band of the editable group as a
// "Band remove" step, and nothing for any other index.
TEST_F(SurfaceEditingTest, DeleteEditablePointDeletesOnlyEraseableBandsOfTheEditableGroup) {
    CControlSurface* s = threeBands();
    const int before = steps();
    s->getGroup(0)->points[2].isEraseable = 0;
    for (CCSPointIndex bad : {CCSPointIndex{0, 2}, CCSPointIndex{0, 3}, CCSPointIndex{0, -1},
                              CCSPointIndex{1, 0}, CCSPointIndex{-1, 0}})
        EXPECT_EQ(takeChain(s->deleteEditablePoint(bad)), Lines{}) << bad.group << "," << bad.point;
    pump();
    EXPECT_NEAR(value("band-count"), 3, 1e-9);
    EXPECT_EQ(steps(), before);
    s->editableGroup = -1;
    EXPECT_EQ(takeChain(s->deleteEditablePoint(CCSPointIndex{0, 0})), Lines{});
    pump();
    EXPECT_NEAR(value("band-count"), 3, 1e-9) << "no editable group";
    s->editableGroup = 0;
    EXPECT_EQ(takeChain(s->deleteEditablePoint(CCSPointIndex{0, 0})), Lines{});
    pump();
    EXPECT_NEAR(value("band-count"), 2, 1e-9);
    expectNear(engine("band-x", 2), {14000, 8000}, 1e-6, "band 2 moved into the gap");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(history().back().rfind("Band remove", 0), 0u) << history().back();
}

// "reset" resets every band ui-param and the count of the active groups and
// leaves inactive ones; "copy-group" copies each editable, active group's first
// bound ui-param (here the count) to the parameter group the text names.
TEST_F(SurfaceEditingTest, ResetAndCopyGroup) {
    CControlSurface* s = threeBands();
    kor::CMap<CString, kor::CAttribute> args;
    args.insertNode(CString("text"))->value.setString(CString("2"));
    EXPECT_EQ(takeChain(s->runEvent(CString("copy-group"), args)), Lines{});
    pump();
    EXPECT_NEAR(value("band-count", 1), 3, 1e-9) << "the count copied to group 1";
    EXPECT_NEAR(value("band-x", 1, 0), 100, 1e-6) << "only the first bound ui-param";

    s->getGroup(0)->isInactive = 1;
    EXPECT_EQ(takeChain(s->runEvent(CString("reset"))), Lines{});
    pump();
    EXPECT_NEAR(value("band-x", 0, 0), 2000, 1e-6) << "an inactive group is left";
    s->getGroup(0)->isInactive = 0;
    EXPECT_EQ(takeChain(s->runEvent(CString("reset"))), Lines{});
    pump();
    expectNear(engine("band-x", 3), {100, 200, 300}, 1e-6, "x");
    expectNear(engine("band-mode", 3), {1, 1, 1}, 1e-9, "mode");
    EXPECT_NEAR(value("band-count"), 4, 1e-9) << "the count too";
}

// A double-click near a segment of the editable group inserts on it: the count
// rises and every band from the segment's end moves up one element, filter
// modes included, in the press's undo step; elsewhere the band is appended; at
// the count's maximum nothing is inserted.
TEST_F(SurfaceEditingTest, ADoubleClickInsertsOnASegmentOrAppends) {
    CControlSurface* s =
        threeBands({{"is-dblclick-add-point", "true"}, {"add-band-auto-types", "20,20000,3"}});
    ASSERT_GE(s->segments.getCount(), 2);
    const kor::CPoint a = at(s, 0, 0), b = at(s, 0, 1);
    const kor::CPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const int before = steps();
    doubleClick(s, mid.x, mid.y);
    release(s, mid.x, mid.y);
    pump();
    EXPECT_NEAR(value("band-count"), 4, 1e-9);
    const double newHertz = 20 + ((mid.x - s->graphRect.x) / s->graphRect.width) * 19980;
    expectNear(engine("band-x", 4), {2000, newHertz, 8000, 14000}, 1e-3, "x");
    expectNear(engine("band-y", 4), {6, 3, 0, -6}, 1e-6, "y");
    expectNear(engine("band-bw", 4), {0.1, 0.1, 0.2, 0.3}, 1e-9, "bandwidth from the segment's start");
    expectNear(engine("band-mode", 4), {1, 3, 2, 3}, 1e-9, "modes move too");
    EXPECT_EQ(steps(), before + 1) << "one step with the release";

    pause();
    const kor::CPoint empty = viewAt(s, 0.9, 0.95);
    doubleClick(s, empty.x, empty.y);
    release(s, empty.x, empty.y);
    pump();
    EXPECT_NEAR(value("band-count"), 5, 1e-9) << "appended away from segments";
    EXPECT_NEAR(value("band-y", 0, 4), 12 * 0.9, 1e-6);

    pause();
    setEngine(countBridge, 0, {16});
    const kor::CPoint far = viewAt(s, 0.95, 0.05);
    doubleClick(s, far.x, far.y);
    release(s, far.x, far.y);
    pump();
    EXPECT_NEAR(value("band-count"), 16, 1e-9) << "full";
}

} // namespace
} // namespace kortest
