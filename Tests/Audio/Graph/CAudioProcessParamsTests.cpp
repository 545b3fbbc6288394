// Parameters of a process node: storages of its own and subscriptions, the value
// read for its group and element, and parameter events applied at their sample.
#include "Support/AllocationCounter.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Support/GraphParamFixture.h"

#include <gtest/gtest.h>

namespace {

using kor::CAudioParam;
using kor::CAudioParamStorageP;
using kor::CAudioProcessBase;
using kor::CString;
using kortest::GainDefinition;
using kortest::ParamGainNode;
using kortest::SinkNode;
using kortest::TestFeed;

class ProcessParams : public kortest::GraphParamTest {
protected:
    // A gain node made from a definition, fed from outside and feeding a sink.
    ParamGainNode* gainGraph(GainDefinition* def, const char* nodeName, SinkNode*& sink, TestFeed*& feed,
                             int latency = 0, int group = 0) {
        auto* node = dynamic_cast<ParamGainNode*>(create(def, nodeName, nullptr, group));
        sink = make<SinkNode>("sink");
        EXPECT_EQ(node->attachProcessToOutput(sink, 0, 0), 0u);
        feeds.push_back(std::make_unique<TestFeed>(node->connectInputPort(0, 0, 0.0), ctx.get(), 1, group, latency));
        feed = feeds.back().get();
        return node;
    }
    void render(ParamGainNode* node, SinkNode* sink, TestFeed* feed, const std::vector<double>& block) {
        tree->collector->distributeEvents(node->time);
        ASSERT_TRUE(feed->push(block));
        node->process();
        sink->process();
    }
    std::vector<std::unique_ptr<TestFeed>> feeds;
};

TEST_F(ProcessParams, AStorageOfTheNodesOwnKeepsTheDefaultsOfItsGroupAndElement) {
    GainDefinition* def = gainDefinition("gainDef", false, "0.5,0.25;0.75");
    auto* a = dynamic_cast<ParamGainNode*>(create(def, "plugin.a", nullptr, 0, 1));
    auto* b = dynamic_cast<ParamGainNode*>(create(def, "plugin.b", nullptr, 1, 0));
    auto* c = dynamic_cast<ParamGainNode*>(create(def, "plugin.c", nullptr, 5, 1));
    ASSERT_NE(a->gainStorage, nullptr);
    EXPECT_NE(a->gainStorage->param, nullptr);
    EXPECT_EQ(a->findRegParam(a->gainStorage->param), reinterpret_cast<CAudioProcessBase::CRegParam*>(a->gainStorage));
    EXPECT_EQ(tree->collector->params.findNode(CString("plugin.a.gain")), nullptr);
    EXPECT_EQ(a->getParamValue(a->gainStorage, -1.0), 0.25);
    EXPECT_EQ(b->getParamValue(b->gainStorage, -1.0), 0.75);
    EXPECT_EQ(c->getParamValue(c->gainStorage, -1.0), 0.25); // no group 5: the default of element 1
    EXPECT_EQ(a->gainStorage->isGroup0, 0);
}

TEST_F(ProcessParams, ReadersPinnedToGroupAndElementZeroReadThere) {
    GainDefinition* def = gainDefinition("gainDef", false, "0.5,0.25;0.75", {{"is-group0", "true"}, {"is-element0", "1"}});
    auto* node = dynamic_cast<ParamGainNode*>(create(def, "plugin.a", nullptr, 1, 1));
    EXPECT_EQ(node->gainStorage->isGroup0, 1);
    EXPECT_EQ(node->gainStorage->isElement0, 1);
    CAudioParamStorageP empty;
    EXPECT_EQ(node->getParamValue(&empty, -7.0), -7.0); // no layout yet
}

TEST_F(ProcessParams, AGlobalParameterIsSubscribedAndFollowsItsRemap) {
    GainDefinition* def = gainDefinition("gainDef", true, "2");
    auto* node = dynamic_cast<ParamGainNode*>(create(def, "plugin.a"));
    CAudioParam* parameter = tree->collector->getParam("plugin.a.gain");
    EXPECT_EQ(node->gainStorage->param, parameter);
    ASSERT_NE(parameter->getSubscribers(), nullptr);
    EXPECT_EQ(parameter->getSubscribers()->eventList, &node->eventList);
    EXPECT_EQ(node->subscribers, parameter->getSubscribers());
    EXPECT_TRUE(node->eventsPending); // the description's events wait

    // A second allocation of the same parameter leaves the caller's pointer alone.
    CAudioParamStorageP* again = nullptr;
    int32_t mask = 0;
    EXPECT_EQ(node->allocateParam(0, again, &mask), 0u);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(node->allocateParam(7, again, &mask), 0u); // no such slot
    EXPECT_EQ(again, nullptr);

    // A remapped name follows its remap, whatever the description says.
    GainDefinition* local = gainDefinition("localDef", false, "3");
    tree->collector->enterRemap("plugin.b.gain", "plugin.a.gain");
    auto* follower = dynamic_cast<ParamGainNode*>(create(local, "plugin.b"));
    EXPECT_EQ(follower->gainStorage->param, parameter);
    tree->collector->leaveRemap("plugin.b.gain");
}

TEST_F(ProcessParams, ANodeKeepsAtMost256StoragesOfItsOwn) {
    GainDefinition* def = gainDefinition("gainDef", false);
    auto* node = create(def, "plugin.a");
    const kor::CAudioParamAllocDef* slot = def->findSlot(0);
    CAudioParamStorageP* storage = nullptr;
    int32_t mask = 0;
    for (int i = 1; i < CAudioProcessBase::kMaxLocalKeys; ++i)
        ASSERT_EQ(node->allocateParam(slot, storage, &mask), 0u);
    EXPECT_EQ(node->regParams.getCount(), 256);
    const auto lines = kortest::takeChain(node->allocateParam(slot, storage, &mask));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "A process keeps at most 256 parameters of its own.");
    EXPECT_EQ(node->regParams.getCount(), 256);
}

