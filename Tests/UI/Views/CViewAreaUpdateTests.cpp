// The delayed update pass: reports, clipping, spread, unclip levels, visibility,
// failing handlers and handlers that change areas while they are told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ErrorChain.h"
#include "Support/RecordingConsole.h"
#include "UI/Views/ViewAreaFixture.h"

using namespace kor;
using kortest::AreaTree;
using kortest::makeRoot;

namespace {

using A = CViewArea;

// Each field is checked with EXPECT rather than ASSERT, so a wrong rectangle reports every field
// that differs and the test goes on.
void expectRect(const CRectangle& r, double x, double y, double width, double height) {
    EXPECT_DOUBLE_EQ(r.x, x);
    EXPECT_DOUBLE_EQ(r.y, y);
    EXPECT_DOUBLE_EQ(r.width, width);
    EXPECT_DOUBLE_EQ(r.height, height);
}

// The comparison with zero is exact: a hidden area is reported with all-zero rectangles, not with
// near-zero ones.
bool isZero(const CRectangle& r) {
    return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0;
}

// Spread widens the rectangles an area reports, but it does not change the area's place in the
// inline flow.
TEST(ViewAreaUpdate, SpreadWidensBothRectanglesButNotAnEmptyArea) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 300, 100);
    CViewArea* box = tree.add(root, A::PlacementInline, 100, 20);
    box->setOuterBorderLeft(10);
    box->setSpreadLeft(4);
    box->setSpreadRight(4);
    CViewArea* flat = tree.add(root, A::PlacementInline, 0, 20);
    flat->setSpreadLeft(4);
    flat->setSpreadRight(4);
    ASSERT_TRUE(tree.update());
    // The box starts after its outer border at x 10. Spread gives x = 10 - 4 = 6 and width = 100 +
    // 4 + 4 = 108. The root, 300 wide, cuts nothing, so the clip equals the total.
    expectRect(tree.last(box).total, 6, 0, 108, 20);
    expectRect(tree.last(box).clip, 6, 0, 108, 20);
    // The zero-width area keeps width 0 despite its spread. It starts at 10 + 100 = 110, so the
    // box's spread does not move the next inline sibling.
    EXPECT_EQ(tree.last(flat).total.width, 0.0);
    EXPECT_EQ(tree.last(flat).total.x, 110.0);
}

TEST(ViewAreaUpdate, AScrolledAreaReportsItsViewportAndItsContent) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 400, 200);
    CViewArea* scroll = tree.add(root, A::PlacementInline, 200, 100, true);
    scroll->setOuterBorderLeft(50);
    scroll->setScrollerSizeX(16);
    scroll->setVirtualRatioX(0.5);
    scroll->setVirtualOffsetX(0.25);
    // The viewport is the 200 width less the 16 of the scroller, so the clip is 184 wide at x 50.
    // The content is 184 / 0.5 = 368 wide. The offset of 0.25 of it, 92, moves the content to 50 -
    // 92 = -42.
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(scroll).clip, 50, 0, 184, 100);
    expectRect(tree.last(scroll).total, -42, 0, 368, 100);
}

// A root, a box inside its inner border of 10, and a child of the box that
// reaches beyond everything.
struct ClipFixture {
    AreaTree tree;
    CViewArea* root;
    CViewArea* box;
    CViewArea* inner;
    CViewArea* child;
    // Each instance builds a fresh tree, so every case can set its own unclip level before the
    // first update.
    ClipFixture() {
        root = makeRoot(tree, 200, 200);
        root->setInnerBorderLeft(10);
        root->setInnerBorderTop(10);
        // Inline children of the root start inside its inner border, so the box lies at (10, 10).
        // The box's own left inner border of 5 starts its content at x 15.
        box = tree.add(root, A::PlacementInline, 100, 100);
        box->setInnerBorderLeft(5);
        inner = tree.add(box, A::PlacementInline, 60, 60);
        inner->setOuterBorderLeft(-40); // inline children of the box start at its inner border: x = 15 - 40
        // The overlay is placed by its outer borders relative to inner: (-25 - 100, 10 - 100) =
        // (-125, -90). It therefore reaches past the left and top of every ancestor.
        child = tree.add(inner, A::PlacementOverlay, 300, 300);
        child->setOuterBorderLeft(-100);
        child->setOuterBorderTop(-100);
        // Alignment -1 on both axes puts the box's inline children at the start corner of its
        // content, where the positions above assume them.
        box->setInlineAlignmentX(-1);
        box->setInlineAlignmentY(-1);
    }
};

