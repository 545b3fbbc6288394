// State transitions: eased attributes, the appearance cross-fade, the render
// ticks they ride on and "state-ready"; and a property test of the merge.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "UI/Views/ViewTreeFixture.h"

namespace {

using namespace kor;
using kortest::CTestView;
using kortest::takeChain;

// Start time for every transition test; tests set the clock to it before a state change, so each
// tick time reads as an offset from the change.
constexpr double T0 = 1000.0;

// Hands out a writable reference to the shared static CViewBaseState::Time, which a state change
// reads as the start of its transition; the tests write it just before each setState.
double& Clock() {
    return CViewBaseState::Time;
}

// Fixture for transition tests. Each test gets a fresh window so views can listen to its render
// ticks.
class TransitionTest : public kortest::ViewTreeTest {
protected:
    // The window must exist before views are added, because transitions run on its render ticks.
    void SetUp() override {
        ViewTreeTest::SetUp();
        makeWindow();
    }
    // Counts the view's "state-ready" runs through a command.
    void countStateReady(CObject* view) {
        // Each "state-ready" of the view sends "test-event" to the window, which records it in
        // window->events; stateReadyRuns counts these records.
        addCommand(view, {{"on-event", "state-ready"}, {"run-event", "test-event"}, {"run-event-target", "ui.win"}});
    }
    int stateReadyRuns() const {
        int n = 0;
        for (const auto& e : window->events)
            n += e.name == "test-event";
        return n;
    }
    // Drives one render pass at time t. Any error chain fails the test, so later checks see only
    // successful ticks.
    void tick(double t) { EXPECT_EQ(takeChain(window->tick(t)), std::vector<std::string>{}); }
};

// Opacity 0 to 1 over 0.1 s follows (sin(pi*(s-0.5))+1)/2 for the share s of the duration. For
// example, at 0.025 s s is 0.25, giving (sin(-pi/4)+1)/2, about 0.146.
TEST_F(TransitionTest, OpacityEasesBothWays) {
    CTestView* view = add(mainView, "view", {{"opacity", "0.0"}});
    addState(view, "show", {{"opacity", "1.0"}, {"duration", "0.1"}});
    Clock() = T0;
    view->setState("show", false);
    // The change only starts the ease: the current value stays at the old one until the first
    // tick.
    EXPECT_DOUBLE_EQ(view->simple.opacity.current, 0.0);
    EXPECT_TRUE(view->isListeningToRender());
    struct Step {
        double t;
        double rising;
    };
    // At 0.05 s the share is 0.5 and the value is exactly 0.5; at 0.075 s the curve mirrors the
    // 0.025 s value, giving 1 - 0.146 = 0.854.
    const Step steps[] = {{0.025, (std::sin(-M_PI / 4) + 1) / 2}, {0.05, 0.5}, {0.075, 1 - (std::sin(-M_PI / 4) + 1) / 2}};
    for (const Step& s : steps) {
        tick(T0 + s.t);
        EXPECT_NEAR(view->simple.opacity.current, s.rising, 1e-12) << s.t;
        // The opacity field is read back from the attribute text written with four decimals, so it
        // may differ from the eased value by up to 1e-4.
        EXPECT_NEAR(view->opacity, s.rising, 1e-4) << "through the attribute's text, 4 decimals";
    }
    // After the last step (0.075 s), the value sits at 0.854.
    EXPECT_NEAR(view->simple.opacity.current, 0.854, 0.001);
    // A tick past the end sets the exact target rather than an extrapolated value.
    tick(T0 + 0.2);
    EXPECT_DOUBLE_EQ(view->opacity, 1.0);

}

// The fall eases like the rise: it does not jump to its end.
TEST_F(TransitionTest, AFallOverTheStatesDurationEasesDown) {
    // Falling from 1 to 0, the same curve runs mirrored. At share 0.25 the value is 1 - 0.146 =
    // 0.854; at 0.5 it is exactly 0.5.
    CTestView* view = add(mainView, "view", {{"opacity", "1.0"}});
    addState(view, "fade", {{"opacity", "0.0"}, {"duration", "0.1"}});
    Clock() = T0;
    view->setState("fade", false);
    tick(T0 + 0.025);
    EXPECT_NEAR(view->simple.opacity.current, 0.854, 0.001);
    tick(T0 + 0.05);
    EXPECT_NEAR(view->simple.opacity.current, 0.5, 1e-12);
    // The eased value never overshoots below the target.
    EXPECT_GE(view->simple.opacity.current, 0.0);
}

// A width from percent to pixels, and a height from pixels to percent, cannot be interpolated.
// Each target is set at once with its unit, and the size mode follows it.
TEST_F(TransitionTest, UnitsThatDifferHoldTheTarget) {
    CTestView* view = add(mainView, "view", {{"width", "50%"}, {"height", "20"}});
    addState(view, "set", {{"width", "22"}, {"height", "50%"}, {"duration", "0.5"}});
    Clock() = T0;
    view->setState("set", false);
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("width", -1), 22.0);
    EXPECT_EQ(view->getAttribute("width")->getKind(), CAttribute::kDouble);
    EXPECT_EQ(view->viewArea->sizeModeX, CViewArea::SizeManual);
    // The percent value comes back as text with four decimals.
    EXPECT_EQ(kortest::str(view->getStringAttribute("height")), "50.0000%");
    EXPECT_EQ(view->viewArea->sizeModeY, CViewArea::SizePercent);
    EXPECT_TRUE(view->isSimpleRunning) << "held for the duration";
}

