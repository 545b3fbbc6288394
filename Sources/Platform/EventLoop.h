#pragma once
// The main event loop: one loop on the main thread with timers, posted events of two
// priorities and a clock of absolute time in seconds.
//
// Timers and the handling of posted events run on the loop's thread only. Posting is
// thread-safe and may be done from any thread; the event then runs on the loop's thread.
//
// Two ways of driving the same loop:
// - tests call advance(seconds): the clock stands still except that advance moves it
//   to each due timer in turn, fires that timer and handles the posted events before
//   the next one; nothing depends on the wall clock;
// - the host calls run(), which follows the wall clock until stop() is called.
//
// The clock starts far above 1.0 s, as an absolute time does, so that code which
// compares a time against 0 or subtracts a stored time never meets a small value.
#include "Platform/MacTypes.h"
#include "Platform/Multiprocessing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

typedef double EventTime;          // seconds
typedef double EventTimerInterval; // seconds

constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = kEventDurationSecond / 1000;
constexpr EventTime kEventDurationNoWait = 0.0;
// As a fire delay or next fire time: the timer does not fire until it is set again.
constexpr EventTime kEventDurationForever = -1.0;

// Priorities of posted events. Within a priority, events are handled in the order they
// were posted; every high-priority event is handled before any standard one. Lower
// values than standard count as standard.
typedef SInt16 EventPriority;
enum : EventPriority {
    kEventPriorityLow = 0,
    kEventPriorityStandard = 1,
    kEventPriorityHigh = 2,
};

class EventLoop;
typedef EventLoop* EventLoopRef;

struct OpaqueEventLoopTimerRef;
typedef OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

class EventLoop {
public:
    // The clock's value when a loop is created.
    static constexpr EventTime kClockStart = 100000.0;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The process's main loop, bound to the thread that first asks for it. It lives
    // until the process ends (never destroyed, so timers may be removed from static
    // destructors).
    static EventLoop& main();

    // The thread that runs this loop: the one that created it.
    MPTaskID thread() const { return thread_; }

    // Absolute time in seconds. May be read from any thread.
    EventTime now() const;

    // Timers (loop thread only). A fire delay or interval that is negative counts as
    // kEventDurationForever and 0 respectively; an interval of 0 fires once.
    OSStatus installTimer(EventTimerInterval fireDelay, EventTimerInterval interval, EventLoopTimerUPP proc,
                          void* userData, EventLoopTimerRef* outTimer);
    OSStatus removeTimer(EventLoopTimerRef timer);
    OSStatus setNextFireTime(EventLoopTimerRef timer, EventTimerInterval nextFire);
    size_t timerCount() const { return timers_.size(); }
    bool holds(EventLoopTimerRef timer) const { return findTimer(timer) != nullptr; }

    // Queues an event for the loop's thread; thread-safe. The owner tags the event so
    // that removePostedEvents can take back what an object posted before it goes away.
    void post(std::function<void()> handler, EventPriority priority = kEventPriorityStandard,
              const void* owner = nullptr);
    // Drops every queued event posted with this owner (an event already running is not
    // affected); returns how many were dropped. Thread-safe.
    size_t removePostedEvents(const void* owner);
    size_t postedEventCount() const;

    // Deterministic driving (loop thread): handles the posted events, then fires every
    // timer due within the next `seconds` in order of due time (ties in order of
    // installation), moving the clock to each due time and handling the posted events
    // after each firing, and finally sets the clock to the end of the span.
    // advance(0) handles the posted events and fires the timers due now.
    void advance(EventTime seconds);

    // Real-time driving (loop thread): from now on the clock follows the wall clock.
    // Handles posted events and fires timers as they come due until stop() is called.
    void run();
    // Ends run() (at once if called before it, so a run that follows returns at once);
    // thread-safe.
    void stop();
    bool isRunning() const { return running_.load(); }

private:
    struct Timer;

    int64_t nowNs() const;
    Timer* findTimer(EventLoopTimerRef ref) const;
    Timer* earliestTimerDueBy(int64_t limitNs) const;
    void fire(Timer* timer);
    bool handleOnePostedEvent();
    void handlePostedEvents();

    MPTaskID thread_;
    std::vector<std::unique_ptr<Timer>> timers_;
    uint64_t nextTimerSerial_ = 0;

    // Manual clock: nanoseconds since the loop's start. In real-time mode the clock is
    // realBaseNs_ plus the wall clock's elapsed time since realStart_.
    std::atomic<int64_t> manualNs_{0};
    std::atomic<bool> realTime_{false};
    int64_t realBaseNs_ = 0;
    int64_t realStartNs_ = 0;

    struct PostedEvent {
        std::function<void()> handler;
        const void* owner;
    };
    mutable std::mutex postLock_;
    std::condition_variable wake_;
    std::deque<PostedEvent> high_;
    std::deque<PostedEvent> standard_;
    bool stopRequested_ = false; // guarded by postLock_
    std::atomic<bool> running_{false};
};

// The platform's names, on the loops above.
EventLoopRef GetMainEventLoop();
// The main loop when called on its thread; null on any other thread (no other thread
// runs a loop).
EventLoopRef GetCurrentEventLoop();
// The clock of the main loop.
EventTime GetCurrentEventTime();

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);

// Runs the main loop in real time until QuitApplicationEventLoop.
void RunApplicationEventLoop();
void QuitApplicationEventLoop();
