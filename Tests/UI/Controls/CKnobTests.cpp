// The knob in an editor window on the loopback link: the radial rule, hits on its
// circles, linear and radial drags, the double-click reset, the element and the
// activity, the linked knob, the wheel, the hover labels and a cancelled press,
// each read back from the engine's values, its history and the host's gestures.
#include <cmath>

#include "UI/Controls/KnobFixture.h"

namespace kortest {
namespace {

using kor::CKnob;

class Knob : public KnobFixture {};

// The template's zones 0.89 .. 0.60 and zones 0 .. 0.
TEST(KnobRadialRule, ZonesTable) {
    struct Case {
        double p, zs, ze, value;
    };
    const Case cases[] = {
        {0.25, 0.89, 0.60, 0.36 / 0.71},   // straight up
        {0.89, 0.89, 0.60, 0.0},           // the travel's start
        {0.60, 0.89, 0.60, 1.0},           // its end, exactly
        {0.80, 0.89, 0.60, 0.0},           // the gap's half next to the start
        {0.70, 0.89, 0.60, 1.0},           // the gap's half next to the end
        {0.745, 0.89, 0.60, 1.0},          // the gap's middle counts to the end
        {0.99999, 0.89, 0.60, 0.10999 / 0.71}, // just above the left edge
        {0.00001, 0.89, 0.60, 0.11001 / 0.71}, // just below it
        {0.3, 0.0, 0.0, 0.3},              // zones 0 and 0: the turn itself
        {0.95, 0.0, 0.0, 0.95},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CKnob::radialValue(c.p, c.zs, c.ze), c.value, 1e-12) << c.p << " " << c.zs << " " << c.ze;
    EXPECT_NEAR(CKnob::radialValue(0.25, 0.89, 0.60), 0.5070, 5e-5);
}

// The knob's layout from its 70 × 74 area: centre, radii and turn positions.
TEST_F(Knob, LayoutAndTurnPositions) {
    CKnob* knob = makeKnob("knob", 100, 40);
    ASSERT_NE(knob, nullptr);
    EXPECT_DOUBLE_EQ(knob->centerXPx, 35.0);
    EXPECT_DOUBLE_EQ(knob->centerYPx, 0.45 * 74);
    EXPECT_DOUBLE_EQ(knob->innerRadiusPx, 0.27 * 70);
    EXPECT_DOUBLE_EQ(knob->outerRadiusPx, 0.44 * 70);
    const double cx = knob->centerXPx, cy = knob->centerYPx;
    EXPECT_NEAR(knob->turnPosition(cx, cy - 10), 0.25, 1e-12);
    EXPECT_NEAR(knob->turnPosition(cx + 10, cy), 0.5, 1e-12);
    EXPECT_NEAR(knob->turnPosition(cx, cy + 10), 0.75, 1e-12);
    // Without an image set there is no range: nothing to draw.
    EXPECT_GT(knob->rangeFirst, knob->rangeLast);
    EXPECT_EQ(knob->controller->getFullName(), knob->getFullName() + kor::CString(".ui-param-controller"));
    EXPECT_NE(knob->knobLabels, nullptr);
    EXPECT_EQ(knob->uiParam->bridge, mixBridge);
}

// Radial mode: a press on the ring straight up jumps to 0.5070 as one change; a
// press in the gap's start half gives 0, in its end half 1; a press exactly on
// the inner circle counts as the ring, one on the outer circle is ignored.
TEST_F(Knob, RadialPressesAndHits) {
    settings->setAttribute(kor::CString("radial-knob-mode"), kor::CString("true"), true);
    ASSERT_TRUE(settings->m_radialKnobMode);
    CKnob* knob = makeKnob("knob", 100, 40);
    const double cx = knob->centerXPx, cy = knob->centerYPx, r = knob->innerRadiusPx;
    mouseTo(110, 300);
    size_t from = mark();
    press(knob, cx, cy - (r + 2));
    EXPECT_EQ(knob->dragMode, 2);
    release(knob);
    pump();
    EXPECT_NEAR(valueOf(knob), 0.36 / 0.71, 1e-9);
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2}));
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.mix 0 0", "end plugin.modMain.mix 0 0"}));

    // The gap at the bottom: left of its middle (p > 0.745) is the start side.
    const double a = 2 * M_PI * (0.80 - 0.5), b = 2 * M_PI * (0.70 - 0.5);
    press(knob, cx + (r + 2) * std::cos(a), cy + (r + 2) * std::sin(a));
    release(knob);
    pump();
    EXPECT_NEAR(valueOf(knob), 0.0, 1e-12);
    press(knob, cx + (r + 2) * std::cos(b), cy + (r + 2) * std::sin(b));
    release(knob);
    pump();
    EXPECT_NEAR(valueOf(knob), 1.0, 1e-12);

    // Exactly on the inner circle: the ring (radial), not the inner disc (linear).
    press(knob, cx, cy - r);
    EXPECT_EQ(knob->dragMode, 2);
    release(knob);
    pump();
    EXPECT_NEAR(valueOf(knob), 0.36 / 0.71, 1e-9);
    // Just inside it: the disc drags linearly even in radial mode.
    press(knob, cx, cy - r + 0.5);
    EXPECT_EQ(knob->dragMode, 1);
    release(knob);
    // Exactly on the outer circle: nothing at all.
    from = mark();
    const size_t gestures = core.gestures.size();
    press(knob, cx - knob->outerRadiusPx, cy);
    EXPECT_EQ(knob->dragMode, 0);
    release(knob);
    pump();
    EXPECT_EQ(types(from), std::vector<int>{});
    EXPECT_EQ(core.gestures.size(), gestures);
}