// Width 0 to 100 over 0.8 s reaches 50 at 0.4 s, where share 0.5 gives 0.5. The second state then
// eases from 50 to 20 over a fresh 0.8 s starting at T0+0.4.
TEST_F(TransitionTest, AnInterruptedTransitionTurnsWithoutAJump) {
    CTestView* view = add(mainView, "view", {{"width", "0"}});
    addState(view, "a", {{"width", "100"}, {"duration", "0.8"}});
    addState(view, "b", {{"width", "20"}, {"duration", "0.8"}});
    Clock() = T0;
    view->setState("a", false);
    tick(T0 + 0.4);
    EXPECT_NEAR(view->simple.width.current, 50.0, 1e-9);
    view->setState("b", false); // "b" sorts after "a": 20 over 0.8 s from now
    EXPECT_NEAR(view->simple.width.current, 50.0, 1e-9) << "no jump";
    // At T0+0.8 the new ease is halfway: 50 + (20-50)*0.5 = 35.
    tick(T0 + 0.8);
    EXPECT_NEAR(view->simple.width.current, 35.0, 1e-9);
    // At T0+1.19 the share is 0.7875/0.8, about 0.98. The ease has not ended.
    tick(T0 + 1.19);
    EXPECT_TRUE(view->isSimpleRunning) << "still within its time";
    // Past T0+1.2 the share exceeds 1, so the ease stops and the width holds exactly 20.
    tick(T0 + 1.25);
    EXPECT_FALSE(view->isSimpleRunning);
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("width", -1), 20.0);
}

