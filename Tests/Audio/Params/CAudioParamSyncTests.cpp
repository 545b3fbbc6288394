// Lock scopes: which scope holds a region, where nested scopes point, and deferred
// host notifications (merged per bridge and index, run in order after the region
// has been left).
#include "Audio/Params/CAudioExtParamHostBridge.h"
#include "Audio/Params/CAudioParamSync.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

using namespace kor;

namespace {

// Whether another thread could enter the object's region right now.
bool freeForOtherThreads(CSyncObject& object) {
    // The attempt runs on a second thread so that it measures whether some thread other than the
    // caller holds the region; with kDurationImmediate it fails at once instead of waiting.
    // entered is read only after join, which orders the worker's write before that read.
    bool entered = false;
    std::thread other([&] {
        entered = MPEnterCriticalRegion(object.getRegion(), kDurationImmediate) == noErr;
        if (entered)
            MPExitCriticalRegion(object.getRegion());
    });
    other.join();
    return entered;
}

// Records every notification in call order and, when watched is set, whether the watched region
// was free for other threads at that moment, so a test can check that notifications run only after
// the region has been left.
struct RecordingHostBridge : CAudioExtParamHostBridge {
    CSyncObject* watched = nullptr;
    std::vector<std::pair<int, double>> calls;
    std::vector<bool> regionFree;
    void setAutomationValue(int index, double value) override {
        calls.emplace_back(index, value);
        if (watched != nullptr)
            regionFree.push_back(freeForOtherThreads(*watched));
    }
};

TEST(CAudioParamSync, ARootScopeHoldsItsRegionUntilItEnds) {
    CSyncObject object;
    {
        CAudioParamSync root(nullptr, object);
        EXPECT_TRUE(root.isRoot());
        EXPECT_FALSE(freeForOtherThreads(object));
    }
    EXPECT_TRUE(freeForOtherThreads(object));
}

TEST(CAudioParamSync, NestedScopesEnterNothingAndPointAtTheRoot) {
    CSyncObject rootObject;
    CSyncObject other;
    CAudioParamSync root(nullptr, rootObject);
    CAudioParamSync nested(&root, other);
    CAudioParamSync deeper(&nested, other);
    // Both nested scopes point at the top scope, not at their direct parent; their own object
    // stays free, so only the root enters a region.
    EXPECT_EQ(nested.root, &root);
    EXPECT_EQ(deeper.root, &root);
    EXPECT_EQ(deeper.getRoot(), &root);
    EXPECT_TRUE(freeForOtherThreads(other));
    EXPECT_FALSE(freeForOtherThreads(rootObject));
}

TEST(CAudioParamSync, DeferredValuesMergePerBridgeAndIndexAndRunAfterTheRegionIsLeft) {
    CSyncObject object;
    RecordingHostBridge first;
    RecordingHostBridge second;
    first.watched = &object;
    {
        CAudioParamSync root(nullptr, object);
        CAudioParamSync nested(&root, object);
        nested.deferAutomationValue(&first, 3, 0.25);
        root.deferAutomationValue(&first, 5, 0.5);
        nested.deferAutomationValue(&second, 3, 0.75);
        nested.deferAutomationValue(&first, 3, 1.0); // replaces 0.25 in place
        root.deferAutomationValue(&first, 7, 0.125);
        // Deferring through the nested scope stores into the root's list, which has four entries:
        // first/3, first/5, second/3 and first/7. The second first/3 overwrote 0.25 with 1.0 at
        // its original position, so first hears 3, 5 and 7 in that order.
        EXPECT_EQ(nested.deferred, nullptr);
        ASSERT_NE(root.deferred, nullptr);
        EXPECT_EQ(root.deferred->getCount(), 4);
        EXPECT_TRUE(first.calls.empty());
    }
    EXPECT_EQ(first.calls, (std::vector<std::pair<int, double>>{{3, 1.0}, {5, 0.5}, {7, 0.125}}));
    EXPECT_EQ(second.calls, (std::vector<std::pair<int, double>>{{3, 0.75}}));
    EXPECT_EQ(first.regionFree, (std::vector<bool>{true, true, true}));
}

TEST(CAudioParamSync, AHostCallbackMayOpenANewRootOverTheSameObject) {
    CSyncObject object;
    struct Reentering : CAudioExtParamHostBridge {
        CSyncObject* object = nullptr;
        int calls = 0;
        void setAutomationValue(int, double) override {
            // Entering the same region from inside the callback succeeds here because the flush
            // runs after the outer root has left it; this inner root must release it again, as the
            // final check shows.
            CAudioParamSync again(nullptr, *object);
            ++calls;
        }
    } bridge;
    bridge.object = &object;
    {
        CAudioParamSync root(nullptr, object);
        root.deferAutomationValue(&bridge, 0, 1.0);
    }
    EXPECT_EQ(bridge.calls, 1);
    EXPECT_TRUE(freeForOtherThreads(object));
}

} // namespace
