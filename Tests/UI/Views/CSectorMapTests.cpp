// The sector map: filing views by the sectors their clip rectangles touch, hit
// tests, dirty sectors and the snapshots of static views.
#include "UI/Views/CSectorMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Views/ViewTreeFixture.h"

namespace {

using namespace kor;
using kortest::CTestView;
using kortest::takeChain;

// Places views under the fixture's main view and reads the sector map back: which views a sector
// files, what a hit test returns, and which sectors still hold a snapshot. Every helper reads the
// map through map(), so each result reflects the latest layout.
class SectorMapTest : public kortest::ViewTreeTest {
protected:
    // A view placed over its parent at (x, y) of size w × h (whole pixels).
    CTestView* box(CObject* parent, const char* name, int x, int y, int w, int h, kortest::Attributes more = {}) {
        // The outer border string puts the view's left and top edge at the given offset; x = 10, y
        // = 10 gives "L10 T10".
        const std::string border = "L" + std::to_string(x) + " T" + std::to_string(y);
        const std::string width = std::to_string(w), height = std::to_string(h);
        CTestView* view = add(parent, name,
                              {{"placement", "overlay"}, {"outer-border", border.c_str()}, {"width", width.c_str()},
                               {"height", height.c_str()}});
        // Extra attributes are set after the four placement attributes, so a caller can add others
        // such as a hint.
        for (const auto& [attribute, value] : more)
            view->setAttribute(attribute, CString(value), true);
        // Laying out before returning files the new view in the map, so a test can query sectors
        // right after box().
        layout();
        return view;
    }
    // The views filed in a sector, bottom-up, by name.
    std::vector<std::string> filed(int column, int row) const {
        std::vector<std::string> names;
        // The level list is walked from its first node to its end and each level's views by index;
        // the expected vectors in the tests follow this order.
        const CSectorMap::CSector* sector = map()->getSector(column, row);
        for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
             level = sector->levels.getNextNode(level))
            for (int i = 0; i < level->value.getCount(); ++i) {
                const std::string path = kortest::str(level->value[i]->getFullName());
                // Only the part after the last dot is kept; with no dot, rfind gives npos and npos
                // + 1 wraps to 0, so the whole path is kept.
                names.push_back(path.substr(path.rfind('.') + 1));
            }
        return names;
    }
    std::string nameAt(double x, double y, bool hint = false) const {
        const CViewBasePlacement* view = map()->getViewAt(x, y, hint);
        // An empty name stands for no view at the point, whether it lies outside every view or
        // beyond the grid.
        if (view == nullptr)
            return "";
        const std::string path = kortest::str(view->getFullName());
        return path.substr(path.rfind('.') + 1);
    }
    std::vector<int> snapshots() const {
        // Indexes into the flat sector list run row by row: in a 4-column grid, column 1 of row 1
        // is index 5.
        std::vector<int> valid;
        for (int i = 0; i < map()->sectors.getCount(); ++i)
            if (map()->sectors[i]->hasSnapshot)
                valid.push_back(i);
        return valid;
    }
};

