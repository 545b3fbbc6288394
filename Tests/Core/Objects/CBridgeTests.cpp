// Publish and subscribe links whose two sides live and die independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <atomic>
#include <thread>
#include <vector>

#include "Core/Objects/CBridge.h"
#include "Support/HeapInUse.h"

namespace kor {
namespace {

// Test bridge that records each onEvent call: a running count, the last data pointer it was given,
// and, when order is set, its own address appended to a shared vector so a test can check the call
// order.
class CountingBridge : public CBridge {
public:
    // Setting a null base detaches the bridge, as SetBaseMovesTheBridgeAndNullOnlyDetaches shows;
    // doing it here, while the derived object is still whole, means no send can reach this onEvent
    // override after the members it writes have started to be destroyed.
    ~CountingBridge() override { setBridgeBase(nullptr, nullptr); }
    // Runs on whichever thread calls sendBridgeEvent, so in the threaded tests the count can be
    // written on one thread and read on another.
    void onEvent(const CBridgeEventData* data) override {
        ++events;
        lastData = data;
        if (order)
            order->push_back(this);
    }
    // Atomic because the concurrent tests increment and read it from different threads.
    std::atomic<int> events{0};
    // Holds the pointer only, not a copy, so tests compare it with the address they passed and
    // never dereference it.
    const CBridgeEventData* lastData = nullptr;
    // Not owned, and null by default, in which case the call order is not recorded.
    std::vector<CBridge*>* order = nullptr;
};

// A base whose filter is the length of a text, to see getFilter used.
class TextLengthBase : public CBridgeBase {
public:
    // Turns the attach argument into the group key; here the argument must be a NUL-terminated
    // string, so attaching with "abc" puts the bridge in group 3.
    long getFilter(const void* filter) override {
        return static_cast<long>(std::strlen(static_cast<const char*>(filter)));
    }
};

// Packs an integer into the attach argument; the default CBridgeBase turns it back into the same
// number, so filterArg(1) gives getFilter() == 1.
const void* filterArg(long value) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(value));
}

TEST(CBridge, SendCallsOnlyTheGroupOfTheFilterAndNullDataCallsGroupZero) {
    CBridgeBase base;
    CountingBridge one, two, zero;
    one.setBridgeBase(&base, filterArg(1));
    two.setBridgeBase(&base, filterArg(2));
    // A null filter puts the bridge in group 0, which is also the group a send with null data
    // reaches.
    zero.setBridgeBase(&base, nullptr);
    EXPECT_EQ(one.getFilter(), 1);
    // The three filters 1, 2 and 0 are distinct, so each bridge makes a group of its own.
    EXPECT_EQ(base.getGroupCount(), 3);

    CBridgeEventData data;
    data.filter = 1;
    base.sendBridgeEvent(&data);
    EXPECT_EQ(one.events, 1);
    EXPECT_EQ(one.lastData, &data);
    EXPECT_EQ(two.events, 0);
    EXPECT_EQ(zero.events, 0);

    base.sendBridgeEvent(nullptr);
    EXPECT_EQ(zero.events, 1);
    EXPECT_EQ(zero.lastData, nullptr);
    EXPECT_EQ(one.events, 1);
    EXPECT_EQ(two.events, 0);
}

// Six bridges share group 5 and are attached in reverse order of creation, so only the address
// order, not the attach order, can make the calls come out sorted.
TEST(CBridge, GroupIsCalledInAscendingAddressOrder) {
    CBridgeBase base;
    std::vector<CBridge*> order;
    std::vector<std::unique_ptr<CountingBridge>> bridges;
    for (int i = 0; i < 6; ++i) {
        bridges.push_back(std::make_unique<CountingBridge>());
        bridges.back()->order = &order;
    }
    for (auto it = bridges.rbegin(); it != bridges.rend(); ++it)
        (*it)->setBridgeBase(&base, filterArg(5));
    CBridgeEventData data;
    data.filter = 5;
    base.sendBridgeEvent(&data);
    ASSERT_EQ(order.size(), bridges.size());
    // Compares through uintptr_t because ordering unrelated pointers with < is unspecified in C++.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](CBridge* a, CBridge* b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }));
}