// A level lets the child skip that many clipping ancestors. With 0 the inner clips it, with 1 the
// box's content, with 2 the root's content, and with 3 nothing does. With -1 only the root's full
// area clips it.
TEST(ViewAreaUpdate, UnclipLevelsChooseTheAncestorsThatClip) {
    struct Case {
        int level;
        CRectangle clip;
    };
    // child box: (-125, -90) 300 x 300; inner (-25, 10) 60 x 60 clipped to the box's
    // content (15, 10) .. (110, 110); box (10, 10) 100 x 100; root (0, 0) 200 x 200.
    for (const Case& c : {Case{0, CRectangle(15, 10, 20, 60)}, Case{1, CRectangle(15, 10, 95, 100)},
                          Case{2, CRectangle(10, 10, 165, 190)}, Case{3, CRectangle(-125, -90, 300, 300)},
                          Case{-1, CRectangle(0, 0, 175, 200)}}) {
        // Each case builds its own fixture because the level must be set before the first update.
        ClipFixture f;
        f.child->setUnclipLevel(c.level);
        ASSERT_TRUE(f.tree.update());
        SCOPED_TRACE("unclip level " + std::to_string(c.level));
        // The inner's own clip, x 15 to 35 (from -25 + 60), is the same whatever level its child
        // has.
        expectRect(f.tree.last(f.inner).clip, 15, 10, 20, 60);
        // The unclip level changes only the clip; the total stays where the outer borders put it.
        expectRect(f.tree.last(f.child).total, -125, -90, 300, 300);
        const CRectangle clip = f.tree.last(f.child).clip;
        // Worked for level 2: the root's content runs (10, 10) to (200, 200), and the child spans
        // x -125 to 175. That leaves x 10 to 175 (width 165) and y 10 to 200 (height 190). For -1,
        // the root's full (0, 0) to (200, 200) gives 175 x 200.
        expectRect(clip, c.clip.x, c.clip.y, c.clip.width, c.clip.height);
    }
}

TEST(ViewAreaUpdate, OverlaysMayCoverInnerBordersInlineChildrenMayNot) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 100, 100);
    // The loop walks the four setter member pointers, so every inner border side of the root
    // becomes 10.
    for (auto setter : {&A::setInnerBorderLeft, &A::setInnerBorderTop, &A::setInnerBorderRight,
                        &A::setInnerBorderBottom})
        (root->*setter)(10);
    CViewArea* overlay = tree.add(root, A::PlacementOverlay, 100, 100);
    CViewArea* flow = tree.add(root, A::PlacementInline, 100, 100);
    ASSERT_TRUE(tree.update());
    // An overlay is clipped by the root's full 100 x 100, inner borders included.
    expectRect(tree.last(overlay).clip, 0, 0, 100, 100);
    expectRect(tree.last(flow).total, 10, 10, 100, 100);
    // The inline child starts at the inner border (10, 10) and is cut at 100 - 10 = 90 on each
    // axis, which leaves 80 x 80.
    expectRect(tree.last(flow).clip, 10, 10, 80, 80);
}

