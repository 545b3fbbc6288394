/*
 * Drives EventLoop by hand through advance() to check its clock, its timers and its queue of
 * posted events, then through run() on the wall clock. TickRecorder is the callback data given to
 * InstallEventLoopTimer: its static proc logs each firing relative to the recorder's creation
 * time, then runs an optional action that tests use to remove timers or post events mid-dispatch.
 * The tests pin down the ordering rules: timers fire by due time and then by installation order,
 * posted events run by priority and then by posting order, posted events are drained before and
 * between timer firings, and events posted from other threads run on the loop's thread.
 */
#include "Platform/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the clock at each firing of a timer and runs an optional action after it.
struct TickRecorder {
    // This is not owned; the loop must outlive every firing of the recorder's timers.
    EventLoop* loop = nullptr;
    std::vector<double> times; // relative to `start`
    // It is taken at construction, so times are measured from when the recorder was made, not from
    // install.
    double start = 0.0;
    // It runs after the time is logged, so inside it times.size() already counts the current
    // firing.
    std::function<void(EventLoopTimerRef)> action;

    explicit TickRecorder(EventLoop& l) : loop(&l), start(l.now()) {}

    // data is the TickRecorder passed as user data by install.
    static void proc(EventLoopTimerRef timer, void* data) {
        auto* self = static_cast<TickRecorder*>(data);
        self->times.push_back(self->loop->now() - self->start);
        if (self->action)
            self->action(timer);
    }

    // EXPECT is used rather than ASSERT because the function returns a value. timer starts as
    // nullptr, so a failed install hands back nullptr.
    EventLoopTimerRef install(double delay, double interval) {
        EventLoopTimerRef timer = nullptr;
        // The recorder's address is the callback data, so the recorder must not move or be
        // destroyed while its timer is installed.
        EXPECT_EQ(InstallEventLoopTimer(loop, delay, interval, proc, this, &timer), noErr);
        EXPECT_NE(timer, nullptr);
        return timer;
    }
};

} // namespace

TEST(EventLoop, ClockStartsFarAboveOneSecondAndAdvancesExactly) {
    EventLoop loop;
    const double start = loop.now();
    // The clock starts at 1000 or more.
    EXPECT_GE(start, 1000.0);
    loop.advance(0.25);
    EXPECT_DOUBLE_EQ(loop.now() - start, 0.25);
    loop.advance(0.0);
    loop.advance(-3.0); // never backwards
    EXPECT_DOUBLE_EQ(loop.now() - start, 0.25);
}

TEST(EventLoop, RepeatingTimerFiresFirstAfterItsDelayThenEveryInterval) {
    EventLoop loop;
    TickRecorder rec(loop);
    rec.install(0.5, 0.5);
    // 0.49 is short of the 0.5 delay, and the next 0.01 reaches it exactly.
    loop.advance(0.49);
    EXPECT_TRUE(rec.times.empty());
    loop.advance(0.01);
    ASSERT_EQ(rec.times.size(), 1u);
    EXPECT_NEAR(rec.times[0], 0.5, 1e-9);
    // From 0.5, one more second passes the due times 1.0 and 1.5, and each fires once.
    loop.advance(1.0);
    ASSERT_EQ(rec.times.size(), 3u);
    EXPECT_NEAR(rec.times[1], 1.0, 1e-9);
    EXPECT_NEAR(rec.times[2], 1.5, 1e-9);
}

TEST(EventLoop, RatesGiveTheirTickCountsWithoutDrift) {
    struct Case {
        double interval;
        int perSecond;
    };
    // Intervals such as 1/7 and 1/30 have no exact binary form, yet 1001 seconds must still give
    // exactly perSecond*1001 firings, for example 7*1001 = 7007.
    for (Case c : {Case{1.0 / 30, 30}, Case{1.0 / 60, 60}, Case{0.1, 10}, Case{0.5, 2}, Case{1.0 / 7, 7}}) {
        SCOPED_TRACE(c.perSecond);
        EventLoop loop;
        TickRecorder rec(loop);
        rec.install(c.interval, c.interval);
        loop.advance(1.0);
        EXPECT_EQ(rec.times.size(), static_cast<size_t>(c.perSecond));
        // A thousand seconds later the count is still exact: due times do not drift.
        for (int i = 0; i < 1000; ++i)
            loop.advance(1.0);
        EXPECT_EQ(rec.times.size(), static_cast<size_t>(c.perSecond) * 1001);
        // Every 97th firing k is checked against (k+1)*interval, since the delay equals the
        // interval.
        for (size_t k = 0; k < rec.times.size(); k += 97)
            EXPECT_NEAR(rec.times[k], static_cast<double>(k + 1) * c.interval, 1e-6);
    }
}

