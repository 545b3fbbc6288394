// The placement layer: the view's place in the tree, its z-index and dynamic
// flag, and the layout attributes mapped onto its area.
#include "UI/Views/CViewBasePlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "Support/ScopedUIScale.h"
#include "UI/Views/ViewTreeFixture.h"

namespace {

using namespace kor;
using kortest::CTestView;
using kortest::takeChain;

// Each test calls makeWindow itself, so the static innerBorderOrder checks can run before a window
// exists.
class PlacementTest : public kortest::ViewTreeTest {};

// The helper copies the recorded lines and looks for an exact match of the whole line.
bool hasLine(const kortest::RecordingConsole& console, const std::string& line) {
    const std::vector<std::string> lines = console.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(PlacementTest, ComputedZIndexesFollowSiblingsAndBands) {
    makeWindow();
    // The main view is its own root, with z-index 0 and no parent view.
    EXPECT_EQ(mainView->zIndex, 0);
    EXPECT_EQ(mainView->rootView, mainView);
    EXPECT_EQ(mainView->parentView, nullptr);
    CTestView* first = add(mainView, "first", {});
    // A child of the root adds its position 1, the static step 1000 and 100000 per position:
    // 101001.
    EXPECT_EQ(first->zIndex, 1 + 1000 + 100000);
    EXPECT_EQ(first->parentView, mainView);
    EXPECT_EQ(first->rootView, mainView);
    EXPECT_EQ(first->viewArea->parent, mainView->viewArea);

    // A view's own children follow it by n + 1000 (dynamic ones by n + 1500).
    CTestView* inner = add(first, "inner", {});
    // first is 101001, so inner is 101001 + 1 + 1000 = 102002.
    EXPECT_EQ(inner->zIndex, first->zIndex + 1 + 1000);
    CTestView* lifted = add(first, "lifted", {{"is-dynamic", "true"}});
    // Position 2 with the dynamic step 1500 gives 101001 + 2 + 1500.
    EXPECT_EQ(lifted->zIndex, first->zIndex + 2 + 1500);
    CTestView* raised = add(first, "raised", {{"z-index", "100000"}});
    // The given z-index of 100000 is added to the computed form at position 3.
    EXPECT_EQ(raised->zIndex, first->zIndex + 3 + 1000 + 100000);
}

TEST_F(PlacementTest, AViewAfterTwoOtherChildrenOfTheRootCountsThem) {
    makeWindow();
    add<CObject>(mainView, "one", {}, "core:object");
    add<CObject>(mainView, "two", {}, "core:object");
    CTestView* view = add(mainView, "view", {});
    // The two plain objects count as positions, so the view is third: 3 + 1000 + 3 * 100000 =
    // 301003.
    EXPECT_EQ(view->zIndex, 3 + 1000 + 300000);
}

TEST_F(PlacementTest, RelativeZIndexes) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {});
    struct Case {
        const char* value;
        int64_t expected;
    };
    // parent is the first child of the root, so its z-index is 101001 and this base is 102001.
    // Each child's computed form adds its position.
    const int64_t computedBase = parent->zIndex + 1000;
    const Case cases[] = {
        {"-2 ^", parent->zIndex - 2},
        {"0 ^", parent->zIndex},
        {"0x10 ^", parent->zIndex + 16},
        {"2147483647 ^", INT32_MAX},          // clamped to 32 bits
        {"-2147483648 ^^^", INT32_MIN},      // "^^^" is no view: computed form, below
        {"-101002 ^", 0},                     // exactly -1: the computed form is used
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CTestView* view = add(parent, ("v" + std::to_string(n)).c_str(), {{"z-index", c.value}});
        ++n;
        ASSERT_NE(view, nullptr);
        // These two fall back to the computed form: "^^^" names no view, and -101002 + 101001
        // gives exactly -1.
        if (std::string(c.value) == "-2147483648 ^^^" || std::string(c.value) == "-101002 ^")
            EXPECT_EQ(view->zIndex, computedBase + n) << "the computed form plus the whole value as an integer (0)";
        else
            EXPECT_EQ(view->zIndex, c.expected);
    }
}