TEST(ViewAreaUpdate, AWindowOverlayInAScrolledAreaIsClippedByTheRootOnly) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 300, 200);
    CViewArea* scroll = tree.add(root, A::PlacementInline, 100, 50, true);
    scroll->setVirtualRatioY(0.5);
    // With a ratio of 0.5, the content is 100 high behind a 50-high viewport. An offset of 0.5 of
    // it scrolls the content up by 50.
    scroll->setVirtualOffsetY(0.5);
    CViewArea* content = tree.add(scroll, A::PlacementInline, 100, 100);
    CViewArea* window = tree.add(content, A::PlacementWindowOverlay, 500, 150);
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(content).total, 0, -50, 100, 100);
    expectRect(tree.last(content).clip, 0, 0, 100, 50);
    // The window overlay's total sits at (0, 0), not at the content's y of -50. Only the root's
    // 300 width cuts its 500, so the viewport's 100 x 50 does not limit it.
    expectRect(tree.last(window).total, 0, 0, 500, 150);
    expectRect(tree.last(window).clip, 0, 0, 300, 150);
}

TEST(ViewAreaUpdate, AVerticalScrollerIsNotCutByTheViewport) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 300, 200);
    CViewArea* scroll = tree.add(root, A::PlacementInline, 100, 80, true);
    // The scroller's 16 is taken from the 100 width, so the viewport clip is 84 wide.
    scroll->setScrollerSizeX(16);
    CViewArea* bar = tree.add(scroll, A::PlacementScrollerV, 16, 80);
    CViewArea* piece = tree.add(bar, A::PlacementOverlay, 16, 10);
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(scroll).clip, 0, 0, 84, 80);
    // The vertical bar lies in the 16 beside the viewport, at x 84 to 100. It keeps its full clip
    // although the viewport ends at 84.
    expectRect(tree.last(bar).clip, 84, 0, 16, 80);
    // A child of the bar is clipped by the bar, and the bar by the widened viewport.
    expectRect(tree.last(piece).clip, 84, 0, 16, 10);
}

TEST(ViewAreaUpdate, HidingAViewEmptiesItsSubtreeAndWidensABalancedSibling) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* hidden = tree.add(root, A::PlacementLeft, 0, 100);
    // While both are visible, two balanced siblings share the root's 200 width, 100 each.
    hidden->setSizeXBalanced();
    CViewArea* inside = tree.add(hidden, A::PlacementInline, 10, 10);
    CViewArea* deeper = tree.add(inside, A::PlacementInline, 5, 5);
    for (CViewArea* area : {hidden, inside}) {
        // Start alignment on both axes puts deeper at (0, 0) once the hidden area is shown again.
        area->setInlineAlignmentX(-1);
        area->setInlineAlignmentY(-1);
    }
    CViewArea* sibling = tree.add(root, A::PlacementLeft, 0, 100);
    sibling->setSizeXBalanced();
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(sibling).total, 100, 0, 100, 100);
    // The reports are cleared so the checks below see only the passes after hiding.
    tree.clearReports();

    hidden->setVisibility(false);
    // The cumulative flag reaches the grandchild at once, before any update pass runs.
    EXPECT_FALSE(deeper->cumulativelyVisible);
    ASSERT_TRUE(tree.update());
    for (CViewArea* area : {hidden, inside, deeper}) {
        // Hidden areas are still reported, each with all-zero total and clip.
        ASSERT_FALSE(tree.handler(area).reports.empty());
        EXPECT_TRUE(isZero(tree.last(area).total));
        EXPECT_TRUE(isZero(tree.last(area).clip));
    }
    // The hidden area drops out of the flow. The balanced sibling takes the full 200, and the root
    // counts one flow child.
    expectRect(tree.last(sibling).total, 0, 0, 200, 100);
    EXPECT_EQ(root->getValue(A::VarFlowChildCount), 1.0f);

    hidden->setVisibility(true);
    ASSERT_TRUE(tree.update());
    // Showing the area again restores the subtree's boxes and the even split of 100 each.
    expectRect(tree.last(deeper).total, 0, 0, 5, 5);
    expectRect(tree.last(sibling).total, 100, 0, 100, 100);
}