// The bridge keeps the key its base computed at attach: "abc" becomes 3, and a send with filter 3
// reaches it.
TEST(CBridge, BaseAsksItsFilterOnce) {
    TextLengthBase base;
    CountingBridge bridge;
    bridge.setBridgeBase(&base, "abc");
    EXPECT_EQ(bridge.getFilter(), 3);
    CBridgeEventData data;
    data.filter = 3;
    base.sendBridgeEvent(&data);
    EXPECT_EQ(bridge.events, 1);
}

// Destroying the only bridge of group 2 removes the group as well, so the group count falls from 2
// to 1 while group 1 stays.
TEST(CBridge, BridgeDestroyedFirstLeavesItsGroupAndAnEmptyGroupGoes) {
    CBridgeBase base;
    CountingBridge stays;
    stays.setBridgeBase(&base, filterArg(1));
    {
        CountingBridge goes;
        goes.setBridgeBase(&base, filterArg(2));
        EXPECT_EQ(base.getBridgeCount(2), 1);
    }
    EXPECT_EQ(base.getBridgeCount(2), 0);
    EXPECT_EQ(base.getGroupCount(), 1);
    CBridgeEventData data;
    data.filter = 2;
    base.sendBridgeEvent(&data); // calls nobody, touches nothing freed
    EXPECT_EQ(stays.events, 0);
}

// Deleting the base first detaches every bridge: each reads a null base, reports not attached and
// never had onEvent called.
TEST(CBridge, BaseDestroyedFirstLeavesItsBridgesDetachedAndUntouched) {
    CountingBridge a, b;
    auto* base = new CBridgeBase;
    a.setBridgeBase(base, filterArg(1));
    b.setBridgeBase(base, filterArg(2));
    // isRegistered reports whether a base is currently known to the process-wide registry that
    // bridges consult.
    EXPECT_TRUE(CBridgeBase::isRegistered(base));
    delete base;
    EXPECT_EQ(a.getBridgeBase(), nullptr);
    EXPECT_EQ(b.getBridgeBase(), nullptr);
    EXPECT_FALSE(a.isAttached());
    EXPECT_EQ(a.events, 0);
    // Re-attaching elsewhere and destroying later do not touch the old base.
    CBridgeBase other;
    // A bridge whose old base is gone can still be attached to a new one.
    a.setBridgeBase(&other, filterArg(7));
    EXPECT_EQ(other.getBridgeCount(7), 1);
}

TEST(CBridge, SetBaseMovesTheBridgeAndNullOnlyDetaches) {
    CBridgeBase first, second;
    CountingBridge bridge;
    bridge.setBridgeBase(nullptr, nullptr); // detached: nothing happens
    EXPECT_EQ(bridge.getBridgeBase(), nullptr);

    bridge.setBridgeBase(&first, filterArg(1));
    // Moving to a second base takes the bridge out of the first, whose only group disappears.
    bridge.setBridgeBase(&second, filterArg(1));
    EXPECT_EQ(first.getGroupCount(), 0);
    EXPECT_EQ(second.getBridgeCount(1), 1);

    bridge.setBridgeBase(nullptr, nullptr);
    EXPECT_EQ(second.getGroupCount(), 0);
    EXPECT_EQ(bridge.getBridgeBase(), nullptr);
}

// After an explicit detach the base has no groups, so deleting the bridge and then sending reaches
// nothing.
TEST(CBridge, DetachBridgeBaseLeavesALiveBaseCleanly) {
    CBridgeBase base;
    auto* bridge = new CountingBridge;
    bridge->setBridgeBase(&base, filterArg(1));
    bridge->detachBridgeBase();
    EXPECT_EQ(bridge->getBridgeBase(), nullptr);
    EXPECT_EQ(base.getGroupCount(), 0);
    delete bridge;
    CBridgeEventData data;
    data.filter = 1;
    base.sendBridgeEvent(&data);
}