TEST_F(PlacementTest, AZIndexPathThatNamesNoViewIsLoggedAndComputed) {
    makeWindow();
    kortest::RecordingConsole console;
    CTestView* view = add(mainView, "view", {{"z-index", "5 .nothing"}});
    // The logged line names both the path and the view's full name.
    EXPECT_TRUE(hasLine(console, "Z-index target not found: .nothing // ui.main.view"));
    // Failing that, the view gets the computed form of the root's first child: 1 + 1000 + 100000.
    EXPECT_EQ(view->zIndex, 1 + 1000 + 100000);
}

TEST_F(PlacementTest, DynamicChildrenLevelOfTheParent) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {{"z-index-dynamic-childs", "110000000"}});
    CTestView* dynamicChild = add(parent, "dynamic", {{"is-dynamic", "true"}});
    // A dynamic child counts from the parent's z-index-dynamic-childs value instead of from the
    // parent's z-index.
    EXPECT_EQ(dynamicChild->zIndex, 110000000 + 1 + 1500);
    CTestView* staticChild = add(parent, "static", {});
    // A static child still counts from the parent's z-index, at position 2.
    EXPECT_EQ(staticChild->zIndex, parent->zIndex + 2 + 1000);
}

TEST_F(PlacementTest, DynamicIsInheritedUntilAViewForcesItselfBack) {
    makeWindow();
    CTestView* dynamicView = add(mainView, "dynamic", {{"is-dynamic", "true"}});
    CTestView* child = add(dynamicView, "child", {});
    CTestView* forced = add(child, "forced", {{"is-force-non-dynamic", "true"}, {"is-dynamic", "true"}});
    CTestView* below = add(forced, "below", {});
    CTestView* again = add(forced, "again", {{"is-dynamic", "true"}});
    EXPECT_TRUE(dynamicView->isDynamic);
    EXPECT_TRUE(child->isDynamic);
    // is-force-non-dynamic wins over the view's own is-dynamic and stops the inheritance below it.
    EXPECT_FALSE(forced->isDynamic);
    EXPECT_FALSE(below->isDynamic);
    // A descendant below a forced view can turn dynamic again by its own attribute.
    EXPECT_TRUE(again->isDynamic);
}

TEST_F(PlacementTest, UnclipLevelsFollowTheParent) {
    makeWindow();
    struct Case {
        const char* parentLevel;
        const char* own;
        int expected;
    };
    // A child's 0 becomes the parent's level plus one when the parent's level is 2. A parent's -1
    // or 0 passes through unchanged, and the child's own 5 wins.
    const Case cases[] = {{"2", "0", 3}, {"-1", "0", -1}, {"0", "0", 0}, {"2", "5", 5}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parentLevel) + " " + c.own);
        // Each case gets its own parent under a distinct name.
        CTestView* parent = add(mainView, ("p" + std::to_string(n)).c_str(), {{"unclip-level", c.parentLevel}});
        CTestView* child = add(parent, "child", {{"unclip-level", c.own}});
        EXPECT_EQ(child->viewArea->unclipLevel, c.expected);
        ++n;
    }
}

