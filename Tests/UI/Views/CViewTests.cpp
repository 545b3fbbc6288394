// The view base: initialisation, shared colour tables, colour slots, area
// reports, the root view's window events and commands, palettes and the gradient,
// and the state, command and colour-slot objects.
#include "UI/Views/CView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "Support/RecordingConsole.h"
#include "UI/Views/ViewFixture.h"

namespace {

using namespace kor;
using kortest::CPaintView;
using kortest::takeChain;

double& Time() {
    // The shared clock the view states animate against; tests set it to fix the start of an
    // animation.
    return CViewBaseState::Time;
}

class ViewBaseTest : public kortest::ViewTest {
protected:
    // Collects the slot names of the view's colour table as plain strings for comparison.
    std::vector<std::string> slotNames(CView* v) {
        std::vector<std::string> names;
        for (int i = 0; i < v->getColors()->slotNames.getCount(); ++i)
            names.push_back(kortest::str(v->getColors()->slotNames[i]));
        return names;
    }
    // True when any recorded console line equals the given one, wherever it appears.
    bool logged(const kortest::RecordingConsole& console, const std::string& line) {
        const auto lines = console.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(ViewBaseTest, ARootViewRunsContentReadyAndWindowCreateOnce) {
    viewWindow = add<kortest::CTestViewWindow>(ui, "win", {}, "test:view-window");
    const CMap<CString, CAttribute> attributes = kortest::attributeMap(
        {{"is-root-view", "true"}, {"window", "ui.win"}, {"palette", "Default"}, {"width", "200"}, {"height", "100"}});
    CObject* made = nullptr;
    // Creating with attributes runs the whole initialisation, so the window events are already
    // recorded on return.
    ASSERT_EQ(takeChain(ui->createChild(made, "ui:view", "main", false, nullptr, &attributes)),
              std::vector<std::string>{});
    auto* main = dynamic_cast<CView*>(made);
    EXPECT_EQ(viewWindow->events, (std::vector<std::string>{"update-window-bounds", "content-ready"}))
        << "the layout ran before \"content-ready\"";
    // A root view owns regions 0 and 1, and region 1 is its total region.
    EXPECT_EQ(main->totalClipRegionIndex, 1);
    EXPECT_EQ(main->clipRegions.getCount(), 2);
    EXPECT_EQ(main->viewRoot, main);
    EXPECT_EQ(main->windowSharedData, sharedData);
    // The root's work bitmaps point into the shared data's scratch bitmaps rather than owning any.
    EXPECT_EQ(main->workBitmaps[2], &sharedData->scratchBitmaps[2]);
    EXPECT_TRUE(main->isWindowDraggable);
    // The root's table is its own root table, and its base colour comes from the "Panel" default
    // here.
    EXPECT_EQ(main->getColors()->rootColors, main->getColors());
    EXPECT_EQ(kortest::str(main->getColors()->baseColor), "Panel");
}

TEST_F(ViewBaseTest, WindowCreateAndAFailingWindowDestroy) {
    viewWindow = add<kortest::CTestViewWindow>(ui, "win", {}, "test:view-window");
    CObject* root = nullptr;
    const CMap<CString, CAttribute> attributes =
        kortest::attributeMap({{"is-root-view", "true"}, {"window", "ui.win"}, {"palette", "Default"}});
    // The root is built step by step so that the command objects can be added before initChilds
    // runs.
    ASSERT_EQ(takeChain(ui->addChild(root, "ui:view", "message", false)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(root->setAttributes(attributes, false)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(root->init()), std::vector<std::string>{});
    ASSERT_EQ(takeChain(root->initAttrs()), std::vector<std::string>{});
    add<CObject>(root, "create", {{"on-event", "window-create"}, {"run-event", "test-event"},
                                  {"run-event-target", "ui.win"}}, "ui:view-command");
    add<CObject>(root, "destroy", {{"on-event", "window-destroy"}, {"run-event", "test-event"},
                                   {"run-event-target", "ui.win"}}, "ui:view-command");
    ASSERT_EQ(takeChain(root->initChilds()), std::vector<std::string>{});
    // "window-create" runs its command exactly once during initChilds.
    EXPECT_EQ(std::count(viewWindow->events.begin(), viewWindow->events.end(), "test-event"), 1);

    kortest::RecordingConsole console;
    // From here the window refuses the test event, so the "window-destroy" command fails during
    // release.
    viewWindow->failTestEvent = true;
    add<CObject>(root, "child", {}, "ui:view");
    root->release();
    EXPECT_TRUE(logged(console, "The window refuses the event.")) << "the failure is logged";
    // The release still completes: the failure is logged and the object is gone.
    EXPECT_EQ(ui->findObjectInternal(".message"), nullptr) << "and the release went on";
    EXPECT_EQ(std::count(viewWindow->events.begin(), viewWindow->events.end(), "test-event"), 2);
}

TEST_F(ViewBaseTest, InitialisationFailures) {
    makeViewWindow();
    struct Case {
        const char* name;
        kortest::Attributes attributes;
        const char* message;
    };
    // A sibling that owns no colour table, for the "^sibling" case.
    view(rootPaint, "sibling", {});
    const Case cases[] = {
        {"bad-redirect", {{"redirect-get-view-at", ".nothing"}},
         "Name attribute 'redirect-get-view-at' refers to a non-existent object '.nothing' ('ui.main.bad-redirect.nothing')"},
        {"plain-redirect", {{"redirect-get-view-at", "ui"}},
         "Name attribute 'redirect-get-view-at' refers to object 'ui' ('ui') of incompatible type."},
        {"sibling-color", {{"shared-color", "^sibling"}}, "Unable to find shared color."},
        {"nothing-color", {{"shared-color", "^nothing"}}, "Unable to find shared color."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each view is added under the root and must fail initialisation; only the first message
        // is compared.
        const std::vector<std::string> lines = addFailing(rootPaint, c.name, c.attributes, "test:paint");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.message);
    }
    // A view under a view that is no CView.
    CObject* layer = add<CObject>(rootPaint, "layer", {}, "test:view");
    EXPECT_EQ(addFailing(layer, "under", {}, "test:paint").front(), "Unable to find sector map.");
    // Without the shared data.
    sharedData->release();
    EXPECT_EQ(addFailing(rootPaint, "lost", {}, "test:paint").front(),
              "Unable to find object 'ui.window-shared-data' ('ui.window-shared-data')");
    sharedData = nullptr;
}

TEST_F(ViewBaseTest, ASharedColourTableBelongsToItsAncestor) {
    makeViewWindow();
    CPaintView* button = view(rootPaint, "button", {{"color", "Button"}});
    // Brings the owner's table up to date, so any later rebuild mark would come from the sharing
    // views.
    button->getColors()->update();
    // "^" shares the parent's table; "^^" below reaches two levels up to the same table.
    CPaintView* label = view(button, "label", {{"shared-color", "^"}, {"color", "Button"}});
    EXPECT_TRUE(label->isSharedColors);
    EXPECT_EQ(label->getColors(), button->getColors());
    // The label's "Button" equals the owner's colour, so nothing is marked for rebuild.
    EXPECT_FALSE(button->getColors()->isRebuildNeeded) << "the owner's own colour marks nothing";
    CPaintView* deep = view(label, "deep", {{"shared-color", "^^"}});
    EXPECT_EQ(deep->getColors(), button->getColors());
    // A view that shares writes its colour into the owner's table.
    label->setAttribute("color", CString("Fore"), true);
    EXPECT_EQ(kortest::str(button->getColors()->baseColor), "Fore");
    deep->release();
    label->release();
    // Releasing the sharers leaves the owner's table intact, and only the owner frees it.
    EXPECT_EQ(kortest::str(button->getColors()->baseColor), "Fore") << "the table stays with its owner";
    button->release(); // under the sanitizers: freed once, by its owner
    // A root view never shares.
    CObject* other = add<CObject>(ui, "other", {{"is-root-view", "true"}, {"palette", "Default"},
                                                {"shared-color", "ui.main"}}, "ui:view");
    EXPECT_FALSE(dynamic_cast<CView*>(other)->isSharedColors);
}

TEST_F(ViewBaseTest, ColourSlotsFromTheAttributeAndFromChildren) {
    makeViewWindow();
    struct Case {
        const char* slots;
        std::vector<std::string> names;
    };
    // "." stands for the empty slot 0 name, empty parts between bars are dropped, and an empty
    // attribute still gives one empty slot.
    const Case cases[] = {{".|Outer|Inner|Text", {"", "Outer", "Inner", "Text"}},
                          {"a||b|", {"a", "b"}},
                          {"", {""}},
                          {"|x", {"x"}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        CPaintView* v = view(rootPaint, ("v" + std::to_string(n++)).c_str(), {{"color-slots", c.slots}});
        EXPECT_EQ(slotNames(v), c.names);
    }
    // Children: the later one of the same slot wins; a slot past the list lengthens it.
    CObject* made = nullptr;
    const CMap<CString, CAttribute> attributes = kortest::attributeMap({{"color-slots", ".|Outer"}});
    // The view is added without init so the slot attribute is set before init reads it.
    ASSERT_EQ(takeChain(rootPaint->addChild(made, "test:paint", "slotted", false)), std::vector<std::string>{});
    auto* v = dynamic_cast<CPaintView*>(made);
    v->setAttributes(attributes, false);
    ASSERT_EQ(takeChain(v->init()), std::vector<std::string>{});
    add<CObject>(v, "s1", {{"slot-index", "1"}, {"color", "Inner"}}, "ui:view-color-slot");
    add<CObject>(v, "s2", {{"slot-index", "1"}, {"color", "Text"}}, "ui:view-color-slot");
    add<CObject>(v, "s3", {{"slot-index", "3"}, {"color", "Far"}}, "ui:view-color-slot");
    // Two children for slot 1: the later "Text" wins; slot 3 lengthens the list and leaves slot 2
    // empty.
    EXPECT_EQ(slotNames(v), (std::vector<std::string>{"", "Text", "", "Far"}));
    // Slot indices must lie in 0..255, and a slot object needs a view as parent.
    EXPECT_EQ(addFailing(v, "negative", {{"slot-index", "-1"}, {"color", "x"}}, "ui:view-color-slot").front(),
              "Slot index -1 lies outside 0 to 255.");
    EXPECT_EQ(addFailing(ui, "orphan", {{"slot-index", "0"}}, "ui:view-color-slot").front(),
              "Parent object is not a view.");
    v->getColors()->update();
    // Setting the name a slot already has marks nothing for rebuild.
    v->getColors()->setSlotColor(1, "Text");
    EXPECT_FALSE(v->getColors()->isRebuildNeeded) << "the name a slot has marks nothing";
}

TEST_F(ViewBaseTest, StateAndCommandObjects) {
    makeViewWindow();
    CPaintView* v = view(rootPaint, "v", {{"title", "own"}});
    add<CObject>(v, "hover", {{"state-name", "hover"}, {"title", "hovered"}}, "ui:view-state");
    CObject* first = add<CObject>(v, "c1", {{"on-event", "go"}, {"set-state", "hover"}}, "ui:view-command");
    add<CObject>(v, "c2", {{"on-event", "go"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}},
                 "ui:view-command");
    add<CObject>(v, "c3", {}, "ui:view-command");
    // A command without "on-event" is filed under the empty event name.
    EXPECT_NE(v->commands.findNode(""), nullptr) << "an absent on-event binds under the empty name";
    // Releasing c1 removes it from the "go" list, leaving only c2.
    first->release();
    ASSERT_EQ(v->commands.findNode("go")->value.getCount(), 1);
    // Only c2 runs, so the "hover" state that c1 would have set stays off.
    v->runCommand("go", nullptr);
    EXPECT_FALSE(v->isStateActive("hover")) << "exactly the released command went";
    v->setState("hover", true);
    // Activating the state applies its attributes over the view's own.
    EXPECT_EQ(kortest::str(v->getStringAttribute("title")), "hovered");

    struct Case {
        const char* tag;
        kortest::Attributes attributes;
        const char* message;
    };
    const Case cases[] = {{"ui:view-state", {{"state-name", ""}}, "State name is empty."},
                          {"ui:view-state", {}, "State name is empty."},
                          {"ui:view-command", {{"on-event", "x"}}, "Parent object is not a view."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The cases with the parent message are added under "ui", the others under the view.
        CObject* parent = std::string(c.message) == "Parent object is not a view." ? ui : static_cast<CObject*>(v);
        EXPECT_EQ(addFailing(parent, "bad", c.attributes, c.tag).front(), c.message);
    }
    EXPECT_EQ(addFailing(ui, "bad", {{"state-name", "x"}}, "ui:view-state").front(), "Parent object is not a view.");
}

TEST_F(ViewBaseTest, AnEqualReportStillFilesButSendsNoAreaUpdate) {
    makeViewWindow();
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50);
    v->isAreaUpdateEvents = 1;
    auto* listener = add<kortest::CAnswerListener>(ui, "listener", {}, "test:answer-listener");
    // The listener answers each "view-area-update" the view sends.
    listener->listenObject(v->getFullName(), "view-area-update", "on-answer");
    v->setAttribute("outer-border", CString("L20 T10"), true);
    relayout();
    EXPECT_EQ(listener->answers.size(), 1u);
    // The same rectangles again.
    const CRectangle clip = v->lastClipRect, total = v->lastTotalRect;
    // The render list is emptied so the count below shows whether the view files itself again.
    rootPaint->sectorMap->renderList.setItemCount(0);
    // Reporting the rectangles it already has sends no area update but still files the view in the
    // render list.
    EXPECT_EQ(takeChain(v->handleViewAreaUpdate(total, clip)), std::vector<std::string>{});
    EXPECT_EQ(listener->answers.size(), 1u) << "nothing changed";
    EXPECT_EQ(rootPaint->sectorMap->renderList.getCount(), 1) << "still filed (its sector marked)";
    viewWindow->events.clear();
    const CRectangle rootClip = rootPaint->lastClipRect, rootTotal = rootPaint->lastTotalRect;
    // The root still tells the window its bounds even when they are unchanged.
    EXPECT_EQ(takeChain(rootPaint->handleViewAreaUpdate(rootTotal, rootClip)), std::vector<std::string>{});
    EXPECT_EQ(viewWindow->events, std::vector<std::string>{"update-window-bounds"});
}

TEST_F(ViewBaseTest, PalettesOfRootViews) {
    makeViewWindow();
    const CColor* before = rootPaint->getColors()->getColor(0);
    // Colour 0 at ramp position 255 has red 100 in the default palette and 11 in "Other", which
    // tells the palettes apart.
    EXPECT_EQ(before->rampR[255], 100) << "\"Back\" of the default palette";
    rootPaint->isRedrawAll = 0;
    // Changing the palette asks for a full redraw.
    EXPECT_EQ(takeChain(rootPaint->setAttribute("palette", CString("Other"), true)), std::vector<std::string>{});
    EXPECT_TRUE(rootPaint->isRedrawAll);
    CPaintView* child = view(rootPaint, "child", {{"color", "Button"}});
    // A child created after the change takes the root's palette.
    EXPECT_EQ(child->getColors()->getColor(0)->rampR[255], 11) << "every table takes the root's palette";

    struct Case {
        const char* name;
        const char* message;
    };
    // A missing name, the empty name and an object without a palette each fail and leave the
    // palette as it was.
    const Case cases[] = {{"Missing", "Unable to find palette object 'Missing'."},
                          {"", "Unable to find palette object ''."},
                          {"Empty", "Unable to find palette in palette object 'Empty'."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(takeChain(rootPaint->setAttribute("palette", CString(c.name), true)).front(), c.message);
        EXPECT_EQ(child->getColors()->getColor(0)->rampR[255], 11) << "the palette stays";
    }
    // Not a root view: nothing, whatever it names.
    EXPECT_EQ(takeChain(child->setAttribute("palette", CString("Missing"), true)), std::vector<std::string>{});
    rootPaint->isRedrawAll = 0;
    // Setting the palette already in use still asks for a redraw.
    rootPaint->setAttribute("palette", CString("Other"), true);
    EXPECT_TRUE(rootPaint->isRedrawAll) << "the palette in use still redraws";
}

TEST_F(ViewBaseTest, TheGradientRunsFromZeroToOneInAQuarterCycle) {
    makeViewWindow();
    CPaintView* v = view(rootPaint, "v", {{"color", "Ramp"}});
    CPaintView* child = view(v, "child", {});
    // Fixes the start of the animation at 1000 seconds.
    Time() = 1000.0;
    EXPECT_EQ(takeChain(v->setAttribute("is-gradient-animated", CString("true"), true)), std::vector<std::string>{});
    // The flag is passed down the subtree, and the view begins listening to render ticks.
    EXPECT_TRUE(child->isGradientAnimated) << "down the subtree";
    EXPECT_TRUE(v->isListeningToRender());
    viewWindow->tick(1000.0);
    EXPECT_DOUBLE_EQ(v->getColors()->gradientPosition, 0.0);
    // The position behaves as 0.5 − 0.5·cos(t·20/π): t = π²/20 gives cos π = −1, so 1; half that
    // gives cos(π/2) = 0, so 0.5.
    const double quarter = std::numbers::pi * std::numbers::pi / 20.0;
    viewWindow->tick(1000.0 + quarter);
    EXPECT_NEAR(v->getColors()->gradientPosition, 1.0, 1e-12);
    // At position 1 the ramp shows its last variant.
    EXPECT_EQ(v->getColors()->getColor(0)->rampR[255], 240) << "the last variant";
    viewWindow->tick(1000.0 + quarter / 2);
    EXPECT_NEAR(v->getColors()->gradientPosition, 0.5, 1e-12);

    v->setAttribute("is-gradient-animated", CString("false"), true);
    // Turning the animation off takes effect on the next tick, which resets the position to 0 and
    // stops listening.
    EXPECT_TRUE(v->isListeningToRender()) << "until the next tick";
    viewWindow->tick(1001.0);
    EXPECT_DOUBLE_EQ(v->getColors()->gradientPosition, 0.0);
    EXPECT_FALSE(v->isListeningToRender());
}

TEST_F(ViewBaseTest, AGradientAnimatedViewsTransitionsStillEnd) {
    makeViewWindow();
    CPaintView* v = view(rootPaint, "v", {{"color", "Ramp"}, {"opacity", "0"}});
    // A state that fades opacity from 0 to 1 over 0.1 seconds.
    add<CObject>(v, "show", {{"state-name", "show"}, {"opacity", "1"}, {"duration", "0.1"}}, "ui:view-state");
    add<CObject>(v, "ready", {{"on-event", "state-ready"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}},
                 "ui:view-command");
    Time() = 1000.0;
    v->setAttribute("is-gradient-animated", CString("true"), true);
    v->setState("show", false);
    // Ten ticks of 0.025 s cover 0.25 s, well past the 0.1 s transition.
    for (int i = 1; i <= 10; ++i)
        viewWindow->tick(1000.0 + 0.025 * i);
    EXPECT_DOUBLE_EQ(v->opacity, 1.0);
    // The transition ends and "state-ready" fires exactly once although the gradient keeps the
    // view on the tick list.
    EXPECT_EQ(std::count(viewWindow->events.begin(), viewWindow->events.end(), "test-event"), 1);
    EXPECT_TRUE(v->isListeningToRender()) << "the gradient ticks on";
    // After 0.25 s the formula gives 0.5 − 0.5·cos(0.25·20/π).
    EXPECT_NEAR(v->getColors()->gradientPosition, 0.5 - 0.5 * std::cos(0.25 * 20 / std::numbers::pi), 1e-12);
}

TEST_F(ViewBaseTest, AViewThatAppearsUnderTheRestingMouseIsHovered) {
    makeViewWindow(400, 300);
    viewWindow->openPlatformWindow(400, 300);
    CPaintView* v = box(rootPaint, "v", 10, 10, 50, 50, {{"is-hidden", "true"}});
    CPaintView* elsewhere = box(rootPaint, "elsewhere", 200, 10, 50, 50, {{"is-hidden", "true"}});
    // The cursor is set as an offset of 100, 200 plus (30, 30), which falls inside v's box from 10
    // to 60.
    sharedData->hidInfo.cursorX = 100 + 30;
    sharedData->hidInfo.cursorY = 200 + 30;
    // "elsewhere" lies away from the cursor, so showing it starts no hover.
    EXPECT_EQ(takeChain(elsewhere->setAttribute("is-hidden", CString("false"), true)), std::vector<std::string>{});
    EXPECT_FALSE(elsewhere->isStateActive("hover"));
    // Showing v under the resting cursor hovers it at once, without waiting for the mouse to move.
    EXPECT_EQ(takeChain(v->setAttribute("is-hidden", CString("false"), true)), std::vector<std::string>{});
    EXPECT_TRUE(v->isStateActive("hover"));
    EXPECT_TRUE(rootPaint->isStateActive("hover")) << "the ancestors join the hover chain";
    // The chain holds v first, then its ancestor the root.
    ASSERT_EQ(sharedData->hoverChain.getCount(), 2);
    EXPECT_EQ(kortest::str(sharedData->hoverChain[0]), "ui.main.v");
    EXPECT_GT(viewWindow->originUpdates, 0);
    // With the same offset, window point (220, 20) lies in "elsewhere"; a screen point outside the
    // window finds nothing.
    EXPECT_EQ(sharedData->getViewAt(100 + 220, 200 + 20, false), elsewhere);
    EXPECT_EQ(sharedData->getViewAt(50, 50, false), nullptr) << "no window there";
}

TEST_F(ViewBaseTest, HoverChangesSendExitEnterAndTopExit) {
    makeViewWindow();
    CPaintView* a = box(rootPaint, "a", 0, 0, 100, 100);
    CPaintView* b = box(a, "b", 0, 0, 50, 50);
    CPaintView* c = box(rootPaint, "c", 200, 0, 50, 50, {{"is-disabled", "true"}});
    auto hovered = [&](CView* v) { return v->isStateActive("hover"); };
    // Hovering b activates "hover" on b and every ancestor up to the root.
    EXPECT_EQ(takeChain(sharedData->setHoverView(b)), std::vector<std::string>{});
    EXPECT_TRUE(hovered(b) && hovered(a) && hovered(rootPaint));
    // Moving to the parent ends hover only on b; the shared ancestors stay hovered.
    EXPECT_EQ(takeChain(sharedData->setHoverView(a)), std::vector<std::string>{});
    EXPECT_FALSE(hovered(b));
    EXPECT_TRUE(hovered(a) && hovered(rootPaint));
    // The disabled view c enters the chain without its hover state; a, no ancestor of c, is left.
    EXPECT_EQ(takeChain(sharedData->setHoverView(c)), std::vector<std::string>{});
    EXPECT_FALSE(hovered(a));
    EXPECT_FALSE(hovered(c)) << "a disabled view joins the chain without an event";
    EXPECT_TRUE(hovered(rootPaint));
    EXPECT_EQ(sharedData->hoverChain.getCount(), 2);
    // Clearing the hover view empties the chain and ends every hover.
    EXPECT_EQ(takeChain(sharedData->setHoverView(nullptr)), std::vector<std::string>{});
    EXPECT_FALSE(hovered(rootPaint));
    EXPECT_EQ(sharedData->hoverChain.getCount(), 0);

    // The hover view goes; leaving it still tells its ancestors.
    EXPECT_EQ(takeChain(sharedData->setHoverView(b)), std::vector<std::string>{});
    // The hovered view is released while the chain still holds it.
    b->release();
    // Clearing afterwards still ends hover on the ancestors that stayed in the chain.
    EXPECT_EQ(takeChain(sharedData->setHoverView(nullptr)), std::vector<std::string>{});
    EXPECT_FALSE(hovered(a));
    EXPECT_FALSE(hovered(rootPaint));
    EXPECT_EQ(sharedData->hoverChain.getCount(), 0);
}

TEST_F(ViewBaseTest, TheDumpListsAttributesAndChildren) {
    makeViewWindow();
    CObject* holder = add<CObject>(ui, "holder", {{"width", "10"}, {"color", "Button"}}, "core:object");
    add<CObject>(holder, "inner", {{"title", "x"}}, "core:object");
    kortest::RecordingConsole console;
    // The dump at level 1 indents by four spaces per level and ends each line with the dumping
    // view's name.
    EXPECT_EQ(takeChain(rootPaint->debugObjects(holder, 1)), std::vector<std::string>{});
    const std::vector<std::string> lines = console.lines();
    ASSERT_GE(lines.size(), 5u);
    // The attributes appear in name order: color, full-name, width.
    EXPECT_EQ(lines[0], "    color=\"Button\" // ui.main");
    EXPECT_EQ(lines[1].rfind("    full-name=", 0), 0u);
    EXPECT_EQ(lines[2], "    width=\"10\" // ui.main");
    // Children open and close with their tag, and their attributes are indented one level deeper.
    EXPECT_EQ(lines[3], "    <core:object>     // ui.main");
    EXPECT_EQ(lines.back(), "    </core:object>     // ui.main");
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "        title=\"x\" // ui.main") != lines.end());
}

} // namespace
