// Visibility, opacity, the disabled state and redraw requests of the placement layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Views/ViewTreeFixture.h"

namespace {

using namespace kor;
using kortest::CTestView;
using kortest::takeChain;

// Fixture for visibility and redraw tests. It reads the redraw requests that views queue with the
// main view's expression system.
class VisibilityTest : public kortest::ViewTreeTest {
protected:
    // The views listed for redrawing since the last call, by name.
    std::vector<std::string> takeRedraws() {
        // Takes the redraw list from the expression system, or returns nothing when no list
        // exists. CPtrKeeper owns the list that was taken out, so each call sees only requests
        // made since the previous one.
        std::vector<std::string> names;
        CPtrKeeper<CObjectList*> list(
            mainView->viewArea->expressionSystem->takeList(CExpressionSystem::ListRedraw));
        if (list.get() == nullptr)
            return names;
        for (int i = 0; i < list->getCount(); ++i) {
            // Each list entry is a view area, and the area's update handler is the placement view
            // that asked for the redraw.
            auto* view = dynamic_cast<CViewBasePlacement*>(static_cast<CViewArea*>((*list)[i])->updateHandler);
            const std::string path = kortest::str(view->getFullName());
            // Only the last name segment is kept. A path without a dot gives npos, and npos + 1
            // wraps to 0, so the whole path is kept.
            names.push_back(path.substr(path.rfind('.') + 1));
        }
        return names;
    }
};

TEST_F(VisibilityTest, OpacityTexts) {
    makeWindow();
    CTestView* view = add(mainView, "view", {});
    struct Case {
        const char* text;
        double opacity;
    };
    // Percent texts are divided by 100, and every result is clamped to [0, 1]. A comma works as
    // the decimal point, and a bare leading or trailing point is accepted. A sign "+", a leading
    // space, letters, a lone "%" and empty text all give 0.
    const Case cases[] = {{"50%", 0.5}, {"150%", 1.0}, {"%", 0.0},  {"-0.5", 0.0}, {"0,25", 0.25}, {".5", 0.5},
                          {"1.", 1.0},  {"2", 1.0},    {"abc", 0.0}, {"+1", 0.0},  {" 1", 0.0},    {"", 0.0},
                          {"0.3", 0.3}, {"-5%", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 0.75, so a result of 0 or 1 is a real change.
        view->setOpacity(0.75);
        EXPECT_EQ(takeChain(view->setAttribute("opacity", CString(c.text), true)), std::vector<std::string>{});
        EXPECT_DOUBLE_EQ(view->opacity, c.opacity);
        // The cumulative value equals the view's own here, since the main view adds no factor.
        EXPECT_DOUBLE_EQ(view->cumulativeOpacity, c.opacity);
    }
}

TEST_F(VisibilityTest, OpacityWithinTheEpsilonRedrawsNothing) {
    makeWindow();
    CTestView* view = add(mainView, "view", {{"opacity", "0.5"}});
    // Layout and one takeRedraws clear the redraws queued while building. isRedrawAll is also
    // reset, so only this test's calls are seen.
    layout();
    takeRedraws();
    view->isRedrawAll = 0;
    view->setOpacity(0.5 + 1e-17);
    EXPECT_TRUE(takeRedraws().empty());
    EXPECT_FALSE(view->isRedrawAll);
    // A real change lists the view once.
    view->setOpacity(0.6);
    EXPECT_EQ(takeRedraws(), std::vector<std::string>{"view"});
}

TEST_F(VisibilityTest, CumulativeOpacityMultipliesTheAncestors) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {{"opacity", "0.5"}});
    CTestView* child = add(parent, "child", {{"opacity", "0.5"}});
    CTestView* grandchild = add(child, "grandchild", {});
    // Each level multiplies its own opacity by its parent's cumulative value: 0.5 * 0.5 = 0.25.
    // The grandchild, with no opacity of its own, inherits 0.25.
    EXPECT_DOUBLE_EQ(child->cumulativeOpacity, 0.25);
    EXPECT_DOUBLE_EQ(grandchild->cumulativeOpacity, 0.25);
    layout();
    takeRedraws();
    child->isRedrawAll = 0;
    // Changing the parent updates the cumulative values down the tree, but only the parent is
    // queued, and the child is not flagged to redraw whole.
    parent->setAttribute("opacity", CString("1"), true);
    EXPECT_DOUBLE_EQ(child->cumulativeOpacity, 0.5);
    EXPECT_DOUBLE_EQ(grandchild->cumulativeOpacity, 0.5);
    EXPECT_EQ(takeRedraws(), std::vector<std::string>{"parent"}) << "the child is not redrawn by itself";
    EXPECT_FALSE(child->isRedrawAll);
}