// In radial mode, moving across the left edge (turn 1 to 0) moves the value
// continuously; the shown value follows each move.
TEST_F(Knob, RadialDragAcrossTheLeftEdge) {
    settings->setAttribute(kor::CString("radial-knob-mode"), kor::CString("true"), true);
    CKnob* knob = makeKnob("knob", 100, 40);
    const double cx = knob->centerXPx, cy = knob->centerYPx, r = knob->innerRadiusPx + 3;
    mouseTo(110, 300);
    auto at = [&](double p) { return std::pair{cx + r * std::cos(2 * M_PI * (p - 0.5)), cy + r * std::sin(2 * M_PI * (p - 0.5))}; };
    auto [x0, y0] = at(0.98);
    press(knob, x0, y0);
    double last = (0.98 - 0.89) / 0.71;
    for (double p : {0.99, 0.995, 0.0005, 0.01, 0.02}) {
        auto [x, y] = at(p);
        drag(knob, 0, 'L', {}, x, y);
        const double expected = CKnob::radialValue(std::fmod(p, 1.0), 0.89, 0.60);
        EXPECT_NEAR(knob->shownValue, expected, 1e-9) << p;
        EXPECT_GT(knob->shownValue, last) << p;
        EXPECT_LT(knob->shownValue - last, 0.03) << p;
        last = knob->shownValue;
    }
    release(knob);
    pump();
    EXPECT_NEAR(valueOf(knob), last, 1e-9);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
}

// A linear drag: one record, the values, the submit and one host gesture; the
// knob shows what the controller returns. A double-click resets and starts no
// gesture.
TEST_F(Knob, LinearDragAndDoubleClick) {
    CKnob* knob = makeKnob("knob", 100, 40);
    mouseTo(110, 300);
    size_t from = mark();
    press(knob, 35, 33);
    EXPECT_EQ(knob->dragMode, 1);
    for (int i = 0; i < 10; ++i)
        drag(knob, -10, 'L');
    EXPECT_NEAR(knob->shownValue, 100 * settings->m_dragFactor, 1e-12);
    release(knob);
    EXPECT_EQ(knob->dragMode, 0);
    pump();
    std::vector<int> expected = {0};
    expected.insert(expected.end(), 10, 7);
    expected.push_back(2);
    EXPECT_EQ(types(from), expected);
    EXPECT_NEAR(valueOf(knob), 100 * settings->m_dragFactor, 1e-12);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
    EXPECT_NEAR(knob->shownValue, valueOf(knob), 1e-15);

    press(knob, 35, 33, {{"is-double-click", "true"}});
    EXPECT_EQ(knob->dragMode, 0);
    EXPECT_FALSE(knob->controller->gestureActive);
    release(knob);
    pump();
    EXPECT_NEAR(valueOf(knob), 0.0, 1e-15);
    EXPECT_NEAR(knob->shownValue, 0.0, 1e-15);
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{2, 3}));
}

