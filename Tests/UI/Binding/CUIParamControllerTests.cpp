// The parameter value controller driven as a knob drives it, with the mouse given
// to the headless window system and read by the editor window's pass, its values
// and records read on the wire to the engine end and in the engine's history.
#include "UI/Binding/ControllerFixture.h"

#include <algorithm>
#include <functional>

namespace kortest {
namespace {

using kor::CString;
using kor::CUIParam;
using kor::CUIParamController;

typedef std::vector<std::string> Texts;

class UIParamController : public ControllerFixture {
protected:
    // The engine's value of "mix" group 0 set through a ui-param write and come back.
    void setMix(CUIParam* p, double value) {
        p->setAutomationValue(0, &value);
        pump();
    }
    double dragFactor() const { return settings->m_dragFactor; }
};

// Without an update timer: a press, 20 moves and a release are one record (message
// 0), a change per move (7) and the submit (2), one history step and one gesture
// for the host; a press and a release without a move open nothing.
TEST_F(UIParamController, ADragIsOneRecordOverTheEngineEnd) {
    CUIParam* p = knobParam();
    CUIParamController* c = controller();
    ASSERT_EQ(c->globalSettings, settings);
    mouseTo(150, 300);
    size_t from = mark();
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    c->finish(true);
    EXPECT_EQ(types(from), std::vector<int>{});
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{0, 1}));

    from = mark();
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    double last = 0.0;
    for (int i = 0; i < 20; ++i) {
        mouseBy(-3);
        last = c->move(false, false, false);
    }
    c->finish(true);
    std::vector<int> expected = {0};
    expected.insert(expected.end(), 20, 7);
    expected.push_back(2);
    EXPECT_EQ(types(from), expected);
    EXPECT_NEAR(last, 60 * dragFactor(), 1e-12);
    pump();
    EXPECT_NEAR(engineMix(), 60 * dragFactor(), 1e-12);
    EXPECT_NEAR(p->getAutomationValue(0), 60 * dragFactor(), 1e-12);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.mix 0 0", "end plugin.modMain.mix 0 0"}));
    EXPECT_FALSE(c->gestureActive);
    EXPECT_FALSE(c->holding);
    EXPECT_EQ(c->startValues.getCount(), 0);
}

// With "update-fps" 10, a drag of one second (a move every 10 ms) hands the
// ui-param at most ten values; the release hands over the last one before the
// record is submitted.
TEST_F(UIParamController, AnUpdateTimerLimitsTheRate) {
    knobParam();
    CUIParamController* c = controller({{"update-fps", "10"}});
    ASSERT_NE(c->updateTimer, nullptr);
    mouseTo(150, 300);
    const size_t from = mark();
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    for (int i = 0; i < 100; ++i) {
        mouseBy(-1);
        c->move(false, false, false);
        GetMainEventLoop()->advance(0.01);
    }
    const std::vector<int> beforeRelease = types(from);
    const long ticked = std::count(beforeRelease.begin(), beforeRelease.end(), 7);
    EXPECT_GE(ticked, 9);
    EXPECT_LE(ticked, 10);
    c->finish(true);
    const Texts lines = sent(from);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front().substr(0, 2), "0 ");
    EXPECT_EQ(lines[lines.size() - 2], "7 #1 0:0+1 " + number(100 * dragFactor()));
    EXPECT_EQ(lines.back().substr(0, 2), "2 ");
    EXPECT_EQ(c->pendingValues.getCount(), 0);

    // A rate of 0 removes the timer; values go out at once again.
    EXPECT_EQ(takeChain(c->setAttribute(CString("update-fps"), 0, true)), Lines{});
    EXPECT_EQ(c->updateTimer, nullptr);
    GetMainEventLoop()->advance(0);
    EXPECT_EQ(c->findObjectInternal(CString(".update-timer")), nullptr);
}

// Past the top and back: with autoLimit the way back lowers the value at once;
// without it the distance dragged beyond the end must first be dragged back.
TEST_F(UIParamController, AutoLimitLeavesNoDeadZone) {
    CUIParam* p = knobParam();
    CUIParamController* c = controller();
    for (bool autoLimit : {true, false}) {
        SCOPED_TRACE(autoLimit);
        setMix(p, 0.95);
        mouseTo(150, 300);
        c->start(CUIParamController::cmOffset, 0, 1, nullptr);
        double v = 0.0;
        for (int i = 0; i < 10; ++i) {
            mouseBy(-10);
            v = c->move(false, false, autoLimit);
        }
        EXPECT_DOUBLE_EQ(v, 1.0);
        mouseBy(20);
        v = c->move(false, false, autoLimit);
        if (autoLimit)
            EXPECT_NEAR(v, 0.95 + 40 * dragFactor(), 1e-12) << "the limit stands where 1.0 was passed";
        else
            EXPECT_DOUBLE_EQ(v, 1.0);
        c->finish(true);
        pump();
    }
}

