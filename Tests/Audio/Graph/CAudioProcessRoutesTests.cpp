// Port records, configurations, pass-through and output routes of process
// nodes: how they are made and removed, and what reaches a destination.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Support/GraphTestFixture.h"
#include "Support/ErrorChain.h"

#include <gtest/gtest.h>

namespace {

using kor::CAudioBlock;
using kor::CAudioConfig;
using kor::CAudioProcessBase;
using kor::CAudioProcessPort;
using kortest::GainNode;
using kortest::SinkNode;
using kortest::SumNode;
using kortest::TestFeed;
using kortest::takeChain;

// Routes adds no members of its own; make, ctx, ramp and constant used below all come from
// GraphTest.
class Routes : public kortest::GraphTest {};

// A node built directly on the stack rather than through make, so nothing has been attached yet:
// no port records, no delayers and no output routes, both rates at 44100 and the event generation
// at zero.
TEST_F(Routes, AFreshNodeHasItsDefaults) {
    CAudioProcessBase node;
    EXPECT_EQ(node.sampleRate, 44100.0);
    EXPECT_EQ(node.outputSampleRate, 44100.0);
    EXPECT_EQ(node.hasOwnOutput, 1);
    EXPECT_EQ(node.ports.getCount(), 0);
    EXPECT_EQ(node.activeDelayers.getCount(), 0);
    EXPECT_EQ(node.outputRouteCount, 0);
    EXPECT_EQ(node.eventGeneration, 0);
}

// fastRoutesValid is set by hand so the test can see whether getInputPortData invalidates the fast
// route table. Index 0 already exists and returns mainPort, while index 2 makes a new record,
// taking the count from 1 to 2 (index 1 gets no record) and dropping the flag to 0.
TEST_F(Routes, APortRecordIsMadeOnceAndClearsTheFastForm) {
    auto* node = make<SumNode>("n");
    node->fastRoutesValid = 1;
    CAudioProcessBase::CInputPortData& main = node->getInputPortData(0);
    EXPECT_EQ(&main, node->mainPort);
    EXPECT_EQ(node->fastRoutesValid, 1); // an existing index changes nothing
    CAudioProcessBase::CInputPortData& side = node->getInputPortData(2);
    EXPECT_EQ(node->fastRoutesValid, 0);
    EXPECT_EQ(node->ports.getCount(), 2);
    EXPECT_EQ(side.index, 2);
    // Every channel block of a freshly made record carries channel -1.
    for (const CAudioBlock& c : side.channels)
        EXPECT_EQ(c.channel, -1);
}

TEST_F(Routes, ANewConfigurationFollowsOneThatStillHoldsDataOrReplacesItsEmptyPredecessors) {
    auto* node = make<SumNode>("n");
    // connectInputPort already leaves one configuration with switchBias 1, so the test zeroes the
    // switch state before each initConfig to see what initConfig itself sets.
    CAudioProcessPort* port = node->connectInputPort(0, 0, 0.0);
    EXPECT_EQ(port->configCount(), 1);
    EXPECT_EQ(port->switchBias, 1);

    // Nothing queued anywhere: exactly one configuration, switch pending.
    port->switchBias = 0;
    port->switchMask = 0;
    // With no queue holding anything, initConfig(48000) keeps the count at 1, makes the returned
    // configuration lastConfig and sets switchBias 1 and switchMask -1.
    CAudioConfig* first = port->initConfig(48000.0);
    EXPECT_EQ(port->configCount(), 1);
    EXPECT_EQ(port->lastConfig, first);
    EXPECT_EQ(port->switchBias, 1);
    EXPECT_EQ(port->switchMask, -1);
    first->addChannel(0, 0, 0);
    first->addChannel(1, 0, 0);

    // Every queue holds a record: the new configuration is appended behind it.
    first->queues[0]->push(10, ctx->acquireBlock(80));
    // Both queues of first now hold one record of 10 samples in an 80-sample block, so neither is
    // empty and first must be kept.
    first->queues[1]->push(10, ctx->acquireBlock(80));
    port->switchBias = 0;
    port->switchMask = 0;
    CAudioConfig* second = port->initConfig(44100.0);
    EXPECT_EQ(port->configCount(), 2);
    EXPECT_EQ(port->configs[0], first);
    EXPECT_EQ(port->switchBias, 0); // the reading state is not touched
    second->addChannel(0, 0, 0);
    second->addChannel(1, 0, 0);
    // Only queue 0 of second is filled and queue 1 stays empty, which is what makes second
    // replaceable by the next initConfig.
    second->queues[0]->push(10, ctx->acquireBlock(80));

    // One of its queues is empty: the newest holds nothing complete and goes,
    // with the block it held; the first one stays.
    const int freeBefore = kortest::freeBlocks(*ctx);
    CAudioConfig* third = port->initConfig(22050.0);
    // The free count rises by exactly one because second held a single block, in queue 0; configs
    // becomes [first, third].
    EXPECT_EQ(kortest::freeBlocks(*ctx), freeBefore + 1);
    EXPECT_EQ(port->configCount(), 2);
    EXPECT_EQ(port->configs[0], first);
    EXPECT_EQ(port->configs[1], third);
}

// Adding the same route twice is allowed: a's main port records 2 routes and b gets 2 input
// objects. The removal deactivates inputs[0] rather than erasing it, and a's one remaining route
// points at the port of inputs[1].
TEST_F(Routes, TwoRoutesToOnePortMakeTwoInputObjectsAndOneRemovalRemovesTheFirst) {
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    EXPECT_EQ(takeChain(a->addInputRoute(0, b, 0)), std::vector<std::string>{});
    EXPECT_EQ(takeChain(a->addInputRoute(0, b, 0)), std::vector<std::string>{});
    EXPECT_EQ(a->mainPort->routeCount, 2);
    ASSERT_EQ(b->mainPort->inputs.getCount(), 2);
    EXPECT_EQ(b->mainPort->isConnected, 1);
    a->removeInputRoute(0, b, 0);
    EXPECT_EQ(a->mainPort->routeCount, 1);
    EXPECT_EQ(b->mainPort->inputs[0]->isActive, 0);
    EXPECT_EQ(b->mainPort->inputs[1]->isActive, 1);
    EXPECT_EQ(a->mainPort->routes[0].port, &b->mainPort->inputs[1]->port);
}

// Removing from port 3, which has no record, does not create one; b keeps only its main port
// record. Removing a route on port 0 that was never added leaves b with no input objects.
TEST_F(Routes, RemovingARouteThatIsNotThereTouchesNothing) {
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    a->removeInputRoute(3, b, 0);
    EXPECT_EQ(a->findInputPortData(3), nullptr);
    EXPECT_EQ(b->ports.getCount(), 1);
    a->removeInputRoute(0, b, 0);
    EXPECT_EQ(b->mainPort->inputs.getCount(), 0);
}

TEST_F(Routes, ThePassThroughRoutesOfAPortAreLimited) {
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    // kMaxPortRoutes routes succeed; the next one returns an error chain and adds nothing on
    // either side, so both counts stay at 32.
    for (int i = 0; i < CAudioProcessBase::kMaxPortRoutes; ++i)
        ASSERT_EQ(a->addInputRoute(0, b, 0), 0u);
    const auto lines = takeChain(a->addInputRoute(0, b, 0));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "An input port passes through at most 32 routes.");
    EXPECT_EQ(a->mainPort->routeCount, 32);
    EXPECT_EQ(b->mainPort->inputs.getCount(), 32);
}

