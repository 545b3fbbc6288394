// Inline rows, compact sizes and the arrangement pass of view areas.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "UI/Views/ViewAreaFixture.h"

using namespace kor;
using kortest::AreaTree;
using kortest::makeRoot;

namespace {

using A = CViewArea;

// Position of an area as a (left, top) pair, the form the expectations compare against.
std::pair<float, float> at(const CViewArea* area) {
    return {area->getValue(A::VarLeft), area->getValue(A::VarTop)};
}

// Each inline row as the indexes of its first and last child in the parent.
std::vector<std::pair<int, int>> rowsOf(const CViewArea* area) {
    std::vector<std::pair<int, int>> rows;
    for (int i = 0; i < area->inlineRows.getCount(); ++i)
        rows.emplace_back(area->inlineRows[i].first, area->inlineRows[i].last);
    return rows;
}

using Rows = std::vector<std::pair<int, int>>;
using ArrangePoint = std::pair<float, float>;

TEST(ViewAreaRows, ANewRowFlagStartsARowEvenOnAnInvisibleChild) {
    for (bool hideSecond : {false, true}) {
        SCOPED_TRACE(hideSecond ? "second hidden" : "all visible");
        AreaTree tree;
        CViewArea* root = makeRoot(tree, 200, 100);
        CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
        CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
        CViewArea* c = tree.add(root, A::PlacementInline, 20, 10);
        // b carries the new-row flag in both runs; when b is hidden the flag still breaks the row,
        // which then opens at c, so the rows become {0,0} and {2,2} and c drops to y 10.
        b->setNewInlineRow(true);
        b->setVisibility(!hideSecond);
        ASSERT_TRUE(tree.update());
        EXPECT_EQ(at(a), ArrangePoint(0, 0));
        if (hideSecond) {
            EXPECT_EQ(rowsOf(root), (Rows{{0, 0}, {2, 2}}));
            EXPECT_EQ(at(c), ArrangePoint(0, 10));
        } else {
            EXPECT_EQ(rowsOf(root), (Rows{{0, 0}, {1, 2}}));
            EXPECT_EQ(at(b), ArrangePoint(0, 10));
            EXPECT_EQ(at(c), ArrangePoint(20, 10));
        }
    }
}

TEST(ViewAreaRows, ADockedChildBetweenInlineChildrenDoesNotBreakTheRow) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    // The left dock takes the first 30 of the width and sits centred on the 100 height: (100 - 30)
    // / 2 = 35.
    CViewArea* side = tree.add(root, A::PlacementLeft, 30, 30);
    CViewArea* b = tree.add(root, A::PlacementInline, 25, 10);
    ASSERT_TRUE(tree.update());
    // The row still runs from child 0 to 2 across the dock, and its length of 45 counts only the
    // inline children, 20 + 25; a starts after the dock at 30 and b at 30 + 20 = 50.
    EXPECT_EQ(rowsOf(root), (Rows{{0, 2}}));
    EXPECT_EQ(root->expressionSystem->getValue(root->inlineRows[0].lengthId), 45.0f);
    EXPECT_EQ(at(side), ArrangePoint(0, 35));
    EXPECT_EQ(at(a), ArrangePoint(30, 0));
    EXPECT_EQ(at(b), ArrangePoint(50, 0));
}

TEST(ViewAreaRows, ACentredRowStartsUnroundedACentredBlockRounded) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 101, 101);
    // Centring 40 across 101 leaves (101 - 40) / 2 = 30.5 on each side; the two alignment axes
    // differ in when that is rounded.
    root->setInlineAlignmentX(0);
    CViewArea* child = tree.add(root, A::PlacementInline, 40, 40);
    // Outer borders that add up to 0: the row is 40 long and 40 thick.
    child->setOuterBorderLeft(-0.25);
    child->setOuterBorderRight(0.25);
    child->setOuterBorderTop(-0.25);
    child->setOuterBorderBottom(0.25);
    ASSERT_TRUE(tree.update());
    // round(30.5 - 0.25): the row start was not rounded before.
    EXPECT_EQ(child->getValue(A::VarLeft), 30.0f);
    EXPECT_EQ(child->getValue(A::VarTop), 0.0f);

    root->setInlineAlignmentX(-1);
    root->setInlineAlignmentY(0);
    ASSERT_TRUE(tree.update());
    // round(31 - 0.25): the block start was rounded to 31 first.
    EXPECT_EQ(child->getValue(A::VarTop), 31.0f);
    EXPECT_EQ(child->getValue(A::VarLeft), 0.0f);
    root->setInlineAlignmentY(1);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(child->getValue(A::VarTop), 61.0f); // round(61 - 0.25)
}