TEST(EventLoop, OneShotAndImmediateTimers) {
    EventLoop loop;
    TickRecorder once(loop), now(loop);
    once.install(0.2, 0.0);
    // A zero delay fires on the next advance, even advance(0), while the 0.2 delay waits.
    now.install(0.0, 0.0);
    loop.advance(0.0);
    EXPECT_EQ(now.times.size(), 1u);
    EXPECT_TRUE(once.times.empty());
    loop.advance(5.0);
    EXPECT_EQ(once.times.size(), 1u);
    EXPECT_EQ(now.times.size(), 1u);
    EXPECT_EQ(loop.timerCount(), 2u); // fired timers stay installed until removed
}

TEST(EventLoop, TimersFireInDueOrderThenInstallationOrder) {
    EventLoop loop;
    std::vector<std::string> order;
    TickRecorder a(loop), b(loop), c(loop);
    // Each label holds the clock in tenths mod 100; comparing against base below makes the large
    // starting clock irrelevant.
    a.action = [&](EventLoopTimerRef) { order.push_back("a@" + std::to_string(std::lround(loop.now() * 10) % 100)); };
    b.action = [&](EventLoopTimerRef) { order.push_back("b@" + std::to_string(std::lround(loop.now() * 10) % 100)); };
    c.action = [&](EventLoopTimerRef) { order.push_back("c@" + std::to_string(std::lround(loop.now() * 10) % 100)); };
    const long base = std::lround(loop.now() * 10) % 100;
    a.install(0.3, 0.0);
    b.install(0.1, 0.2); // 0.1, 0.3, 0.5
    c.install(0.3, 0.0);
    loop.advance(0.5);
    auto at = [&](const char* n, int tenths) { return std::string(n) + "@" + std::to_string((base + tenths) % 100); };
    // At 0.3, a, b and c are all due. a was installed before b and c after it, so the tie goes a,
    // b, c by installation order.
    EXPECT_EQ(order, (std::vector<std::string>{at("b", 1), at("a", 3), at("b", 3), at("c", 3), at("b", 5)}));
}

TEST(EventLoop, RemovedTimerNeverFiresAndStaleReferenceIsRefused) {
    EventLoop loop;
    TickRecorder rec(loop);
    EventLoopTimerRef timer = rec.install(0.1, 0.1);
    // 0.25 covers the due times 0.1 and 0.2.
    loop.advance(0.25);
    EXPECT_EQ(rec.times.size(), 2u);
    EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
    loop.advance(1.0);
    EXPECT_EQ(rec.times.size(), 2u);
    // Once removed, the reference is stale, and both calls refuse it with paramErr.
    EXPECT_EQ(RemoveEventLoopTimer(timer), paramErr);
    EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, 0.1), paramErr);
    EXPECT_EQ(RemoveEventLoopTimer(nullptr), paramErr);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(EventLoop, TimerMayRemoveItselfOrAnotherTimerDueAtTheSameTime) {
    EventLoop loop;
    TickRecorder self(loop), first(loop), victim(loop);
    self.action = [&](EventLoopTimerRef t) {
        // times already includes the current firing, so the timer removes itself during its third
        // firing, at 0.3.
        if (self.times.size() == 3) {
            EXPECT_EQ(RemoveEventLoopTimer(t), noErr);
        }
    };
    self.install(0.1, 0.1);
    EventLoopTimerRef victimRef = nullptr;
    // first runs before victim because both are due at 0.05 and first was installed earlier.
    // Removing victim mid-dispatch keeps it from firing.
    first.action = [&](EventLoopTimerRef) { EXPECT_EQ(RemoveEventLoopTimer(victimRef), noErr); };
    first.install(0.05, 0.0);
    victimRef = victim.install(0.05, 0.0); // due with `first`, installed after it
    loop.advance(1.0);
    EXPECT_EQ(self.times.size(), 3u);
    EXPECT_EQ(first.times.size(), 1u);
    EXPECT_TRUE(victim.times.empty());
}