TEST_F(Routes, TimesThatDifferByLessThanTheMachineEpsilonCountAsEqual) {
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    a->time = 1.0;
    b->time = 1.0 + 1e-17;
    ASSERT_EQ(a->addInputRoute(0, b, 0), 0u);
    EXPECT_EQ(b->pendingTimeAlign, 0);
    b->time = 0.5;
    ASSERT_EQ(a->attachProcessToOutput(b, 0, 0), 0u);
    EXPECT_EQ(b->pendingTimeAlign, 1);
    EXPECT_DOUBLE_EQ(b->mainPort->inputs[1]->timeOffset, 0.5);
}

// updateFastRouteConfigs lists record by record, then route by route: the main port's routes to b
// and c first, then port 1's route to c. Each entry copies its route's config, and the port 1
// entry also takes that record's channelBlocks.
TEST_F(Routes, TheFastRouteTableListsRoutesInRecordThenRouteOrder) {
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    auto* c = make<SumNode>("c");
    ASSERT_EQ(a->addInputRoute(0, b, 0), 0u);
    ASSERT_EQ(a->addInputRoute(0, c, 0), 0u);
    ASSERT_EQ(a->addInputRoute(1, c, 1), 0u);
    a->updateFastRouteConfigs();
    ASSERT_EQ(a->fastRoutes.getCount(), 3);
    EXPECT_EQ(a->fastRoutes[0].config, a->mainPort->routes[0].config);
    EXPECT_EQ(a->fastRoutes[1].config, a->mainPort->routes[1].config);
    EXPECT_EQ(a->fastRoutes[2].config, a->findInputPortData(1)->routes[0].config);
    EXPECT_EQ(a->fastRoutes[2].blocks, a->findInputPortData(1)->channelBlocks);
}

