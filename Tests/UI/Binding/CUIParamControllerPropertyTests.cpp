// A property of the value controller: random drags (plain and fine moves, the
// cursor held back when it strays), wheel steps before and during them and wheel
// steps on their own, against a model that keeps the values at the press, the
// pixels travelled and the factors. Every value the engine ends with equals the
// model's (1e-12), every gesture that sends values is exactly one record on the
// wire, and the engine's history grows by one step per gesture (wheel steps in a
// row on the element joining into one).
#include "UI/Binding/ControllerFixture.h"

#include <algorithm>
#include <random>

namespace kortest {
namespace {

using kor::CUIParam;
using kor::CUIParamController;

class ControllerProperty : public ControllerFixture {
protected:
    // The undo ids of the records opened (0) and submitted (2) since `from`, and
    // whether every change (7) went into the one record open.
    struct Wire {
        std::vector<int> opened, submitted;
        bool changesInOpenRecord = true;
        int changes = 0;
    };
    Wire wire(size_t from) {
        Wire w;
        int open = -1;
        for (size_t i = from; i < editor->connector->sent.size(); ++i) {
            const link::Bytes& m = editor->connector->sent[i];
            switch (link::typeOf(m)) {
            case 0:
                open = link::int32At(m, 4);
                w.opened.push_back(open);
                break;
            case 2:
                w.submitted.push_back(link::int32At(m, 4));
                open = -1;
                break;
            case 7:
                ++w.changes;
                w.changesInOpenRecord = w.changesInOpenRecord && open != -1 && link::int32At(m, 8) == open;
                break;
            default:
                break;
            }
        }
        return w;
    }
    static double clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
};

TEST_F(ControllerProperty, DragsAndWheelStepsMatchTheModel) {
    CUIParam* p = knobParam();
    CUIParamController* c = controller();
    const double dragFactor = settings->m_dragFactor;
    const double wheelFactor = settings->m_mouseWheelFactor;
    const double shiftFactor = settings->m_shiftKeyFactor;
    // The history holds 32 records; it is checked while it has room.
    const int historyRoom = 30;

    std::mt19937 random(20261214);
    double value = 0.0;    // the engine's value as the model has it
    int steps = 0;         // history steps the model expects
    bool lastWasWheel = false;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t from = mark();
        const int before = undoPositionAndCount()[0];
        const bool drag = random() % 3 != 0;

        auto wheel = [&](bool inGesture, bool holding, double& startValue) {
            const double delta = random() % 2 ? 1.0 : -1.0;
            const bool fine = random() % 2;
            c->shift(delta, 0, 1, fine);
            pump();
            if (holding)
                return;
            const double step = delta * wheelFactor * (fine ? shiftFactor : 1.0);
            value = clamp01(value + step);
            if (inGesture)
                startValue += step;
            if (!lastWasWheel)
                ++steps;
            lastWasWheel = true;
        };

        if (!drag) {
            double unused = 0.0;
            wheel(false, false, unused);
            const Wire w = wire(from);
            EXPECT_EQ(w.opened.size(), 1u);
            EXPECT_EQ(w.submitted, w.opened);
            EXPECT_TRUE(w.changesInOpenRecord);
        } else {
            mouseTo(120 + random() % 160, 200 + random() % 180);
            c->start(CUIParamController::cmOffset, 0, 1, nullptr);
            double startValue = value;
            double travel = 0.0;
            bool moved = false;
            const int actions = random() % 7;
            const size_t gestureFrom = mark();
            for (int a = 0; a < actions; ++a) {
                if (random() % 4 == 0) {
                    wheel(true, moved, startValue);
                    continue;
                }
                const bool fine = random() % 2;
                const double target = std::clamp(cursorY() + static_cast<int>(random() % 121) - 60.0, 110.0, 390.0);
                const double dy = target - cursorY();
                mouseBy(dy);
                travel += (fine ? shiftFactor : 1.0) * dy;
                const double expected = clamp01(startValue - travel * dragFactor);
                EXPECT_NEAR(c->move(fine, false, false), expected, 1e-12);
                moved = true;
                value = expected;
            }
            const size_t releaseFrom = mark();
            c->finish(true);
            pump();
            if (moved) {
                ++steps;
                lastWasWheel = false;
                // The drag's own record: opened before its first value, submitted at
                // the release, every value of the drag in it.
                const Wire all = wire(gestureFrom);
                ASSERT_FALSE(all.opened.empty());
                EXPECT_EQ(all.submitted.back(), all.opened.back());
                EXPECT_EQ(wire(releaseFrom).submitted.size(), 1u);
            } else {
                EXPECT_TRUE(wire(releaseFrom).submitted.empty()) << "a press without a move opens no record";
            }
            const Wire w = wire(from);
            EXPECT_EQ(w.submitted, w.opened);
            EXPECT_TRUE(w.changesInOpenRecord);
        }
        EXPECT_NEAR(engineMix(), value, 1e-12);
        EXPECT_NEAR(p->getAutomationValue(0), value, 1e-12);
        const int after = undoPositionAndCount()[0];
        if (after < historyRoom)
            EXPECT_EQ(after, steps) << "one history step per gesture";
        else if (before < historyRoom)
            EXPECT_GE(after, before);
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace kortest