TEST(EventLoop, NextFireTimeReanchorsAndForeverDisarms) {
    EventLoop loop;
    TickRecorder rec(loop);
    EventLoopTimerRef timer = rec.install(0.5, 0.5);
    loop.advance(0.5);
    ASSERT_EQ(rec.times.size(), 1u);
    // The next fire time counts from now (0.5), giving 0.7, and the 0.5 interval then carries on
    // from there to 1.2.
    EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, 0.2), noErr);
    loop.advance(0.8); // fires at 0.7 and 1.2
    ASSERT_EQ(rec.times.size(), 3u);
    EXPECT_NEAR(rec.times[1], 0.7, 1e-9);
    EXPECT_NEAR(rec.times[2], 1.2, 1e-9);
    // Forever disarms the timer without removing it, and a later finite time re-arms it.
    EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, kEventDurationForever), noErr);
    loop.advance(10.0);
    EXPECT_EQ(rec.times.size(), 3u);
    EXPECT_EQ(SetEventLoopTimerNextFireTime(timer, 0.0), noErr);
    loop.advance(0.0);
    EXPECT_EQ(rec.times.size(), 4u);
}

TEST(EventLoop, TimerInstalledForeverWaitsForANextFireTime) {
    EventLoop loop;
    TickRecorder rec(loop);
    // A forever delay keeps the timer installed but never due.
    EventLoopTimerRef timer = rec.install(kEventDurationForever, 0.1);
    loop.advance(5.0);
    EXPECT_TRUE(rec.times.empty());
    // Re-anchored 0.1 from now, the 0.1 interval resumes: 0.35 covers 0.1, 0.2 and 0.3.
    ASSERT_EQ(SetEventLoopTimerNextFireTime(timer, 0.1), noErr);
    loop.advance(0.35);
    EXPECT_EQ(rec.times.size(), 3u);
}

TEST(EventLoop, BadArgumentsAreRefused) {
    EventLoop loop;
    EventLoopTimerRef timer = nullptr;
    int dummy = 0;
    EXPECT_EQ(InstallEventLoopTimer(nullptr, 0.1, 0.1, TickRecorder::proc, &dummy, &timer), paramErr);
    EXPECT_EQ(InstallEventLoopTimer(&loop, 0.1, 0.1, nullptr, &dummy, &timer), paramErr);
    EXPECT_EQ(InstallEventLoopTimer(&loop, 0.1, 0.1, TickRecorder::proc, &dummy, nullptr), paramErr);
    EXPECT_EQ(InstallEventLoopTimer(&loop, NAN, 0.1, TickRecorder::proc, &dummy, &timer), paramErr);
    // No refused call leaves a timer behind.
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(EventLoop, TinyIntervalCannotStallTheClock) {
    EventLoop loop;
    TickRecorder rec(loop);
    rec.install(0.0, 1e-15);
    loop.advance(1e-6); // each firing comes at least a nanosecond after the last
    EXPECT_GE(rec.times.size(), 2u);
    // At least a nanosecond apart, 1e-6 seconds allows at most 1000 gaps after the first firing at
    // 0, so 1001 firings at most.
    EXPECT_LE(rec.times.size(), 1001u);
}

TEST(EventLoop, HighPriorityEventsFirstThenPostingOrder) {
    EventLoop loop;
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([&] { order.push_back(10); }, kEventPriorityHigh);
    loop.post([&] { order.push_back(2); }, kEventPriorityLow);
    loop.post([&] {
        order.push_back(11);
        // Posted while handling: a high event still goes before the waiting standard ones.
        loop.post([&] { order.push_back(12); }, kEventPriorityHigh);
        loop.post([&] { order.push_back(3); });
    }, kEventPriorityHigh);
    // Only four are queued; the two nested posts are added while 11 is handled.
    EXPECT_EQ(loop.postedEventCount(), 4u);
    EXPECT_TRUE(order.empty()); // nothing runs before the loop is driven
    loop.advance(0.0);
    // 10 and 11 are high and run in posting order. 12, posted during 11, goes before the waiting
    // standard 1. Then come low 2 and then 3, a standard event posted during handling that runs
    // after the already waiting low event.
    EXPECT_EQ(order, (std::vector<int>{10, 11, 12, 1, 2, 3}));
    EXPECT_EQ(loop.postedEventCount(), 0u);
}

TEST(EventLoop, PostedEventsAreHandledBetweenTimers) {
    EventLoop loop;
    std::vector<std::string> order;
    TickRecorder a(loop), b(loop);
    a.action = [&](EventLoopTimerRef) {
        order.push_back("a");
        loop.post([&] { order.push_back("event after a"); });
    };
    b.action = [&](EventLoopTimerRef) { order.push_back("b"); };
    a.install(0.1, 0.0);
    b.install(0.1, 0.0);
    loop.post([&] { order.push_back("queued before"); });
    loop.advance(0.2);
    // The event that a posts runs before b, although b is due at the same time.
    EXPECT_EQ(order, (std::vector<std::string>{"queued before", "a", "event after a", "b"}));
}

TEST(EventLoop, EventsPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
    EventLoop loop;
    constexpr int kThreads = 4, kPerThread = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offThread{0};
    // This is the test thread, which drives the loop below.
    const MPTaskID loopThread = MPCurrentTaskID();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                loop.post(
                    [&, t, i] {
                        if (MPCurrentTaskID() != loopThread)
                            ++offThread;
                        seen[t].push_back(i);
                    },
                    i % 2 ? kEventPriorityHigh : kEventPriorityStandard);
        });
    for (auto& t : threads)
        t.join();
    // The joins finish all posting, so one advance handles all 8000 events.
    loop.advance(0.0);
    EXPECT_EQ(offThread.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
        // Each thread's high events (odd) come first, each priority in posting order.
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(seen[t][i], i < kPerThread / 2 ? 2 * i + 1 : 2 * (i - kPerThread / 2)) << t << " " << i;
    }
}