// The appearance cross-fade goes step by step. A request made while a step runs is parked in
// morph.pending, whose key lists the active states joined by spaces in name order. Its colorState
// is the parent value with each state's "color-state" appended, as in "Hover" + "Pushed".
TEST_F(TransitionTest, MorphStepsReachTheNewestAppearance) {
    CTestView* view = add(mainView, "view", {{"color-state", ""}});
    addState(view, "hover", {{"color-state", "Hover"}, {"morph-duration", "0.1"}});
    addState(view, "pushed", {{"color-state", "Pushed"}, {"morph-duration", "0.1"}});
    countStateReady(view);
    Clock() = T0;
    view->setState("hover", false);
    EXPECT_TRUE(view->isMorphRunning);
    EXPECT_EQ(kortest::str(view->morph.to.key), "hover");
    tick(T0 + 0.03);
    view->setState("pushed", false);
    EXPECT_EQ(kortest::str(view->morph.to.key), "hover") << "the running step is left alone";
    EXPECT_EQ(kortest::str(view->morph.pending.key), "hover pushed");
    // 0.05 s into a 0.1 s step the eased position is 0.5.
    tick(T0 + 0.05);
    EXPECT_NEAR(view->morph.position, 0.5, 1e-12);
    tick(T0 + 0.09); // share 0.976 > 0.95: the step completes
    EXPECT_EQ(kortest::str(view->morph.from.key), "hover");
    EXPECT_EQ(kortest::str(view->morph.from.colorState), "Hover");
    // The completed step becomes morph.from, the pending appearance becomes morph.to, and the next
    // step starts at position 0 from T0+0.09.
    EXPECT_EQ(kortest::str(view->morph.to.colorState), "HoverPushed");
    EXPECT_DOUBLE_EQ(view->morph.position, 0.0);
    tick(T0 + 0.14);
    // The second step started at T0+0.09, so at T0+0.14 it is halfway.
    EXPECT_NEAR(view->morph.position, 0.5, 1e-12);
    tick(T0 + 0.19);
    // At T0+0.19 the second step completes, but the morph only stops on the next tick, and
    // "state-ready" waits for that.
    EXPECT_EQ(kortest::str(view->morph.from.key), "hover pushed");
    EXPECT_TRUE(view->isMorphRunning);
    EXPECT_EQ(stateReadyRuns(), 0);
    // "state-ready" runs once, when the morph stops. The view then stops listening to render
    // ticks, so later ticks send nothing more.
    tick(T0 + 0.2);
    EXPECT_FALSE(view->isMorphRunning);
    EXPECT_EQ(stateReadyRuns(), 1);
    EXPECT_FALSE(view->isListeningToRender());
    tick(T0 + 0.3);
    EXPECT_EQ(stateReadyRuns(), 1);
}

// Going back during the first step parks an empty key. The first step still runs to its end, and
// only then does the return step start.
TEST_F(TransitionTest, ARequestBackDuringTheFirstStepReturnsToIt) {
    CTestView* view = add(mainView, "view", {{"color-state", ""}});
    addState(view, "hover", {{"color-state", "Hover"}, {"morph-duration", "0.1"}});
    Clock() = T0;
    view->setState("hover", false);
    tick(T0 + 0.03);
    view->unsetState("hover", false); // morph duration 0 from the view's own values
    EXPECT_EQ(kortest::str(view->morph.pending.key), "");
    // At T0+0.09 the eased share passes 0.95, so the step to "hover" completes and the step back
    // to "" begins.
    tick(T0 + 0.09);
    EXPECT_EQ(kortest::str(view->morph.from.key), "hover");
    EXPECT_EQ(kortest::str(view->morph.to.key), "");
    // The return step has a zero morph duration and completes on the next tick. The morph itself
    // ends one tick later.
    tick(T0 + 0.1);
    EXPECT_EQ(kortest::str(view->morph.from.key), "");
    tick(T0 + 0.11);
    EXPECT_FALSE(view->isMorphRunning);
}

// A morph target whose key equals the one already shown is not taken over. morph.from keeps its
// colorState, no morph runs, and "state-ready" runs at once without waiting for a tick.
TEST_F(TransitionTest, TheSameAppearanceIsNotTakenOverAndIsReadyAtOnce) {
    CTestView* view = add(mainView, "view", {{"color-state", "Own"}});
    addState(view, "other", {{"title", "x"}});
    countStateReady(view);
    // The merge of the view's own values starts a morph to an appearance with the shown key.
    view->morph.from.colorState = "Shown";
    EXPECT_EQ(takeChain(view->startMorphTransition(CViewBaseState::CMorphState{"", "New", ""}, 0.1)),
              std::vector<std::string>{});
    EXPECT_EQ(kortest::str(view->morph.from.colorState), "Shown");
    EXPECT_FALSE(view->isMorphRunning);
    EXPECT_EQ(stateReadyRuns(), 1);
    EXPECT_FALSE(view->isListeningToRender());
    // A merge without animated attributes or appearance starts nothing.
    window->events.clear();
    view->savedAttributes.remove("color-state");
    view->setState("other", false);
    EXPECT_FALSE(view->isMorphRunning || view->isSimpleRunning);
    EXPECT_EQ(stateReadyRuns(), 0);
}