TEST_F(PlacementTest, AViewNeedsAParentView) {
    makeWindow();
    CObject* plain = add<CObject>(ui, "plain", {}, "core:object");
    // A plain object is not a view, so its child finds no parent view and creation fails.
    EXPECT_EQ(addFailing(plain, "orphan", {}).front(), "Unable to locate parent view.");
    // A failed view stays in the tree until released; its layout attributes do nothing.
    CObject* failed = nullptr;
    // createChild fails but still hands back the object through failed.
    EXPECT_FALSE(takeChain(plain->createChild(failed, "test:view", "failed", false, nullptr, nullptr)).empty());
    ASSERT_NE(failed, nullptr);
    // Layout attributes on the failed view raise no error.
    EXPECT_EQ(takeChain(failed->setAttribute("width", CString("20"), true)), std::vector<std::string>{});
    EXPECT_EQ(takeChain(failed->setAttribute("is-hidden", CString("true"), true)), std::vector<std::string>{});
    failed->release();
    // A root view under a plain object is fine.
    CTestView* root = add(plain, "root", {{"is-root-view", "true"}, {"is-scrollable", "true"}, {"is-dynamic", "true"},
                                          {"placement", "left"}, {"z-index", "77"}});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->rootView, root);
    // A root view keeps z-index 0 and ignores the dynamic, scrollable, placement and z-index
    // attributes given to it, yet it gets a sector map.
    EXPECT_EQ(root->zIndex, 0);
    EXPECT_FALSE(root->isDynamic);
    EXPECT_FALSE(root->viewArea->scrollable);
    EXPECT_NE(root->viewArea->placement, CViewArea::PlacementLeft) << "a root view ignores \"placement\"";
    EXPECT_NE(root->sectorMap.get(), nullptr);
}

TEST_F(PlacementTest, AViewWhoseAreaGetsNoVariablesIsRefused) {
    makeWindow();
    CExpressionSystem* system = mainView->viewArea->expressionSystem;
    const float* value = nullptr;
    kortest::RecordingConsole console; // the full system logs each refusal
    // Variables are registered until the system refuses one, which leaves no room for the new
    // view's area.
    while (system->registerVariable(nullptr, value) >= 0) {
    }
    // addFailing returns the error chain of the refused creation.
    const std::vector<std::string> lines = addFailing(mainView, "late", {});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "Unable to create the layout area: the layout of this window has no room for more variables.");
}

TEST_F(PlacementTest, PlacementWordsAreComparedExactly) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {{"is-scrollable", "true"}});
    const char* words[] = {"inline", "full", "top", "bottom", "left", "right", "overlay", "window-overlay",
                           "match", "scroller-h", "scroller-v", "scroller-p"};
    // The i-th word gives placement value i + 1.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(words[i]);
        // Each view names its parent as the match, so the word "match" has an area to take.
        CTestView* view = add(parent, ("v" + std::to_string(i)).c_str(), {{"placement", words[i]}, {"placement-match", "^"}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->viewArea->placement, i + 1);
    }
    CTestView* view = add(parent, "view", {{"placement", "top"}});
    // A capitalized word, an empty value and a trailing space are all refused, and the placement
    // stays top.
    for (const char* bad : {"Inline", "", "inline "}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(takeChain(view->setAttribute("placement", CString(bad), true)).front(),
                  std::string("Invalid placement '") + bad + "'.");
        EXPECT_EQ(view->viewArea->placement, CViewArea::PlacementTop);
    }
}

TEST_F(PlacementTest, MatchTakesTheNamedViewsArea) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {});
    CTestView* matched = add(parent, "matched", {{"placement", "match"}, {"placement-match", "^"}});
    // "^" names the parent, whose area becomes the match area.
    EXPECT_EQ(matched->viewArea->matchArea, parent->viewArea);
    CTestView* view = add(parent, "view", {{"placement", "left"}});
    // The match path is set first; the invalid path is reported only when placement switches to
    // match.
    view->setAttribute("placement-match", CString(".nothing"), false);
    EXPECT_EQ(takeChain(view->setAttribute("placement", CString("match"), true)).front(),
              "Invalid match '.nothing'.");
    // The refused placement leaves the view at left.
    EXPECT_EQ(view->viewArea->placement, CViewArea::PlacementLeft);
}

