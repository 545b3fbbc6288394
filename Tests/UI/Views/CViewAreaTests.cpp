// The view area record: construction, setters and size programs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Support/RecordingConsole.h"
#include "UI/Views/ViewAreaFixture.h"

using namespace kor;
using kortest::AreaTree;

namespace {

using A = CViewArea;

// Counts entries of area in the system's list of kind; a missing list means not listed, and more
// than one entry fails as a duplicate.
bool listed(const CViewArea* area, CExpressionSystem::ListKind kind) {
    const CObjectList* list = area->expressionSystem->getList(kind);
    if (list == nullptr)
        return false;
    int n = 0;
    for (int i = 0; i < list->getCount(); ++i)
        if ((*list)[i] == area)
            ++n;
    EXPECT_LE(n, 1);
    return n == 1;
}

// Root and child share one expression system; ids count up across areas in creation order.
TEST(ViewArea, ARootOwnsTheSystemAndAChildSharesIt) {
    AreaTree tree;
    // A root is its own root and starts with full placement and visible.
    CViewArea* root = tree.add(nullptr);
    EXPECT_EQ(root->root, root);
    EXPECT_EQ(root->placement, A::PlacementFull);
    EXPECT_TRUE(root->cumulativelyVisible);
    CViewArea* child = tree.add(root, true);
    EXPECT_EQ(child->expressionSystem, root->expressionSystem);
    EXPECT_EQ(child->root, root);
    // A child has no placement until one is set.
    EXPECT_EQ(child->placement, A::PlacementNone);
    // Creating the root queues it for rearranging.
    EXPECT_TRUE(listed(root, CExpressionSystem::ListRearrange));
    // 23 variables for a plain area, 29 for a scrollable one; the ratios start at 1.
    EXPECT_EQ(root->getVariableId(A::VarAvailableHeight), 22);
    EXPECT_EQ(root->getVariableId(A::VarVirtualOffsetX), -1);
    // The scrollable child's 29 ids run from 23 to 51.
    EXPECT_EQ(child->getVariableId(A::VarLeft), 23);
    EXPECT_EQ(child->getVariableId(A::VarScrollerHeight), 51);
    EXPECT_EQ(child->getValue(A::VarVirtualRatioX), 1.0f);
    EXPECT_EQ(child->getValue(A::VarVirtualRatioY), 1.0f);
    EXPECT_EQ(child->getValue(A::VarWidth), 0.0f);
}

// One inline child of a 200 x 100 root; the case sets it up and names its width.
struct SizeCase {
    const char* name;
    bool scrollable;
    // Runs after the child is made inline with height 10, so it may override either.
    std::function<void(CViewArea* child, AreaTree& tree)> setUp;
    // Expected width after one update.
    float width;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ViewAreaSizeTest : public ::testing::TestWithParam<SizeCase> {};

// The child sits inline in a 200 x 100 root; each case only changes its X settings.
TEST_P(ViewAreaSizeTest, GivesTheWidthOfItsProgram) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(200);
    root->setSizeYManual(100);
    CViewArea* child = tree.add(root, GetParam().scrollable);
    child->setPlacement(A::PlacementInline);
    child->setSizeYManual(10);
    // Cases that add siblings add them after the child, under the same root.
    GetParam().setUp(child, tree);
    ASSERT_TRUE(tree.update());
    EXPECT_FLOAT_EQ(child->getValue(A::VarWidth), GetParam().width);
    // A scrollable area reports its content, not its box.
    if (!GetParam().scrollable) {
        EXPECT_FLOAT_EQ(static_cast<float>(tree.last(child).total.width), GetParam().width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ViewAreaSizeTest,
    ::testing::Values(
        SizeCase{"ManualNegative", false, [](CViewArea* c, AreaTree&) { c->setSizeXManual(-5); }, 0},
        SizeCase{"ManualNegativeWithMinimum", false,
                 [](CViewArea* c, AreaTree&) {
                     // The minimum 7.4 rounds to 7 and outweighs the negative size.
                     c->setMinSizeXManual(7.4);
                     c->setSizeXManual(-5);
                 },
                 7},
        SizeCase{"ManualRoundsHalfUp", false, [](CViewArea* c, AreaTree&) { c->setSizeXManual(30.5); }, 31},
        SizeCase{"ManualBelowMinimum", false,
                 [](CViewArea* c, AreaTree&) {
                     // The minimum 25 is set after the size and still wins over 10.
                     c->setSizeXManual(10);
                     c->setMinSizeXManual(25);
                 },
                 25},
        SizeCase{"PercentAboveOne", false, [](CViewArea* c, AreaTree&) { c->setSizeXPercent(1.5); }, 200},
        SizeCase{"PercentLessOuterBorders", false,
                 [](CViewArea* c, AreaTree&) {
                     // 1.5 is capped at the whole 200 width, less 3 + 4 of outer borders: 193.
                     c->setOuterBorderLeft(3);
                     c->setOuterBorderRight(4);
                     c->setSizeXPercent(1.5);
                 },
                 193},
        SizeCase{"PercentNegative", false, [](CViewArea* c, AreaTree&) { c->setSizeXPercent(-0.2); }, 0},
        SizeCase{"PercentNegativeWithMinimum", false,
                 [](CViewArea* c, AreaTree&) {
                     // The negative share gives 0, raised to the minimum 12.
                     c->setSizeXPercent(-0.2);
                     c->setMinSizeXManual(12);
                 },
                 12},
        SizeCase{"PercentHalf", false, [](CViewArea* c, AreaTree&) { c->setSizeXPercent(0.5); }, 100},
        SizeCase{"PercentMinimum", false,
                 [](CViewArea* c, AreaTree&) {
                     // 0.41 of 200 is 82, above the manual 10.
                     c->setSizeXManual(10);
                     c->setMinSizeXPercent(0.41);
                 },
                 82},
        SizeCase{"CompactWithInnerBordersNoScroller", false,
                 [](CViewArea* c, AreaTree&) {
                     // Compact width is content plus inner borders: 40 + 2 + 3 = 45.
                     c->setScrollerSizeX(16); // not scrollable: ignored
                     c->setInnerBorderLeft(2);
                     c->setInnerBorderRight(3);
                     c->setCompactSizeX(40);
                     c->setSizeXCompact();
                 },
                 45},
        SizeCase{"CompactOfScrollableHasScrollerWidth", true,
                 [](CViewArea* c, AreaTree&) {
                     // The scrollable child adds its scroller: 40 + 2 + 3 + 16 = 61.
                     c->setScrollerSizeX(16);
                     c->setInnerBorderLeft(2);
                     c->setInnerBorderRight(3);
                     c->setCompactSizeX(40);
                     c->setSizeXCompact();
                 },
                 61},
        SizeCase{"MinimumCompactOfScrollable", true,
                 [](CViewArea* c, AreaTree&) {
                     // Manual 0 is raised to the compact minimum 40 + 16 = 56.
                     c->setScrollerSizeX(16);
                     c->setCompactSizeX(40);
                     c->setSizeXManual(0);
                     c->setMinSizeXCompact();
                 },
                 56},
        SizeCase{"BalancedShare", false,
                 [](CViewArea* c, AreaTree& tree) {
                     // Two balanced inline children split 200: 100 each.
                     c->setSizeXBalanced();
                     CViewArea* sibling = tree.add(c->parent, A::PlacementInline, 10, 10);
                     sibling->setSizeXBalanced();
                 },
                 100},
        // Inline children share what docking leaves: (200 - 10) / 2 - 5.
        SizeCase{"BalancedShareLessOuterBorders", false,
                 [](CViewArea* c, AreaTree& tree) {
                     // Five of the 95 share goes to the left outer border, giving 90.
                     c->setOuterBorderLeft(5);
                     c->setSizeXBalanced();
                     tree.add(c->parent, A::PlacementLeft, 10, 10);
                 },
                 90},
        // An overlay is no flow child: the parent counts none, and the guarded
        // share falls back to the whole available width.
        SizeCase{"BalancedWithFlowCountZero", false,
                 [](CViewArea* c, AreaTree&) {
                     // Overriding the inline placement set before setUp.
                     c->setPlacement(A::PlacementOverlay);
                     c->setSizeXBalanced();
                 },
                 200},
        SizeCase{"MinimumBalanced", false,
                 [](CViewArea* c, AreaTree& tree) {
                     // The balanced minimum with one inline sibling is 200 / 2 = 100, above the
                     // manual 3.
                     c->setSizeXManual(3);
                     c->setMinSizeXBalanced();
                     tree.add(c->parent, A::PlacementInline, 10, 10);
                 },
                 100}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// Both shares give 0.33333 x 200 = 66.67, rounded to 67.
TEST(ViewArea, FractionsWithinATenThousandthShareOneConstant) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(200);
    CViewArea* a = tree.add(root);
    CViewArea* b = tree.add(root);
    a->setSizeXPercent(0.33333);
    const int constants = root->expressionSystem->getConstantCount();
    // Within 1e-4 of 0.33333, so no new constant is registered.
    b->setSizeXPercent(0.33335);
    EXPECT_EQ(root->expressionSystem->getConstantCount(), constants);
    a->setPlacement(A::PlacementInline);
    b->setPlacement(A::PlacementInline);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(a->getValue(A::VarWidth), 67.0f);
    EXPECT_EQ(b->getValue(A::VarWidth), 67.0f);
}

TEST(ViewArea, ABalancedRootTakesItsMinimum) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    // A balanced root has no parent share; its width is the minimum 30.4 rounded to 30.
    root->setMinSizeXManual(30.4);
    root->setSizeXBalanced();
    EXPECT_EQ(root->getValue(A::VarWidth), 30.0f);
    // Making the minimum balanced too leaves both at 0 while the size mode stays balanced.
    root->setMinSizeXBalanced();
    EXPECT_EQ(root->getValue(A::VarMinWidth), 0.0f);
    EXPECT_EQ(root->getValue(A::VarWidth), 0.0f);
    EXPECT_EQ(root->sizeModeX, A::SizeBalanced);
}

TEST(ViewArea, VirtualRatiosStayAtOrAboveTheirMinimum) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    CViewArea* scroll = tree.add(root, true);
    // A ratio below the floor is raised to 0.0001.
    scroll->setVirtualRatioX(0.00001);
    EXPECT_FLOAT_EQ(scroll->getValue(A::VarVirtualRatioX), 0.0001f);
    scroll->setVirtualRatioX(0.8);
    // A new minimum does not touch the current ratio; it applies from the next ratio on.
    scroll->setVirtualMinRatioX(0.5);
    EXPECT_FLOAT_EQ(scroll->getValue(A::VarVirtualRatioX), 0.8f); // stays until the next ratio
    scroll->setVirtualRatioX(0.25);
    EXPECT_FLOAT_EQ(scroll->getValue(A::VarVirtualRatioX), 0.5f);
    // Minimum ratios are clamped to 0.0001 through 1.
    scroll->setVirtualMinRatioX(-3);
    EXPECT_EQ(scroll->minRatioX, 0.0001);
    scroll->setVirtualMinRatioX(7);
    EXPECT_EQ(scroll->minRatioX, 1.0);
    scroll->setVirtualMinRatioY(0.3);
    EXPECT_EQ(scroll->minRatioY, 0.3);
    scroll->setVirtualRatioY(0.1);
    EXPECT_FLOAT_EQ(scroll->getValue(A::VarVirtualRatioY), 0.3f);
    // A plain area has no scroll variables: the setters change nothing.
    CViewArea* plain = tree.add(root);
    plain->setVirtualRatioX(0.5);
    plain->setScrollerSizeX(16);
    plain->setVirtualOffsetX(0.5);
    EXPECT_EQ(plain->getValue(A::VarScrollerWidth), 0.0f);
    EXPECT_EQ(plain->getValue(A::VarVirtualRatioX), 0.0f);
}

// Each setter queues only when its value changes, and queues the area whose layout depends on it.
TEST(ViewArea, SettersQueueWhatTheyChange) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    CViewArea* child = tree.add(root);
    CExpressionSystem& system = *root->expressionSystem;
    ASSERT_TRUE(tree.update());
    // An unchanged value queues nothing.
    child->setAlignmentX(0); // already 0
    EXPECT_FALSE(listed(root, CExpressionSystem::ListRearrange));
    child->setAlignmentX(-1);
    // Setting it twice still leaves one entry, checked by listed.
    child->setAlignmentX(-1);
    EXPECT_TRUE(listed(root, CExpressionSystem::ListRearrange));
    // Taking and deleting the list empties it between checks.
    delete system.takeList(CExpressionSystem::ListRearrange);
    child->setNewInlineRow(true);
    EXPECT_TRUE(listed(root, CExpressionSystem::ListRearrange));
    // This and the inline alignment queue the child itself, the parent of its inline children.
    child->setInlineChildsVertical(true);
    EXPECT_TRUE(listed(child, CExpressionSystem::ListRearrange));
    delete system.takeList(CExpressionSystem::ListRearrange);
    child->setInlineAlignmentY(1);
    EXPECT_TRUE(listed(child, CExpressionSystem::ListRearrange));
    EXPECT_FALSE(listed(root, CExpressionSystem::ListRearrange));
    delete system.takeList(CExpressionSystem::ListUpdate);
    // Spread queues the area for update, not for rearrange.
    child->setSpreadLeft(2.5);
    EXPECT_EQ(child->spreadLeft, 2.5f);
    EXPECT_TRUE(listed(child, CExpressionSystem::ListUpdate));
    delete system.takeList(CExpressionSystem::ListUpdate);
    child->setUnclipLevel(2);
    EXPECT_TRUE(child->changed);
    EXPECT_TRUE(listed(child, CExpressionSystem::ListUpdate));
    delete system.takeList(CExpressionSystem::ListUpdate);
    // Negative outer borders are kept as they are.
    child->setOuterBorderTop(-3);
    EXPECT_EQ(child->getValue(A::VarOuterBorderTop), -3.0f);
    EXPECT_TRUE(listed(child, CExpressionSystem::ListUpdate)); // by the system, for the changed variable
    // A negative compact size becomes 0 and switches off automatic compact height.
    child->setCompactSizeY(-4);
    EXPECT_FALSE(child->compactHeightAutomatic);
    EXPECT_EQ(child->getValue(A::VarCompactHeight), 0.0f);
}

TEST(ViewArea, AScrollerPlacementNeedsAScrollableParent) {
    kortest::RecordingConsole console;
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    CViewArea* child = tree.add(root);
    tree.handler(child).debugName = "root.child";
    // Without a scrollable parent the placement falls back to inline, keeps the scroller flag and
    // logs one line.
    child->setPlacement(A::PlacementScrollerV);
    EXPECT_EQ(child->placement, A::PlacementInline);
    EXPECT_TRUE(child->scrollerFlag);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "Invalid placement 11, parent view does not support scrolling // root.child");
    // Under a scrollable parent the placement stays; a root ignores placements.
    CViewArea* scroll = tree.add(root, true);
    CViewArea* bar = tree.add(scroll);
    bar->setPlacement(A::PlacementScrollerV);
    EXPECT_EQ(bar->placement, A::PlacementScrollerV);
    // A root keeps full placement whatever is asked.
    root->setPlacement(A::PlacementInline);
    EXPECT_EQ(root->placement, A::PlacementFull);
    // A child made under a scroller takes the flag.
    EXPECT_TRUE(tree.add(bar)->scrollerFlag);
    // No further line was logged after the first.
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST(ViewArea, DestroyingAMiddleChildKeepsTheOrderAndRearrangesTheParent) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(300);
    root->setSizeYManual(50);
    root->setInlineAlignmentX(-1);
    CViewArea* a = tree.add(root, A::PlacementInline, 10, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* c = tree.add(root, A::PlacementInline, 30, 10);
    ASSERT_TRUE(tree.update());
    // Inline from the left: c follows a and b, 10 + 20 = 30.
    EXPECT_EQ(c->getValue(A::VarLeft), 30.0f);
    // Destroying b keeps a and c in order and queues the root for rearranging.
    tree.destroy(b);
    ASSERT_EQ(root->getChildCount(), 2);
    EXPECT_EQ(root->getChild(0), a);
    EXPECT_EQ(root->getChild(1), c);
    EXPECT_TRUE(listed(root, CExpressionSystem::ListRearrange));
    ASSERT_TRUE(tree.update());
    // c moves up to a's width, 10.
    EXPECT_EQ(c->getValue(A::VarLeft), 10.0f);
    EXPECT_EQ(tree.last(c).total.x, 10.0);
}

TEST(ViewArea, AnAreaWithoutVariablesIsNeverLaidOutNorReported) {
    kortest::RecordingConsole console;
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(100);
    root->setSizeYManual(100);
    CViewArea* sibling = tree.add(root, A::PlacementLeft, 30, 30);
    CExpressionSystem& system = *root->expressionSystem;
    // Fill the system but for ten records.
    std::vector<int> filler;
    const float* value = nullptr;
    // Registers until the system refuses, then frees ten, fewer than a plain area needs.
    for (int id = system.registerVariable(nullptr, value); id >= 0; id = system.registerVariable(nullptr, value))
        filler.push_back(id);
    for (int i = 0; i < 10; ++i) {
        system.unregisterVariable(filler.back());
        filler.pop_back();
    }
    console.clear();
    // The new area cannot get all its variables and stays unusable, with id -1 and value 0.
    CViewArea* starved = tree.add(root);
    EXPECT_FALSE(starved->isUsable());
    EXPECT_EQ(starved->getVariableId(A::VarLeft), -1);
    EXPECT_EQ(starved->getValue(A::VarWidth), 0.0f);
    // Its ten variables went back: a plain registration gets one.
    const float* back = nullptr;
    // A plain registration succeeding shows the area returned the ten ids it took.
    const int id = system.registerVariable(nullptr, back);
    EXPECT_GE(id, 0);
    system.unregisterVariable(id);
    EXPECT_EQ(console.lines().back(), "Layout area without variables: it is not laid out");
    starved->setPlacement(A::PlacementLeft);
    starved->setSizeXManual(20);
    starved->setOuterBorderLeft(5);
    // Setters on the starved area change nothing; after a pass it reports nothing and does not
    // push its sibling or count as a flow child.
    ASSERT_TRUE(tree.update());
    EXPECT_TRUE(tree.handler(starved).reports.empty());
    EXPECT_EQ(sibling->getValue(A::VarLeft), 0.0f);
    EXPECT_EQ(root->getValue(A::VarFlowChildCount), 1.0f);
    tree.destroy(starved);
    for (int i : filler)
        system.unregisterVariable(i);
}

TEST(ViewArea, AMatchAreaThatGoesAwayIsForgotten) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(200);
    root->setSizeYManual(100);
    CViewArea* target = tree.add(root, A::PlacementTop, 80, 20);
    CViewArea* matcher = tree.add(root);
    // The match area is named before the placement is set.
    matcher->setMatchArea(target);
    matcher->setPlacement(A::PlacementMatch);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(matcher->getValue(A::VarWidth), 80.0f);
    // Left 60 is (200 - 80) / 2.
    EXPECT_EQ(matcher->getValue(A::VarLeft), 60.0f);
    // An area of another tree is not taken.
    AreaTree other;
    CViewArea* stranger = other.add(nullptr);
    CViewArea* outsider = other.add(stranger);
    // The outsider belongs to another tree, so the match is refused.
    outsider->setMatchArea(target);
    EXPECT_EQ(outsider->matchArea, nullptr);