TEST_F(VisibilityTest, DisabledThroughAnAncestorAndTheHoverDropped) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {});
    CTestView* child = add(parent, "child", {});
    // A "mouse-exit" command on the parent records each hover drop as "test-event" in the window's
    // events.
    addCommand(parent, {{"on-event", "mouse-exit"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}});
    layout();
    takeRedraws();
    window->events.clear();
    // Setting the flag to the value it already has sends no event and queues no redraw.
    EXPECT_EQ(takeChain(parent->setAttribute("is-disabled", CString("false"), true)), std::vector<std::string>{});
    EXPECT_TRUE(window->events.empty()) << "the value the flag already has sends nothing";
    EXPECT_TRUE(takeRedraws().empty());

    // Disabling drops the hover ("mouse-exit") and queues the parent and then the child. The child
    // is disabled through its ancestor while its own flag stays false, and the main view is
    // unaffected.
    EXPECT_EQ(takeChain(parent->setAttribute("is-disabled", CString("true"), true)), std::vector<std::string>{});
    EXPECT_EQ(window->names(), std::vector<std::string>{"test-event"});
    EXPECT_TRUE(parent->getIsDisabled());
    EXPECT_TRUE(child->getIsDisabled());
    EXPECT_FALSE(child->isDisabled);
    EXPECT_FALSE(mainView->getIsDisabled());
    EXPECT_EQ(takeRedraws(), (std::vector<std::string>{"parent", "child"}));

    EXPECT_EQ(takeChain(parent->setIsDisabled(false)), std::vector<std::string>{});
    EXPECT_EQ(window->names(), (std::vector<std::string>{"test-event", "test-event"})) << "enabling sends it too";
    EXPECT_FALSE(child->getIsDisabled());

    // A failing "mouse-exit" leaves the flag changed and redraws nothing.
    window->failTestEvent = true;
    takeRedraws();
    EXPECT_FALSE(takeChain(parent->setIsDisabled(true)).empty());
    EXPECT_TRUE(parent->isDisabled);
    EXPECT_TRUE(takeRedraws().empty());
}

TEST_F(VisibilityTest, IsVisibleAndIsHiddenAreOneSwitch) {
    makeWindow();
    // "is-hidden" and "is-visible" are one flag seen two ways. The update at add time counts as
    // the first.
    CTestView* view = add(mainView, "view", {{"is-hidden", "true"}});
    EXPECT_FALSE(view->viewArea->visible);
    EXPECT_EQ(view->visibilityUpdates, 1);
    view->setAttribute("is-visible", CString("true"), true);
    EXPECT_TRUE(view->viewArea->visible);
    EXPECT_FALSE(view->getBoolAttribute("is-hidden", true));
    EXPECT_EQ(view->visibilityUpdates, 2);
    view->setAttribute("is-hidden", CString("false"), true);
    // Writing the value the flag already has runs no update.
    EXPECT_EQ(view->visibilityUpdates, 2) << "no change, no update";
    view->setAttribute("is-hidden", CString("true"), true);
    EXPECT_FALSE(view->viewArea->visible);
    view->setAttribute("is-visible", CString("false"), true);
    EXPECT_EQ(view->visibilityUpdates, 3);

    // The root area keeps its visibility; the update still runs each time.
    mainView->setAttribute("is-hidden", CString("true"), true);
    mainView->setAttribute("is-hidden", CString("true"), true);
    EXPECT_TRUE(mainView->viewArea->visible);
    EXPECT_EQ(mainView->visibilityUpdates, 2);
}