TEST_F(PlacementTest, SizesAreScaledAndMatchedViewsIgnoreThem) {
    kortest::ScopedUIScale scale(1.25);
    makeWindow();
    CTestView* view = add(mainView, "view", {{"placement", "left"}, {"width", "26"}, {"height", "10"}});
    // layout runs the size program, so the rounded width can be read.
    layout();
    EXPECT_EQ(view->viewArea->sizeModeX, CViewArea::SizeManual);
    // The manual width is 32.5; the size program rounds it.
    const CExpressionSystem* system = view->viewArea->expressionSystem;
    bool hasConstant = false;
    for (int i = 0; i < system->getConstantCount(); ++i)
        hasConstant = hasConstant || system->getConstant(i) == 32.5f;
    EXPECT_TRUE(hasConstant);
    // Scale 1.25 turns the width 26 into the constant 32.5, which the size program rounds to 33.
    EXPECT_FLOAT_EQ(view->viewArea->getValue(CViewArea::VarWidth), 33.0f);
    struct Case {
        const char* value;
        CViewArea::SizeMode mode;
    };
    // "full" gives the same mode as "100%". A value that is neither a percent nor a keyword, even
    // a malformed or empty one, is a manual size.
    const Case cases[] = {{"100%", CViewArea::SizePercent},   {"full", CViewArea::SizePercent},
                          {"balanced", CViewArea::SizeBalanced}, {"compact", CViewArea::SizeCompact},
                          {"12abc", CViewArea::SizeManual},   {"", CViewArea::SizeManual}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(takeChain(view->setAttribute("width", CString(c.value), true)), std::vector<std::string>{});
        EXPECT_EQ(view->viewArea->sizeModeX, c.mode);
    }
    view->setAttribute("width", CString("12abc"), true);
    layout();
    // After layout, 12abc stays manual and gives width 0.
    EXPECT_FLOAT_EQ(view->viewArea->getValue(CViewArea::VarWidth), 0.0f) << "a malformed number is 0";

    // "placement" runs before "height" in one pass: the new height is ignored.
    CTestView* matched = add(mainView, "matched", {{"placement", "left"}, {"width", "30"}, {"height", "20"}});
    CMap<CString, CAttribute> together = kortest::attributeMap({{"placement", "match"}, {"placement-match", "^"},
                                                                {"height", "50%"}});
    // In one pass placement is applied before height, so the 50% height leaves the matched view's
    // manual size mode in place.
    EXPECT_EQ(takeChain(matched->setAttributes(together, true)), std::vector<std::string>{});
    EXPECT_EQ(matched->viewArea->placement, CViewArea::PlacementMatch);
    EXPECT_EQ(matched->viewArea->sizeModeY, CViewArea::SizeManual);
    matched->setAttribute("width", CString("full"), true);
    EXPECT_EQ(matched->viewArea->sizeModeX, CViewArea::SizeManual) << "a matched view keeps even its size mode";
}

TEST_F(PlacementTest, ACompactSizeStaysOnceGiven) {
    kortest::ScopedUIScale scale(1.25);
    makeWindow();
    CTestView* view = add(mainView, "view", {{"compact-width", "40"}});
    // An explicit compact width turns the automatic flag off.
    EXPECT_FALSE(view->viewArea->compactWidthAutomatic);
    view->setAttribute("compact-width", CString("auto"), true);
    // auto does not turn the flag back on once a width was given.
    EXPECT_FALSE(view->viewArea->compactWidthAutomatic);
    // 40 at scale 1.25 is stored as 50.
    EXPECT_FLOAT_EQ(view->viewArea->getValue(CViewArea::VarCompactWidth), 50.0f);
}