// Two feeds on one port make two input objects holding 300 and 300 + 212 samples. A null input
// object counts 512 and inputs[1] counts 300; channel 1 counts 0 because the feeds have only one
// channel.
TEST_F(Routes, QueuedSamplesAreCountedPerInputObject) {
    auto* n = make<SumNode>("n");
    TestFeed f1(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    TestFeed f2(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(f1.push(constant(300, 1.0)));
    ASSERT_TRUE(f2.push(constant(300, 1.0)));
    ASSERT_TRUE(f2.push(constant(212, 1.0)));
    const CAudioProcessBase::CInputPortObject* first = n->mainPort->inputs[0];
    EXPECT_EQ(n->acquireInputSampleCount(*n->mainPort, 0, nullptr), 512);
    EXPECT_EQ(n->acquireInputSampleCount(*n->mainPort, 0, n->mainPort->inputs[1]), 300);
    EXPECT_EQ(n->acquireInputSampleCount(*n->mainPort, 1, nullptr), 0);
    (void)first;
    // clear empties the queues so the blocks the feeds pushed are released before the test ends.
    n->clear();
}

// gain must process before sink, because sink reads what gain queued. With gain 0.5, ramp(512)
// starting at 1 gives 0.5 * (1 + i), and the second channel, starting at 100, gives 0.5 * (100 +
// i).
TEST_F(Routes, AGainNodeFeedsItsDestinationThroughAnOutputRoute) {
    auto* gain = make<GainNode>("gain", 0.5);
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(gain->attachProcessToOutput(sink, 0, 0), 0u);
    TestFeed feed(gain->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    ASSERT_TRUE(feed.push({ramp(512), ramp(512, 100.0)}));
    gain->process();
    sink->process();
    ASSERT_EQ(sink->samples.size(), 2u);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(sink->samples[0][i], 0.5 * (1.0 + i));
        ASSERT_EQ(sink->samples[1][i], 0.5 * (100.0 + i));
    }
    EXPECT_EQ(sink->outputChannelCount, 2);
}

// One output block is shared by three routes, so its useCount is 3 and every sink's queue head has
// the same blockRef. Only after all three sinks consume it does exactly one block go back to the
// free pool. The last sample is 2 * 64 = 128.
TEST_F(Routes, ThreeOutputRoutesShareOneBlockThatIsFreeOnceAllHaveConsumedIt) {
    auto* gain = make<GainNode>("gain", 2.0);
    SinkNode* sinks[3];
    for (int i = 0; i < 3; ++i) {
        sinks[i] = make<SinkNode>("sink");
        ASSERT_EQ(gain->attachProcessToOutput(sinks[i], 0, 0), 0u);
    }
    TestFeed feed(gain->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(64)));
    gain->process();
    const CAudioBlock* queued = sinks[0]->mainPort->inputs[0]->port.firstQueue->head;
    const int32_t block = nuvakBlockIndex(queued->blockRef);
    EXPECT_EQ(ctx->block(block).useCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sinks[i]->mainPort->inputs[0]->port.firstQueue->head->blockRef, queued->blockRef);
    const int freeBefore = kortest::freeBlocks(*ctx);
    for (SinkNode* s : sinks)
        s->process();
    EXPECT_EQ(kortest::freeBlocks(*ctx), freeBefore + 1);
    EXPECT_EQ(sinks[2]->samples[0][63], 128.0);
}

// Without output routes, process still runs: the route count stays 0 and lastOutputRoute stays at
// -1.
TEST_F(Routes, ANodeWithoutRoutesReleasesItsOutput) {
    auto* gain = make<GainNode>("gain", 2.0);
    TestFeed feed(gain->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(64)));
    gain->process();
    EXPECT_EQ(gain->outputRouteCount, 0);
    EXPECT_EQ(gain->lastOutputRoute, -1);
    // The fixture checks that every block came back.
}