TEST_F(SectorMapTest, OneMoreColumnThanWholeSectors) {
    // Sectors are 128 pixels square, as the bitmap sizes below show: 256 / 128 gives 2 whole
    // columns and 3 in all, and 255 / 128 gives 1 whole row and 2 in all.
    makeWindow(256, 255);
    EXPECT_EQ(map()->columns, 3);
    EXPECT_EQ(map()->rows, 2);
    EXPECT_EQ(map()->sectors.getCount(), 6);
    EXPECT_EQ(dirtySectors(), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "new sectors are dirty";
    // Emptying the render list here lets the check after the resize show whether the resize itself
    // marked anything.
    map()->renderList.setItemCount(0);
    // The same counts change nothing.
    EXPECT_EQ(takeChain(map()->resize(mainView, 300.4, 200)), std::vector<std::string>{});
    // 300.4 still holds 2 whole sectors and 200 holds 1, so the grid stays 3 by 2.
    EXPECT_EQ(map()->columns, 3);
    EXPECT_TRUE(dirtySectors().empty());
    // Each sector carries a drawing bitmap and a snapshot, both sized to the 128-pixel sector.
    EXPECT_EQ(map()->sectors[0]->bitmap.getWidth(), 128);
    EXPECT_EQ(map()->sectors[0]->snapshot.getHeight(), 128);
}

TEST_F(SectorMapTest, SectorRangesOfRectangles) {
    // A 400 × 300 window gives 4 columns and 3 rows, so ranges are clamped to column 3 and row 2.
    makeWindow(400, 300);
    struct Case {
        CRectangle rect;
        int left, right, top, bottom;
    };
    // Edges are rounded before dividing by 128, and the right edge is taken as x + width - 1, so a
    // rectangle ending exactly on 128 stays in column 0. The last case traces as left round(129) /
    // 128 = 1, right 428 clamped to 3, top 130 and bottom 139 both in row 1.
    const Case cases[] = {
        {{0, 10, 128, 20}, 0, 0, 0, 0},        // right = round(127) = 127
        {{0.5, 10, 128, 20}, 0, 1, 0, 0},      // round(0.5) = 1, round(127.5) = 128
        {{-50, -20, 10, 10}, 0, 0, 0, 0},      // negative: sector 0
        {{1000, 900, 20, 20}, 3, 3, 2, 2},     // beyond the window: the last column and row
        {{10, 10, 0.000001, 20}, 0, -1, 0, -1}, // empty
        {{129, 130, 300, 10}, 1, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kortest::str(CString(c.rect)));
        int l, r, t, b;
        // Results come back through the four reference arguments in the order left, right, top,
        // bottom.
        map()->convertAreaToSectorRange(c.rect, l, r, t, b);
        EXPECT_EQ((std::vector<int>{l, r, t, b}), (std::vector<int>{c.left, c.right, c.top, c.bottom}));
    }
}

// Hit tests round the point only to pick a sector, then test the unrounded point against the views
// filed there. So 127.6 rounds to 128, lands in column 1 where the 0-to-128 view is not filed, and
// falls through to main, while the 256-wide view is filed in both columns and still hit.
TEST_F(SectorMapTest, HitTestsUseTheUnroundedPointInTheRoundedSector) {
    makeWindow(400, 300);
    box(mainView, "left", 0, 0, 128, 100);
    box(mainView, "wide", 0, 150, 256, 100);
    EXPECT_EQ(filed(0, 0), (std::vector<std::string>{"main", "left"}));
    EXPECT_EQ(filed(1, 0), (std::vector<std::string>{"main"}));
    EXPECT_EQ(nameAt(0, 10), "left");
    EXPECT_EQ(nameAt(-0.4, 10), "") << "column 0, but -0.4 lies left of every view";
    EXPECT_EQ(nameAt(-0.6, 10), "");
    EXPECT_EQ(nameAt(127.4, 10), "left");
    EXPECT_EQ(nameAt(127.6, 10), "main") << "column 1: the view spanning 0 to 128 is not filed there";
    EXPECT_EQ(nameAt(127.6, 160), "wide");
    EXPECT_EQ(nameAt(399.9, 10), "main");
    // 450 rounds into column 3, which reaches 512, yet lies beyond main's 400 width.
    EXPECT_EQ(nameAt(450, 10), "") << "in the grid, outside every view";
    EXPECT_EQ(nameAt(600, 10), "") << "beyond the grid";
    // A y of 1e300 must give no view rather than an out-of-range row.
    EXPECT_EQ(nameAt(10, 1e300), "");
}

TEST_F(SectorMapTest, TheLaterOfEqualLevelsIsHitAndDecorativeViewsAreNot) {
    makeWindow(400, 300);
    CTestView* holder = box(mainView, "holder", 0, 0, 200, 200);
    // The z-index "0 ^first" gives second the same level as first, which the ASSERT checks; both
    // are filed in that level in the order they were added.
    CTestView* first = box(holder, "first", 10, 10, 50, 50, {});
    CTestView* second = add(holder, "second", {{"placement", "overlay"}, {"outer-border", "L10 T10"}, {"width", "50"},
                                               {"height", "50"}, {"z-index", "0 ^first"}});
    layout();
    ASSERT_EQ(second->zIndex, first->zIndex);
    EXPECT_EQ(filed(0, 0), (std::vector<std::string>{"main", "holder", "first", "second"}));
    EXPECT_EQ(nameAt(20, 20), "second");
    // glass has no outer border, so it covers 0 to 100 of holder and is filed last in sector 0.
    CTestView* glass = add(holder, "glass", {{"placement", "overlay"}, {"width", "100"}, {"height", "100"},
                                             {"is-decorative", "true"}});
    layout();
    EXPECT_EQ(filed(0, 0).back(), "glass") << "a decorative view is filed (and so drawn)";
    EXPECT_EQ(nameAt(20, 20), "second");
    // At (80, 80) only holder and glass cover the point; glass is passed over, so holder is hit.
    EXPECT_EQ(nameAt(80, 80), "holder");
    // The flag is read at hit time: clearing it needs no layout before glass is hit.
    glass->isDecorative = 0;
    EXPECT_EQ(nameAt(20, 20), "glass");
}

TEST_F(SectorMapTest, HiddenViewsAreNotHit) {
    makeWindow(400, 300);
    box(mainView, "under", 0, 0, 100, 100);
    CTestView* over = box(mainView, "over", 0, 0, 100, 100);
    EXPECT_EQ(nameAt(50, 50), "over");
    // Visibility is read from the view area at hit time, so no layout is needed before the view
    // beneath is hit.
    over->viewArea->cumulativelyVisible = false;
    EXPECT_EQ(nameAt(50, 50), "under");
}

TEST_F(SectorMapTest, TheHintFormAndRedirects) {
    makeWindow(400, 300);
    CTestView* group = box(mainView, "group", 0, 0, 200, 200, {{"hint", "A group"}});
    CTestView* knob = box(group, "knob", 10, 10, 50, 50);
    CTestView* label = box(mainView, "label", 250, 0, 50, 20);
    EXPECT_EQ(nameAt(20, 20, false), "knob");
    // In the hint form the hit view climbs to the nearest of itself and its ancestors that has a
    // hint; knob has none, group does.
    EXPECT_EQ(nameAt(20, 20, true), "group");
    EXPECT_EQ(nameAt(260, 10, true), "") << "no hint on the view or any ancestor";
    mainView->hint = "The window";
    EXPECT_EQ(nameAt(260, 10, true), "main");
    // In the ordinary form a redirect replaces the hit view with its target.
    label->redirect = knob;
    EXPECT_EQ(nameAt(260, 10, false), "knob");
}

TEST_F(SectorMapTest, MovingWithinTheSameSectorsMarksOnlyTheOldRectangle) {
    makeWindow(400, 300);
    CTestView* view = box(mainView, "view", 10, 10, 20, 20);
    renderAll();
    // Both rectangles lie in sector 0, so the view stays filed where it is and only the old
    // rectangle is marked dirty.
    map()->moveView(view, CRectangle(10, 10, 20, 20), CRectangle(40, 50, 20, 20));
    EXPECT_EQ(dirtySectors(), std::vector<int>{0});
    const CRectangle dirty = map()->sectors[0]->dirtyRect;
    EXPECT_EQ(kortest::str(CString(dirty)), kortest::str(CString(CRectangle(10, 10, 20, 20))));
    EXPECT_EQ(filed(0, 0), (std::vector<std::string>{"main", "view"}));
    EXPECT_EQ(snapshots().size(), 12u) << "no snapshot test on the old rectangle";
}

TEST_F(SectorMapTest, MovingAcrossSectorsRefilesTheView) {
    makeWindow(400, 300);
    CTestView* view = box(mainView, "view", 10, 10, 20, 20);
    renderAll();
    // Moving the left edge to 200 takes the view from column 0 into column 1, since 200 / 128 = 1.
    view->setAttribute("outer-border", CString("L200 T10"), true);
    layout();
    EXPECT_EQ(filed(0, 0), (std::vector<std::string>{"main"}));
    EXPECT_EQ(filed(1, 0), (std::vector<std::string>{"main", "view"}));
    EXPECT_FALSE(map()->sectors[0]->hasSnapshot) << "the static view left the snapshot of sector 0";
    EXPECT_TRUE(map()->sectors[1]->hasSnapshot) << "sector 1 waits for the redraw of the view";
    // Collecting redraws is what drops sector 1's snapshot and marks both sectors dirty.
    collectRedraws();
    EXPECT_FALSE(map()->sectors[1]->hasSnapshot);
    EXPECT_EQ(dirtySectors(), (std::vector<int>{0, 1}));
    // A level whose last view went stays, empty.
    EXPECT_NE(map()->sectors[0]->levels.findNode(view->zIndex), nullptr);
}

TEST_F(SectorMapTest, DeletingLeavesSectorsWithoutTheLevelAlone) {
    makeWindow(400, 300);
    CTestView* view = box(mainView, "view", 100, 10, 100, 20);
    renderAll();
    // The view spans x 100 to 199, columns 0 and 1 of row 0. Though the rectangle passed covers
    // the whole window, only those two sectors, which hold the view's level, are marked dirty and
    // lose their snapshots.
    map()->deleteView(view, CRectangle(0, 0, 400, 300));
    EXPECT_EQ(dirtySectors(), (std::vector<int>{0, 1}));
    EXPECT_EQ(snapshots(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(filed(0, 0), (std::vector<std::string>{"main"}));
    // Released views are unfiled by the view itself.
    CTestView* other = box(mainView, "other", 300, 200, 20, 20);
    EXPECT_EQ(filed(2, 1), (std::vector<std::string>{"main", "other"}));
    // release() alone removes the view from sector (2, 1), with no deleteView call from the test.
    other->release();
    EXPECT_EQ(filed(2, 1), (std::vector<std::string>{"main"}));
}

TEST_F(SectorMapTest, HidingAStaticViewInvalidatesExactlyTheSnapshotsItWasIn) {
    makeWindow(400, 300);
    box(mainView, "background", 0, 0, 400, 300);
    CTestView* meter = box(mainView, "meter", 10, 10, 50, 50, {});
    meter->isDynamic = 1; // drawn above the snapshot of sector 0
    CTestView* above = box(mainView, "above", 20, 20, 20, 20);
    CTestView* panel = box(mainView, "panel", 100, 140, 100, 50);
    renderAll();
    ASSERT_EQ(snapshots().size(), 12u);

    // Above the first dynamic view: not in the snapshot.
    above->setAttribute("is-hidden", CString("true"), true);
    collectRedraws();
    EXPECT_EQ(snapshots().size(), 12u);
    EXPECT_EQ(dirtySectors(), std::vector<int>{0});

    renderAll();
    // The panel spans x 100 to 199 and y 140 to 189: columns 0 and 1 of row 1, indexes 4 and 5 of
    // the 4-column grid.
    panel->setAttribute("is-hidden", CString("true"), true);
    collectRedraws();
    EXPECT_EQ(snapshots(), (std::vector<int>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11})) << "sectors 4 and 5 held the panel";
    EXPECT_EQ(dirtySectors(), (std::vector<int>{4, 5}));
    // Once hidden, the panel is no longer hit, and the background beneath answers.
    EXPECT_EQ(nameAt(150, 150), "background");

    // A dynamic view's redraw never touches a snapshot.
    renderAll();
    meter->redraw();
    collectRedraws();
    EXPECT_EQ(snapshots().size(), 12u);
    EXPECT_EQ(dirtySectors(), std::vector<int>{0});
}

TEST_F(SectorMapTest, AFailedResizeKeepsTheOldGrid) {
    makeWindow(400, 300);
    box(mainView, "view", 10, 10, 50, 50);
    renderAll();
    // bitmapSizer is given a lambda without captures, which cannot hold state, so the count of
    // allowed sizings lives in a static.
    static int sizesLeft = 0;
    map()->bitmapSizer = [](CLinearBitmap& bitmap, int width, int height) -> unsigned long {
        if (sizesLeft-- <= 0)
            return createErrorCode(0, CString("Test"), 1, CString::EmptyString, CString("No memory for the bitmap."));
        return CSectorMap::sizeSectorBitmap(bitmap, width, height);
    };
    // Three successful sizings cover the two bitmaps of one new sector and one of the next before
    // the fourth call fails.
    sizesLeft = 3; // one new sector and a half
    CSectorMap::CSector* first = map()->sectors[0];
    // 800 / 128 gives 6 whole columns, 7 in all, so the resize must build new sectors and fails
    // partway.
    const std::vector<std::string> lines = takeChain(map()->resize(mainView, 800, 300));
    ASSERT_EQ(lines.size(), 5u) << "the message, its line, and the map's three";
    EXPECT_EQ(lines[0], "No memory for the bitmap.");
    EXPECT_EQ(lines[4].rfind("Sources/UI/CSectorMap(", 0), 0u);
    // After the failure the grid is back to 4 × 3, isResizing is cleared, and sector 0 is the same
    // object, so hit tests still find the view.
    EXPECT_EQ(map()->columns, 4);
    EXPECT_EQ(map()->rows, 3);
    EXPECT_EQ(map()->isResizing, 0);
    EXPECT_EQ(map()->sectors.getCount(), 12);
    EXPECT_EQ(map()->sectors[0], first);
    EXPECT_EQ(snapshots().size(), 12u) << "nothing of the old grid changed";
    EXPECT_EQ(nameAt(20, 20), "view");

    map()->bitmapSizer = &CSectorMap::sizeSectorBitmap;
    // With the real sizer restored the same resize succeeds and still keeps sector 0's object.
    EXPECT_EQ(takeChain(map()->resize(mainView, 800, 300)), std::vector<std::string>{});
    EXPECT_EQ(map()->columns, 7);
    EXPECT_EQ(map()->sectors[0], first);
    EXPECT_TRUE(snapshots().empty()) << "every sector, kept or new, draws whole";
    EXPECT_EQ(nameAt(20, 20), "view");
    EXPECT_EQ(filed(5, 0), (std::vector<std::string>{})) << "the root view's clip is still 400 wide";
}

TEST_F(SectorMapTest, AResizeMovesDirtySectorsToTheirNewIndexes) {
    makeWindow(400, 300);
    renderAll();
    box(mainView, "view", 140, 140, 20, 20);
    collectRedraws();
    EXPECT_EQ(dirtySectors(), std::vector<int>{5}); // column 1, row 1 of 4 columns
    // Shrinking to 200 × 200 leaves 2 columns and 2 rows, so the dirty sector keeps its column and
    // row but changes index.
    EXPECT_EQ(takeChain(map()->resize(mainView, 200, 200)), std::vector<std::string>{});
    EXPECT_EQ(map()->columns, 2);
    EXPECT_EQ(dirtySectors(), std::vector<int>{3}); // column 1, row 1 of 2 columns
}

TEST_F(SectorMapTest, NewSectorsAreFiledInTreeOrder) {
    makeWindow(200, 100);
    CTestView* parent = box(mainView, "parent", 0, 0, 100, 50);
    // An unclipped child reaches beyond its parent into the next sector.
    CTestView* child = add(parent, "child", {{"placement", "overlay"}, {"outer-border", "L150"}, {"width", "20"},
                                             {"height", "20"}, {"unclip-level", "-1"}});
    layout();
    // Checks the child escaped its parent's clip; it spans x 150 to 169, column 1 of the 2-column
    // grid.
    ASSERT_GT(child->lastClip.width, 0.0);
    EXPECT_EQ(filed(1, 0), (std::vector<std::string>{"main", "child"}));
    // A new grid files every sector from the tree again.
    auto* fresh = new CSectorMap;
    ASSERT_EQ(takeChain(fresh->resize(mainView, 200, 100)), std::vector<std::string>{});
    std::vector<CViewBasePlacement*> column1;
    const CSectorMap::CSector* sector = fresh->getSector(1, 0);
    for (auto* level = sector->levels.getFirstNode(); level != sector->levels.getEnd();
         level = sector->levels.getNextNode(level))
        for (int i = 0; i < level->value.getCount(); ++i)
            column1.push_back(level->value[i]);
    // Pointers are compared, so the fresh map must file the very views of the tree.
    EXPECT_EQ(column1, (std::vector<CViewBasePlacement*>{mainView, child}));
    delete fresh;
}

} // namespace