TEST_F(PlacementTest, InnerBorderSidesShrinkFirst) {
    // "3 B4 LR0" to "3 B4 LR0 *LT1 *RB-1": right 0 to -1 and bottom 4 to 3.
    bool rightFirst = false, bottomFirst = false;
    // The arguments are the old right and bottom, then the new ones. A side that shrinks gets its
    // flag set.
    CViewBasePlacement::innerBorderOrder(0, 4, -1, 3, rightFirst, bottomFirst);
    EXPECT_TRUE(rightFirst);
    EXPECT_TRUE(bottomFirst);
    // Growing sides set neither flag.
    CViewBasePlacement::innerBorderOrder(-1, 3, 0, 4, rightFirst, bottomFirst);
    EXPECT_FALSE(rightFirst);
    EXPECT_FALSE(bottomFirst);
    CViewBasePlacement::innerBorderOrder(2, 2, 2 - 1e-17, 2, rightFirst, bottomFirst);
    EXPECT_FALSE(rightFirst) << "within the double epsilon nothing shrinks";

    makeWindow();
    CTestView* view = add(mainView, "view", {{"inner-border", "3 B4 LR0"}});
    const auto sides = [&] {
        return std::vector<float>{view->viewArea->getValue(CViewArea::VarInnerBorderLeft),
                                  view->viewArea->getValue(CViewArea::VarInnerBorderTop),
                                  view->viewArea->getValue(CViewArea::VarInnerBorderRight),
                                  view->viewArea->getValue(CViewArea::VarInnerBorderBottom)};
    };
    // "3" sets all sides to 3, "B4" the bottom to 4 and "LR0" left and right to 0. That gives left
    // 0, top 3, right 0, bottom 4.
    EXPECT_EQ(sides(), (std::vector<float>{0, 3, 0, 4}));
    view->setAttribute("inner-border", CString("3 B4 LR0 *LT1 *RB-1"), true);
    // "*LT1" adds 1 to left and top, and "*RB-1" adds -1 to right and bottom: 1, 4, -1, 3.
    EXPECT_EQ(sides(), (std::vector<float>{1, 4, -1, 3}));
    view->setAttribute("inner-border", CString("3 B4 LR0"), true);
    // Setting the plain form again brings every side back to its earlier value.
    EXPECT_EQ(sides(), (std::vector<float>{0, 3, 0, 4}));
}

TEST_F(PlacementTest, AlignmentsAndTheirMessages) {
    makeWindow();
    CTestView* view = add(mainView, "view", {{"alignment-h", "left"}, {"alignment-v", "bottom"},
                                             {"inline-alignment-h", "right"}, {"inline-alignment-v", "top"}});
    // left and top map to -1, and right and bottom to 1. This holds both for the area alignment
    // and for the inline alignment.
    EXPECT_EQ(view->viewArea->alignmentX, -1);
    EXPECT_EQ(view->viewArea->alignmentY, 1);
    EXPECT_EQ(view->viewArea->inlineAlignmentX, 1);
    EXPECT_EQ(view->viewArea->inlineAlignmentY, -1);
    struct Case {
        const char* attribute;
        const char* value;
        const char* message;
    };
    const Case cases[] = {{"alignment-h", "top", "Invalid alignment-h 'top'."},
                          {"alignment-v", "left", "Invalid alignment-v 'left'."},
                          {"inline-alignment-h", "Center", "Invalid inline-alignment-h 'Center'."},
                          {"inline-alignment-v", "", "Invalid inline-alignment-v ''."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // A word of the other axis, a capitalized word and an empty value are each refused with a
        // message naming the attribute and the value.
        EXPECT_EQ(takeChain(view->setAttribute(c.attribute, CString(c.value), true)).front(), c.message);
    }
    // The refused values left the earlier alignments in place.
    EXPECT_EQ(view->viewArea->alignmentX, -1);
    EXPECT_EQ(view->viewArea->inlineAlignmentY, -1);
}

TEST_F(PlacementTest, HintAndDecorativeFlag) {
    makeWindow();
    CTestView* view = add(mainView, "view", {{"hint", "Turn me"}, {"is-decorative", "true"}});
    // The hint keeps its text as given.
    EXPECT_EQ(kortest::str(view->hint), "Turn me");
    EXPECT_TRUE(view->isDecorative);
    view->setAttribute("is-decorative", CString("false"), true);
    EXPECT_TRUE(view->isDecorative) << "read at init only";
}

} // namespace