TEST(ViewAreaRows, AChildSitsInItsRowByItsOwnAlignment) {
    // A 40-thick row holds a 20-high child: alignment -1 puts it at the top, 0 at (40 - 20) / 2 =
    // 10, and 1 at 40 - 20 = 20. The out-of-range values -7 and 5 land like -1 and 1.
    for (auto [alignment, top] : std::vector<std::pair<int, float>>{{-1, 0}, {0, 10}, {1, 20}, {-7, 0}, {5, 20}}) {
        AreaTree tree;
        CViewArea* root = makeRoot(tree, 200, 100);
        tree.add(root, A::PlacementInline, 20, 40);
        CViewArea* small = tree.add(root, A::PlacementInline, 20, 20);
        small->setAlignmentY(alignment);
        ASSERT_TRUE(tree.update());
        EXPECT_EQ(small->getValue(A::VarTop), top) << "alignment " << alignment;
        EXPECT_EQ(small->getValue(A::VarLeft), 20.0f);
    }
}

TEST(ViewAreaRows, ColumnsRunDownAndStackRightwards) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 300, 300);
    CViewArea* box = tree.add(root, A::PlacementInline, 0, 0);
    box->setSizeXCompact();
    box->setSizeYCompact();
    // Vertical inline children run down a column, and a new-row flag starts the next column to the
    // right.
    box->setInlineChildsVertical(true);
    box->setInlineAlignmentX(-1);
    box->setInlineAlignmentY(-1);
    CViewArea* a = tree.add(box, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(box, A::PlacementInline, 30, 15);
    CViewArea* c = tree.add(box, A::PlacementInline, 25, 40);
    // c starts a second column; a and b share the first, 10 + 15 = 25 long and 30 thick.
    c->setNewInlineRow(true);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(box->getValue(A::VarCompactWidth), 55.0f);  // columns 30 + 25 thick
    EXPECT_EQ(box->getValue(A::VarCompactHeight), 40.0f); // the longer column
    EXPECT_EQ(at(a), ArrangePoint(5, 0)); // centred across its column, 30 thick
    EXPECT_EQ(at(b), ArrangePoint(0, 10));
    EXPECT_EQ(at(c), ArrangePoint(30, 0));
}

TEST(ViewAreaRows, CompactWidthAddsItsAxisDocksAndLetsTheOthersCompete) {
    for (bool topFirst : {false, true}) {
        AreaTree tree;
        CViewArea* root = makeRoot(tree, 500, 500);
        CViewArea* box = tree.add(root, A::PlacementInline, 0, 0);
        box->setSizeXCompact();
        CViewArea* side = tree.add(box);
        CViewArea* top = tree.add(box);
        // Swapping the pointers swaps which child becomes the left dock, so the top dock comes
        // first in child order.
        if (topFirst)
            std::swap(side, top);
        side->setPlacement(A::PlacementLeft);
        side->setSizeXManual(46);
        side->setOuterBorderLeft(1);
        side->setOuterBorderRight(3); // outer width 50
        top->setPlacement(A::PlacementTop);
        top->setSizeXManual(120);
        tree.add(box, A::PlacementInline, 30, 10); // one row 30 long
        ASSERT_TRUE(tree.update());
        // With the left dock first the width comes to 50 + 120 + 30 = 200; with the top dock first
        // it comes to 120, the top dock's width against the left dock plus the row, 50 + 30 = 80.
        EXPECT_EQ(box->getValue(A::VarCompactWidth), topFirst ? 120.0f : 200.0f);
        EXPECT_EQ(box->getValue(A::VarWidth), topFirst ? 120.0f : 200.0f);
    }
}