// With no duration, the change applies the width at once, yet the simple transition still counts
// as running. "state-ready" comes on a tick after its end: the tick at T0 is too early, and the
// one at T0+0.025 sends it.
TEST_F(TransitionTest, ADurationOfZeroIsReadyOneOrTwoPassesLater) {
    CTestView* view = add(mainView, "view", {{"width", "10"}});
    addState(view, "wide", {{"width", "40"}});
    countStateReady(view);
    Clock() = T0;
    view->setState("wide", true);
    EXPECT_DOUBLE_EQ(view->getDoubleAttribute("width", -1), 40.0) << "applied at once";
    EXPECT_TRUE(view->isSimpleRunning);
    tick(T0);
    EXPECT_EQ(stateReadyRuns(), 0) << "not later than its end";
    tick(T0 + 0.025);
    EXPECT_EQ(stateReadyRuns(), 1);
}

// extraTicks stands for another animation sharing the render ticks with the transition. Render
// listening may stop only when both are done, and each must keep getting its ticks.
TEST_F(TransitionTest, ASecondUserOfTheRenderTicksNeitherStopsNorStarves) {
    CTestView* view = add(mainView, "view", {{"opacity", "0.0"}});
    addState(view, "show", {{"opacity", "1.0"}, {"duration", "0.1"}});
    countStateReady(view);

    // The other animation started first and ends before the transition.
    view->extraTicks = 2;
    view->listenToRender();
    Clock() = T0;
    view->setState("show", false);
    for (int i = 1; i <= 6; ++i)
        tick(T0 + 0.025 * i);
    EXPECT_EQ(view->extraTicksTaken, 2);
    EXPECT_DOUBLE_EQ(view->opacity, 1.0) << "not starved";
    EXPECT_EQ(stateReadyRuns(), 1);
    // Listening stops once both users are done.
    EXPECT_FALSE(view->isListeningToRender());

    // The transition ends first; the other animation goes on and "state-ready" runs once.
    view->extraTicksTaken = 0;
    // Ten extra ticks outlast the transition, which ends after about four ticks of 25 ms. Twelve
    // ticks leave room for all ten.
    view->extraTicks = 10;
    Clock() = T0 + 1;
    view->unsetState("show", false);
    EXPECT_TRUE(view->isListeningToRender());
    for (int i = 1; i <= 12; ++i)
        tick(T0 + 1 + 0.025 * i);
    EXPECT_EQ(view->extraTicksTaken, 10) << "not stopped by the end of the transition";
    // Two in total: one from the first part and one here, with no repeat while the other animation
    // goes on.
    EXPECT_EQ(stateReadyRuns(), 2);
    EXPECT_FALSE(view->isListeningToRender());
}