// Zeroed storage shaped like a base but never constructed, so it is never in the registry.
TEST(CBridge, UnregisteredBaseIsStoredButNotAttached) {
    CountingBridge bridge;
    alignas(CBridgeBase) unsigned char storage[sizeof(CBridgeBase)] = {};
    auto* notABase = reinterpret_cast<CBridgeBase*>(storage);
    bridge.setBridgeBase(notABase, filterArg(1)); // never dereferenced: it is not registered
    EXPECT_EQ(bridge.getBridgeBase(), notABase);
    EXPECT_FALSE(bridge.isAttached());
    bridge.setBridgeBase(nullptr, nullptr);
    EXPECT_EQ(bridge.getBridgeBase(), nullptr);
}

// Every 8-byte step below 65536, that is 8192 addresses, must map to an index below kRegistryMaps.
TEST(CBridge, RegistryIndexStaysInRange) {
    for (uintptr_t a = 0; a < (1u << 16); a += 8)
        EXPECT_LT(CBridgeBase::registryIndex(reinterpret_cast<CBridgeBase*>(a)), CBridgeBase::kRegistryMaps);
}

// Either side goes first, on two threads at once, many times: both always
// complete, the base leaves the registry, the bridges that stay are left
// detached and were never called, and (in a system-heap build) the ones that went
// gave back their memory; the sanitizer build also sees that nothing freed is
// touched.
TEST(CBridge, BaseAndBridgeDestroyedConcurrently) {
    // Each round attaches four bridges to groups 0 and 1 (i % 2) that will be deleted and two that
    // stay, then deletes the base on one thread and the four bridges on another at the same time.
    const auto round = [] {
        auto* base = new CBridgeBase;
        std::vector<CountingBridge*> going;
        for (int i = 0; i < 4; ++i) {
            going.push_back(new CountingBridge);
            going.back()->setBridgeBase(base, filterArg(i % 2));
        }
        std::vector<std::unique_ptr<CountingBridge>> staying;
        for (int i = 0; i < 2; ++i) {
            staying.push_back(std::make_unique<CountingBridge>());
            staying.back()->setBridgeBase(base, filterArg(i));
        }
        // Kept as an integer because the base is deleted before the check; it is only looked up in
        // the registry, never dereferenced.
        const uintptr_t address = reinterpret_cast<uintptr_t>(base);
        std::thread killBase([base] { delete base; });
        std::thread killBridges([&going] {
            for (CountingBridge* b : going)
                delete b;
        });
        killBase.join();
        killBridges.join();
        EXPECT_FALSE(CBridgeBase::isRegistered(reinterpret_cast<const CBridgeBase*>(address)));
        for (const auto& bridge : staying) {
            EXPECT_EQ(bridge->getBridgeBase(), nullptr);
            EXPECT_FALSE(bridge->isAttached());
            EXPECT_EQ(bridge->events, 0);
        }
    };
    round();
    // Measured after one round, so anything the first round allocates once and keeps is in the
    // baseline; the following 300 rounds must then add nothing.
    const std::size_t afterFirst = kortest::heapBytesInUse();
    for (int i = 0; i < 300; ++i)
        round();
#if defined(KOR_POOL_SYSTEM_HEAP)
    // Every block goes back to the system heap when freed. (The pools keep their
    // chunks, and how many blocks live at once depends on how the two threads
    // interleave, so a pool build cannot see this.)
    EXPECT_EQ(kortest::heapBytesInUse(), afterFirst);
#else
    (void)afterFirst;
#endif
}

// A churn thread keeps creating a bridge in group 1 and destroying it at the end of each loop
// pass, while this thread sends 2000 events to the same group; the steady bridge must receive
// exactly 2000.
TEST(CBridge, SendWhileBridgesComeAndGoOnAnotherThread) {
    CBridgeBase base;
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop.load()) {
            // Attached for one loop pass only, so bridges join and leave group 1 while the sends
            // run.
            CountingBridge bridge;
            bridge.setBridgeBase(&base, filterArg(1));
        }
    });
    CountingBridge steady;
    steady.setBridgeBase(&base, filterArg(1));
    CBridgeEventData data;
    data.filter = 1;
    for (int i = 0; i < 2000; ++i)
        base.sendBridgeEvent(&data);
    stop.store(true);
    churn.join();
    EXPECT_EQ(steady.events, 2000);
}

} // namespace
} // namespace kor
