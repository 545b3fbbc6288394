/*
 * Runs timers and posted events for one loop on its creating thread. Its clock is kept in
 * nanoseconds: it stands still and is moved by advance, or it follows the steady clock while run
 * is active. Timers are owned Timer objects whose address serves as their reference;
 * earliestTimerDueBy picks the next one, and fire reschedules it before calling its procedure.
 * Posted events wait in two queues under postLock_, which also guards the stop flag and backs the
 * condition variable run sleeps on. A process-wide registry lists every live loop so the free
 * functions can find a timer's loop from its reference.
 */
#include "Platform/EventLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Longest delay or interval that is kept as a time; anything longer never comes due in
// the life of a process and counts as "forever".
constexpr double kLongestSeconds = 1.0e9;
constexpr int64_t kNsPerSecond = 1000000000;

// kLongestSeconds times kNsPerSecond is 1.0e18, well below the int64_t limit of about 9.2e18, so
// every clamped delay converts without overflow; the result is rounded to the nearest nanosecond.
int64_t secondsToNs(double seconds) { return std::llround(seconds * static_cast<double>(kNsPerSecond)); }

// The steady clock never goes back, so the clock of run only moves forward.
int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every live loop, so that a timer reference alone can be removed. Never destroyed, so
// that timers may still be removed by static destructors at exit.
struct LoopRegistry {
    std::mutex lock;
    std::vector<EventLoop*> loops;
};

LoopRegistry& registry() {
    static LoopRegistry* loops = new LoopRegistry;
    return *loops;
}

} // namespace

// A timer is considered only while armed; an unarmed timer stays installed, is skipped by
// earliestTimerDueBy, and keeps its interval until setNextFireTime arms it again.
struct EventLoop::Timer {
    EventLoop* loop;
    uint64_t serial; // installation order, to order timers due at the same time
    EventLoopTimerUPP proc;
    void* userData;
    double interval; // seconds; 0 fires once
    bool armed;
    int64_t anchorNs; // the first due time after installation or after setNextFireTime
    int64_t firings;  // firings since the anchor
    int64_t dueNs;

    // The reference handed out is the Timer's own address; findTimer and loopHolding only compare
    // it against installed timers.
    EventLoopTimerRef ref() { return reinterpret_cast<EventLoopTimerRef>(this); }

    // Resetting firings makes later repeating due times count from this new anchor.
    void arm(int64_t atNs) {
        armed = true;
        anchorNs = atNs;
        firings = 0;
        dueNs = atNs;
    }
};

// Registration lets loopHolding map a bare timer reference to this loop, but only on the thread
// recorded here.
EventLoop::EventLoop() : thread_(MPCurrentTaskID()) {
    LoopRegistry& all = registry();
    std::lock_guard<std::mutex> hold(all.lock);
    all.loops.push_back(this);
}

// Unregistering under the registry lock keeps loopHolding from reaching a destroyed loop; the
// timers die with timers_.
EventLoop::~EventLoop() {
    LoopRegistry& all = registry();
    std::lock_guard<std::mutex> hold(all.lock);
    all.loops.erase(std::remove(all.loops.begin(), all.loops.end(), this), all.loops.end());
}

EventLoop& EventLoop::main() {
    static EventLoop* mainLoop = new EventLoop;
    return *mainLoop;
}

int64_t EventLoop::nowNs() const {
    // The real-time clock continues from the manual value at the start of run: realBaseNs_ of 2e9
    // with 0.5 s elapsed gives 2.5e9.
    if (realTime_.load())
        return realBaseNs_ + (wallClockNs() - realStartNs_);
    return manualNs_.load();
}

// For example, 2.5e9 ns reads as 100002.5 s.
EventTime EventLoop::now() const { return kClockStart + static_cast<double>(nowNs()) / kNsPerSecond; }

EventLoop::Timer* EventLoop::findTimer(EventLoopTimerRef ref) const {
    for (const auto& timer : timers_)
        if (timer->ref() == ref)
            return timer.get();
    return nullptr;
}

OSStatus EventLoop::installTimer(EventTimerInterval fireDelay, EventTimerInterval interval, EventLoopTimerUPP proc,
                                 void* userData, EventLoopTimerRef* outTimer) {
    // NaN is refused because every range test below is false for it, so it would silently become
    // an unarmed one-shot timer.
    if (!proc || !outTimer || std::isnan(fireDelay) || std::isnan(interval))
        return paramErr;
    auto timer = std::make_unique<Timer>();
    timer->loop = this;
    // Serials only increase, so among timers due at once the earlier installed fires first.
    timer->serial = nextTimerSerial_++;
    timer->proc = proc;
    timer->userData = userData;
    // An interval of zero, negative, infinite or above kLongestSeconds gives a one-shot timer.
    timer->interval = interval > 0.0 && interval <= kLongestSeconds ? interval : 0.0;
    timer->armed = false;
    // A negative or over-long delay, such as kEventDurationForever, leaves the timer installed but
    // unarmed; a delay of 0.25 at clock 1e9 makes it due at 1.25e9.
    if (fireDelay >= 0.0 && fireDelay <= kLongestSeconds)
        timer->arm(nowNs() + secondsToNs(fireDelay));
    *outTimer = timer->ref();
    timers_.push_back(std::move(timer));
    return noErr;
}