// A parameter event takes effect at its sample: the sub-block before it ends
// where the event's sample begins, and update() sees the new value and the mask.
TEST_F(ProcessParams, AnEventTakesEffectAtItsSample) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    SinkNode* sink = nullptr;
    TestFeed* feed = nullptr;
    ParamGainNode* node = gainGraph(def, "plugin.a", sink, feed);
    tree->env->isProcessing = 1;
    render(node, sink, feed, std::vector<double>(512, 1.0));
    queue("plugin.a.gain", 0, 3.0, 100 / 44100.0);
    node->subBlocks.clear();
    node->masksSeen.clear();
    render(node, sink, feed, std::vector<double>(512, 1.0));
    EXPECT_EQ(node->subBlocks, (std::vector<int32_t>{100, 412}));
    EXPECT_EQ(node->masksSeen, (std::vector<int32_t>{0, 1})); // update() runs whenever events wait
    EXPECT_EQ(node->gainMask, 0);
    const std::vector<double>& out = sink->samples[0];
    EXPECT_EQ(out[512 + 99], 1.0);
    EXPECT_EQ(out[512 + 100], 3.0);
}

TEST_F(ProcessParams, TheChangeMaskMarksGroupsAndEverythingForResetsAndHighGroups) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    SinkNode* sink = nullptr;
    TestFeed* feed = nullptr;
    ParamGainNode* node = gainGraph(def, "plugin.a", sink, feed);
    tree->env->isProcessing = 1;
    render(node, sink, feed, std::vector<double>(64, 1.0));
    node->masksSeen.clear();
    queue("plugin.a.gain", 3, 2.0, 0.0);
    queue("plugin.a.gain", 1, 2.0, 0.0);
    render(node, sink, feed, std::vector<double>(64, 1.0));
    queue("plugin.a.gain", 40, 2.0, 0.0);
    render(node, sink, feed, std::vector<double>(64, 1.0));
    EXPECT_EQ(node->masksSeen, (std::vector<int32_t>{(1 << 3) | (1 << 1), -1}));
}

TEST_F(ProcessParams, AnEventNearerThanTwoSamplesGivesAOneSampleSubBlock) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    SinkNode* sink = nullptr;
    TestFeed* feed = nullptr;
    ParamGainNode* node = gainGraph(def, "plugin.a", sink, feed);
    tree->env->isProcessing = 1;
    render(node, sink, feed, std::vector<double>(64, 1.0));
    node->subBlocks.clear();
    queue("plugin.a.gain", 0, 5.0, 1.4 / 44100.0);
    render(node, sink, feed, std::vector<double>(64, 1.0));
    EXPECT_EQ(node->subBlocks, (std::vector<int32_t>{1, 63}));
    EXPECT_EQ(sink->samples[0][64], 1.0);
    EXPECT_EQ(sink->samples[0][65], 5.0);
}

// An event too far ahead to be counted in samples (beyond what lround can hold)
// cuts nothing: the node keeps rendering whole blocks and the event waits.
TEST_F(ProcessParams, AnEventBeyondAnyReachCutsNothingAndWaits) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    SinkNode* sink = nullptr;
    TestFeed* feed = nullptr;
    ParamGainNode* node = gainGraph(def, "plugin.a", sink, feed);
    tree->env->isProcessing = 1;
    render(node, sink, feed, std::vector<double>(512, 1.0));
    node->subBlocks.clear();
    queue("plugin.a.gain", 0, 4.0, 1.0e300);
    render(node, sink, feed, std::vector<double>(512, 1.0));
    render(node, sink, feed, std::vector<double>(512, 1.0));
    EXPECT_EQ(node->subBlocks, (std::vector<int32_t>{512, 512}));
    EXPECT_EQ(node->eventList.getCount(), 1);
    EXPECT_EQ(sink->samples[0].back(), 1.0);
}

