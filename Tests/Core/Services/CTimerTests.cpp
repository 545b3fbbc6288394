// The timer object under the main loop's test clock.
#include "Support/ObjectEvents.h"

#include <cmath>

#include "Core/Objects/CStdEventBridge.h"
#include "Core/Services/CTimer.h"

namespace kortest {
namespace {

// timersBefore is the main loop's timer count after SetUp. Tests compare against it to check that
// a timer adds exactly one loop timer or none, and that release removes it.
class TimerTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        ObjectTreeTest::SetUp();
        root = makeRoot();
        owner = make<CStdEventBridge>(root, "ui:ui-event-bridge", "ui");
        listener = make<CTestListener>(owner, "test:listener", "listener");
        timersBefore = GetMainEventLoop()->timerCount();
    }

    CTimer* timer(std::initializer_list<std::pair<const char*, const char*>> values) {
        const CMap<CString, CAttribute> map = attrs(values);
        CTimer* t = make<CTimer>(owner, "core:timer", "timer", &map);
        // Each "tick" from the timer's full name calls the listener's "on-ping", which appends one
        // entry to listener->calls. ticks() counts those entries.
        listener->listenObject(t->getFullName(), "tick", "on-ping");
        return t;
    }
    size_t ticks() const { return listener->calls.size(); }
    // Moves the main loop's test clock forward and runs every timer that falls due in that span.
    void advance(double seconds) { GetMainEventLoop()->advance(seconds); }

    CObject* root = nullptr;
    CStdEventBridge* owner = nullptr;
    CTestListener* listener = nullptr;
    size_t timersBefore = 0;
};

TEST_F(TimerTest, FpsGivesThatManyTicksPerSecondOnTheLoopThread) {
    CTimer* t = timer({{"fps", "60"}});
    EXPECT_DOUBLE_EQ(t->getInterval(), 1.0 / 60.0);
    EXPECT_TRUE(t->isInstalled());
    // At 60 fps the ticks are due at 1/60, 2/60 … 60/60 s. The extra 0.005 s keeps the 60th tick,
    // due at exactly 1.0 s, inside the span.
    advance(1.005);
    EXPECT_EQ(ticks(), 60u);
    EXPECT_EQ(listener->calls[0].thread, GetMainEventLoop()->thread());
    EXPECT_EQ(argText(listener->calls[0].args, "sender"), "ui.timer");
    EXPECT_EQ(argText(listener->calls[0].args, "event-name"), "tick");
}

// The ticks are due at 0.5, 1.0 and 1.5 s. So after 0.49 s there are none, after 0.51 s one, and
// after 1.51 s three.
TEST_F(TimerTest, IntervalGivesTheFirstTickOneIntervalAfterInstallation) {
    timer({{"interval", "0.5"}});
    advance(0.49);
    EXPECT_EQ(ticks(), 0u);
    advance(0.02);
    EXPECT_EQ(ticks(), 1u);
    advance(1.0);
    EXPECT_EQ(ticks(), 3u);
}

TEST_F(TimerTest, RatesAtOrBelowTheMinimumGiveThirtyTicksPerSecond) {
    // Zero, negative, tiny and unparsable rates all fall back to 30 fps. Each timer is released
    // inside the loop, so only one is ever installed.
    for (const char* value : {"0", "-5", "0.0001", "abc", "0,0001"}) {
        SCOPED_TRACE(value);
        CTimer* t = timer({{"fps", value}});
        EXPECT_DOUBLE_EQ(t->getInterval(), 1.0 / 30.0);
        t->release();
    }
    CTimer* t = timer({{"interval", "-1"}});
    EXPECT_DOUBLE_EQ(t->getInterval(), 1.0 / 30.0);
    listener->calls.clear();
    // With the interval of 1/30 s, 1.01 s covers the ticks at 1/30 … 30/30 s, which is 30 ticks.
    advance(1.01);
    EXPECT_EQ(ticks(), 30u);
}

TEST_F(TimerTest, SlowRateGivesAnIntervalAboveOneSecond) {
    CTimer* t = timer({{"fps", "0.5"}});
    // The interval is 1 / fps, so 0.5 fps gives 2.0 s.
    EXPECT_DOUBLE_EQ(t->getInterval(), 2.0);
}