TEST(EventLoop, RemovePostedEventsDropsOnlyThatOwnersEvents) {
    EventLoop loop;
    int a = 0, b = 0;
    int ownerA = 0, ownerB = 0;
    loop.post([&] { ++a; }, kEventPriorityHigh, &ownerA);
    loop.post([&] { ++b; }, kEventPriorityStandard, &ownerB);
    loop.post([&] { ++a; }, kEventPriorityStandard, &ownerA);
    // Only the two ownerA events, of different priorities, are dropped, and the call returns 2.
    EXPECT_EQ(loop.removePostedEvents(&ownerA), 2u);
    loop.advance(0.0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(EventLoop, RunFollowsTheWallClockUntilStoppedFromAnotherThread) {
    EventLoop loop;
    TickRecorder rec(loop);
    // The timer repeats every 2 ms of loop time while run() follows the wall clock.
    rec.install(0.0, 0.002);
    std::atomic<bool> handled{false};
    MPTaskID handledOn = 0;
    std::thread other([&] {
        // Waiting until run has started means the 20 ms sleep is spent inside run, which the 0.015
        // check below relies on.
        while (rec.loop->isRunning() == false)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.post([&] {
            handledOn = MPCurrentTaskID();
            handled = true;
            // stop is called from the handler, on the loop's own thread.
            loop.stop();
        });
    });
    const double before = loop.now();
    loop.run();
    other.join();
    EXPECT_TRUE(handled.load());
    EXPECT_EQ(handledOn, MPCurrentTaskID());
    EXPECT_FALSE(loop.isRunning());
    // 0.015 leaves slack below the 20 ms sleep.
    EXPECT_GE(loop.now() - before, 0.015);
    EXPECT_GE(rec.times.size(), 2u);
    for (size_t i = 1; i < rec.times.size(); ++i)
        EXPECT_GT(rec.times[i], rec.times[i - 1]);
    // Back on the manual clock, which carries on from where the wall clock left it.
    const double after = loop.now();
    loop.advance(1.0);
    EXPECT_DOUBLE_EQ(loop.now() - after, 1.0);
}

TEST(EventLoop, StopBeforeRunMakesTheNextRunReturnAtOnce) {
    EventLoop loop;
    loop.stop();
    loop.run(); // returns
    std::thread stopper([&] {
        while (!loop.isRunning())
            std::this_thread::yield();
        loop.stop();
    });
    loop.run(); // the stop was consumed: this run waits for the stopper
    stopper.join();
    EXPECT_FALSE(loop.isRunning());
}

TEST(EventLoop, MainLoopUnderThePlatformNames) {
    EventLoopRef mainLoop = GetMainEventLoop();
    ASSERT_NE(mainLoop, nullptr);
    // The main loop is the current loop only on this thread; another thread gets nullptr.
    EXPECT_EQ(GetCurrentEventLoop(), mainLoop);
    EventLoopRef fromOtherThread = mainLoop;
    std::thread([&] { fromOtherThread = GetCurrentEventLoop(); }).join();
    EXPECT_EQ(fromOtherThread, nullptr);

    // The main loop outlives this test, so the timer, whose data points at rec on this stack, is
    // removed before rec goes away.
    TickRecorder rec(*mainLoop);
    EventLoopTimerRef timer = rec.install(1.0 / 30, 1.0 / 30);
    // GetCurrentEventTime follows the main loop's clock, so it moves by exactly the advance.
    const double before = GetCurrentEventTime();
    mainLoop->advance(1.0);
    EXPECT_DOUBLE_EQ(GetCurrentEventTime() - before, 1.0);
    EXPECT_EQ(rec.times.size(), 30u);
    EXPECT_EQ(RemoveEventLoopTimer(timer), noErr);
}