// With "use-time-shift" the events meet the audio they belong to: a node whose
// input has 441 samples of latency takes them 0.01 s later.
TEST_F(ProcessParams, TheTimeShiftDelaysEventsByTheInputLatency) {
    for (int shift = 0; shift < 2; ++shift) {
        GainDefinition* def = gainDefinition(shift ? "shifted" : "unshifted", true, "1",
                                             {{"use-time-shift", shift ? "true" : "false"}});
        SinkNode* sink = nullptr;
        TestFeed* feed = nullptr;
        ParamGainNode* node = gainGraph(def, shift ? "plugin.s" : "plugin.u", sink, feed, 441);
        tree->env->isProcessing = 1;
        render(node, sink, feed, std::vector<double>(1024, 1.0));
        node->subBlocks.clear();
        queue(shift ? "plugin.s.gain" : "plugin.u.gain", 0, 2.0, 100 / 44100.0);
        render(node, sink, feed, std::vector<double>(1024, 1.0));
        EXPECT_EQ(node->latencyTime, shift ? 0.01 : 0.0);
        const int32_t at = shift ? 541 : 100;
        EXPECT_EQ(node->subBlocks, (std::vector<int32_t>{at, 1024 - at}));
        EXPECT_EQ(sink->samples[0][1024 + at - 1], 1.0);
        EXPECT_EQ(sink->samples[0][1024 + at], 2.0);
    }
}

// More parameter events in one block than a queue's ring holds: every sub-block
// reaches the next node, nothing is lost, and no block or event is left over.
TEST_F(ProcessParams, MoreThanSixteenEventsInOneBlockLoseNoRecord) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    SinkNode* sink = nullptr;
    TestFeed* feed = nullptr;
    ParamGainNode* node = gainGraph(def, "plugin.a", sink, feed);
    tree->env->isProcessing = 1;
    render(node, sink, feed, std::vector<double>(512, 1.0));
    node->subBlocks.clear();
    for (int k = 1; k <= 24; ++k)
        queue("plugin.a.gain", 0, 1.0 + k, k * 20 / 44100.0);
    render(node, sink, feed, kortest::GraphTest::ramp(512));
    EXPECT_EQ(node->subBlocks.size(), 25u);
    ASSERT_EQ(sink->samples[0].size(), 1024u);
    for (int i = 0; i < 512; ++i) {
        const int k = i / 20;
        ASSERT_EQ(sink->samples[0][512 + i], (1.0 + i) * (k == 0 ? 1.0 : 1.0 + std::min(k, 24))) << i;
    }
    EXPECT_TRUE(node->eventList.isEmpty());
}

TEST_F(ProcessParams, AParameterAttachedByNameLeavesItsEventsToTheOwner) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    auto* owner = create(def, "plugin.owner");
    CAudioParamStorageP storage;
    owner->attachParamByName("plugin.owner.gain", storage, false, true);
    EXPECT_EQ(storage.param, tree->collector->getParam("plugin.owner.gain"));
    EXPECT_EQ(owner->subscribers->storage, &storage);
    EXPECT_EQ(owner->subscribers->group, -1);
    EXPECT_EQ(owner->subscribers->element, 0);
    // The node's destruction hands both subscriptions back.
    keepers.back()->reset();
    EXPECT_EQ(tree->collector->getParam("plugin.owner.gain")->getSubscribers(), nullptr);
}

TEST_F(ProcessParams, AFixedGraphRendersParameterEventsWithoutSystemAllocation) {
    GainDefinition* def = gainDefinition("gainDef", true, "1");
    SinkNode* sink = nullptr;
    TestFeed* feed = nullptr;
    ParamGainNode* node = gainGraph(def, "plugin.a", sink, feed);
    tree->env->isProcessing = 1;
    node->subBlocks.reserve(1 << 14);
    node->masksSeen.reserve(1 << 14);
    sink->samples.resize(1);
    sink->samples[0].reserve(1 << 17);
    sink->subBlocks.reserve(1 << 14);
    const std::vector<double> block(512, 1.0);
    // The changes are made where the host or the editor makes them; the render
    // call (distribution and processing) is what must not allocate.
    long allocations = 0;
    auto renderWithEvents = [&](int i, bool count) {
        for (int k = 0; k < 4; ++k)
            queue("plugin.a.gain", 0, 1.0 + (i + k) % 7, (k * 100 + 50) / 44100.0);
        kortest::AllocationCounter counter;
        render(node, sink, feed, block);
        if (count)
            allocations += counter.count();
    };
    for (int i = 0; i < 10; ++i)
        renderWithEvents(i, false);
    const size_t before = node->subBlocks.size();
    for (int i = 10; i < 60; ++i)
        renderWithEvents(i, true);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(node->subBlocks.size() - before, 50u * 5u);
    EXPECT_EQ(sink->samples[0][59 * 512 + 49], 1.0 + (58 + 3) % 7); // the last event of the block before
    EXPECT_EQ(sink->samples[0][59 * 512 + 50], 1.0 + 59 % 7);
}

} // namespace