OSStatus EventLoop::removeTimer(EventLoopTimerRef ref) {
    auto found = std::find_if(timers_.begin(), timers_.end(), [ref](const auto& t) { return t->ref() == ref; });
    if (found == timers_.end())
        return paramErr;
    // This destroys the Timer; fire reads nothing from it after the procedure returns, so a
    // procedure may remove its own timer.
    timers_.erase(found);
    return noErr;
}

OSStatus EventLoop::setNextFireTime(EventLoopTimerRef ref, EventTimerInterval nextFire) {
    Timer* timer = findTimer(ref);
    if (!timer || std::isnan(nextFire))
        return paramErr;
    // Same range rules as installTimer; out of range disarms the timer but keeps it installed.
    if (nextFire >= 0.0 && nextFire <= kLongestSeconds)
        timer->arm(nowNs() + secondsToNs(nextFire));
    else
        timer->armed = false;
    return noErr;
}

// Linear scan for the armed timer with the smallest due time not after limitNs, ties to the lower
// serial. Timers due at 5e9 with serials 3 and 7 and a limit of 6e9 give serial 3; none qualifying
// gives null.
EventLoop::Timer* EventLoop::earliestTimerDueBy(int64_t limitNs) const {
    Timer* best = nullptr;
    for (const auto& timer : timers_) {
        if (!timer->armed || timer->dueNs > limitNs)
            continue;
        if (!best || timer->dueNs < best->dueNs || (timer->dueNs == best->dueNs && timer->serial < best->serial))
            best = timer.get();
    }
    return best;
}

void EventLoop::fire(Timer* timer) {
    // Schedule the next firing before the call, so that the procedure may set another
    // fire time or remove the timer (which deletes it) without the loop touching it
    // afterwards.
    const int64_t firedAt = timer->dueNs;
    if (timer->interval > 0.0) {
        const double intervalNs = timer->interval * static_cast<double>(kNsPerSecond);
        // Each due time is counted from the anchor, so rounding never accumulates.
        ++timer->firings;
        // Anchor 1e9 with a 0.4 s interval: the third firing is due at 1e9 + llround(3 × 4e8) =
        // 2.2e9.
        timer->dueNs = timer->anchorNs + std::llround(static_cast<double>(timer->firings) * intervalNs);
        if (realTime_.load()) {
            // A loop that fell behind the wall clock skips the missed firings.
            const int64_t now = nowNs();
            if (timer->dueNs <= now) {
                // Anchor 0, interval 1 s, now 3.5e9: firings becomes 3 + 1 = 4 and dueNs 4e9, so
                // the firings at 1e9, 2e9 and 3e9 are not made up.
                timer->firings = static_cast<int64_t>(static_cast<double>(now - timer->anchorNs) / intervalNs) + 1;
                timer->dueNs = timer->anchorNs + std::llround(static_cast<double>(timer->firings) * intervalNs);
            }
        }
        // An interval below half a nanosecond rounds to a step of 0; without this bump the timer
        // would be due again at the same instant and advance would never leave its loop.
        if (timer->dueNs <= firedAt)
            timer->dueNs = firedAt + 1;
    } else {
        // A one-shot timer is disarmed before its call, so the procedure may arm it again with
        // setNextFireTime.
        timer->armed = false;
    }
    EventLoopTimerUPP proc = timer->proc;
    void* userData = timer->userData;
    proc(timer->ref(), userData);
}

// An empty handler is dropped. High and above go to high_; standard, low and any other value go to
// standard_.
void EventLoop::post(std::function<void()> handler, EventPriority priority, const void* owner) {
    if (!handler)
        return;
    {
        std::lock_guard<std::mutex> hold(postLock_);
        (priority >= kEventPriorityHigh ? high_ : standard_).push_back(PostedEvent{std::move(handler), owner});
    }
    // Wakes a run that is sleeping; its wait checks the queues under postLock_.
    wake_.notify_all();
}

size_t EventLoop::removePostedEvents(const void* owner) {
    std::lock_guard<std::mutex> hold(postLock_);
    size_t removed = 0;
    for (auto* queue : {&high_, &standard_}) {
        // remove_if keeps the order of the remaining events: [a(x), b(y), c(x)] with owner x
        // leaves [b] and counts 2.
        auto kept = std::remove_if(queue->begin(), queue->end(), [owner](const PostedEvent& e) { return e.owner == owner; });
        removed += static_cast<size_t>(queue->end() - kept);
        queue->erase(kept, queue->end());
    }
    return removed;
}

size_t EventLoop::postedEventCount() const {
    std::lock_guard<std::mutex> hold(postLock_);
    return high_.size() + standard_.size();
}