TEST(ViewAreaUpdate, AnUnchangedAreaIsNotReportedUnlessAsked) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    ASSERT_TRUE(tree.update());
    // The first pass reports every area once.
    EXPECT_EQ(tree.handler(a).reports.size(), 1u);
    tree.clearReports();
    b->setSizeXManual(30); // moves nothing before it
    ASSERT_TRUE(tree.update());
    // a comes before b in the flow, so a's rectangles did not change and a is not reported.
    EXPECT_TRUE(tree.handler(a).reports.empty());
    EXPECT_EQ(tree.handler(b).reports.size(), 1u);
    // A pass with nothing queued reports nothing more: b's count stays at the 1 from the pass
    // before.
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(tree.handler(b).reports.size(), 1u);
    // The list taken out of the expression system is deleted, so the redraw list read below holds
    // only entries from the next pass.
    delete root->expressionSystem->takeList(CExpressionSystem::ListRedraw);
    // Queuing a by hand makes the pass report it even though none of its values changed.
    a->addToUpdateList();
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(tree.handler(a).reports.size(), 1u);
    // A report goes on the redraw list, which the window's render pass drains.
    const CObjectList* redraw = root->expressionSystem->getList(CExpressionSystem::ListRedraw);
    ASSERT_NE(redraw, nullptr);
    // Only a was reported, so the new redraw list holds a alone.
    ASSERT_EQ(redraw->getCount(), 1);
    EXPECT_EQ((*redraw)[0], a);
}

TEST(ViewAreaUpdate, AFailingHandlerStopsThePassWithOneLinePerLevel) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    tree.handler(root).debugName = "editor";
    tree.handler(a).debugName = "editor.a";
    tree.handler(a).failing = true;
    // The chain is read straight from the pass so that each line can be checked. It holds the
    // refusal, the handler, a's area and two lines tagged with the root's debug name.
    const std::vector<std::string> lines = kortest::takeChain(root->updateDelayedOperations());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "The handler refuses the report.");
    EXPECT_EQ(lines[1], "RecordingAreaHandler( 1 )");
    // rfind at position 0 tests that the line begins with the area's tag.
    EXPECT_EQ(lines[2].rfind("Sources/UI/CViewArea( ", 0), 0u);
    EXPECT_NE(lines[2].find(" ) // editor.a"), std::string::npos);
    EXPECT_NE(lines[3].find(" ) // editor"), std::string::npos);
    EXPECT_NE(lines[4].find(" ) // editor"), std::string::npos);
    // The rest of the list was not reported and waits until it is queued again.
    EXPECT_TRUE(tree.handler(b).reports.empty());
    // After the aborted pass, b still carries its needsUpdate flag.
    EXPECT_TRUE(b->needsUpdate);
    tree.handler(a).failing = false;
    // With its handler working again, b is queued again, and a plain pass then reports it.
    b->addToUpdateList();
    ASSERT_TRUE(tree.update());
    EXPECT_EQ(tree.handler(b).reports.size(), 1u);
}

TEST(ViewAreaUpdate, AFailureWhileClippingAChildByItsParentIsPassedUp) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* box = tree.add(root, A::PlacementInline, 50, 50);
    CViewArea* child = tree.add(box, A::PlacementInline, 20, 10);
    // The first pass gives each area one report, which the counts below include.
    ASSERT_TRUE(tree.update());
    // Queue the child before its parent: clipping updates the parent first.
    child->addToUpdateList();
    box->addToUpdateList();
    tree.handler(box).failing = true;
    const std::vector<std::string> lines = kortest::takeChain(root->updateDelayedOperations());
    // handler (2), the parent's update, the clipping, the child's update, the pass (2)
    EXPECT_EQ(lines.size(), 7u);
    // The box has two reports: one from the first pass and the refused one. The child's count
    // stays at 1 because its update stopped when the clipping of its parent failed.
    EXPECT_EQ(tree.handler(box).reports.size(), 2u);
    EXPECT_EQ(tree.handler(child).reports.size(), 1u);
}