TEST(ViewAreaRows, CompactSizesOfOverlaysAndOfNoChildrenAreZero) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 500, 500);
    CViewArea* box = tree.add(root, A::PlacementInline, 0, 0);
    box->setSizeXCompact();
    tree.add(box, A::PlacementOverlay, 70, 70);
    CViewArea* empty = tree.add(root, A::PlacementInline, 0, 0);
    empty->setSizeYCompact();
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(box->getValue(A::VarCompactWidth), 0.0f);
    // An overlay child still gives the compact width a program, one that comes to 0, while a box
    // with no children gets no program at all.
    EXPECT_GT(root->expressionSystem->getProgramLength(box->getVariableId(A::VarCompactWidth)), 0);
    EXPECT_EQ(empty->getValue(A::VarCompactHeight), 0.0f);
    EXPECT_EQ(root->expressionSystem->getProgramLength(empty->getVariableId(A::VarCompactHeight)), 0);
}

TEST(ViewAreaRows, ProgramsThatWouldPassTheSlotsLeaveTermsOutWithOneLine) {
    kortest::RecordingConsole console;
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 2000, 500);
    // The debug name is what appears after "//" in the first console line; the box has none, so
    // the second line ends without one.
    tree.handler(root).debugName = "big";
    for (int i = 0; i < 30; ++i)
        tree.add(root, A::PlacementInline, 10, 10 + i);
    CViewArea* box = tree.add(root, A::PlacementInline, 0, 0);
    box->setSizeXCompact();
    box->setNewInlineRow(true);
    // Thirty 1-wide left docks inside a compact-width box overflow the compact width's program as
    // the thirty inline children overflow the row's.
    for (int i = 0; i < 30; ++i)
        tree.add(box, A::PlacementLeft, 1, 1);
    ASSERT_TRUE(tree.update());
    std::vector<std::string> lines = console.lines();
    // One console line per overflowing program, not one per term left out.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Layout program too long, terms left out: the children of an inline row // big");
    EXPECT_EQ(lines[1], "Layout program too long, terms left out: the children of the compact width");
    // The first row measures 28 children (9 slots each less one), the thickest of
    // them 37; the compact width counts 27 side docks.
    EXPECT_EQ(root->expressionSystem->getValue(root->inlineRows[0].lengthId), 280.0f);
    EXPECT_EQ(root->expressionSystem->getValue(root->inlineRows[0].thicknessId), 37.0f);
    EXPECT_EQ(box->getValue(A::VarCompactWidth), 27.0f);
    // All 30 children are still placed one after another.
    EXPECT_EQ(root->getChild(29)->getValue(A::VarLeft), 290.0f);
}

TEST(ViewAreaArrange, SideDocksTakeTheirPlacesFromTheEdges) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* first = tree.add(root, A::PlacementLeft, 50, 100);
    first->setOuterBorderLeft(2);
    first->setOuterBorderRight(3);
    CViewArea* second = tree.add(root, A::PlacementLeft, 30, 100);
    second->setOuterBorderLeft(1);
    second->setOuterBorderRight(1);
    CViewArea* flow = tree.add(root, A::PlacementInline, 0, 10);
    flow->setSizeXPercent(1);
    ASSERT_TRUE(tree.update());
    // Outer widths are laid end to end from the left edge: 2 + 50 + 3 = 55 for the first dock, so
    // the second starts at 55 and its content at 56; with its 1 + 30 + 1 = 32 the docks use 87,
    // leaving 200 - 87 = 113 for the inline child at 87.
    EXPECT_EQ(first->getValue(A::VarAllottedLeft), 0.0f);
    EXPECT_EQ(first->getValue(A::VarLeft), 2.0f);
    EXPECT_EQ(second->getValue(A::VarAllottedLeft), 55.0f);
    EXPECT_EQ(second->getValue(A::VarLeft), 56.0f);
    EXPECT_EQ(flow->getValue(A::VarAvailableWidth), 113.0f);
    EXPECT_EQ(flow->getValue(A::VarWidth), 113.0f);
    EXPECT_EQ(flow->getValue(A::VarLeft), 87.0f);
}