// The 17th output route fails and leaves extra without an input object. The channel limit is
// checked the same way; resetting outputChannelCount to 0 afterwards makes channel 32 fail on the
// 0-31 range check rather than on the count.
TEST_F(Routes, OutputRoutesAndChannelsAreLimited) {
    auto* gain = make<GainNode>("gain");
    for (int i = 0; i < CAudioProcessBase::kMaxOutputRoutes; ++i)
        ASSERT_EQ(gain->attachProcessToOutput(make<SinkNode>("s"), 0, 0), 0u);
    auto* extra = make<SinkNode>("extra");
    auto lines = takeChain(gain->attachProcessToOutput(extra, 0, 0));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "A process has at most 16 output routes.");
    EXPECT_EQ(extra->mainPort->inputs.getCount(), 0);
    EXPECT_EQ(gain->outputRouteCount, 16);

    for (int c = 0; c < CAudioProcessBase::kMaxChannels; ++c)
        ASSERT_EQ(gain->addOutputChannel(c, 0, 0), 0u);
    lines = takeChain(gain->addOutputChannel(0, 0, 0));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "A process has at most 32 output channels.");
    gain->outputChannelCount = 0;
    lines = takeChain(gain->addOutputChannel(32, 0, 0));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Output channel 32 lies outside 0 to 31.");
}

// A detach matches on the source port too: port 1 finds nothing and the route stays. Only the
// matching call removes it, resets lastOutputRoute to -1 and deactivates the sink's input object.
TEST_F(Routes, DetachingWithAnotherSourcePortFindsNothing) {
    auto* gain = make<GainNode>("gain");
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(gain->attachProcessToOutput(sink, 0, 0), 0u);
    gain->detachProcessFromOutput(sink, 0, 1);
    EXPECT_EQ(gain->outputRouteCount, 1);
    gain->detachProcessFromOutput(sink, 0, 0);
    EXPECT_EQ(gain->outputRouteCount, 0);
    EXPECT_EQ(gain->lastOutputRoute, -1);
    EXPECT_EQ(sink->mainPort->inputs[0]->isActive, 0);
}

// A composite without output children passes its input straight on; its first
// output child takes the routes over, and detaching it brings the pass-through back.
TEST_F(Routes, ACompositesOutputIsThatOfItsOutputChildren) {
    // With hasOwnOutput 0, attachProcessToOutput makes a pass-through route on the main port
    // instead of an output route.
    auto* composite = make<SumNode>("composite");
    composite->hasOwnOutput = 0;
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(composite->attachProcessToOutput(sink, 0, 0), 0u);
    EXPECT_EQ(composite->mainPort->routeCount, 1);
    ASSERT_EQ(sink->mainPort->inputs.getCount(), 1);

    auto* child = make<GainNode>("child", 3.0);
    // Attaching the first child moves the pass-through over to it: the composite's route is
    // removed, its input object on the sink becomes inactive, and the child gets its own output
    // route to the sink.
    composite->attachChildOutput(child);
    EXPECT_EQ(composite->mainPort->routeCount, 0);
    EXPECT_EQ(sink->mainPort->inputs[0]->isActive, 0);
    ASSERT_EQ(child->outputRouteCount, 1);
    EXPECT_EQ(child->outputRoutes[0].dest, sink);

    auto* second = make<GainNode>("second", 1.0);
    composite->attachChildOutput(second);
    EXPECT_EQ(second->outputRouteCount, 1);
    // The sink keeps its inactive input object, so after the second child attaches it holds 3: the
    // dead pass-through and one per child.
    EXPECT_EQ(sink->mainPort->inputs.getCount(), 3);

    composite->detachChildOutput(child);
    EXPECT_EQ(child->outputRouteCount, 0);
    composite->detachChildOutput(second);
    EXPECT_EQ(composite->outputChildren.getCount(), 0);
    EXPECT_EQ(composite->mainPort->routeCount, 1); // the pass-through is back
    composite->detachChildOutput(second);          // not there: nothing changes
    EXPECT_EQ(composite->mainPort->routeCount, 1);
}

// Two pushes of 300 and 100 samples arrive as one continuous stream. ramp(300) ends at 300 and
// ramp(100, 301.0) continues from 301, so the sink sees ramp(400); channel 1 runs from -5 to 294,
// then resumes at 295.
TEST_F(Routes, ThePassThroughOfACompositeForwardsItsInputUnchanged) {
    auto* composite = make<SumNode>("composite");
    composite->hasOwnOutput = 0;
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(composite->attachProcessToOutput(sink, 0, 0), 0u);
    TestFeed feed(composite->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    ASSERT_TRUE(feed.push({ramp(300), ramp(300, -5.0)}));
    ASSERT_TRUE(feed.push({ramp(100, 301.0), ramp(100, 295.0)}));
    composite->process();
    sink->process();
    ASSERT_EQ(sink->samples.size(), 2u);
    EXPECT_EQ(sink->samples[0], ramp(400));
    EXPECT_EQ(sink->samples[1], ramp(400, -5.0));
}

// A route made before a has any channels has a configuration with queueCount 0. a's process gives
// it the feed's one channel, and b and sink must then run in that order to pass the 128 samples
// on.
TEST_F(Routes, ARouteMadeBeforeTheSourceHasChannelsGetsThemWhenTheyArrive) {
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(a->addInputRoute(0, b, 0), 0u);
    EXPECT_EQ(a->mainPort->routes[0].config->queueCount, 0);
    ASSERT_EQ(b->attachProcessToOutput(sink, 0, 0), 0u);
    TestFeed feed(a->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(128)));
    a->process();
    EXPECT_EQ(a->mainPort->routes[0].config->queueCount, 1);
    b->process();
    sink->process();
    ASSERT_EQ(sink->samples.size(), 1u);
    EXPECT_EQ(sink->samples[0], ramp(128));
}

