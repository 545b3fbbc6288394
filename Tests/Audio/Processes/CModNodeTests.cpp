// The node ("audio:modNode") and the output module ("audio:modOutput").
#include "Support/RoutingFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kor::CModNode;
using kor::CModOutput;
using kortest::GainNode;
using kortest::RefSink;
using kortest::TestFeed;

class NodeModule : public kortest::RoutingTest {};

TEST_F(NodeModule, TheCreatorPairsMakeTheirDefinitionsAndRegisterOneHandler) {
    struct Row {
        kor::CObject* (*create)(const kor::CObjectHandlers*);
        void (*registerHandlers)(kor::CObjectHandlers&);
    };
    for (const Row& row : {Row{&kor::CModNodeDef::create, &kor::CModNodeDef::registerHandlers},
                           Row{&kor::CModOutputDef::create, &kor::CModOutputDef::registerHandlers}}) {
        kor::CObjectHandlers table;
        row.registerHandlers(table);
        ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
        EXPECT_NE(table.m_eventHandlers.findNode(kor::CString("release-child-bridged")), nullptr);
        kor::CObject* made = row.create(&table);
        auto* def = dynamic_cast<kor::CAudioProcessDefBase*>(made);
        ASSERT_NE(def, nullptr);
        kor::CAudioProcessBase* process = def->createProcessObject();
        EXPECT_TRUE(dynamic_cast<CModNode*>(process) != nullptr || dynamic_cast<CModOutput*>(process) != nullptr);
        delete process;
        made->release();
    }
}

// Every channel goes on as the very block that arrived, keeping its channel
// index and group; the node declares the input's latency.
TEST_F(NodeModule, PassesEachChannelOnByReferenceWithItsIndexAndGroup) {
    auto* node = makeModule<CModNode>(defineModule("audio:modNode", "node", {}), "plugin.node",
                                      {{0, 1}, {3, 2}, {5, 2}});
    std::vector<std::vector<double>> data{kortest::testSignal(64, 1), kortest::testSignal(64, 2),
                                          kortest::testSignal(64, 3)};
    tree->collector->distributeEvents(node->time);
    ASSERT_TRUE(feed->push(data));
    // The blocks the feed queued for the node.
    std::vector<int32_t> queued;
    for (int k = 0; k < 3; ++k)
        queued.push_back(node->mainPort->inputs[0]->port.lastConfig->queues[k]->head->blockRef);
    node->process();
    refSink->process();
    EXPECT_EQ(declared(node), (std::vector<std::pair<int, int>>{{0, 1}, {3, 2}, {5, 2}}));
    EXPECT_EQ(refSink->layout(), (std::vector<std::pair<int, int>>{{0, 1}, {3, 2}, {5, 2}}));
    ASSERT_EQ(refSink->refs.size(), 1u);
    EXPECT_EQ(refSink->refs[0], queued);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(received(k, 64), data[k]);
}

// Three links into the node: the graph sums them before the node runs, and the
// node hands that sum on.
TEST_F(NodeModule, ANodeFedByThreeLinksHandsOnTheirSum) {
    auto* node = createModule<CModNode>(defineModule("audio:modNode", "node", {}), "plugin.node");
    std::vector<GainNode*> paths;
    std::vector<std::unique_ptr<TestFeed>> feeds;
    for (double g : {1.0, 2.0, -0.5}) {
        paths.push_back(make<GainNode>("path", g));
        ASSERT_EQ(paths.back()->attachProcessToOutput(node, 0, 0), 0u);
        feeds.push_back(std::make_unique<TestFeed>(paths.back()->connectInputPort(0, 0, 0.0), ctx.get(), 2));
    }
    const std::vector<std::vector<double>> data{kortest::testSignal(100, 7), kortest::testSignal(100, 8)};
    for (int round = 0; round < 2; ++round) {
        for (size_t p = 0; p < paths.size(); ++p) {
            ASSERT_TRUE(feeds[p]->push(data));
            paths[p]->process();
        }
        node->process();
        refSink->process();
    }
    ASSERT_EQ(node->outputChannelCount, 2);
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> out = received(k, 100);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(out[i], (data[k][i] + 2.0 * data[k][i]) + (-0.5 * data[k][i])) << k << " " << i;
    }
}

// Two consumers share the block; with none the node hands nothing on and every
// block still comes back to the pool (checked by the fixture at the end).
TEST_F(NodeModule, TwoConsumersShareTheBlockAndNoConsumerTakesNothing) {
    auto* node = makeModule<CModNode>(defineModule("audio:modNode", "node", {}), "plugin.node", {{0, 0}});
    auto* second = make<RefSink>("second");
    ASSERT_EQ(node->attachProcessToOutput(second, 0, 0), 0u);
    renderData(node, {kortest::testSignal(32, 4)});
    second->process();
    ASSERT_EQ(second->refs.size(), 1u);
    EXPECT_EQ(second->refs[0], refSink->refs[0]);
    EXPECT_EQ(second->samples[0], refSink->samples[0]);

    node->detachProcessFromOutput(second, 0, 0);
    node->detachProcessFromOutput(refSink, 0, 0);
    const int freeBefore = kortest::freeBlocks(*ctx);
    ASSERT_TRUE(feed->push({kortest::testSignal(32, 5)}));
    node->process();
    EXPECT_EQ(kortest::freeBlocks(*ctx), freeBefore);
}

// No input channel: no output channel, nothing handed on.
TEST_F(NodeModule, AnInputWithoutChannelsDeclaresNoOutput) {
    auto* node = makeModule<CModNode>(defineModule("audio:modNode", "node", {}), "plugin.node", {});
    kor::CAudioConfig* config = node->mainPort->inputs[0]->port.initConfig(44100.0);
    (void)config;
    node->process();
    EXPECT_EQ(node->outputChannelCount, 0);
    EXPECT_TRUE(refSink->refs.empty());
}

// The output module publishes its input latency at a configuration change, and
// only then.
TEST_F(NodeModule, TheOutputPublishesTheLatencyAtAConfigurationChange) {
    names.emplace_back("plugin.out");
    keepers.emplace_back(std::make_unique<kor::CPtrKeeper<kor::CAudioProcessBase*>>());
    kor::CAudioProcessDefBase* def = defineModule("audio:modOutput", "out", {});
    ASSERT_EQ(kortest::takeChain(def->createProcess(*keepers.back(), &names.back(), &env, 0.0, 0, 0, false, false, false)),
              kortest::Lines{});
    auto* out = dynamic_cast<CModOutput*>(keepers.back()->get());
    ASSERT_NE(out, nullptr);
    TestFeed input(out->connectInputPort(0, 0, 0.0), ctx.get(), 2, 0, 12);
    env.latency = -1;
    // The plug-in core reads the output's input: acquire and close.
    auto pull = [&] {
        ASSERT_TRUE(input.push({kortest::testSignal(16, 1), kortest::testSignal(16, 2)}));
        ASSERT_EQ(out->acquireInputData(), 1);
        out->closeInputData();
    };
    pull();
    EXPECT_EQ(env.latency, 12);
    env.latency = -1;
    pull(); // same configuration: nothing published
    EXPECT_EQ(env.latency, -1);
    // A new configuration with a longer latency.
    kor::CAudioConfig* config = out->mainPort->inputs[0]->port.initConfig(44100.0);
    config->addChannel(0, 0, 30);
    const int32_t ref = ctx->acquireBlock(16 * 8);
    config->queues[0]->push(16, ref);
    ASSERT_EQ(out->acquireInputData(), 1);
    out->closeInputData();
    EXPECT_EQ(env.latency, 30);
}

} // namespace