TEST(ViewAreaUpdate, TheDebugLineSaysNoWhileNothingClips) {
    kortest::RecordingConsole console;
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 100, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    // b starts at 20 and is 200 wide, past the root's 100. Its clip is therefore 100 - 20 = 80
    // wide, while a fits inside and prints Clip=no.
    CViewArea* b = tree.add(root, A::PlacementInline, 200, 10);
    tree.handler(a).debug = true;
    tree.handler(a).debugName = "ui.a";
    tree.handler(b).debug = true;
    tree.handler(b).debugName = "ui.b";
    ASSERT_TRUE(tree.update());
    const std::vector<std::string> lines = console.lines();
    // Only a and b have debug set, so the root prints no line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "handleViewAreaUpdate \"ui.a\" Total=(0.00 0.00; 20.00 x 10.00) Clip=no");
    EXPECT_EQ(lines[1],
              "handleViewAreaUpdate \"ui.b\" Total=(20.00 0.00; 200.00 x 10.00) Clip=(20.00 0.00; 80.00 x 10.00)");
}

TEST(ViewAreaUpdate, ChangesMadeWhileReportingAreHandledInTheSamePass) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    // a grows b when it is told, once.
    bool grown = false;
    tree.handler(a).onReport = [&] {
        // The guard lets the handler resize b on a's first report only.
        if (!grown)
            b->setSizeXManual(50);
        grown = true;
    };
    // b asks for its compact size, and sets it when asked.
    b->expressionSystem->compactSizeObject(b);
    // The handler answers the compact-size request by setting 33 as b's compact height.
    // setSizeYCompact then uses that height.
    tree.handler(b).onCompactSize = [&] { b->setCompactSizeY(33); };
    b->setSizeYCompact();
    ASSERT_TRUE(tree.update());
    // One pass handled both the width set from a's report and the compact height. b ends at x 20
    // with 50 x 33, and its compact size was asked for once.
    EXPECT_EQ(tree.handler(b).compactSizeCalls, 1);
    expectRect(tree.last(b).total, 20, 0, 50, 33);
}

TEST(ViewAreaUpdate, HandlersThatNeverSettleEndThePassWithAnError) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 400, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    // Each report changes the other area, which is then reported again.
    int reports = 0;
    auto toggle = [&](CViewArea* other) {
        ++reports;
        // The width flips between 20 and 30 each time. Every report therefore changes the other
        // area, which queues it again, and the queue never empties.
        other->setSizeXManual(other->getValue(A::VarWidth) == 20.0f ? 30 : 20);
    };
    tree.handler(a).onReport = [&] { toggle(b); };
    tree.handler(b).onReport = [&] { toggle(a); };
    const std::vector<std::string> lines = kortest::takeChain(root->updateDelayedOperations());
    // The pass gives up with a three-line chain whose first line names the round limit.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The layout did not settle after 1000 rounds.");
    // There is at least one report per round, so the counter reaches the 1000-round limit.
    EXPECT_GE(reports, 1000);
}

TEST(ViewAreaUpdate, AnAreaDestroyedWhileThePassRunsIsSkipped) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* c = tree.add(root, A::PlacementInline, 20, 10);
    tree.handler(a).onReport = [&] {
        // Setting b to null makes the handler destroy it only once, even if a is reported again.
        if (b != nullptr) {
            tree.destroy(b);
            b = nullptr;
        }
    };
    ASSERT_TRUE(tree.update());
    // b is gone from the root after the pass, and the pass still succeeded.
    EXPECT_EQ(root->getChildCount(), 2);
    // c followed b's position, which is gone; the parent's rearrangement comes
    // with the next pass.
    ASSERT_TRUE(tree.update());
    // In the next pass c moves to x 20, right after a's width of 20.
    expectRect(tree.last(c).total, 20, 0, 20, 10);
}