TEST_F(VisibilityTest, RedrawAreaRules) {
    makeWindow();
    // The overlay sits at L30 T40, so view-local rectangles are shifted by (30, 40): (5, 6)
    // becomes (35, 46).
    CTestView* view = add(mainView, "view", {{"placement", "overlay"}, {"outer-border", "L30 T40"}, {"width", "100"},
                                             {"height", "50"}});
    layout();
    takeRedraws();
    view->isRedrawAll = 0;

    // A rectangle with zero width is ignored and queues nothing.
    view->redrawArea(CRectangle(5, 5, 0, 10));
    EXPECT_TRUE(takeRedraws().empty()) << "a width of 0 does nothing";
    view->redrawArea(CRectangle(5, 6, 10, 10));
    view->redrawArea(CRectangle(20, 6, 10, 10));
    ASSERT_EQ(view->dirtyRects.getCount(), 2);
    EXPECT_EQ(kortest::str(CString(view->dirtyRects[0])), kortest::str(CString(CRectangle(35, 46, 10, 10))));
    // Two rectangles are noted, but the view is queued for redraw only once.
    EXPECT_EQ(takeRedraws(), std::vector<std::string>{"view"}) << "listed once";

    // A whole-view request with a rectangle noted makes later ones free.
    view->redraw();
    view->redrawArea(CRectangle(0, 0, 10, 10));
    EXPECT_EQ(view->dirtyRects.getCount(), 2);

    // After the whole-view request alone, the first rectangle is still noted.
    view->dirtyRects.setItemCount(0);
    view->redrawArea(CRectangle(0, 0, 10, 10));
    view->redrawArea(CRectangle(0, 0, 20, 10));
    EXPECT_EQ(view->dirtyRects.getCount(), 1);
    EXPECT_EQ(takeRedraws(), std::vector<std::string>{"view"});
}

TEST_F(VisibilityTest, AViewListedByTheLayoutIsDrawnWhole) {
    makeWindow(400, 300);
    CTestView* view = add(mainView, "view", {{"placement", "overlay"}, {"outer-border", "L10 T40"}, {"width", "100"},
                                             {"height", "50"}});
    // Everything is rendered once first, so only the move below leaves dirty areas.
    renderAll();
    view->setAttribute("outer-border", CString("L200 T40"), true);
    collectRedraws();
    // A view queued by the layout is drawn as a whole at its new place, not through its redraw
    // flag.
    EXPECT_FALSE(view->isRedrawAll);
    const CRectangle dirty = map()->sectors[1]->dirtyRect;
    // The sector's dirty rectangle is the view's new frame: left 200, top 40, 100 by 50.
    EXPECT_EQ(kortest::str(CString(dirty)), kortest::str(CString(CRectangle(200, 40, 100, 50))));
}

TEST_F(VisibilityTest, RedrawAllChildsMarksTheSubtreeOnly) {
    makeWindow();
    CTestView* parent = add(mainView, "parent", {});
    CTestView* child = add(parent, "child", {});
    add(child, "grandchild", {});
    // A plain "core:object" child is not a view and is never queued.
    add<CObject>(parent, "plain", {}, "core:object");
    layout();
    takeRedraws();
    parent->redrawAllChilds();
    // Only the descendant views are queued, in tree order. The parent that asked is not queued
    // itself.
    EXPECT_EQ(takeRedraws(), (std::vector<std::string>{"child", "grandchild"}));
}

} // namespace
