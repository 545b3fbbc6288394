// Announcements made on the real-time thread while another thread holds the
// collector's announcement lock across its listeners: the render thread returns
// without waiting for them, and its announcement reaches the listeners later,
// nothing lost (at the next render call, or before the parameter's next
// announcement), with the values as they then stand.
#include <thread>
#include <utility>
#include <vector>

#include "Core/Foundation/CMemoryBlockPoolAllocator.h"
#include "Support/ParamTestSupport.h"
#include "Support/RealTimeThread.h"
#include "Support/Watchdog.h"

using namespace kor;
using namespace kortest;

namespace {

class RealTimeAnnouncement : public ::testing::Test {
protected:
    RealTimeAnnouncement() {
        CAudioParamDef* def = tree.define("gain", {{"converter", "real"},
                                                   {"min-values", "0"},
                                                   {"max-values", "10"},
                                                   {"def-values", "1"}});
        busy = tree.collector->getParam("plugin.modMain.modDeepThump.busy");
        meter = tree.collector->getParam("plugin.modMain.modDeepThump.meter");
        busy->assignParamInfo(def->info, nullptr, CAudioParamDist());
        meter->assignParamInfo(def->info, nullptr, CAudioParamDist());
        blocker.setBridgeBase(tree.collector, busy);
    }

    void set(CAudioParam* parameter, double value, const void* source) {
        const std::vector<double> values{value};
        CAudioParamChangeData change = realChange(*parameter, 0, 0, values, false);
        change.source = source;
        CAudioEventList events;
        CAudioParamDist dist;
        dist.eventList = &events;
        parameter->setElements(change, nullptr, dist);
        events.releaseEvents();
    }

    // The main thread's change of busy, stopped inside its listener: it holds the
    // announcement lock until release.
    void holdAnnouncementLock() {
        blocker.arm();
        holder = std::thread([this] { set(busy, 5, &mainSource); });
        Watchdog watchdog("the main thread's listener starts", std::chrono::seconds(20));
        blocker.waitUntilInside();
    }
    void releaseAnnouncementLock() {
        blocker.release();
        Watchdog watchdog("the main thread's listeners end", std::chrono::seconds(20));
        holder.join();
    }

    ParamTree tree;
    CAudioParam* busy = nullptr;
    CAudioParam* meter = nullptr;
    BlockingListener blocker;
    std::thread holder;
    const int mainSource = 0;
    const int renderSource = 0;
};

TEST_F(RealTimeAnnouncement, RenderThreadLeavesItsAnnouncementAndItArrivesLater) {
    struct Case {
        const char* deliveredBy;
        bool byRenderCall;
    } cases[] = {{"the next render call", true}, {"the parameter's next announcement", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deliveredBy);
        ListenerDouble listener(tree.collector, meter);
        holdAnnouncementLock();
        // Two changes while the lock is held: the render thread returns from each.
        onRealTimeThread("the render thread announces while another thread holds the lock", [&] {
            set(meter, 7, &renderSource);
            set(meter, 8, &renderSource);
        });
        EXPECT_EQ(groupValues(meter->values, 0), (std::vector<double>{8}));
        EXPECT_TRUE(listener.heard.empty());
        releaseAnnouncementLock();
        EXPECT_TRUE(listener.heard.empty());

        if (c.byRenderCall) {
            onRealTimeThread("the next render call", [&] { tree.collector->distributeEvents(0.0); });
            // The last value, as the render thread's change.
            ASSERT_EQ(listener.heard.size(), 1u);
            EXPECT_EQ(listener.heard[0].sender, &renderSource);
            EXPECT_EQ(listener.heard[0].group, 0);
            EXPECT_EQ(listener.heard[0].values, (std::vector<double>{8}));
            EXPECT_TRUE(listener.heard[0].hadScope);
            // Made once: a later call announces nothing again.
            onRealTimeThread("a later render call", [&] { tree.collector->distributeEvents(0.0); });
            EXPECT_EQ(listener.heard.size(), 1u);
        } else {
            // The main thread's change of the same parameter comes after the one left.
            set(meter, 3, &mainSource);
            ASSERT_EQ(listener.heard.size(), 2u);
            EXPECT_EQ(listener.heard[0].sender, &renderSource);
            EXPECT_EQ(listener.heard[0].values, (std::vector<double>{3}));
            EXPECT_EQ(listener.heard[1].sender, &mainSource);
            EXPECT_EQ(listener.heard[1].values, (std::vector<double>{3}));
            onRealTimeThread("the next render call", [&] { tree.collector->distributeEvents(0.0); });
            EXPECT_EQ(listener.heard.size(), 2u);
        }
    }
}

TEST_F(RealTimeAnnouncement, DescriptionLeftIsAnnouncedBeforeTheValues) {
    CAudioParam* fresh = tree.collector->getParam("plugin.modMain.modDeepThump.fresh");
    ListenerDouble listener(tree.collector, fresh);
    CAudioParamInfo description;
    description.copyFrom(meter->info);
    holdAnnouncementLock();
    onRealTimeThread("the render thread describes a parameter while another thread holds the lock",
                   [&] { fresh->takeParamInfo(description, nullptr, CAudioParamDist()); });
    EXPECT_TRUE(listener.heard.empty());
    // Still held at the next render call: nothing is made, nothing waits.
    onRealTimeThread("a render call while the lock is held", [&] { tree.collector->distributeEvents(0.0); });
    EXPECT_TRUE(listener.heard.empty());
    releaseAnnouncementLock();

    onRealTimeThread("the next render call", [&] { tree.collector->distributeEvents(0.0); });
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0].group, CAudioParamChangeData::kResetGroup);
    EXPECT_EQ(listener.heard[1].group, 0);
    EXPECT_EQ(listener.heard[1].values, (std::vector<double>{1}));
}

// A host bridge that, at each notice, asks from another thread whether the
// parameter's lock is free, as a host's thread that sets the parameter would.
class LockProbingHost : public CAudioExtParamHostBridge {
public:
    explicit LockProbingHost(CAudioParam* parameter) : m_parameter(parameter) {}
    void setAutomationValue(int, double value) override {
        bool free = false;
        std::thread probe([&] {
            free = m_parameter->lock.tryEnter();
            if (free)
                m_parameter->lock.leave();
        });
        probe.join();
        notices.emplace_back(value, free);
    }
    std::vector<std::pair<double, bool>> notices;

private:
    CAudioParam* m_parameter;
};

TEST_F(RealTimeAnnouncement, AHostNoticeOfAnAnnouncementLeftRunsAfterTheParametersLockIsLeft) {
    // Host notices are deferred until the scope has left the parameter's lock,
    // also when a render call makes an announcement that was left: the host's
    // own thread may be waiting for that lock meanwhile.
    LockProbingHost host(meter);
    HostParamDouble hostParam(tree.collector, meter, &host, 0);
    holdAnnouncementLock();
    onRealTimeThread("the render thread announces while another thread holds the lock",
                   [&] { set(meter, 7, &renderSource); });
    EXPECT_TRUE(host.notices.empty());
    releaseAnnouncementLock();
    onRealTimeThread("the next render call", [&] { tree.collector->distributeEvents(0.0); });
    EXPECT_EQ(host.notices, (std::vector<std::pair<double, bool>>{{7.0, true}}));
}

} // namespace