TEST(ViewAreaUpdate, VisibilityTravelsDownAndTheRootStaysVisible) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* a = tree.add(root, A::PlacementInline, 20, 10);
    CViewArea* b = tree.add(a, A::PlacementInline, 10, 10);
    b->setVisibility(false);
    a->setVisibility(false);
    a->setVisibility(true);
    // b's own flag is still false, so showing a does not make b visible.
    EXPECT_FALSE(b->cumulativelyVisible);
    b->setVisibility(true);
    EXPECT_TRUE(b->cumulativelyVisible);
    // The root refuses to hide: both its own flag and its cumulative flag stay true.
    root->setVisibility(false);
    EXPECT_TRUE(root->visible);
    EXPECT_TRUE(root->cumulativelyVisible);
    a->setVisibility(false);
    CViewArea* late = tree.add(a);
    // A child added under a hidden area starts hidden.
    EXPECT_FALSE(late->cumulativelyVisible);
}

} // namespace

// Clip rectangles follow their ancestors even where none of the clipped area's
// own variables change: the areas whose clipping changed are updated again.
namespace {

TEST(ViewAreaUpdate, AChildIsClippedAnewWhenOnlyItsParentsClipChanges) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 300, 100);
    CViewArea* mid = tree.add(root, A::PlacementLeft, 100, 100);
    mid->setInlineAlignmentX(-1);
    mid->setInlineAlignmentY(-1);
    CViewArea* child = tree.add(mid, A::PlacementInline, 80, 20);
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(child).clip, 0, 0, 80, 20);
    // mid stays 100 wide, but the root now ends at 50, so mid's clip is 50 wide.
    root->setSizeXManual(50); // the box of mid stays, its clip shrinks
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(mid).clip, 0, 0, 50, 100);
    // The child's rectangle did not change, yet its clip shrinks from 80 to 50 along with its
    // parent's.
    expectRect(tree.last(child).clip, 0, 0, 50, 20);
}

TEST(ViewAreaUpdate, AnInnerBorderChangeClipsTheChildrenAnew) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 200, 100);
    CViewArea* match = tree.add(root);
    match->setMatchArea(root);
    match->setPlacement(A::PlacementMatch);
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(match).clip, 0, 0, 200, 100);
    root->setInnerBorderLeft(10); // moves nothing of the matched area
    ASSERT_TRUE(tree.update());
    expectRect(tree.last(match).total, 0, 0, 200, 100);
    // The matched area keeps the root's full rectangle, but its clip now starts after the root's
    // inner border: x 10, width 200 - 10 = 190.
    expectRect(tree.last(match).clip, 10, 0, 190, 100);
}

TEST(ViewAreaUpdate, APlacementChangeClipsTheDescendantsAnew) {
    AreaTree tree;
    CViewArea* root = makeRoot(tree, 400, 400);
    CViewArea* panel = tree.add(root, A::PlacementOverlay, 100, 100);
    CViewArea* box = tree.add(panel, A::PlacementOverlay, 50, 50);
    CViewArea* child = tree.add(box, A::PlacementOverlay, 300, 300);
    child->setUnclipLevel(1); // clipped where the walk passes the box, not by the box
    ASSERT_TRUE(tree.update());
    // Skipping the box, the child is clipped by the panel: 100 x 100 at (0, 0).
    expectRect(tree.last(child).clip, 0, 0, 100, 100);
    tree.clearReports();
    box->setPlacement(A::PlacementWindowOverlay); // same box, now clipped by the root only
    ASSERT_TRUE(tree.update());
    // The box's own rectangles stay the same, so the box is not reported.
    EXPECT_TRUE(tree.handler(box).reports.empty());
    // As a window overlay, the box is clipped by the 400 x 400 root only. The child passes it and
    // keeps its full 300 x 300.
    expectRect(tree.last(child).clip, 0, 0, 300, 300);
}

} // namespace
