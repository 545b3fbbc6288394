// View states (the merge of declared states over the view's own values) and view
// commands (conditions, events on other objects, state and attribute steps).
#include "UI/Views/CViewBaseState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Services/CSharedAttribute.h"
#include "Support/RecordingConsole.h"
#include "Support/TemporaryPreferences.h"
#include "UI/Views/ViewTreeFixture.h"

namespace {

using namespace kor;
using kortest::CTestView;
using kortest::takeChain;

// Fixture for the state tests: every test gets a window after the base setup, and the command
// tests later read the events that window receives.
class StateTest : public kortest::ViewTreeTest {
protected:
    void SetUp() override {
        ViewTreeTest::SetUp();
        // The window is built after the base setup has run, so each test starts with a window in
        // place.
        makeWindow();
    }
    // A missing attribute reads as "?" rather than as an empty string, so an empty expectation
    // only matches an attribute that is present and empty.
    std::string text(CObject* object, const char* name) { return kortest::str(object->getStringAttribute(name, "?")); }
    // Reads the colour state the merge last produced (morph.from), not the value of the
    // "color-state" attribute.
    std::string shownColorState(CViewBaseState* view) { return kortest::str(view->morph.from.colorState); }
    // A view whose states "hover", "pushed" and "active" override "title", "width"
    // and the colour state, all without animation.
    CTestView* statefulView(const char* hoverColor = "Hover") {
        // These own values are what comes back once no declared state is active, for example "own"
        // and 10 after "active pushed" is unset.
        CTestView* view = add(mainView, "view", {{"title", "own"}, {"width", "10"}, {"color-state", ""}});
        addState(view, "hover", {{"title", "hovered"}, {"width", "20"}, {"color-state", hoverColor}});
        addState(view, "pushed", {{"width", "30"}});
        addState(view, "active", {{"color-state", "Active"}, {"title", "active"}});
        return view;
    }
};

// The merge walks the active names in the order of the key, which reads alphabetically here, and a
// later name overrides an earlier one; colour states are joined instead. Trace for "active hover
// pushed": title "active" then "hovered" (pushed sets none), width 20 then 30, colour state
// "Active" + "Hover" = "ActiveHover".
TEST_F(StateTest, TheLaterNameWinsAndColourStatesAddUp) {
    CTestView* view = statefulView();
    struct Case {
        const char* set;
        const char* unset;
        const char* title;
        double width;
        const char* colorState;
        const char* key;
    };
    // The cases build on each other: every row starts from the states the previous row left
    // active.
    const Case cases[] = {
        {"hover", "", "hovered", 20, "Hover", "hover"},
        {"pushed", "", "hovered", 30, "Hover", "hover pushed"},       // "pushed" over "hover"
        {"active", "", "hovered", 30, "ActiveHover", "active hover pushed"},
        {"", "hover", "active", 30, "Active", "active pushed"},
        {"", "active pushed", "own", 10, "", ""},                    // restored on unset
        {"undeclared", "", "own", 10, "", "undeclared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " / " + c.unset);
        // takeChain returns the lines of the error chain, so an empty vector means the call
        // succeeded.
        EXPECT_EQ(takeChain(view->setState(c.set, true)), std::vector<std::string>{});
        EXPECT_EQ(takeChain(view->unsetState(c.unset, true)), std::vector<std::string>{});
        EXPECT_EQ(text(view, "title"), c.title);
        EXPECT_DOUBLE_EQ(view->getDoubleAttribute("width", -1), c.width);
        EXPECT_EQ(shownColorState(view), c.colorState);
        EXPECT_EQ(kortest::str(view->morph.from.key), c.key);
    }
}

// A colour state that starts with "/" replaces whatever the earlier names added. With "active
// hover" it gives "Hover" instead of "ActiveHover", and unsetting "hover" brings back "Active".
TEST_F(StateTest, AColourStateWithASlashDiscardsWhatCameBefore) {
    CTestView* view = statefulView("/Hover");
    view->setState("active hover", true);
    EXPECT_EQ(shownColorState(view), "Hover");
    view->unsetState("hover", true);
    EXPECT_EQ(shownColorState(view), "Active");
}

TEST_F(StateTest, EmptyListsReapplyNothingAndToggleTakesTheWholeText) {
    CTestView* view = statefulView();
    view->setAttribute("title", CString("changed"), true);
    // With an empty name list, set and unset change nothing and leave the direct title change in
    // place.
    EXPECT_EQ(takeChain(view->setState("", false)), std::vector<std::string>{});
    EXPECT_EQ(takeChain(view->unsetState("", false)), std::vector<std::string>{});
    EXPECT_EQ(text(view, "title"), "changed") << "nothing re-applied";
    // setAttribute did not replace the saved own value, so the re-merge brings back "own" and
    // drops "changed".
    view->unsetState("not-active", true);
    EXPECT_EQ(text(view, "title"), "own") << "unsetting an absent name still re-applies";

    // The first toggle splits the text and sets "hover" and "pushed" one by one.
    view->toggleState("hover pushed", true);
    EXPECT_TRUE(view->isStateActive("hover") && view->isStateActive("pushed"));
    // The second toggle checks the whole text "hover pushed" as one name. That name is never
    // active, so the toggle sets both names again instead of clearing them.
    view->toggleState("hover pushed", true);
    EXPECT_TRUE(view->isStateActive("hover") && view->isStateActive("pushed")) << "never found active as one name";
    view->toggleState("hover", true);
    EXPECT_FALSE(view->isStateActive("hover"));
    view->toggleState("hover", true);
    EXPECT_TRUE(view->isStateActive("hover"));
}

// The view is built by hand, one construction step after another, so that setState can be called
// before initChilds.
TEST_F(StateTest, StatesSetDuringConstructionApplyAtInitChilds) {
    const CMap<CString, CAttribute> attributes = kortest::attributeMap({{"title", "own"}});
    CObject* made = nullptr;
    ASSERT_EQ(takeChain(mainView->addChild(made, "test:view", "late", false)), std::vector<std::string>{});
    auto* view = dynamic_cast<CTestView*>(made);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(takeChain(view->setAttributes(attributes, false)), std::vector<std::string>{});
    ASSERT_EQ(takeChain(view->init()), std::vector<std::string>{});
    ASSERT_EQ(takeChain(view->initAttrs()), std::vector<std::string>{});
    // Setting a name before initChilds only records it. The declaration added afterwards still
    // takes effect, because the merge first happens at initChilds.
    EXPECT_EQ(takeChain(view->setState("hover", true)), std::vector<std::string>{});
    addState(view, "hover", {{"title", "hovered"}});
    EXPECT_EQ(text(view, "title"), "own") << "only recorded before initChilds";
    ASSERT_EQ(takeChain(view->initChilds()), std::vector<std::string>{});
    EXPECT_EQ(text(view, "title"), "hovered");
}

// Trace: title "own", then "a" shows "from a". "b" is declared while "from a" is shown and saves
// it as the value to return to. Unsetting "a" therefore leaves "from a" rather than "own".
TEST_F(StateTest, DeclarationsSaveTheShownValueAndWithdrawOnlyTheDeclaration) {
    CTestView* view = add(mainView, "view", {{"title", "own"}});
    addState(view, "a", {{"title", "from a"}});
    view->setState("a", true);
    // Declared while "a" is shown: saves "from a", not the first value.
    CObject* b = addState(view, "b", {{"title", "from b"}});
    view->unsetState("a", true);
    EXPECT_EQ(text(view, "title"), "from a");

    view->setState("b", true);
    EXPECT_EQ(text(view, "title"), "from b");
    // Releasing the declaration of "b" does not re-merge, and the name "b" stays active.
    b->release();
    EXPECT_EQ(text(view, "title"), "from b") << "nothing re-applied at the withdrawal";
    EXPECT_TRUE(view->isStateActive("b"));
    // Setting the undeclared name "c" re-merges. "b" no longer has a declaration, so the value
    // saved at its declaration, "from a", comes back.
    view->setState("c", true);
    EXPECT_EQ(text(view, "title"), "from a");
}

// "full-name" and "name" always belong to the view, however many states are merged over it.
TEST_F(StateTest, AViewKeepsItsOwnNameAndPathUnderItsStates) {
    CTestView* view = statefulView();
    for (const char* names : {"hover", "hover pushed active"}) {
        SCOPED_TRACE(names);
        view->setState(names, true);
        EXPECT_EQ(text(view, "title"), "hovered");
        EXPECT_EQ(text(view, "full-name"), "ui.main.view") << "not the state object's path";
        EXPECT_EQ(text(view, "name"), "view");
    }
    view->unsetState("hover pushed active", true);
    EXPECT_EQ(text(view, "full-name"), "ui.main.view");
    // The merge never saved "full-name", so no saved value could overwrite the path later.
    EXPECT_EQ(view->savedAttributes.findNode("full-name"), nullptr);
}

TEST_F(StateTest, SetAndUnsetStateEvents) {
    CTestView* view = statefulView();
    CMap<CString, CAttribute> none;
    // Without a "state" argument the event succeeds and sets nothing.
    EXPECT_EQ(takeChain(view->runEvent("set-state", none)), std::vector<std::string>{});
    EXPECT_TRUE(view->activeStates.getCount() == 0);
    // The double space yields no empty name: the list splits into "hover" and "pushed".
    CMap<CString, CAttribute> args = kortest::attributeMap({{"state", "hover  pushed"}});
    EXPECT_EQ(takeChain(view->runEvent("set-state", args)), std::vector<std::string>{});
    EXPECT_TRUE(view->isStateActive("hover") && view->isStateActive("pushed"));
    CMap<CString, CAttribute> unset = kortest::attributeMap({{"state", "pushed"}});
    EXPECT_EQ(takeChain(view->runEvent("unset-state", unset)), std::vector<std::string>{});
    EXPECT_FALSE(view->isStateActive("pushed"));
}

// --- Commands ---

class CommandTest : public StateTest {
protected:
    // Names of the events the test window has received, in the order they arrived.
    std::vector<std::string> eventNames() { return window->names(); }
};

// The three commands run in the order they were bound. The first sets "one", so the second's
// condition on "one" already holds when it is checked, and the third turns "two" on.
TEST_F(CommandTest, BindingTwiceRunsOnceAndUnbindingKeepsTheOrder) {
    CTestView* view = add(mainView, "view", {});
    EXPECT_EQ(takeChain(view->runCommand("nothing-bound", nullptr)), std::vector<std::string>{});
    CObject* first = addCommand(view, {{"on-event", "go"}, {"set-state", "one"}});
    addCommand(view, {{"on-event", "go"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"},
                      {"condition-state-set", "one"}});
    CObject* third = addCommand(view, {{"on-event", "go"}, {"toggle-state", "two"}});
    // Binding an object that is already bound under "go" leaves the count at 3.
    view->addViewCommand("go", first);
    EXPECT_EQ(view->commands.findNode("go")->value.getCount(), 3);
    EXPECT_EQ(takeChain(view->runCommand("go", nullptr)), std::vector<std::string>{});
    EXPECT_EQ(eventNames(), std::vector<std::string>{"test-event"}) << "state changes show in later conditions";
    EXPECT_TRUE(view->isStateActive("two"));
    // Releasing a command removes it from the list, and the commands after it keep their order:
    // third moves to index 1.
    first->release();
    view->unsetState("one", true);
    const auto& list = view->commands.findNode("go")->value;
    ASSERT_EQ(list.getCount(), 2);
    EXPECT_EQ(list[1], third);
    third->release();
    list.getCount();
    EXPECT_EQ(view->commands.findNode("go")->value.getCount(), 1);
}

// Both conditions are held while the 0.2-second width transition runs. After the ticks, only
// "state-ready" produced an event; "check" has to be run again to fire.
TEST_F(CommandTest, ConditionsWaitForTransitions) {
    CTestView* view = add(mainView, "view", {{"width", "10"}});
    addState(view, "open", {{"width", "100"}, {"duration", "0.2"}});
    addCommand(view, {{"on-event", "state-ready"}, {"condition-state-set", "open"}, {"run-event", "test-event"},
                      {"run-event-target", "ui.win"}});
    addCommand(view, {{"on-event", "check"}, {"condition-state-unset", "closed"}, {"run-event", "test-event"},
                      {"run-event-target", "ui.win"}});
    // The false argument leaves the transition running, which the next assertion confirms through
    // isSimpleRunning.
    view->setState("open", false);
    ASSERT_TRUE(view->isSimpleRunning);
    view->runCommand("state-ready", nullptr);
    view->runCommand("check", nullptr);
    EXPECT_TRUE(eventNames().empty()) << "both conditions wait while the width moves";
    // Two render ticks; by the later one the transition has finished, and the held "state-ready"
    // command then runs.
    window->tick(1000.1);
    window->tick(1000.3);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"test-event"}) << "\"state-ready\" when the width ended";
    view->runCommand("check", nullptr);
    EXPECT_EQ(eventNames().size(), 2u);
}

// Only the listed names are forwarded: "missing" is absent and is skipped, and "other" is never
// named. Each value keeps its type, so "index" arrives as an int.
TEST_F(CommandTest, ParametersAreForwardedWithTheirTypesOrTakenFromAnObject) {
    CTestView* view = add(mainView, "view", {});
    addCommand(view, {{"on-event", "forward"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"},
                      {"run-event-forward-params", "list-id  index missing"}});
    CObject* fromObject = addCommand(view, {{"on-event", "object"}, {"run-event", "test-event"},
                                            {"run-event-target", "ui.win"}, {"run-event-params", ".run-event-params"},
                                            {"run-event-forward-params", "index"}});
    // The parameter object is a child of the command, so the relative path ".run-event-params"
    // resolves from the command.
    add<CObject>(fromObject, "run-event-params", {{"tag", "ui:popup"}, {"width", "20"}}, "core:object");

    CMap<CString, CAttribute> params;
    params.insertNode("list-id")->value.setString("presets");
    params.insertNode("index")->value.setInt(3);
    params.insertNode("other")->value.setBool(true);
    EXPECT_EQ(takeChain(view->runCommand("forward", &params)), std::vector<std::string>{});
    ASSERT_EQ(window->events.size(), 1u);
    EXPECT_EQ(window->events[0].params, (std::map<std::string, std::string>{{"list-id", "presets"}, {"index", "3"}}));
    EXPECT_EQ(window->events[0].kinds.at("index"), CAttribute::kInt);
    EXPECT_EQ(window->events[0].kinds.at("list-id"), CAttribute::kString);

    EXPECT_EQ(takeChain(view->runCommand("forward", nullptr)), std::vector<std::string>{});
    EXPECT_TRUE(window->events[1].params.empty()) << "nothing to forward without parameters";

    // When a parameter object is given, its attributes are sent in place of the forwarded "index";
    // its "full-name" is included but its "name" is not.
    EXPECT_EQ(takeChain(view->runCommand("object", &params)), std::vector<std::string>{});
    EXPECT_EQ(window->events[2].params,
              (std::map<std::string, std::string>{{"full-name", "ui.main.view.command#1.run-event-params"},
                                                  {"tag", "ui:popup"},
                                                  {"width", "20"}}))
        << "a parameter object's attributes (without its name) take the place of forwarded parameters";
}

// A target that does not resolve is logged with the view's full name. No error is returned, and
// the same command's set-state still runs.
TEST_F(CommandTest, AMissingTargetIsLoggedAndTheStateStepsStillRun) {
    CTestView* view = add(mainView, "view", {});
    addCommand(view, {{"on-event", "go"}, {"run-event", "test-event"}, {"run-event-target", ""},
                      {"set-state", "after"}});
    kortest::RecordingConsole console;
    EXPECT_EQ(takeChain(view->runCommand("go", nullptr)), std::vector<std::string>{});
    const std::vector<std::string> lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Target not found: '' // ui.main.view"), lines.end());
    EXPECT_TRUE(view->isStateActive("after"));
}

TEST_F(CommandTest, ToggledAttributesAndStateTargets) {
    CTestView* view = add(mainView, "view", {});
    CTestView* frame = add(view, "hover-frame", {});
    // The toggle target ".nothing" does not resolve, so the attribute is toggled on the view
    // itself. An absent attribute is created with 1 and logged, and the next toggle gives 0.
    addCommand(view, {{"on-event", "toggle"}, {"toggle-attr", "is-active"}, {"toggle-attr-target", ".nothing"}});
    addCommand(view, {{"on-event", "frame"}, {"condition-state-unset", "busy"}, {"set-state", "shown"},
                      {"state-target", ".hover-frame"}});
    addCommand(view, {{"on-event", "missing-target"}, {"set-state", "lost"}, {"state-target", ".nothing"}});
    kortest::RecordingConsole console;
    EXPECT_EQ(takeChain(view->runCommand("toggle", nullptr)), std::vector<std::string>{});
    EXPECT_EQ(view->getIntAttribute("is-active", -1), 1) << "created with the value 1";
    const std::vector<std::string> lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "attr not found: is-active (bool) // ui.main.view"), lines.end());
    view->runCommand("toggle", nullptr);
    EXPECT_EQ(view->getIntAttribute("is-active", -1), 0);