TEST(ViewAreaArrange, ARunOfSideDocksSharesOneBase) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementLeft, 0, 100);
    CViewArea* b = tree.add(root, A::PlacementLeft, 0, 100);
    a->setSizeXPercent(0.5);
    b->setSizeXPercent(0.5);
    CViewArea* rest = tree.add(root, A::PlacementInline, 0, 10);
    rest->setSizeXPercent(1);
    ASSERT_TRUE(tree.update());
    // Both percent docks measure against the same 200, so each is 100 wide, b starts at 100, and
    // the inline child is left 0.
    EXPECT_EQ(a->getValue(A::VarWidth), 100.0f);
    EXPECT_EQ(b->getValue(A::VarWidth), 100.0f);
    EXPECT_EQ(b->getValue(A::VarLeft), 100.0f);
    EXPECT_EQ(rest->getValue(A::VarAvailableWidth), 0.0f);
    EXPECT_EQ(rest->getValue(A::VarWidth), 0.0f);
}

TEST(ViewAreaArrange, AnotherOrientationOrSizeModeTakesTheBaseAnew) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* side = tree.add(root, A::PlacementLeft, 0, 100);
    side->setSizeXPercent(0.5);
    CViewArea* top = tree.add(root, A::PlacementTop, 0, 0);
    top->setSizeXPercent(1);
    top->setSizeYPercent(0.5);
    ASSERT_TRUE(tree.update());
    // The top dock follows a left dock of 100, so it takes a new base: the 100 left over across
    // and half of 100 down, placed at (100, 0).
    EXPECT_EQ(top->getValue(A::VarAvailableWidth), 100.0f);
    EXPECT_EQ(top->getValue(A::VarWidth), 100.0f);
    EXPECT_EQ(top->getValue(A::VarHeight), 50.0f);
    EXPECT_EQ(at(top), ArrangePoint(100, 0));

    AreaTree modes;
    CViewArea* root2 = makeRoot(modes, 200, 100);
    CViewArea* compact = modes.add(root2, A::PlacementLeft, 0, 100);
    compact->setCompactSizeX(40);
    compact->setSizeXCompact();
    CViewArea* half = modes.add(root2, A::PlacementLeft, 0, 100);
    half->setSizeXPercent(0.5);
    ASSERT_TRUE(modes.update());
    // A compact dock of 40 followed by a percent dock: the change of size mode starts a new base
    // of 200 - 40 = 160, of which half is 80.
    EXPECT_EQ(half->getValue(A::VarAvailableWidth), 160.0f);
    EXPECT_EQ(half->getValue(A::VarWidth), 80.0f);
}

TEST(ViewAreaArrange, ARightChildRoundsItsOuterWidthFirst) {
    // outer border left and right, and the left that follows in an allotted width of 100
    for (auto [border, left] : std::vector<std::pair<double, float>>{{0.2, 60}, {0.3, 59}, {0, 60}}) {
        AreaTree tree;
        CViewArea* root = makeRoot(tree, 100, 50);
        CViewArea* right = tree.add(root, A::PlacementRight, 40, 10);
        right->setOuterBorderLeft(border);
        right->setOuterBorderRight(border);
        ASSERT_TRUE(tree.update());
        // The outer width is rounded before it is taken from the allotted 100: 40.4 rounds to 40
        // and the left comes to 60; 40.6 rounds to 41 and it comes to 59.
        EXPECT_EQ(right->getValue(A::VarLeft), left) << "outer width " << 40 + 2 * border;
    }
}

TEST(ViewAreaArrange, ATopChildIsPlacedAcrossByItsAlignment) {
    for (auto [alignment, left] : std::vector<std::pair<int, float>>{{0, 75}, {-1, 0}, {1, 150}}) {
        AreaTree tree;
        CViewArea* root = makeRoot(tree, 200, 100);
        CViewArea* top = tree.add(root, A::PlacementTop, 50, 10);
        CViewArea* bottom = tree.add(root, A::PlacementBottom, 50, 10);
        top->setAlignmentX(alignment);
        ASSERT_TRUE(tree.update());
        // Across 200 a 50-wide top dock sits at 0, (200 - 50) / 2 = 75 or 200 - 50 = 150 for
        // alignment -1, 0 and 1; the bottom dock, left at its default, sits at 75 across and 100 -
        // 10 = 90 down.
        EXPECT_EQ(at(top), ArrangePoint(left, 0)) << "alignment " << alignment;
        EXPECT_EQ(at(bottom), ArrangePoint(75, 90));
    }
}

