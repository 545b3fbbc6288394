// The event bridge of the user interface: events handed over on any thread reach
// the owner on the main loop's thread through the bridge's hidden window, each
// once and in order; unknown ids, a destroyed bridge and a missing window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Objects/CUIEventBridge.h"
#include "Platform/EventLoop.h"
#include "Platform/MacWindows.h"
#include "Platform/Multiprocessing.h"
#include "Support/ErrorChain.h"

namespace kortest {
namespace {

using kor::CAttribute;
using kor::CMap;
using kor::CString;
using kor::CUIEventBridge;

// An owner that records the value of "n" (and "thread") of every delivered map.
class RecordingOwner : public kor::CObjectEventBridgeHandler {
public:
    // One record per delivery: the sender's thread slot, the event number and the task that ran
    // the handler.
    struct Delivery {
        int thread;
        int n;
        MPTaskID on;
    };
    // The bridge calls this on delivery; it reads the two keys that event below always inserts.
    unsigned long processBridgeEvent(CMap<CString, CAttribute>& args) override {
        int thread = 0, n = -1;
        args.findNode("thread")->value.getInt(thread);
        args.findNode("n")->value.getInt(n);
        // The task id lets the tests check which thread ran the handler.
        deliveries.push_back({thread, n, MPCurrentTaskID()});
        if (onDelivery)
            onDelivery(deliveries.back());
        return 0;
    }
    std::vector<Delivery> deliveries;
    std::function<void(const Delivery&)> onDelivery;
};

// Builds an event map holding n and the sending thread's slot.
CMap<CString, CAttribute> event(int n, int thread = 0) {
    CMap<CString, CAttribute> args;
    args.insertNode("n")->value.setInt(n);
    args.insertNode("thread")->value.setInt(thread);
    return args;
}

// Runs what is posted until nothing is left.
void drain() {
    // Each advance runs posted work; the cap ends the loop after 100000 passes even if events keep
    // posting more.
    for (int i = 0; i < 100000 && GetMainEventLoop()->postedEventCount() > 0; ++i)
        GetMainEventLoop()->advance(0);
}

class UIEventBridgeTest : public ::testing::Test {
protected:
    // Draining on both ends keeps events left over from another test from being delivered here.
    void SetUp() override { drain(); }
    void TearDown() override { drain(); }
    RecordingOwner owner;
};

TEST_F(UIEventBridgeTest, EventsArriveOnTheMainThreadInOrderEachOnce) {
    CUIEventBridge bridge(&owner);
    ASSERT_NE(bridge.getWindow(), nullptr);
    // The bridge's window exists but is hidden.
    EXPECT_FALSE(IsWindowVisible(bridge.getWindow()));
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(bridge.bridgeEvent(event(n)), 0u);
    EXPECT_TRUE(owner.deliveries.empty()); // only the loop delivers
    // All three events wait in the bridge's queue until the loop runs.
    EXPECT_EQ(bridge.getQueuedCount(), 3);
    drain();
    ASSERT_EQ(owner.deliveries.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(owner.deliveries[n].n, n);
        // drain runs the loop on this thread, so each delivery carries this thread's task id.
        EXPECT_EQ(owner.deliveries[n].on, MPCurrentTaskID());
    }
    EXPECT_EQ(bridge.getQueuedCount(), 0);
}

TEST_F(UIEventBridgeTest, UnknownAndDeliveredIdsDoNothing) {
    CUIEventBridge bridge(&owner);
    // An id never handed out is ignored with success.
    EXPECT_EQ(bridge.handleEvent(12345), 0u);
    EXPECT_EQ(bridge.bridgeEvent(event(7)), 0u);
    EXPECT_EQ(bridge.handleEvent(0), 0u); // the first id, delivered here
    EXPECT_EQ(bridge.handleEvent(0), 0u);
    drain(); // its custom event finds nothing queued
    ASSERT_EQ(owner.deliveries.size(), 1u);
    EXPECT_EQ(owner.deliveries[0].n, 7);
}

TEST_F(UIEventBridgeTest, TheQueueHoldsItsOwnCopy) {
    CUIEventBridge bridge(&owner);
    {
        CMap<CString, CAttribute> args = event(1);
        EXPECT_EQ(bridge.bridgeEvent(args), 0u);
        // The change made after bridging must not reach the delivered value, since the queue
        // copied the map.
        args.findNode("n")->value.setInt(99);
    }
    drain();
    ASSERT_EQ(owner.deliveries.size(), 1u);
    EXPECT_EQ(owner.deliveries[0].n, 1);
}

TEST_F(UIEventBridgeTest, ADestroyedBridgeDropsItsQueueAndItsPostedEvents) {
    const size_t before = GetMainEventLoop()->postedEventCount();
    const int windows = GetLiveWindowCount();
    {
        CUIEventBridge bridge(&owner);
        EXPECT_EQ(GetLiveWindowCount(), windows + 1);
        EXPECT_EQ(bridge.bridgeEvent(event(1)), 0u);
        EXPECT_EQ(bridge.bridgeEvent(event(2)), 0u);
        // Each bridged event posts one custom event to the main loop.
        EXPECT_EQ(GetMainEventLoop()->postedEventCount(), before + 2);
    }
    EXPECT_EQ(GetLiveWindowCount(), windows);
    // Destroying the bridge removed both posted events and its window.
    EXPECT_EQ(GetMainEventLoop()->postedEventCount(), before);
    drain();
    EXPECT_TRUE(owner.deliveries.empty());
}

TEST_F(UIEventBridgeTest, AHandlerMayBridgeAgain) {
    CUIEventBridge bridge(&owner);
    owner.onDelivery = [&](const RecordingOwner::Delivery& d) {
        // Delivery 0 bridges 1, and so on up to 3; each new post raises the posted count, so drain
        // keeps running until the chain ends.
        if (d.n < 3)
            EXPECT_EQ(bridge.bridgeEvent(event(d.n + 1)), 0u);
    };
    EXPECT_EQ(bridge.bridgeEvent(event(0)), 0u);
    drain();
    ASSERT_EQ(owner.deliveries.size(), 4u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(owner.deliveries[n].n, n);
}

TEST_F(UIEventBridgeTest, WithoutItsWindowBridgingFails) {
    // Makes the creation of the bridge's window fail with a memory error.
    SetNextWindowCreationResult(memFullErr);
    CUIEventBridge bridge(&owner);
    EXPECT_EQ(bridge.getWindow(), nullptr);
    EXPECT_EQ(takeFirstErrorLine(bridge.bridgeEvent(event(1))),
              "Unable to bridge an event: the event bridge has no window.");
    // A failed bridge queues nothing.
    EXPECT_EQ(bridge.getQueuedCount(), 0);
    drain();
    EXPECT_TRUE(owner.deliveries.empty());
}

TEST_F(UIEventBridgeTest, FourThreadsOfTenThousandEventsEachAreDeliveredOnce) {
    constexpr int kThreads = 4;
    constexpr int kEvents = 10000;
    CUIEventBridge bridge(&owner);
    std::vector<std::thread> senders;
    // Each thread ORs into its own slot, so any failure leaves a nonzero value there.
    std::vector<unsigned long> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            for (int n = 0; n < kEvents; ++n)
                failures[t] |= bridge.bridgeEvent(event(n, t));
        });
    for (std::thread& s : senders)
        s.join();
    for (unsigned long f : failures)
        EXPECT_EQ(f, 0u);
    drain();
    ASSERT_EQ(owner.deliveries.size(), static_cast<size_t>(kThreads * kEvents));
    // Each thread's events arrive once each, in the order that thread sent them.
    std::vector<int> next(kThreads, 0);
    for (const RecordingOwner::Delivery& d : owner.deliveries) {
        // Within one thread the numbers must run 0, 1, 2 and on, with no gap or repeat, while
        // events from different threads may interleave freely.
        ASSERT_EQ(d.n, next[d.thread]) << "thread " << d.thread;
        ++next[d.thread];
    }
    EXPECT_EQ(bridge.getQueuedCount(), 0);
}

} // namespace
} // namespace kortest