bool EventLoop::handleOnePostedEvent() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(postLock_);
        auto& queue = !high_.empty() ? high_ : standard_;
        if (queue.empty())
            return false;
        handler = std::move(queue.front().handler);
        queue.pop_front();
    }
    // The handler runs without the lock, so it may post, remove events or call stop without
    // deadlocking.
    handler();
    return true;
}

void EventLoop::handlePostedEvents() {
    // This also handles events that the handlers themselves post.
    while (handleOnePostedEvent()) {
    }
}

void EventLoop::advance(EventTime seconds) {
    // realTime_ is true only inside run, so an advance made from a handler during run does
    // nothing.
    if (realTime_.load())
        return; // the wall clock drives the loop while it runs
    // Negative, zero and NaN spans become 0; anything longer than kLongestSeconds is cut to it.
    const double span = seconds > 0.0 ? std::min(seconds, kLongestSeconds) : 0.0;
    // The end is fixed before any handler runs, so timers they install fire here only if due
    // within this span.
    const int64_t endNs = manualNs_.load() + secondsToNs(span);
    handlePostedEvents();
    // From clock 0, advance(1.0) with a timer of delay and interval 0.4 fires at 4e8 and 8e8; the
    // next, at 1.2e9, lies past the end, and the clock is left at 1e9.
    while (Timer* timer = earliestTimerDueBy(endNs)) {
        // The clock only moves forward; a timer already overdue fires at the current time.
        if (timer->dueNs > manualNs_.load())
            manualNs_.store(timer->dueNs);
        fire(timer);
        handlePostedEvents();
    }
    manualNs_.store(endNs);
}

void EventLoop::run() {
    {
        std::lock_guard<std::mutex> hold(postLock_);
        // A stop made before run is consumed here, and run returns without switching to real time.
        if (stopRequested_) {
            stopRequested_ = false;
            return;
        }
    }
    realBaseNs_ = manualNs_.load();
    realStartNs_ = wallClockNs();
    realTime_.store(true);
    running_.store(true);
    auto stopped = [this] {
        std::lock_guard<std::mutex> hold(postLock_);
        return stopRequested_;
    };
    // Each pass handles one event or one timer and then checks stop, so posted events go before
    // due timers and stop takes effect between any two.
    while (!stopped()) {
        if (handleOnePostedEvent())
            continue;
        if (Timer* timer = earliestTimerDueBy(nowNs())) {
            fire(timer);
            continue;
        }
        // Nothing to do now: sleep until the next timer comes due, an event is posted
        // or stop() is called.
        std::unique_lock<std::mutex> hold(postLock_);
        auto woken = [this] { return stopRequested_ || !high_.empty() || !standard_.empty(); };
        // Timers never signal wake_, so the wait is bounded by the next due time; an overdue timer
        // gives a wait of 0.
        if (Timer* next = earliestTimerDueBy(INT64_MAX))
            wake_.wait_for(hold, std::chrono::nanoseconds(std::max<int64_t>(next->dueNs - nowNs(), 0)), woken);
        else
            wake_.wait(hold, woken);
    }
    // The clock is saved so that advance and now continue from where run stopped.
    manualNs_.store(nowNs());
    realTime_.store(false);
    running_.store(false);
    std::lock_guard<std::mutex> hold(postLock_);
    // Clearing the request that ended this run keeps the next run from returning at once.
    stopRequested_ = false;
}

void EventLoop::stop() {
    {
        std::lock_guard<std::mutex> hold(postLock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

EventLoopRef GetMainEventLoop() { return &EventLoop::main(); }

// Only the main loop's thread is checked.
EventLoopRef GetCurrentEventLoop() {
    EventLoop& mainLoop = EventLoop::main();
    return mainLoop.thread() == MPCurrentTaskID() ? &mainLoop : nullptr;
}

EventTime GetCurrentEventTime() { return EventLoop::main().now(); }

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer) {
    if (!inEventLoop)
        return paramErr;
    return inEventLoop->installTimer(inFireDelay, inInterval, inTimerProc, inTimerData, outTimer);
}

namespace {

// The loop of the calling thread that holds the timer. The reference is only compared,
// never followed, so a stale one is refused rather than read.
EventLoop* loopHolding(EventLoopTimerRef timer) {
    LoopRegistry& all = registry();
    std::lock_guard<std::mutex> hold(all.lock);
    for (EventLoop* loop : all.loops)
        if (loop->thread() == MPCurrentTaskID() && loop->holds(timer))
            return loop;
    return nullptr;
}

} // namespace

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
    // Only loops of the calling thread are searched, so a timer of another thread's loop, or one
    // already removed, gives paramErr.
    EventLoop* loop = loopHolding(inTimer);
    return loop ? loop->removeTimer(inTimer) : paramErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
    EventLoop* loop = loopHolding(inTimer);
    return loop ? loop->setNextFireTime(inTimer, inNextFire) : paramErr;
}

void RunApplicationEventLoop() { EventLoop::main().run(); }

void QuitApplicationEventLoop() { EventLoop::main().stop(); }