// Property: after any sequence of set, unset and toggle with transitions, once
// everything has ended, the view shows the merge of its active declared states.
TEST_F(TransitionTest, AttributesEqualTheMergeOfTheActiveDeclaredStates) {
    // The names are already in sorted order, which is the order std::map walks them in the model
    // below.
    const char* names[] = {"active", "b-state", "error", "hover", "pushed", "shown"};
    struct Declared {
        std::map<std::string, std::string> values;
    };
    // A fixed seed keeps every round reproducible.
    std::mt19937 random(42);
    // Each round uses a new view ("v0" to "v5"), so states declared in earlier rounds do not mix
    // in.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::string viewName = "v" + std::to_string(round);
        CTestView* view = add(mainView, viewName.c_str(), {{"title", "own"}, {"width", "10"}, {"opacity", "1.0"},
                                                           {"color-state", "Base"}, {"tick", "0"}});
        std::map<std::string, Declared> declared;
        for (const char* name : names) {
            // About one name in four is left undeclared. Setting it still changes the active key.
            if (random() % 4 == 0)
                continue; // some names stay undeclared
            Declared d;
            const std::string n(name);
            if (random() % 2)
                d.values["title"] = "t-" + n;
            if (random() % 2)
                d.values["width"] = std::to_string(20 + random() % 50);
            if (random() % 2)
                d.values["opacity"] = random() % 2 ? "0.5" : "0.25";
            if (random() % 2)
                d.values["color-state"] = random() % 3 == 0 ? "/" + n : n;
            if (random() % 2)
                d.values["tick"] = std::to_string(random() % 9);
            // Each state either eases over 0.1 s or applies at once, and likewise for its
            // appearance over 0.06 s.
            d.values["duration"] = random() % 2 ? "0.1" : "0";
            d.values["morph-duration"] = random() % 2 ? "0.06" : "0";
            kortest::Attributes none = {};
            CObject* state = addState(view, name, none);
            for (const auto& [attribute, value] : d.values)
                state->setAttribute(attribute.c_str(), CString(value.c_str()), false);
            view->addViewState(name, state); // again, now with its attributes
            declared[n] = d;
        }
        std::map<std::string, bool> active;
        // Rounds start 100 s apart, so a round's clock never runs behind the last one's.
        double t = T0 + round * 100;
        for (int step = 0; step < 40; ++step) {
            const std::string name = names[random() % 6];
            const int what = random() % 3;
            Clock() = t;
            if (what == 0) {
                // One set in four passes true as setState's second argument.
                view->setState(name.c_str(), random() % 4 == 0);
                active[name] = true;
            } else if (what == 1) {
                view->unsetState(name.c_str(), false);
                active.erase(name);
            } else {
                view->toggleState(name.c_str(), false);
                // Toggling flips the model's entry, whatever the view did before.
                if (active.count(name))
                    active.erase(name);
                else
                    active[name] = true;
            }
            // Requests come 0 to 59 ms apart, and a tick follows only about one step in three.
            // Several requests can therefore land on a running transition or morph step.
            t += 0.001 * (random() % 60);
            if (random() % 3 == 0)
                tick(t);
        }
        // Twenty ticks of 50 ms, one second in all, let every remaining 0.1 s ease and 0.06 s
        // morph step end.
        for (int i = 0; i < 20; ++i)
            tick(t += 0.05);
        ASSERT_FALSE(view->isMorphRunning || view->isSimpleRunning);

        // The model: own values, then each active declared state in name order.
        std::map<std::string, std::string> expected = {
            {"title", "own"}, {"width", "10"}, {"opacity", "1"}, {"tick", "0"}};
        std::string colorState = "Base";
        // The map yields the active names in name order, so later names override earlier ones, as
        // in the view's merge.
        for (const auto& [name, on] : active) {
            auto d = declared.find(name);
            if (d == declared.end())
                continue;
            for (const auto& [attribute, value] : d->second.values) {
                if (attribute == "color-state")
                    colorState = value[0] == '/' ? value.substr(1) : colorState + value;
                else if (attribute != "duration" && attribute != "morph-duration")
                    expected[attribute] = value;
            }
        }
        EXPECT_EQ(kortest::str(view->getStringAttribute("title")), expected["title"]);
        EXPECT_EQ(kortest::str(view->getStringAttribute("tick")), expected["tick"]);
        EXPECT_DOUBLE_EQ(view->getDoubleAttribute("width", -1), std::stod(expected["width"]));
        EXPECT_DOUBLE_EQ(view->opacity, std::stod(expected["opacity"]));
        EXPECT_EQ(kortest::str(view->morph.from.colorState), colorState);
        std::string key;
        // The expected key lists every active name, declared or not, joined by single spaces.
        for (const auto& [name, on] : active)
            key += (key.empty() ? "" : " ") + name;
        EXPECT_EQ(kortest::str(view->morph.from.key), key);
    }
}

} // namespace