// The cursor is hidden during a drag, put back at the press when it strays more
// than 40 pixels, and shown at the press at the release; a manual gesture leaves
// it alone.
TEST_F(UIParamController, TheCursorIsHeldAndRestored) {
    knobParam();
    CUIParamController* c = controller();
    mouseTo(150, 300);
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    mouseBy(-30);
    c->move(false, false, false);
    EXPECT_EQ(GetCursorRecord().warps, 0);
    EXPECT_EQ(GetCursorRecord().hideLevel, 1);
    mouseBy(-15);
    const double v = c->move(false, false, false);
    EXPECT_EQ(GetCursorRecord().warps, 1);
    EXPECT_DOUBLE_EQ(cursorY(), 300.0) << "held at the press";
    EXPECT_NEAR(v, 45 * dragFactor(), 1e-12) << "holding does not change the travel";
    mouseBy(-5);
    EXPECT_NEAR(c->move(false, false, false), 50 * dragFactor(), 1e-12);
    c->finish(true);
    EXPECT_DOUBLE_EQ(cursorY(), 300.0);
    EXPECT_EQ(GetCursorRecord().hideLevel, 0);

    ResetCursorRecord();
    c->start(CUIParamController::cmManual, 0, 1, nullptr);
    mouseBy(-60);
    EXPECT_DOUBLE_EQ(c->move(false, false, false), 0.0) << "a manual gesture does not move";
    c->setValueManually(0.25);
    c->finish(true);
    EXPECT_EQ(GetCursorRecord().warps, 0);
    EXPECT_EQ(GetCursorRecord().hideCalls, 0);
}

// Scaling drags: one element is its own axis and stays; about the middle its
// distance from 0.5 grows as the mouse goes up. Fine moves are scaled by the
// shift-key factor; inverted moves go the other way.
TEST_F(UIParamController, DragModesTable) {
    CUIParam* p = knobParam();
    CUIParamController* plain = controller();
    const double fine = settings->m_shiftKeyFactor;
    const double travel = 100 * dragFactor();
    const struct {
        const char* name;
        CUIParamController::CChangeMode mode;
        bool axisZero;
        bool fine;
        bool invert;
        double expected;
    } cases[] = {
        {"scale about itself", CUIParamController::cmScale, false, false, false, 0.7},
        {"scale about the middle", CUIParamController::cmScale, true, false, false, 0.5 + 0.2 * (1 + travel)},
        {"offset", CUIParamController::cmOffset, false, false, false, 0.7 + travel},
        {"offset, fine", CUIParamController::cmOffset, false, true, false, 0.7 + travel * fine},
        {"offset, inverted", CUIParamController::cmOffset, false, false, true, 0.7 - travel},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        plain->axisAtMiddle = k.axisZero;
        setMix(p, 0.7);
        mouseTo(150, 300);
        plain->start(k.mode, 0, 1, nullptr);
        for (int i = 0; i < 4; ++i) {
            mouseBy(-25);
            plain->move(k.fine, k.invert, false);
        }
        plain->finish(true);
        pump();
        EXPECT_NEAR(engineMix(), k.expected, 1e-12);
    }
}

// The element count: a count ui-param's real value rounded (2.5 gives 3), one for a
// shared attribute, the group's count for a bridge, 0 for an inactive one.
TEST_F(UIParamController, ElementCount) {
    sharedAttribute("count", "2.5");
    activeBridge("bands-bridge", "plugin.modMain.bands");
    knobParam({{"bridge", "ui.bands-bridge"}});
    knobParam({{"shared-attribute", "ui.global-data.count"}, {"shared-attribute-value", "{*/ui.global-data.count count}"}},
              "ui-param-values");
    knobParam({{"bridge", "ui.bands-bridge"}, {"element", "-1"}}, "ui-param-off");
    knobParam({{"shared-attribute", "ui.global-data.count"}}, "ui-param-shared");
    const struct {
        const char* param;
        const char* count;
        int expected;
    } cases[] = {{"^ui-param", "^ui-param-values", 3},
                 {"^ui-param", "", 5},
                 {"^ui-param-off", "", 0},
                 {"^ui-param-shared", "", 1}};
    mouseTo(150, 300);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.param);
        CUIParamController* c = controller({{"ui-param", k.param}, {"ui-param-count", k.count}});
        c->start(CUIParamController::cmOffset, -1, -1, nullptr);
        EXPECT_EQ(c->getUIElementCount(), k.expected);
        EXPECT_EQ(c->startValues.getCount(), k.expected);
        c->finish(true);
        c->release();
    }
}

