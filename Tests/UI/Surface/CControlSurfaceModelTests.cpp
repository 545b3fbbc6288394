// The control surface's model: its configuration by attributes (the editor end
// of the link it needs, the editable and linked groups, the rules of
// "add-band-auto-types", the update timer), the storage of points and point
// numbers; and its group objects: flags, generated and defined points, the
// ui-params they own.
#include <cmath>
#include <string>
#include <vector>

#include "UI/Surface/SurfaceParamFixture.h"

namespace kortest {
namespace {

using kor::CControlSurface;
using kor::CControlSurfaceGroup;
using kor::CString;

class SurfaceModelTest : public SurfaceParamFixture {};

// An empty "interface-client" fails init before the auto-scroll timer is made.
TEST_F(SurfaceModelTest, AnEmptyInterfaceClientFailsBeforeTheAutoScrollTimer) {
    Lines errors;
    CControlSurface* s = surface("ui:control-surface", {{"interface-client", ""}}, &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Object name attribute 'interface-client' cannot be empty.");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->autoScrollTimer, nullptr);
    EXPECT_EQ(s->findObjectInternal(CString(".auto-scroll-timer")), nullptr);

    // With the client, init makes the timer and gives the client to the undo
    // combiner.
    s->release();
    CControlSurface* good = surface("ui:control-surface");
    ASSERT_NE(good, nullptr);
    ASSERT_NE(good->autoScrollTimer, nullptr);
    EXPECT_EQ(good->autoScrollTimer->getIntAttribute(CString("fps"), 0), 60);
    EXPECT_NE(good->interfaceClient, nullptr);
    EXPECT_EQ(good->groupUndo.interfaceClient, good->interfaceClient);
    EXPECT_NE(good->globalSettings, nullptr);
    EXPECT_EQ(good->popupGroup, -1);
    EXPECT_EQ(good->getIntAttribute(CString("curpos-band-sel"), 0), -1);
}

// "editable-group" names a group only once the groups exist; an unknown name
// changes nothing, an empty one gives -1; of two equal names the editable group
// takes the last and "linked-group" the first.
TEST_F(SurfaceModelTest, EditableAndLinkedGroupsResolveNames) {
    CControlSurface* s = surface("ui:control-surface", {{"editable-group", "b"}});
    EXPECT_EQ(s->editableGroup, -1) << "no group exists during the attribute pass";
    group(s, "a", {{"name", "a"}});
    group(s, "b1", {{"name", "b"}});
    group(s, "b2", {{"name", "b"}});
    CControlSurfaceGroup* c = group(s, "c", {{"name", "c"}, {"linked-group", "b"}});
    ASSERT_EQ(s->getGroupCount(), 4);
    EXPECT_EQ(s->getGroup(c->groupIndex)->linkedGroup, 1);
    EXPECT_EQ(takeChain(s->initChilds()), Lines{});
    EXPECT_EQ(s->editableGroup, 2);

    EXPECT_EQ(takeChain(s->setAttribute(CString("editable-group"), "a", true)), Lines{});
    EXPECT_EQ(s->editableGroup, 0);
    EXPECT_EQ(takeChain(s->setAttribute(CString("editable-group"), "nowhere", true)), Lines{});
    EXPECT_EQ(s->editableGroup, 0);
    EXPECT_EQ(takeChain(s->setAttribute(CString("editable-group"), "", true)), Lines{});
    EXPECT_EQ(s->editableGroup, -1);

    EXPECT_EQ(takeChain(c->setAttribute(CString("linked-group"), "nowhere", true)), Lines{});
    EXPECT_EQ(s->getGroup(c->groupIndex)->linkedGroup, -1);
}

// The rules of "add-band-auto-types": triples of min, max and type in decimal,
// hexadecimal or octal; a trailing part triple and malformed items count as
// nothing and 0.
TEST_F(SurfaceModelTest, AddBandAutoTypesParseTriples) {
    struct Case {
        const char* text;
        std::vector<std::vector<int>> rules; // min, max, type
    } cases[] = {
        {"20,100,1,5", {{20, 100, 1}}},
        {"0x10, #20 ,$3", {{16, 32, 3}}},
        {"010,x,2", {{8, 0, 2}}},
        {"", {}},
        {"1,2", {}},
        {",,5,,6,,7,", {{5, 6, 7}}},
        {"-0x1F,0XaB,-9", {{-31, 171, -9}}},
        {"08,0x,#", {{0, 0, 0}}},
        {"99999999999999,-99999999999999,1", {{2147483647, -2147483647 - 1, 1}}},
        {"20,200,1,200,20000,2", {{20, 200, 1}, {200, 20000, 2}}},
    };
    for (const Case& c : cases) {
        kor::CStructArray<kor::CAddBandAutoTypeStruct, 32> rules;
        CControlSurface::parseAddBandAutoTypes(CString(c.text), rules);
        std::vector<std::vector<int>> got;
        for (int i = 0; i < rules.getCount(); ++i)
            got.push_back({rules[i].min, rules[i].max, rules[i].type});
        EXPECT_EQ(got, c.rules) << c.text;
    }
    CControlSurface* s =
        surface("ui:control-surface", {{"add-band-auto-types", "20, 100, 1, 100, 0x100, 2, 7"}});
    ASSERT_EQ(s->addBandAutoTypes.getCount(), 2);
    EXPECT_EQ(s->addBandAutoTypes[1].max, 256);
    EXPECT_EQ(s->addBandAutoTypes[1].type, 2);
}

// "update-fps" 15 makes the timer child "update-timer", 30 retunes the same
// timer, 0 releases it.
TEST_F(SurfaceModelTest, UpdateFpsMakesRetunesAndReleasesTheTimer) {
    CControlSurface* s = surface("ui:control-surface", {{"update-fps", "15"}});
    kor::CObject* timer = s->updateTimer;
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer, s->findObjectInternal(CString(".update-timer")));
    EXPECT_EQ(timer->getIntAttribute(CString("fps"), 0), 15);
    EXPECT_EQ(takeChain(s->setAttribute(CString("update-fps"), 30, true)), Lines{});
    EXPECT_EQ(s->updateTimer, timer);
    EXPECT_EQ(timer->getIntAttribute(CString("fps"), 0), 30);
    EXPECT_EQ(takeChain(s->setAttribute(CString("update-fps"), 0, true)), Lines{});
    EXPECT_EQ(s->updateTimer, nullptr);
    runLoop();
    EXPECT_EQ(s->findObjectInternal(CString(".update-timer")), nullptr);

    CControlSurface* none = surface("ui:control-surface");
    EXPECT_EQ(none->updateTimer, nullptr);
}

// The point storage grows on demand with copies of the default point and never
// past 256 points; the point count does not follow it.
TEST_F(SurfaceModelTest, PointStorageGrowsWithDefaultPointsUpTo256) {
    CControlSurface* s = surface("ui:control-surface");
    const int g = s->addGroup(CString("g"));
    kor::CCSGroupStruct* record = s->getGroup(g);
    record->defaultPoint.x = 0.4;
    record->defaultPoint.kindImage = 3;
    record->points.add(kor::CCSPointStruct{});
    record->points.add(kor::CCSPointStruct{});
    record->points[1].x = 0.9;
    ASSERT_NE(record->getPoint(5), nullptr);
    EXPECT_EQ(record->points.getCount(), 6);
    EXPECT_EQ(record->pointCount, 0);
    EXPECT_EQ(record->points[1].x, 0.9);
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(record->points[i].x, 0.4) << i;
        EXPECT_EQ(record->points[i].kindImage, 3) << i;
    }
    EXPECT_NE(record->getPoint(255), nullptr);
    EXPECT_EQ(record->getPoint(256), nullptr);
    EXPECT_EQ(record->getPoint(-1), nullptr);
    EXPECT_EQ(record->points.getCount(), 256);
    EXPECT_EQ(s->getPointStruct(kor::CCSPointIndex{g, 0}), nullptr) << "no point below the count";
}

// Point numbers: none while both maxima are 0; with both at 10 the point index
// plus 1 for a group whose x ui-param follows channel group 0, except for the
// temporary point of a press and for points or channel groups past the maxima.
TEST_F(SurfaceModelTest, PointNumbersFollowTheMaxima) {
    CControlSurface* plain = bandEditor();
    ASSERT_EQ(plain->getGroup(0)->pointCount, 4);
    EXPECT_EQ(plain->getPointNumber(kor::CCSPointIndex{0, 0}), 0);

    CControlSurface* s = surface("test:band-editor",
                                 {{"max-point-number-shown", "10"}, {"max-point-number-shown-groups", "10"}});
    EXPECT_EQ(s->getAudioGroup(0), 0);
    EXPECT_EQ(s->getPointNumber(kor::CCSPointIndex{0, 0}), 1);
    EXPECT_EQ(s->getPointNumber(kor::CCSPointIndex{0, 3}), 4);
    EXPECT_EQ(s->getPointNumber(kor::CCSPointIndex{0, 4}), 0) << "past the count";
    s->insertedPoint = kor::CCSPointIndex{0, 0};
    EXPECT_EQ(s->getPointNumber(kor::CCSPointIndex{0, 0}), 0);
    EXPECT_EQ(s->getAudioGroup(1), -1);

    CControlSurface* few = surface("test:band-editor",
                                   {{"max-point-number-shown", "2"}, {"max-point-number-shown-groups", "1"}});
    EXPECT_EQ(few->getPointNumber(kor::CCSPointIndex{0, 1}), 2);
    EXPECT_EQ(few->getPointNumber(kor::CCSPointIndex{0, 2}), 0);
    EXPECT_EQ(takeChain(selector->setGroupIndex(1)), Lines{});
    pump();
    EXPECT_EQ(few->getAudioGroup(0), 1);
    EXPECT_EQ(few->getPointNumber(kor::CCSPointIndex{0, 1}), 0) << "channel group 1 is past the maximum";
}

// Generated points: placed evenly along the fixed axis of a balanced group, all
// at (0, 0) otherwise; the count held to 0..256.
TEST_F(SurfaceModelTest, GeneratedPointsArePlacedAlongTheFixedAxis) {
    struct Case {
        const char* count;
        const char* balanced;
        const char* vertical;
        std::vector<std::string> points;
    } cases[] = {
        {"1", "true", "false", {"0.000,0.500"}},
        {"1", "true", "true", {"0.500,0.000"}},
        {"3", "true", "false", {"0.000,0.000", "0.000,0.500", "0.000,1.000"}},
        {"3", "true", "true", {"0.000,0.000", "0.500,0.000", "1.000,0.000"}},
        {"3", "false", "false", {"0.000,0.000", "0.000,0.000", "0.000,0.000"}},
        {"-3", "true", "false", {}},
    };
    for (const Case& c : cases) {
        CControlSurface* s = surface("ui:control-surface");
        CControlSurfaceGroup* g = group(s, "g",
                                        {{"point-count", c.count},
                                         {"is-balanced", c.balanced},
                                         {"is-vertical", c.vertical},
                                         {"color", "2"},
                                         {"kind", "anchor"}});
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(positions(s), c.points) << c.count << " " << c.balanced << " " << c.vertical;
        if (!c.points.empty()) {
            EXPECT_EQ(s->getGroup(0)->points[0].color, 2);
            EXPECT_EQ(s->getGroup(0)->points[0].kindImage, 3);
            EXPECT_EQ(s->getGroup(0)->defaultPoint.kindImage, 3);
        }
        s->release();
    }
    CControlSurface* s = surface("ui:control-surface");
    group(s, "g", {{"point-count", "100000"}});
    EXPECT_EQ(s->getGroup(0)->pointCount, 256);
    EXPECT_LE(s->getGroup(0)->points.getCount(), 256);
}

// Points defined by "ui:cs-point" children (other children do not count): their
// attributes, else the group's template and the placement.
TEST_F(SurfaceModelTest, DefinedPointsComeFromTheirChildren) {
    CControlSurface* s = surface("test:defined-points");
    ASSERT_NE(s, nullptr);
    const kor::CCSGroupStruct* g = s->getGroup(0);
    ASSERT_EQ(g->pointCount, 2);
    EXPECT_EQ(g->points[0].x, 0.25);
    EXPECT_EQ(g->points[0].y, 0.75);
    EXPECT_EQ(g->points[0].kindImage, 3);
    EXPECT_EQ(g->points[0].isEraseable, 1);
    EXPECT_EQ(g->points[0].isFixedY, 1) << "the group's template";
    EXPECT_EQ(g->points[1].x, 0.0);
    EXPECT_EQ(g->points[1].kindImage, 0);
    EXPECT_EQ(g->points[1].isEraseable, 0);
    EXPECT_EQ(takeChain(s->findObjectInternal(CString(".defined"))->setAttribute(CString("color"), 4, true)),
              Lines{});
    EXPECT_EQ(s->getGroup(0)->points[1].color, 4) << "color -1 takes the group's";
    EXPECT_EQ(s->getGroup(0)->points[0].color, 0);
}

// An inactive count ui-param gives the count 0: the group falls back to its
// defined points.
TEST_F(SurfaceModelTest, AnInactiveCountFallsBackToTheDefinedPoints) {
    CControlSurface* s = surface("test:defined-points");
    kor::CObject* groupObject = s->findObjectInternal(CString(".defined"));
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(groupObject, made, "ui:ui-param", "ui-param-count",
                       {{"bridge", "ui.count-bridge"}, {"element", "-1"}}),
              Lines{});
    pump();
    EXPECT_FALSE(dynamic_cast<kor::CUIParam*>(made)->active);
    EXPECT_EQ(groupObject->getDoubleAttribute(CString("point-count"), -1.0), 0.0);
    EXPECT_EQ(s->getGroup(0)->pointCount, 2);
    EXPECT_EQ(s->getGroup(0)->points[0].kindImage, 3);