// A cancelled press ends the gesture as a release does: the record is submitted
// and the host's gesture ends.
TEST_F(Knob, CancelMidDragSubmitsTheStep) {
    CKnob* knob = makeKnob("knob", 100, 40);
    mouseTo(110, 300);
    const size_t from = mark();
    press(knob, 35, 33);
    drag(knob, -20, 'L');
    EXPECT_EQ(takeChain(knob->runEvent(kor::CString("mouse-cancel"))), Lines{});
    EXPECT_EQ(knob->dragMode, 0);
    EXPECT_FALSE(knob->controller->gestureActive);
    pump();
    EXPECT_EQ(types(from), (std::vector<int>{0, 7, 2}));
    EXPECT_EQ(core.gestures, (std::vector<std::string>{"begin plugin.modMain.mix 0 0", "end plugin.modMain.mix 0 0"}));
    EXPECT_EQ(undoPositionAndCount(), (std::vector<int>{1, 2}));
}

// The shown value follows the parameter; a change within 2.220446049250313e-16
// is none. "element" -1 disables the knob and blocks its gestures; back at 0 it
// is enabled and shows the value at once.
TEST_F(Knob, ShownValueElementAndActivity) {
    CKnob* knob = makeKnob("knob", 100, 40);
    double v = 0.25;
    knob->uiParam->setAutomationValue(0, &v);
    pump();
    EXPECT_NEAR(knob->shownValue, 0.25, 1e-15);
    knob->isRedrawAll = 0;
    knob->shownValue = 0.25 + 2e-16;
    EXPECT_EQ(takeChain(knob->updateParamState(knob->uiParam, 0, 0)), Lines{});
    EXPECT_EQ(knob->shownValue, 0.25 + 2e-16);
    EXPECT_EQ(knob->isRedrawAll, 0);
    knob->shownValue = 0.25 + 1e-15;
    EXPECT_EQ(takeChain(knob->updateParamState(knob->uiParam, 0, 0)), Lines{});
    EXPECT_EQ(knob->shownValue, 0.25);
    EXPECT_EQ(knob->isRedrawAll, 1);

    EXPECT_FALSE(knob->getIsDisabled());
    EXPECT_EQ(takeChain(knob->setAttribute(kor::CString("element"), kor::CString("-1"), true)), Lines{});
    EXPECT_TRUE(knob->getIsDisabled());
    mouseTo(110, 300);
    const size_t from = mark();
    press(knob, 35, 33);
    EXPECT_EQ(knob->dragMode, 0);
    release(knob);
    EXPECT_EQ(takeChain(send(knob, "mouse-wheel", {{"delta", "1"}})), Lines{});
    pump();
    EXPECT_EQ(types(from), std::vector<int>{});

    v = 0.75;
    knob->uiParam->setAutomationValue(0, &v);
    pump();
    EXPECT_NEAR(knob->shownValue, 0.25, 1e-15);
    EXPECT_EQ(takeChain(knob->setAttribute(kor::CString("element"), kor::CString("0"), true)), Lines{});
    EXPECT_FALSE(knob->getIsDisabled());
    EXPECT_NEAR(knob->shownValue, 0.75, 1e-15);
}

// An inactive ui-param (its bridge has no parameter) disables the knob and
// shows 0.
TEST_F(Knob, InactiveParameterDisables) {
    bridge("idle-bridge", "");
    CKnob* knob = makeKnob("knob", 100, 40, {{"bridge", "ui.idle-bridge"}});
    ASSERT_NE(knob, nullptr);
    EXPECT_FALSE(knob->uiParam->checkActiveState());
    EXPECT_TRUE(knob->getIsDisabled());
    EXPECT_EQ(knob->shownValue, 0.0);
}