// Wheel steps: a step after the press moves the start values, so the drag goes on
// from the stepped value; during a drag that has sent values it is ignored. Each
// step is a record of its own, combinable under its element, so two in a row are
// one history step.
TEST_F(UIParamController, WheelSteps) {
    CUIParam* p = knobParam();
    CUIParamController* c = controller();
    setMix(p, 0.5);
    size_t from = mark();
    mouseTo(150, 300);
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    c->shift(1.0, 0, 1, false);
    EXPECT_EQ(sent(from), (Texts{"0 #1 Dry mix change (1) 1 0", "7 #1 0:0+1 0.7", "2 #1 "}));
    EXPECT_NEAR(c->startValues[0], 0.7, 1e-12);
    mouseBy(-10);
    EXPECT_NEAR(c->move(false, false, false), 0.71, 1e-12);
    from = mark();
    c->shift(1.0, 0, 1, false);
    EXPECT_EQ(sent(from), Texts{}) << "ignored while the drag holds its bracket";
    c->finish(true);
    pump();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{2, 3}));

    from = mark();
    const double wheel = settings->m_mouseWheelFactor;
    const double fine = settings->m_shiftKeyFactor;
    c->shift(-1.0, 0, 1, true);
    pump();
    c->shift(-1.0, 0, 1, false);
    pump();
    EXPECT_EQ(sent(from), (Texts{"0 #3 Dry mix change (1) 1 0", "7 #3 0:0+1 " + number(0.71 - wheel * fine),
                                 "2 #3 ", "0 #4 Dry mix change (1) 1 0",
                                 "7 #4 0:0+1 " + number(0.71 - wheel * fine - wheel), "2 #4 "}));
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{3, 4})) << "two steps on one element are one";
    from = mark();
    c->shift(1.0, 0, 2, false);
    ASSERT_FALSE(sent(from).empty());
    EXPECT_EQ(sent(from).front(), "0 #5 Dry mix change (1) 1 -1");
}

// Wheel steps quicker than the engine's echo: each goes on from the value the one
// before sent, not from the mirror that still shows the value before them, so no
// step is lost; once the echoes are in, a step goes on from the mirror again (and
// from a value another change brought).
TEST_F(UIParamController, QuickWheelStepsGoOnFromTheLastValueSent) {
    CUIParam* p = knobParam();
    CUIParamController* c = controller();
    setMix(p, 0.2);
    const double step = settings->m_mouseWheelFactor;
    c->shift(1.0, 0, 1, false);
    c->shift(1.0, 0, 1, false);
    c->shift(1.0, 0, 1, false);
    pump();
    EXPECT_NEAR(value("mix"), 0.2 + 3 * step, 1e-9);
    c->shift(-1.0, 0, 1, false);
    pump();
    EXPECT_NEAR(value("mix"), 0.2 + 2 * step, 1e-9);
    setMix(p, 0.5);
    c->shift(1.0, 0, 1, false);
    c->shift(1.0, 0, 1, false);
    pump();
    EXPECT_NEAR(value("mix"), 0.5 + 2 * step, 1e-9);
}

// A discrete parameter steps by one real unit, up for a delta above 0.01, and
// stays within its range.
TEST_F(UIParamController, DiscreteWheelSteps) {
    defineParam("mode", {{"converter", "real"}, {"min-values", "0"}, {"max-values", "3"}, {"def-values", "1"},
                         {"is-discrete", "true"}, {"visual-name", "Mode"}});
    activeBridge("mode-bridge", "plugin.modMain.mode");
    CUIParam* p = knobParam({{"bridge", "ui.mode-bridge"}});
    CUIParamController* c = controller();
    const struct {
        double start;
        double delta;
        double expected;
    } cases[] = {{1, 1.0, 2}, {1, 0.02, 2}, {1, 0.01, 0}, {1, 0.0, 0}, {2, -1.0, 1}, {3, 1.0, 3}, {0, -1.0, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.start) + " " + std::to_string(k.delta));
        p->setRealValue(0, &k.start);
        pump();
        c->shift(k.delta, 0, 1, true);
        pump();
        EXPECT_DOUBLE_EQ(value("mode"), k.expected);
    }
}

// Resets: one history step per element, through the ui-param's bridge.
TEST_F(UIParamController, Resets) {
    kor::CParamBridgeAudio* b = activeBridge("bands-bridge", "plugin.modMain.bands");
    knobParam({{"bridge", "ui.bands-bridge"}});
    CUIParamController* c = controller();
    // Values away from the defaults.
    const double values[5] = {0.5, 0.5, 0.5, 0.5, 0.5};
    b->setAutomationValues(0, 0, 5, values, false);
    pump();
    size_t from = mark();
    c->reset(2, 1);
    EXPECT_EQ(types(from), (std::vector<int>{0, 8, 2}));
    EXPECT_EQ(sent(from).at(1), "8 0 2 #1");
    pump();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    from = mark();
    c->reset(-1, -1);
    const std::vector<int> kinds = types(from);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 8), 5);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 2), 5);
    pump();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{6, 7})) << "one step per element";
    EXPECT_EQ(engineValues("bands", 0), (std::vector<double>{1, 2, 3, 4, 5}));
}