    // Active, the count parameter's value (4) decides.
    EXPECT_EQ(takeChain(made->setAttribute(CString("element"), 0, true)), Lines{});
    dynamic_cast<kor::CUIParam*>(made)->checkActiveState();
    EXPECT_EQ(takeChain(dynamic_cast<kor::CUIParam*>(made)->owner->updateParamState(
                  dynamic_cast<kor::CUIParam*>(made), 0, 0)),
              Lines{});
    EXPECT_EQ(s->getGroup(0)->pointCount, 4);
}

// A rebuild of the definitions takes the positions that a fixed definition
// gives from the definition and keeps every other position.
TEST_F(SurfaceModelTest, ARebuildKeepsThePositionsNoFixedDefinitionGives) {
    CControlSurface* s = surface("test:defined-points");
    kor::CCSGroupStruct* g = s->getGroup(0);
    g->points[0].x = 0.6;
    g->points[0].y = 0.1;
    s->hoverPoint = kor::CCSPointIndex{0, 0};
    s->selectedPoints.add(kor::CCSPointIndex{0, 1});
    s->selectedPoints.add(kor::CCSPointIndex{0, 7});
    EXPECT_EQ(takeChain(s->findObjectInternal(CString(".defined"))->setAttribute(CString("color"), 4, true)),
              Lines{});
    EXPECT_EQ(g->points[0].x, 0.6) << "x is not fixed";
    EXPECT_EQ(g->points[0].y, 0.75) << "y is fixed by the definition";
    EXPECT_EQ(s->hoverPoint, (kor::CCSPointIndex{-1, -1}));
    ASSERT_EQ(s->selectedPoints.getCount(), 1) << "the rebuild drops selected points that do not exist";
    EXPECT_EQ(s->selectedPoints[0], (kor::CCSPointIndex{0, 1}));
}