TEST(ViewAreaArrange, AScrolledAreaLaysItsContentOutAtTheRatioAndOffset) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 400, 200);
    CViewArea* scroll = tree.add(root, A::PlacementLeft, 200, 100, true);
    scroll->setAlignmentY(-1);
    scroll->setScrollerSizeX(16);
    scroll->setVirtualRatioX(0.5);
    scroll->setVirtualOffsetX(0.25);
    CViewArea* content = tree.add(scroll, A::PlacementFull, 0, 0);
    content->setSizeXPercent(1);
    content->setSizeYPercent(1);
    ASSERT_TRUE(tree.update());
    // The content is measured against the viewport widened by the ratio: (200 - 16) / 0.5 = 368.
    // Its left is minus the offset times that width, -0.25 × 368 = -92.
    EXPECT_EQ(content->getValue(A::VarWidth), 368.0f);
    EXPECT_EQ(content->getValue(A::VarHeight), 100.0f);
    EXPECT_EQ(at(content), ArrangePoint(-92, 0));
    // Scrolling moves the content at once, with no rearrangement.
    scroll->setVirtualOffsetX(0.5);
    // No update call comes between: -0.5 × 368 = -184.
    EXPECT_EQ(content->getValue(A::VarLeft), -184.0f);
}

TEST(ViewAreaArrange, ScrollersSitAtTheEdgesOfTheViewport) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* scroll = tree.add(root, A::PlacementFull, 200, 100, true);
    scroll->setScrollerSizeX(16);
    scroll->setScrollerSizeY(12);
    CViewArea* vertical = tree.add(scroll, A::PlacementScrollerV, 16, 0);
    vertical->setSizeYPercent(1);
    CViewArea* horizontal = tree.add(scroll, A::PlacementScrollerH, 0, 12);
    horizontal->setSizeXPercent(1);
    CViewArea* corner = tree.add(scroll, A::PlacementScrollerP, 16, 12);
    ASSERT_TRUE(tree.update());
    // The scroller sizes are taken off the viewport, 200 - 16 = 184 across and 100 - 12 = 88 down,
    // so the vertical scroller sits at x 184, the horizontal at y 88, and the corner piece where
    // they meet.
    EXPECT_EQ(at(vertical), ArrangePoint(184, 0));
    EXPECT_EQ(vertical->getValue(A::VarHeight), 88.0f);
    EXPECT_EQ(at(horizontal), ArrangePoint(0, 88));
    EXPECT_EQ(horizontal->getValue(A::VarWidth), 184.0f);
    EXPECT_EQ(at(corner), ArrangePoint(184, 88));
}

TEST(ViewAreaArrange, OverlaysIgnoreInnerBordersAndDockedSiblings) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* box = tree.add(root, A::PlacementFull, 120, 60);
    for (auto setter : {&A::setInnerBorderLeft, &A::setInnerBorderTop, &A::setInnerBorderRight,
                        &A::setInnerBorderBottom})
        (box->*setter)(10);
    tree.add(box, A::PlacementLeft, 30, 30);
    CViewArea* overlay = tree.add(box, A::PlacementOverlay, 0, 20);
    overlay->setOuterBorderLeft(3);
    overlay->setOuterBorderTop(4);
    overlay->setSizeXPercent(1);
    CViewArea* windowOverlay = tree.add(box, A::PlacementWindowOverlay, 0, 0);
    windowOverlay->setSizeXPercent(1);
    windowOverlay->setOuterBorderLeft(1);
    ASSERT_TRUE(tree.update());
    // The full-placed box is centred: (200 - 120) / 2 = 40 and (100 - 60) / 2 = 20. The overlay
    // starts from the box's corner plus its outer border, (43, 24), passing over the 10-pixel
    // inner borders and the left dock, and its full-percent width is 120 - 3 = 117. The window
    // overlay measures from the window: x 1 and 200 - 1 = 199 wide.
    EXPECT_EQ(at(box), ArrangePoint(40, 20));
    EXPECT_EQ(at(overlay), ArrangePoint(43, 24));
    EXPECT_EQ(overlay->getValue(A::VarWidth), 117.0f);
    EXPECT_EQ(at(windowOverlay), ArrangePoint(1, 0));
    EXPECT_EQ(windowOverlay->getValue(A::VarWidth), 199.0f);
}