// A route made while its source has configuration changes it has not taken
// has no configuration until the source's next update gives it one.
TEST_F(Routes, ARouteMadeDuringUntakenChangesWaitsForTheSourcesUpdate) {
    // inputConfigChanges is set by hand to mimic changes a has not yet taken. The new route then
    // gets no configuration and the port is marked dirty; a's process fills the configuration in.
    auto* a = make<SumNode>("a");
    auto* b = make<SumNode>("b");
    auto* sink = make<SinkNode>("sink");
    TestFeed feed(a->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(64)));
    a->inputConfigChanges = 1;
    ASSERT_EQ(a->addInputRoute(0, b, 0), 0u);
    EXPECT_EQ(a->mainPort->routes[0].config, nullptr);
    EXPECT_GT(a->mainPort->outputConfigDirty, 0);
    ASSERT_EQ(b->attachProcessToOutput(sink, 0, 0), 0u);
    a->process();
    ASSERT_NE(a->mainPort->routes[0].config, nullptr);
    b->process();
    sink->process();
    ASSERT_EQ(sink->samples.size(), 1u);
    EXPECT_EQ(sink->samples[0], ramp(64));
}

// disconnect removes both output routes and the pass-through route to s3. Each receiver keeps its
// input object, only marked inactive, so it can still drain what was queued.
TEST_F(Routes, DisconnectRemovesEveryOutgoingRouteAndLeavesTheReceiversToDrain) {
    auto* node = make<GainNode>("node");
    auto* s1 = make<SinkNode>("s1");
    auto* s2 = make<SinkNode>("s2");
    auto* s3 = make<SinkNode>("s3");
    ASSERT_EQ(node->attachProcessToOutput(s1, 0, 0), 0u);
    ASSERT_EQ(node->attachProcessToOutput(s2, 0, 0), 0u);
    ASSERT_EQ(node->addInputRoute(0, s3, 0), 0u);
    node->disconnect();
    EXPECT_EQ(node->outputRouteCount, 0);
    EXPECT_EQ(node->outputRoutes.getCount(), 0);
    EXPECT_EQ(node->mainPort->routeCount, 0);
    EXPECT_EQ(s1->mainPort->inputs[0]->isActive, 0);
    EXPECT_EQ(s2->mainPort->inputs[0]->isActive, 0);
    EXPECT_EQ(s3->mainPort->inputs[0]->isActive, 0);
}

// Each of the three configurations gets two 32-sample records in 256-sample blocks. clear keeps
// only lastConfig, empties its queue, resets switchBias to 1 and switchMask to -1, and points
// firstQueue at its queue 0.
TEST_F(Routes, ClearKeepsOnlyTheNewestConfigurationEmptyBehindAPendingSwitch) {
    auto* node = make<SumNode>("node");
    CAudioProcessPort* port = node->connectInputPort(0, 0, 0.0);
    for (int c = 0; c < 3; ++c) {
        CAudioConfig* config = port->initConfig(44100.0);
        config->addChannel(0, 0, 0);
        config->queues[0]->push(32, ctx->acquireBlock(256));
        config->queues[0]->push(32, ctx->acquireBlock(256));
    }
    ASSERT_EQ(port->configCount(), 3);
    CAudioConfig* newest = port->lastConfig;
    port->switchBias = 0;
    port->switchMask = 0;
    node->clear();
    EXPECT_EQ(port->configCount(), 1);
    EXPECT_EQ(port->configs[0], newest);
    EXPECT_TRUE(newest->queues[0]->isEmpty());
    EXPECT_EQ(port->switchBias, 1);
    EXPECT_EQ(port->switchMask, -1);
    EXPECT_EQ(port->firstQueue, newest->queues[0]);
    EXPECT_EQ(newest->queues[0]->records[0].channel, 0); // the ring keeps its channel
}

} // namespace