    // The frame is busy but the view is not. The condition reads the view's states, so the step
    // runs and the frame, its target, gets "shown".
    frame->setState("busy", true);
    EXPECT_EQ(takeChain(view->runCommand("frame", nullptr)), std::vector<std::string>{});
    EXPECT_TRUE(frame->isStateActive("shown")) << "the condition tests the view's own states";
    EXPECT_FALSE(view->isStateActive("shown"));
    // A state target that does not resolve skips the step. It does not fall back to the view,
    // unlike toggle-attr above.
    EXPECT_EQ(takeChain(view->runCommand("missing-target", nullptr)), std::vector<std::string>{});
    EXPECT_FALSE(view->isStateActive("lost"));
}

// A failing event returns its message as the first error line. The rest of that command and every
// later command are skipped.
TEST_F(CommandTest, TheFirstFailureEndsTheRun) {
    CTestView* view = add(mainView, "view", {});
    addCommand(view, {{"on-event", "go"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"},
                      {"set-state", "not-reached"}});
    addCommand(view, {{"on-event", "go"}, {"set-state", "later"}});
    window->failTestEvent = true;
    const std::vector<std::string> lines = takeChain(view->runCommand("go", nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "The window refuses the event.");
    EXPECT_FALSE(view->isStateActive("not-reached"));
    EXPECT_FALSE(view->isStateActive("later"));
}

// The hook runs inside the first command's event. It releases the second command and binds a new
// one; neither runs, so released commands are skipped and new ones are not picked up by the run in
// progress.
TEST_F(CommandTest, ACommandUnboundDuringTheRunIsSkipped) {
    CTestView* view = add(mainView, "view", {});
    addCommand(view, {{"on-event", "go"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}});
    CObject* second = addCommand(view, {{"on-event", "go"}, {"set-state", "second"}});
    window->onTestEvent = [&] {
        second->release();
        addCommand(view, {{"on-event", "go"}, {"set-state", "added"}});
    };
    EXPECT_EQ(takeChain(view->runCommand("go", nullptr)), std::vector<std::string>{});
    EXPECT_FALSE(view->isStateActive("second"));
    EXPECT_FALSE(view->isStateActive("added")) << "the run walks the commands bound when it began";
    window->onTestEvent = nullptr;
}

// A command's event may release the very view that runs it (the object model
// releases a child synchronously on "release-child-bridged"): whatever started
// the run ends quietly, and nothing after the release touches the view.
TEST_F(CommandTest, AViewReleasedByItsOwnCommandEndsTheRun) {
    // Each case starts a run through a different entry point, and the first command's event
    // releases the view during that run.
    struct Case {
        const char* name;
        const char* event;
        bool windowFails;
        std::function<unsigned long(CTestView*)> start;
    };
    // Only "mouse-press" is given a failing window, so it is the only case that should return
    // error lines.
    const Case cases[] = {
        {"runCommand", "go", false, [](CTestView* v) { return v->runCommand("go", nullptr); }},
        {"mouse-enter, then hover", "mouse-enter", false, [](CTestView* v) { return v->runEvent("mouse-enter"); }},
        {"mouse-press with a failure", "mouse-press", true,
         [](CTestView* v) {
             CMap<CString, CAttribute> args = kortest::attributeMap({{"x", "1"}});
             return v->runEvent("mouse-press", args);
         }},
        {"set-state event, state-ready at once", "state-ready", false,
         [](CTestView* v) {
             // The appearance shown again: "state-ready" runs within the merge.
             CMap<CString, CAttribute> args = kortest::attributeMap({{"state", "shown"}});
             // "shown" is already the appearance shown, so there is no transition and
             // "state-ready" runs during the merge itself.
             return v->runEvent("set-state", args);
         }},
        {"state-ready on a render tick", "state-ready", false,
         [this](CTestView* v) {
             // Starts the 0.05-second "wide" transition. Each tick asks for a time 0.03 past
             // CViewBaseState::Time, and the loop stops at the first non-zero result or after four
             // ticks.
             v->setState("wide", false);
             unsigned long error = 0;
             for (int i = 0; i < 4 && error == 0; ++i)
                 error = window->tick(CViewBaseState::Time + 0.03);
             return error;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name for each case lets the last check prove that this case's view left the
        // tree.
        const std::string name = "victim" + std::to_string(n++);
        CTestView* view = add(mainView, name.c_str(), {{"color-state", "Own"}, {"width", "10"}});
        addState(view, "shown", {{"color-state", "Shown"}});
        addState(view, "wide", {{"width", "40"}, {"duration", "0.05"}});
        view->setState("shown", true);
        // The tick lets "shown" settle. The assertion then checks that the view is not listening
        // to render ticks before the case starts.
        window->tick(CViewBaseState::Time + 0.1);
        ASSERT_FALSE(view->isListeningToRender());
        addCommand(view, {{"on-event", c.event}, {"run-event", "test-event"}, {"run-event-target", "ui.win"},
                          {"set-state", "after"}, {"toggle-attr", "is-active"}});
        addCommand(view, {{"on-event", c.event}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}});
        window->events.clear();
        window->failTestEvent = c.windowFails;
        // The view is captured by reference and set to null, so the hook releases it only once and
        // the later check can prove the release happened.
        window->onTestEvent = [&] {
            if (view != nullptr)
                view->release();
            view = nullptr;
        };
        const std::vector<std::string> lines = takeChain(c.start(view));
        window->onTestEvent = nullptr;
        window->failTestEvent = false;
        EXPECT_EQ(view, nullptr);
        // A single event shows that neither the rest of the first command nor the second command
        // ran after the release.
        EXPECT_EQ(window->names(), std::vector<std::string>{"test-event"}) << "the second command did not run";
        EXPECT_EQ(lines.empty(), !c.windowFails);
        EXPECT_EQ(mainView->findObjectInternal(("." + name).c_str()), nullptr);
    }
}

// reset-shared-attr sets the shared attribute back to its def-value "1". A path to an object that
// is not a shared attribute returns no error.
TEST_F(CommandTest, ResetSharedAttribute) {
    kortest::TemporaryPreferences preferences;
    kortest::registerClass<CSharedAttribute>("core:shared-attribute");
    CObject* localData = add<CObject>(ui, "local-data", {}, "core:object");
    auto* shared = add<CSharedAttribute>(localData, "show-hints",
                                         {{"attribute", "show-hints"}, {"def-value", "1"}}, "core:shared-attribute");
    ASSERT_NE(shared, nullptr);
    shared->setValue("0");
    // The changed value is checked only after runLoop, and the same is done after the reset.
    runLoop();
    EXPECT_EQ(text(shared, "show-hints"), "0");
    CTestView* view = add(mainView, "view", {});
    addCommand(view, {{"on-event", "reset"}, {"reset-shared-attr", "ui.local-data.show-hints"}});
    addCommand(view, {{"on-event", "not-shared"}, {"reset-shared-attr", "ui.main"}});
    EXPECT_EQ(takeChain(view->runCommand("reset", nullptr)), std::vector<std::string>{});
    EXPECT_EQ(takeChain(view->runCommand("not-shared", nullptr)), std::vector<std::string>{});
    runLoop();
    EXPECT_EQ(text(shared, "show-hints"), "1");
}

} // namespace