// A range object's name that finds nothing, or finds another class, fails and
// leaves the range as it was.
TEST_F(SurfaceModelTest, ARangeObjectThatIsNotOneFailsAndChangesNothing) {
    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(ui, made, "ui:min-max", "range", {}), Lines{});
    CControlSurface* s = surface("ui:control-surface");
    CControlSurfaceGroup* g = group(s, "g", {{"min-max-x", "ui.range"}, {"min-max-y-alt", "ui.range"}});
    ASSERT_EQ(s->getGroup(0)->minMaxX, made);
    EXPECT_EQ(s->getGroup(0)->minMaxYAlt, made);
    for (const char* name : {"ui.nowhere", "ui.modes"}) {
        for (const char* attribute : {"min-max-x", "min-max-y-alt", "color-swatch"}) {
            const Lines errors = takeChain(g->setAttribute(CString(attribute), name, true));
            EXPECT_FALSE(errors.empty()) << attribute << " " << name;
        }
        EXPECT_EQ(s->getGroup(0)->minMaxX, made) << name;
        EXPECT_EQ(s->getGroup(0)->minMaxYAlt, made) << name;
    }
}

// A "kind" that does not change the group's kind rebuilds nothing (the rebuild
// forgets the hover); another kind rebuilds; an unknown one changes nothing.
TEST_F(SurfaceModelTest, ARepeatedKindDoesNotRebuild) {
    CControlSurface* s = surface("ui:control-surface");
    CControlSurfaceGroup* g = group(s, "g", {{"point-count", "2"}, {"kind", "point"}});
    s->hoverPoint = kor::CCSPointIndex{0, 1};
    EXPECT_EQ(takeChain(g->setAttribute(CString("kind"), "point", true)), Lines{});
    EXPECT_EQ(s->hoverPoint, (kor::CCSPointIndex{0, 1}));
    EXPECT_EQ(takeChain(g->setAttribute(CString("kind"), "star", true)), Lines{});
    EXPECT_EQ(s->hoverPoint, (kor::CCSPointIndex{0, 1}));
    EXPECT_EQ(s->getGroup(0)->points[0].kindImage, 0);
    EXPECT_EQ(takeChain(g->setAttribute(CString("kind"), "anchor", true)), Lines{});
    EXPECT_EQ(s->hoverPoint, (kor::CCSPointIndex{-1, -1}));
    EXPECT_EQ(s->getGroup(0)->points[1].kindImage, 3);

    // Changing "is-vertical" of a balanced group moves nothing until a rebuild.
    CControlSurface* b = surface("ui:control-surface");
    CControlSurfaceGroup* balanced = group(b, "g", {{"point-count", "1"}, {"is-balanced", "true"}});
    EXPECT_EQ(takeChain(balanced->setAttribute(CString("is-vertical"), "true", true)), Lines{});
    EXPECT_EQ(positions(b), std::vector<std::string>{"0.000,0.500"});
    EXPECT_EQ(b->getGroup(0)->isVertical, 1);
}