TEST_F(TimerTest, TimerWithNeitherAttributeNeverTicks) {
    // A timer with neither fps nor interval is never added to the loop, so no time span makes it
    // tick.
    CTimer* t = timer({});
    EXPECT_FALSE(t->isInstalled());
    EXPECT_EQ(GetMainEventLoop()->timerCount(), timersBefore);
    advance(5.0);
    EXPECT_EQ(ticks(), 0u);
}

TEST_F(TimerTest, IntervalWinsWhenBothAreGivenTogether) {
    // The interval of 0.25 s is used instead of the 0.1 s that fps 10 would give, and only one
    // loop timer is installed.
    CTimer* t = timer({{"fps", "10"}, {"interval", "0.25"}});
    EXPECT_DOUBLE_EQ(t->getInterval(), 0.25);
    EXPECT_EQ(GetMainEventLoop()->timerCount(), timersBefore + 1);
}

TEST_F(TimerTest, SettingTheSameRateAgainKeepsThePhase) {
    CTimer* t = timer({{"fps", "10"}});
    advance(0.05);
    // Setting the same rate again does not restart the timer, so the tick due at 0.1 s still
    // arrives. A restart at 0.05 s would have moved it to 0.15 s, and the count would be 0.
    EXPECT_EQ(t->setAttribute("fps", "10", true), 0u);
    advance(0.06); // the tick due at 0.1 still comes
    EXPECT_EQ(ticks(), 1u);
}

TEST_F(TimerTest, ANewRateRestartsTheTimerFromTheChange) {
    CTimer* t = timer({{"fps", "10"}});
    advance(0.05);
    // The new interval restarts the timer from 0.05 s, so the first tick falls at 0.25 s. That
    // gives no tick by 0.24 s and one by 0.26 s, with still only one loop timer.
    EXPECT_EQ(t->setAttribute("interval", "0.2", true), 0u);
    EXPECT_EQ(GetMainEventLoop()->timerCount(), timersBefore + 1);
    advance(0.19);
    EXPECT_EQ(ticks(), 0u);
    advance(0.02);
    EXPECT_EQ(ticks(), 1u);
}

TEST_F(TimerTest, ReleaseRemovesTheTimer) {
    CTimer* t = timer({{"fps", "30"}});
    advance(0.1);
    const size_t before = ticks();
    EXPECT_GT(before, 0u);
    t->release();
    EXPECT_EQ(GetMainEventLoop()->timerCount(), timersBefore);
    advance(1.0);
    // After release no more ticks arrive, however far the clock moves.
    EXPECT_EQ(ticks(), before);
}

TEST_F(TimerTest, FailingListenerIsLoggedAndTheTimerGoesOn) {
    CTimer* t = timer({{"interval", "0.1"}});
    listener->unlistenAll(); // a failing listener stops the direct calls after it
    CTestListener* failing = make<CTestListener>(owner, "test:listener", "failing");
    failing->listenObject(t->getFullName(), "tick", "on-fail");
    RecordingConsole console;
    // Ticks at 0.1, 0.2 and 0.3 s each call the failing listener. Each failure is logged with the
    // timer's path "ui.timer", and the timer keeps running.
    advance(0.35);
    EXPECT_EQ(failing->calls.size(), 3u);
    EXPECT_GE(console.lines().size(), 3u);
    EXPECT_TRUE(anyLineContains(console.lines(), "listener failed"));
    EXPECT_TRUE(anyLineContains(console.lines(), "// ui.timer"));
}

TEST_F(TimerTest, TickReachesListenersOfAnotherTreeOnlyWhenTheyListen) {
    CTimer* t = timer({{"interval", "0.1"}});
    CObject* otherRoot = makeRoot();
    CStdEventBridge* otherOwner = make<CStdEventBridge>(otherRoot, "ui:ui-event-bridge", "ui");
    CTestListener* stranger = make<CTestListener>(otherOwner, "test:listener", "listener");
    stranger->listenObject(t->getFullName(), "tick", "on-ping"); // same full name, other server
    // Both trees have a "ui.timer" path, but at 0.1 s only the listener in the timer's own tree
    // receives the tick.
    advance(0.15);
    EXPECT_EQ(ticks(), 1u);
    EXPECT_EQ(stranger->calls.size(), 0u);
}

} // namespace
} // namespace kortest