// The mouse wheel steps the value, finer with shift; with ctrl the linked knob is
// stepped too, at this knob's element.
TEST_F(Knob, WheelAndLinkedWheel) {
    CKnob* other = makeKnob("other", 200, 40, {{"bridge", "ui.xover-bridge"}});
    CKnob* knob = makeKnob("knob", 100, 40, {{"linked-knob", "ui.main.other"}});
    const double start = valueOf(other);
    EXPECT_EQ(takeChain(send(knob, "mouse-wheel", {{"delta", "1"}})), Lines{});
    pump();
    EXPECT_NEAR(valueOf(knob), settings->m_mouseWheelFactor, 1e-12);
    EXPECT_NEAR(valueOf(other), start, 1e-15);
    EXPECT_EQ(knob->linkedKnob, other);
    EXPECT_EQ(takeChain(send(knob, "mouse-wheel", {{"delta", "1"}, {"is-shift", "true"}})), Lines{});
    pump();
    const double fine = settings->m_mouseWheelFactor * settings->m_shiftKeyFactor;
    EXPECT_NEAR(valueOf(knob), settings->m_mouseWheelFactor + fine, 1e-12);
    EXPECT_EQ(takeChain(send(knob, "mouse-wheel", {{"delta", "-1"}, {"is-ctrl", "true"}})), Lines{});
    pump();
    EXPECT_NEAR(valueOf(knob), fine, 1e-12);
    EXPECT_NEAR(valueOf(other), start - settings->m_mouseWheelFactor, 1e-12);
}