TEST(ViewAreaArrange, AtAScaleOfOneAndAHalfContentStartsOnWholePixels) {
    for (double scale : {1.0, 1.5}) {
        kortest::ScopedUIScale ui(scale);
        AreaTree tree;
        CViewArea* root = makeRoot(tree, 200, 100);
        CViewArea* outer = tree.add(root, A::PlacementOverlay, 100, 50);
        outer->setOuterBorderLeft(2.5);
        outer->setOuterBorderTop(1.5);
        CViewArea* inner = tree.add(outer, A::PlacementOverlay, 10, 10);
        ASSERT_TRUE(tree.update());
        EXPECT_EQ(at(outer), ArrangePoint(2.5, 1.5)); // overlay positions are not rounded
        // At scale 1 the inner overlay keeps the outer's fractional corner, (2.5, 1.5); at 1.5 it
        // moves to (3, 2).
        EXPECT_EQ(at(inner), scale == 1.0 ? ArrangePoint(2.5, 1.5) : ArrangePoint(3, 2)) << "scale " << scale;
    }
}

TEST(ViewAreaArrange, AnInvisibleChildKeepsItsPositionAndFollowsNothing) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(at(b), ArrangePoint(20, 0));
    b->setVisibility(false);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(at(b), ArrangePoint(20, 0));
    const CExpressionSystem& system = *root->expressionSystem;
    // Hiding b leaves its last values in place and removes their programs, so nothing recomputes
    // them.
    EXPECT_EQ(system.getProgramLength(b->getVariableId(A::VarLeft)), 0);
    EXPECT_EQ(system.getProgramLength(b->getVariableId(A::VarAllottedWidth)), 0);
    // Widening a to 70 would move a visible b to 70; the hidden one stays at 20.
    a->setSizeXManual(70);
    EXPECT_EQ(at(b), ArrangePoint(20, 0));
}

TEST(ViewAreaArrange, LaterChangesMoveEverythingWithoutARearrangement) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* side = tree.add(root, A::PlacementLeft, 50, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    ASSERT_TRUE(tree.update());
    side->setSizeXManual(60);
    a->setOuterBorderRight(5);
    // The changes flow through the existing programs with no rearrange list queued, yet a moves to
    // the new dock edge at 60 and b to 60 + 20 + 5 = 85.
    EXPECT_EQ(root->expressionSystem->getList(CExpressionSystem::ListRearrange), nullptr);
    EXPECT_EQ(at(a), ArrangePoint(60, 0));
    EXPECT_EQ(at(b), ArrangePoint(85, 0));
}

} // namespace

namespace {

// Whether side docks share a base depends on their size modes: a new mode
// rearranges the parent.
TEST(ViewAreaArrange, ANewSizeModeDocksTheRunAnew) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementLeft, 40, 100);
    CViewArea* b = tree.add(root, A::PlacementLeft, 0, 100);
    // A manual 40 and a percent dock are of different modes, so b measures against 200 - 40 = 160
    // and is 80 wide.
    b->setSizeXPercent(0.5);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(b->getValue(A::VarWidth), 80.0f);
    a->setSizeXPercent(0.5);
    ASSERT_TRUE(tree.update());
    // With a now in the same percent mode as b, both measure against 200 and take 100 each.
    EXPECT_EQ(a->getValue(A::VarWidth), 100.0f);
    EXPECT_EQ(b->getValue(A::VarWidth), 100.0f);
}

} // namespace