    // Destroying the target clears every matcher's reference to it.
    tree.destroy(target);
    EXPECT_EQ(matcher->matchArea, nullptr);
    ASSERT_TRUE(tree.update());
    // The program that named the gone area was emptied: the width is 0 for good.
    EXPECT_EQ(matcher->getValue(A::VarWidth), 0.0f);
}

} // namespace

namespace {

// What followed a variable that was freed follows its 0 too: a container whose
// last child goes shrinks to its borders.
TEST(ViewArea, AContainerWhoseLastChildGoesShrinksToItsBorders) {
    AreaTree tree;
    CViewArea* root = tree.add(nullptr);
    root->setSizeXManual(300);
    root->setSizeYManual(100);
    CViewArea* box = tree.add(root, A::PlacementInline, 0, 10);
    box->setInnerBorderLeft(2);
    box->setInnerBorderRight(3);
    // Compact width: one 40 child plus inner borders 2 + 3 = 45.
    box->setSizeXCompact();
    CViewArea* child = tree.add(box, A::PlacementInline, 40, 10);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(box->getValue(A::VarWidth), 45.0f);
    tree.destroy(child);
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(box->getValue(A::VarCompactWidth), 0.0f);
    // With no child left only the 5 of inner borders remain.
    EXPECT_EQ(box->getValue(A::VarWidth), 5.0f);
    EXPECT_EQ(tree.last(box).total.width, 5.0);
}

} // namespace