// Linked gestures: ctrl engages the linked knob in the same direction; releasing
// ctrl mid-drag lets it go; the right button drives it always, the opposite way
// with ctrl (a flip restarts it where it stands), and "is-link-inversed" swaps
// the sense of ctrl.
TEST_F(Knob, LinkedDrags) {
    struct Case {
        const char* name;
        bool inversed;
        char button;
        bool ctrl;
        double sense; // the linked knob's travel per unit of this knob's; 0: not moved
    };
    const Case cases[] = {
        {"left", false, 'L', false, 0.0},   {"left+ctrl", false, 'L', true, 1.0},
        {"right", false, 'R', false, 1.0},  {"right+ctrl", false, 'R', true, -1.0},
        {"inv right", true, 'R', false, -1.0}, {"inv right+ctrl", true, 'R', true, 1.0},
        {"inv left+ctrl", true, 'L', true, 1.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string a = "a" + std::to_string(n), b = "b" + std::to_string(n++);
        CKnob* other = makeKnob(b.c_str(), 200, 40, {{"bridge", "ui.xover-bridge"}});
        CKnob* knob = makeKnob(a.c_str(), 100, 40,
                               {{"linked-knob", "ui.main." + b}, {"is-link-inversed", c.inversed ? "true" : "false"}});
        double half = 0.5;
        other->uiParam->setAutomationValue(0, &half);
        knob->uiParam->setAutomationValue(0, &half);
        pump();
        mouseTo(110, 300);
        const Args mods = c.ctrl ? Args{{"is-ctrl", "true"}} : Args{};
        press(knob, 35, 33, mods, c.button == 'L' ? "mouse-press" : "mouse-press-r");
        for (int i = 0; i < 5; ++i)
            drag(knob, -20, c.button, mods);
        release(knob, c.button == 'L' ? "mouse-release" : "mouse-release-r");
        pump();
        const double moved = valueOf(knob) - 0.5;
        EXPECT_NEAR(moved, 100 * settings->m_dragFactor, 1e-9) << c.name;
        EXPECT_NEAR(valueOf(other) - 0.5, c.sense * moved, 1e-9) << c.name;
        EXPECT_FALSE(knob->isLinkActive) << c.name;
        EXPECT_EQ(other->dragMode, 0) << c.name;
        EXPECT_FALSE(other->controller->gestureActive) << c.name;
    }
}

// Ctrl pressed during a right drag flips the linked knob and restarts it from
// where it stands: it went up with the first moves and comes down with the rest.
TEST_F(Knob, CtrlFlipsARightDragWhereItStands) {
    CKnob* other = makeKnob("other", 200, 40, {{"bridge", "ui.xover-bridge"}});
    CKnob* knob = makeKnob("knob", 100, 40, {{"linked-knob", "ui.main.other"}});
    double half = 0.5;
    other->uiParam->setAutomationValue(0, &half);
    knob->uiParam->setAutomationValue(0, &half);
    pump();
    mouseTo(110, 300);
    press(knob, 35, 33, {}, "mouse-press-r");
    for (int i = 0; i < 3; ++i)
        drag(knob, -10, 'R');
    const double step = 10 * settings->m_dragFactor;
    EXPECT_FALSE(knob->isLinkInverted);
    // The engine's reply: the bridges know where the linked knob stands.
    pump();
    EXPECT_NEAR(valueOf(other), 0.5 + 3 * step, 1e-9);
    for (int i = 0; i < 2; ++i)
        drag(knob, -10, 'R', {{"is-ctrl", "true"}});
    EXPECT_TRUE(knob->isLinkInverted);
    EXPECT_TRUE(knob->isLinkActive);
    release(knob, "mouse-release-r");
    pump();
    EXPECT_NEAR(valueOf(knob), 0.5 + 5 * step, 1e-9);
    // Up by 3 steps; restarted there by the flip, down by the travel since.
    EXPECT_NEAR(valueOf(other), 0.5 + 3 * step - 2 * step, 1e-9);
}

// A knob whose link names itself is unlinked; two knobs linked to each other
// drive one another without recursion, and a gesture never restarts its leader.
TEST_F(Knob, SelfLinkAndLinkCycle) {
    CKnob* self = makeKnob("self", 100, 40, {{"linked-knob", "ui.main.self"}});
    mouseTo(110, 300);
    press(self, 35, 33, {{"is-ctrl", "true"}});
    EXPECT_EQ(self->linkedKnob, nullptr);
    EXPECT_FALSE(self->isLinkActive);
    drag(self, -10, 'L', {{"is-ctrl", "true"}});
    release(self);
    pump();
    EXPECT_NEAR(valueOf(self), 10 * settings->m_dragFactor, 1e-9);

    CKnob* a = makeKnob("a", 100, 140, {{"linked-knob", "ui.main.b"}, {"bridge", "ui.xover-bridge"}});
    CKnob* b = makeKnob("b", 200, 140, {{"linked-knob", "ui.main.a"}});
    const double aStart = valueOf(a), bStart = valueOf(b);
    press(a, 35, 33, {}, "mouse-press-r");
    EXPECT_TRUE(a->isLinkActive);
    EXPECT_EQ(b->dragMode, 1);
    EXPECT_EQ(b->linkedKnob, a);
    EXPECT_FALSE(b->isLinkActive);
    drag(a, -10, 'R');
    release(a, "mouse-release-r");
    pump();
    EXPECT_NEAR(valueOf(a) - aStart, 10 * settings->m_dragFactor, 1e-9);
    EXPECT_NEAR(valueOf(b) - bStart, 10 * settings->m_dragFactor, 1e-9);
    EXPECT_EQ(b->dragMode, 0);
}

// Hover: entering shows the labels when "show-knob-labels" is on; leaving hides
// them whatever it says.
TEST_F(Knob, HoverShowsTheLabels) {
    CKnob* knob = makeKnob("knob", 100, 40);
    ASSERT_NE(knob->knobLabels, nullptr);
    const kor::CString show("show");
    EXPECT_EQ(takeChain(knob->runEvent(kor::CString("mouse-enter"))), Lines{});
    EXPECT_TRUE(knob->knobLabels->isStateActive(show));
    EXPECT_EQ(takeChain(knob->runEvent(kor::CString("mouse-exit"))), Lines{});
    EXPECT_FALSE(knob->knobLabels->isStateActive(show));
    settings->setAttribute(kor::CString("show-knob-labels"), kor::CString("false"), true);
    EXPECT_EQ(takeChain(knob->runEvent(kor::CString("mouse-enter"))), Lines{});
    EXPECT_FALSE(knob->knobLabels->isStateActive(show));
    EXPECT_EQ(takeChain(knob->knobLabels->setState(show, true)), Lines{});
    EXPECT_EQ(takeChain(knob->runEvent(kor::CString("mouse-exit"))), Lines{});
    EXPECT_FALSE(knob->knobLabels->isStateActive(show));
}

// The colour slots: the view's colour, its "Indicator" colour and the swatch's
// entry by "color-index".
TEST_F(Knob, ColourSlots) {
    CKnob* knob = makeKnob("knob", 100, 40, {{"color-index", "3"}});
    kor::CViewColors* colors = knob->getColors();
    ASSERT_NE(colors, nullptr);
    ASSERT_GE(colors->slotNames.getCount(), 3);
    EXPECT_EQ(str(colors->slotNames[0]), "");
    EXPECT_EQ(str(colors->slotNames[1]), "Indicator");
    EXPECT_EQ(str(colors->slotNames[2]), "/Custom4");
    EXPECT_EQ(str(colors->resolveName(colors->slotNames[1], kor::CString())), "KnobIndicator");
    CKnob* none = makeKnob("none", 200, 40, {{"color-index", "9"}});
    EXPECT_EQ(str(none->getColors()->slotNames[2]), "/");
}

} // namespace
} // namespace kortest