// The group's flags reach the surface's record; sorting orders the points by x
// (by y for a vertical group), equal keys by index.
TEST_F(SurfaceModelTest, GroupFlagsAndSortedOrder) {
    CControlSurface* s = surface("ui:control-surface");
    CControlSurfaceGroup* g = group(s, "g",
                                    {{"point-count", "4"},
                                     {"is-hidden", "true"},
                                     {"is-drag-segments", "true"},
                                     {"is-editable", "true"},
                                     {"min-distance", "0.05"}});
    kor::CCSGroupStruct* record = s->getGroup(0);
    EXPECT_EQ(record->isVisible, 0);
    EXPECT_EQ(record->isDragSegments, 1);
    EXPECT_EQ(record->isEditable, 1);
    EXPECT_EQ(record->minDistance, 0.05);
    const double xs[] = {0.7, 0.2, 0.7, 0.1};
    const double ys[] = {0.1, 0.9, 0.5, 0.3};
    for (int i = 0; i < 4; ++i) {
        record->points[i].x = xs[i];
        record->points[i].y = ys[i];
    }
    auto order = [&] {
        std::vector<int> out;
        for (int i = 0; i < record->pointOrder.getCount(); ++i)
            out.push_back(record->pointOrder[i]);
        return out;
    };
    s->reorderGroupPoints(0);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(takeChain(g->setAttribute(CString("is-sorted"), "true", true)), Lines{});
    EXPECT_EQ(order(), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(takeChain(g->setAttribute(CString("is-vertical"), "true", true)), Lines{});
    EXPECT_EQ(order(), (std::vector<int>{0, 3, 2, 1}));
}

// The ui-params register under their eight names; others are ignored. The
// filter mode's value list is kept by its full name.
TEST_F(SurfaceModelTest, UiParamsRegisterByName) {
    CControlSurface* s = bandEditor();
    ASSERT_NE(s, nullptr);
    const kor::CCSGroupStruct* g = s->getGroup(0);
    kor::CObject* groupObject = s->findObjectInternal(CString(".bands"));
    ASSERT_NE(groupObject, nullptr);
    auto named = [&](const char* name) {
        return dynamic_cast<kor::CUIParam*>(groupObject->findObjectInternal(CString(".") + name));
    };
    EXPECT_EQ(g->paramCount, named("ui-param-count"));
    EXPECT_EQ(g->paramX, named("ui-param-x"));
    EXPECT_EQ(g->paramY, named("ui-param-y"));
    EXPECT_EQ(g->paramBandwidth, named("ui-param-bw"));
    EXPECT_EQ(g->paramFilterMode, named("ui-param-filter-mode"));
    EXPECT_EQ(g->paramSel, named("ui-param-sel"));
    EXPECT_EQ(g->paramPrevFilterMode, nullptr);
    EXPECT_EQ(g->paramReset, nullptr);
    EXPECT_EQ(dynamic_cast<CControlSurfaceGroup*>(groupObject)->countParam, g->paramCount);
    EXPECT_EQ(str(g->filterModeValueList), "ui.modes");

    kor::CObject* made = nullptr;
    EXPECT_EQ(addChild(groupObject, made, "ui:ui-param", "ui-param-other", {{"bridge", "ui.x-bridge"}}),
              Lines{});
    EXPECT_EQ(g->paramX, named("ui-param-x"));
}

// The count text of a count ui-param on a shared attribute.
TEST(SurfaceGroupCount, CountTextsParseStrictly) {
    struct Case {
        const char* text;
        double count;
    } cases[] = {
        {"", 0.0},    {"3", 3.0},  {"-2", -2.0}, {"3.5", 3.5}, {"3,25", 3.25}, {"4.", 4.0}, {"4.x", 0.0},
        {"1e9", 0.0}, {"2-", 0.0}, {"NaN", 0.0}, {" 3", 0.0},  {"12a", 0.0},   {"-", 0.0},  {"007", 7.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CControlSurfaceGroup::parseCountText(CString(c.text)), c.count) << c.text;
}

} // namespace
} // namespace kortest