// Manual values: clamped, and only inside a manual gesture.
TEST_F(UIParamController, ManualValues) {
    knobParam();
    CUIParamController* c = controller();
    mouseTo(150, 300);
    size_t from = mark();
    c->setValueManually(0.5);
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    c->setValueManually(0.5);
    c->finish(true);
    EXPECT_EQ(sent(from), Texts{});
    c->start(CUIParamController::cmManual, 0, 1, nullptr);
    c->setValueManually(1.2);
    c->setValueManually(-0.5);
    c->finish(true);
    EXPECT_EQ(sent(from), (Texts{"0 #1 Dry mix change (1) 0 -1", "7 #1 0:0+1 1", "7 #1 0:0+1 0", "2 #1 "}));
}

// finish twice, a start while a gesture holds its bracket, and an editor closed
// mid-drag: every gesture is submitted exactly once.
TEST_F(UIParamController, GesturesAlwaysEnd) {
    knobParam();
    CUIParamController* c = controller();
    mouseTo(150, 300);
    size_t from = mark();
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    mouseBy(-10);
    c->move(false, false, false);
    c->finish(true);
    c->finish(true);
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2}));
    EXPECT_EQ(GetCursorRecord().hideLevel, 0);

    from = mark();
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    mouseBy(-10);
    c->move(false, false, false);
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2})) << "the first gesture is submitted";
    mouseBy(-10);
    c->move(false, false, false);
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2, 0, 7}));
    pump();

    // The editor closes while the second drag holds its record: the record is
    // submitted and the host's gesture ends.
    editor->close();
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{3, 4}));
    EXPECT_EQ(std::count(core.gestures.begin(), core.gestures.end(), "end plugin.modMain.mix 0 0"), 3);
}

// The four scale events: a scaling drag by "start-scale", "advance-scale" and
// "finish-scale", and one "scale" of a whole group.
TEST_F(UIParamController, ScaleEvents) {
    activeBridge("bands-bridge", "plugin.modMain.bands");
    knobParam({{"bridge", "ui.bands-bridge"}});
    CUIParamController* c = controller();
    // bands 1..5 of 0..100: automation 0.01 .. 0.05, axis 0.03.
    kor::CMap<CString, kor::CAttribute> args;
    args.insertNode("scale")->value.setDouble(2.0);
    EXPECT_EQ(takeChain(c->runEvent("scale", args)), Lines{});
    pump();
    const std::vector<double> doubled = engineValues("bands", 0);
    const double expected[5] = {0, 1, 3, 5, 7};
    ASSERT_EQ(doubled.size(), 5u);
    for (int e = 0; e < 5; ++e)
        EXPECT_NEAR(doubled[e], expected[e], 1e-9) << e;
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));

    mouseTo(150, 300);
    kor::CMap<CString, kor::CAttribute> none;
    EXPECT_EQ(takeChain(c->runEvent("start-scale", none)), Lines{});
    EXPECT_EQ(c->startValues.getCount(), 5);
    EXPECT_EQ(c->changeMode, CUIParamController::cmScale);
    const std::vector<double> before = engineValues("bands", 0);
    mouseBy(-100);
    EXPECT_EQ(takeChain(c->runEvent("advance-scale", none)), Lines{});
    EXPECT_EQ(takeChain(c->runEvent("finish-scale")), Lines{});
    pump();
    // The axis is the middle of the values' range, 0 .. 0.07.
    const std::vector<double> scaled = engineValues("bands", 0);
    ASSERT_EQ(scaled.size(), 5u);
    for (int e = 0; e < 5; ++e)
        EXPECT_NEAR(scaled[e], 100 * std::max(0.0, 0.035 + (before[e] / 100 - 0.035) * (1 + 100 * dragFactor())),
                    1e-9)
            << e;
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{2, 3}));
}

// Without a ui-param every operation does nothing and each call logs the lookup.
TEST_F(UIParamController, WithoutAUIParamNothingHappens) {
    CUIParamController* c = controller({{"ui-param", "^nothing"}});
    mouseTo(150, 300);
    const size_t from = mark();
    c->start(CUIParamController::cmOffset, 0, 1, nullptr);
    EXPECT_FALSE(c->gestureActive);
    EXPECT_DOUBLE_EQ(c->move(false, false, false), 0.0);
    c->shift(1.0, 0, 1, false);
    c->scale(2.0, -1, -1);
    c->reset(-1, -1);
    c->setValueManually(0.5);
    c->finish(true);
    EXPECT_EQ(sent(from), Texts{});
    EXPECT_EQ(c->uiParam, nullptr);
}

} // namespace
} // namespace kortest
