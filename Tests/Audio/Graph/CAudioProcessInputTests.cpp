// The per-block input of a node: sub-block lengths, consumption and partial
// records, mixing of several sources, configuration switches, removed routes,
// queues that overflow their ring, and an engine that runs out of blocks.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace {

using kor::CAudioBlock;
using kor::CAudioProcessBase;
using kortest::GainNode;
using kortest::SinkNode;
using kortest::SumNode;
using kortest::TestFeed;

// An empty fixture: every test below runs on kortest::GraphTest as it is.
class Input : public kortest::GraphTest {};

TEST_F(Input, ANodeWithoutQueuedInputWaitsAndKeepsItsTime) {
    auto* n = make<SumNode>("n");
    // With no route at all, acquire has nothing to read and reports 0.
    EXPECT_EQ(n->acquireInputData(), 0);
    TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    // A route with nothing pushed also makes the node wait, so process leaves time at 0 and
    // records no sub-block.
    EXPECT_EQ(n->acquireInputData(), 0);
    n->process();
    EXPECT_EQ(n->time, 0.0);
    EXPECT_TRUE(n->subBlocks.empty());
}

TEST_F(Input, TheShortestQueuedRunIsTheSubBlockAndTheRestWaitsAtItsOffset) {
    auto* n = make<SumNode>("n");
    TestFeed a(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    TestFeed b(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    // Route a holds 300 samples and route b holds 512, so the sub-block is 300 long. a's ramp 1,
    // 2, 3 plus b's 1000, 1001, 1002 gives 1001, 1003, 1005.
    ASSERT_TRUE(a.push(ramp(300)));
    ASSERT_TRUE(b.push(ramp(512, 1000.0)));
    ASSERT_EQ(n->acquireInputData(), 1);
    EXPECT_EQ(n->sampleCount, 300);
    EXPECT_EQ(samplesOf(n->mainPort->channelBlocks[0]->blockRef, 3), (std::vector<double>{1001.0, 1003.0, 1005.0}));
    EXPECT_EQ(n->closeInputData(), 0);
    // Close leaves b's record at the head of its queue, cut to 512 - 300 = 212 samples. Its block
    // reference is moved on by 300 samples of 8 bytes, so its first sample is 1000 + 300.
    const CAudioBlock* rest = n->mainPort->inputs[1]->port.firstQueue->head;
    EXPECT_EQ(rest->count, 212);
    EXPECT_EQ(nuvakBlockByteOffset(rest->blockRef), 300 * 8);
    EXPECT_EQ(samplesOf(rest->blockRef, 1)[0], 1300.0);
    // The first route is empty and still active: the whole node waits.
    EXPECT_EQ(n->acquireInputData(), 0);
    n->clear();
}

// Timed events every 100 samples cut a 512-sample record into sub-blocks; close
// reports the input used up only after the last, 12-sample one.
TEST_F(Input, ARecordCutByEventsLastsSixSubBlocks) {
    auto* n = make<SumNode>("n");
    TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(512)));
    int32_t fired[5] = {};
    for (int k = 0; k < 5; ++k)
        n->scheduleTimedEvent((k + 1) * 100 / 44100.0, &fired[k]);
    std::vector<int32_t> lengths;
    std::vector<int32_t> closes;
    while (n->acquireInputData()) {
        lengths.push_back(n->sampleCount);
        // The loop does what process would do: it moves time on by each sub-block itself, so each
        // next event is measured from where the last sub-block ended. It stops at the first close
        // that reports 1.
        n->time += n->sampleCount / n->sampleRate;
        closes.push_back(n->closeInputData());
        if (closes.back())
            break;
    }
    EXPECT_EQ(lengths, (std::vector<int32_t>{100, 100, 100, 100, 100, 12}));
    EXPECT_EQ(closes, (std::vector<int32_t>{0, 0, 0, 0, 0, 1}));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(fired[k], 1) << k;
}

TEST_F(Input, AnEventLessThanTwoSamplesAheadGivesAOneSampleSubBlock) {
    // An event 100 samples ahead cuts at 100. One 1.4 samples ahead is under two samples and gives
    // a 1-sample sub-block. One 0.2 samples ahead is under one sample, fires inside acquire and
    // leaves the full 512.
    const double aheads[] = {100.0, 1.4, 0.2};
    const int32_t lengths[] = {100, 1, 512}; // the last one is due at once
    for (int i = 0; i < 3; ++i) {
        auto* n = make<SumNode>("n");
        TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
        ASSERT_TRUE(feed.push(ramp(512)));
        int32_t fired = 0;
        // A start time of 1.0 checks that the distance is taken from the node's time and not from
        // zero.
        n->time = 1.0;
        n->scheduleTimedEvent(1.0 + aheads[i] / 44100.0, &fired);
        ASSERT_EQ(n->acquireInputData(), 1);
        EXPECT_EQ(n->sampleCount, lengths[i]) << aheads[i];
        EXPECT_EQ(fired, aheads[i] < 1.0 ? 1 : 0);
        n->clear();
    }
}

TEST_F(Input, ATimedEventOfAnOlderGenerationNeverFires) {
    auto* n = make<SumNode>("n");
    TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(512)));
    int32_t old = 0;
    int32_t current = 0;
    n->scheduleTimedEvent(10 / 44100.0, &old);
    // Raising eventGeneration after the first schedule makes that event stale. Only the one
    // scheduled afterwards fires, and it cuts the block into 20 + 492.
    n->eventGeneration += 1;
    n->scheduleTimedEvent(20 / 44100.0, &current);
    n->process();
    EXPECT_EQ(old, 0);
    EXPECT_EQ(current, 1);
    EXPECT_EQ(n->subBlocks, (std::vector<int32_t>{20, 492}));
    // The stale event is dropped too: the table is empty and no event is left pending.
    EXPECT_EQ(n->timedEventCount(), 0);
    EXPECT_FALSE(n->eventsPending);
}

TEST_F(Input, TimedEventsBeyondSixteenPagesAreAllKept) {
    auto* n = make<SumNode>("n");
    TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(512)));
    std::vector<int32_t> fired(300, 0);
    // k % 100 + 1 spreads the 300 events over distances of 1 to 100 samples, three per distance,
    // so many events share a time.
    for (int k = 0; k < 300; ++k)
        n->scheduleTimedEvent((k % 100 + 1) / 44100.0, &fired[k]);
    EXPECT_EQ(n->timedEventCount(), 300);
    n->process();
    EXPECT_EQ(std::count(fired.begin(), fired.end(), 1), 300);
    EXPECT_EQ(n->timedEventCount(), 0);
    // All 512 samples are processed, so time ends at 512 / 44100 seconds.
    EXPECT_NEAR(n->time, 512 / 44100.0, 1e-12);
}

// A definition whose only job is to say whether inputs are weighted.
struct MixDefinition : kor::CAudioProcessDefBase {
    CAudioProcessBase* createProcessObject() const override { return new SumNode; }
};

// Maps each kernel name to its call count. It is cleared before each acquire so it holds only that
// mix's calls.
std::map<std::string, int> gKernelCalls;

// Each wrapper counts its call with the comma operator and then calls the NUVAK kernel. The mixed
// samples stay exact while the calls are counted.
void countAdd2(const CNUVAKSchedule& s) { ++gKernelCalls["add2"], NUVAK_add2(s); }
void countAdd3(const CNUVAKSchedule& s) { ++gKernelCalls["add3"], NUVAK_add3(s); }
void countAdd4(const CNUVAKSchedule& s) { ++gKernelCalls["add4"], NUVAK_add4(s); }
void countMulc(const CNUVAKSchedule& s) { ++gKernelCalls["mulc"], NUVAK_mulc(s); }
void countAdd2Mul(const CNUVAKSchedule& s) { ++gKernelCalls["add2mul"], NUVAK_add2mul(s); }
void countAdd3Mul(const CNUVAKSchedule& s) { ++gKernelCalls["add3mul"], NUVAK_add3mul(s); }

// Several routes into one channel are summed, or averaged with
// "is-weighted-input", by as few kernel calls as the sources allow.
TEST_F(Input, SeveralSourcesOfAChannelAreMixedByTheirKernels) {
    // The counting wrappers take the builtin slots for add, multiply-add and multiply-by-constant,
    // so every mixing kernel call passes through gKernelCalls.
    ctx->builtinIndex[kor::kGraphAdd2] = ctx->registerFunction("test.add2", countAdd2, 3, 1, 0, 0);
    ctx->builtinIndex[kor::kGraphAdd3] = ctx->registerFunction("test.add3", countAdd3, 4, 1, 0, 0);
    ctx->builtinIndex[kor::kGraphAdd4] = ctx->registerFunction("test.add4", countAdd4, 5, 1, 0, 0);
    ctx->builtinIndex[kor::kGraphMulc] = ctx->registerFunction("test.mulc", countMulc, 2, 1, 0, 0);
    ctx->builtinIndex[kor::kGraphAdd2Mul] = ctx->registerFunction("test.add2mul", countAdd2Mul, 3, 1, 0, 0);
    ctx->builtinIndex[kor::kGraphAdd3Mul] = ctx->registerFunction("test.add3mul", countAdd3Mul, 4, 1, 0, 0);

    // One weighting definition serves every weighted case. Each node borrows it through def, and
    // it is released after the loop.
    MixDefinition* weighting = new MixDefinition;
    weighting->initRoot();
    weighting->isWeightedInput = 1;

    struct Case {
        int sources;
        bool weighted;
        std::map<std::string, int> calls;
    };
    // Sources go four at a time, and each later call takes the partial sum as one input. So 5 is
    // add4 then add2 with the fifth, and 8 is add4, then add4 on the partial plus three more, then
    // add2 with the last. Weighting folds the 1/n factor into a final add2mul or add3mul, or adds
    // a mulc when the final call is add4.
    const Case cases[] = {
        {2, false, {{"add2", 1}}},
        {3, false, {{"add3", 1}}},
        {3, true, {{"add3mul", 1}}},
        {4, false, {{"add4", 1}}},
        {4, true, {{"add4", 1}, {"mulc", 1}}},
        {5, false, {{"add4", 1}, {"add2", 1}}},
        {5, true, {{"add4", 1}, {"add2mul", 1}}},
        {7, false, {{"add4", 2}}},
        {7, true, {{"add4", 2}, {"mulc", 1}}},
        {8, false, {{"add4", 2}, {"add2", 1}}},
        {9, false, {{"add4", 2}, {"add3", 1}}},
    };
    for (const Case& c : cases) {
        // The trace reads as sources * 10 plus the weighted flag, so 51 means five weighted
        // sources.
        SCOPED_TRACE(c.sources * 10 + c.weighted);
        auto* n = make<SumNode>("n");
        if (c.weighted)
            n->def = weighting;
        std::vector<std::vector<double>> data;
        for (int s = 0; s < c.sources; ++s) {
            data.push_back(kortest::testSignal(256, 17 + s));
            // Each feed goes out of scope at the end of its iteration. The record it pushed is
            // expected to stay queued for the acquire below.
            TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
            ASSERT_TRUE(feed.push(data.back()));
        }
        gKernelCalls.clear();
        ASSERT_EQ(n->acquireInputData(), 1);
        EXPECT_EQ(gKernelCalls, c.calls);
        EXPECT_EQ(n->mainPort->channels[0].count, c.sources);
        const std::vector<double> mixed = samplesOf(n->mainPort->channelBlocks[0]->blockRef, 256);
        for (int i = 0; i < 256; ++i) {
            // The reference sums the sources left to right and then multiplies by the reciprocal.
            // ASSERT_EQ demands bit-equal results, so the kernels must add and scale in that same
            // order.
            double sum = data[0][i];
            for (int s = 1; s < c.sources; ++s)
                sum = sum + data[s][i];
            if (c.weighted)
                sum = sum * (1.0 / c.sources);
            ASSERT_EQ(mixed[i], sum) << i;
        }
        // Each source held one 256-sample record, so the single sub-block uses up all input and
        // close reports 1.
        EXPECT_EQ(n->closeInputData(), 1);
        // def is cleared before the next case so no node keeps pointing at the weighting
        // definition released below.
        n->def = nullptr;
    }
    weighting->release();
}

TEST_F(Input, ANewerConfigurationIsTakenOnceTheOlderIsReadToItsEnd) {
    auto* n = make<SumNode>("n");
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(n->attachProcessToOutput(sink, 0, 0), 0u);
    kor::CAudioProcessPort* port = n->connectInputPort(0, 0, 0.0);
    TestFeed mono(port, ctx.get(), 1);
    ASSERT_TRUE(mono.push(ramp(128)));
    n->process();
    EXPECT_EQ(n->configUpdates, 1);
    EXPECT_EQ(n->mainPort->channelCount, 1);

    // These 64 mono samples are queued ahead of the stereo configuration at 48000 Hz, so they are
    // read before the switch.
    ASSERT_TRUE(mono.push(ramp(64, 129.0)));
    TestFeed stereo(port, ctx.get(), 2, 0, 0, 48000.0); // a new configuration behind the queued data
    ASSERT_TRUE(stereo.push({ramp(32, 500.0), ramp(32, 600.0)}));
    n->process();
    EXPECT_EQ(n->configUpdates, 2);
    // There is one sub-block per record: 128 from the first process, then 64 mono and 32 stereo.
    EXPECT_EQ(n->subBlocks, (std::vector<int32_t>{128, 64, 32}));
    EXPECT_EQ(n->mainPort->channelCount, 2);
    EXPECT_EQ(n->sampleRate, 48000.0);
    // The drained mono configuration is gone, and only the stereo one is left on the port.
    EXPECT_EQ(port->configCount(), 1);
    sink->process();
    ASSERT_EQ(sink->samples.size(), 2u);
    // Channel 0 carries all 224 samples across the switch. Channel 1 exists only since the switch
    // and holds just the stereo block that starts at 600.
    EXPECT_EQ(sink->samples[0].size(), 128u + 64u + 32u);
    EXPECT_EQ(sink->samples[1], ramp(32, 600.0));
    EXPECT_EQ(sink->configUpdates, 2);
}

// A sub-block without switch, event or delay line reads its queues' heads
// straight from the fast tables; a new configuration of the same layout brings
// new queues, which the switch puts in those tables before anything reads them.
TEST_F(Input, AfterASwitchToTheSameLayoutTheFastFormReadsTheNewQueues) {
    auto* n = make<SumNode>("n");
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(n->attachProcessToOutput(sink, 0, 0), 0u);
    kor::CAudioProcessPort* port = n->connectInputPort(0, 0, 0.0);
    TestFeed first(port, ctx.get(), 2);
    ASSERT_TRUE(first.push({ramp(32), ramp(32, 100.0)}));
    n->process();
    // After one plain sub-block the fast tables are in use.
    ASSERT_EQ(n->fastRoutesValid, 1);
    // The new configuration begins behind data still queued in the old one.
    ASSERT_TRUE(first.push({ramp(32, 33.0), ramp(32, 132.0)}));
    TestFeed second(port, ctx.get(), 2);
    // The first call reads the old configuration's leftover 32 samples and then the new one's
    // first 32. Each of the other three calls reads 32, for six sub-blocks in all.
    for (int call = 0; call < 4; ++call) {
        ASSERT_TRUE(second.push({ramp(32, 1000.0 + 32 * call), ramp(32, 2000.0 + 32 * call)}));
        n->process();
        // Each channel slot read a record of the new configuration's queues.
        const kor::CAudioBlockQueue* queue = port->firstQueue;
        for (int k = 0; k < 2; ++k, queue = queue->nextQueue) {
            const CAudioBlock* read = n->mainPort->channelBlocks[k];
            // std::less and std::less_equal give a total order over pointers. This keeps the check
            // that the slot's record lies inside the queue's ring well defined, even when the
            // record lies elsewhere.
            EXPECT_TRUE(std::less_equal<const CAudioBlock*>()(&queue->records[0], read) &&
                        std::less<const CAudioBlock*>()(read, &queue->records[0] + kor::CAudioBlockQueue::kRingSize))
                << call << " " << k;
        }
    }
    // The same layout: nothing downstream is rebuilt.
    EXPECT_EQ(n->configUpdates, 1);
    EXPECT_EQ(n->subBlocks, (std::vector<int32_t>{32, 32, 32, 32, 32, 32}));
    EXPECT_EQ(port->configCount(), 1);
    sink->process();
    ASSERT_EQ(sink->samples.size(), 2u);
    // Expected per channel: the old ramps joined (1 to 64 and 100 to 163), then the four new
    // pushes. Those are ramps from 1000 and 2000 that run on across calls.
    std::vector<double> left = ramp(64);
    std::vector<double> right = ramp(64, 100.0);
    const std::vector<double> newLeft = ramp(128, 1000.0);
    const std::vector<double> newRight = ramp(128, 2000.0);
    left.insert(left.end(), newLeft.begin(), newLeft.end());
    right.insert(right.end(), newRight.begin(), newRight.end());
    EXPECT_EQ(sink->samples[0], left);
    EXPECT_EQ(sink->samples[1], right);
}

TEST_F(Input, ARemovedRouteDeliversWhatItHoldsBeforeItGoes) {
    auto* n = make<SinkNode>("n");
    TestFeed kept(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    TestFeed removed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(kept.push(ramp(100)));
    ASSERT_TRUE(kept.push(ramp(100, 101.0)));
    ASSERT_TRUE(removed.push(constant(100, 1000.0)));
    // The second route is marked inactive while its 100-sample record is still queued.
    n->mainPort->inputs[1]->isActive = 0;
    n->process();
    ASSERT_EQ(n->samples.size(), 1u);
    ASSERT_EQ(n->samples[0].size(), 200u);
    // Sample 0 mixes both routes: 1 + 1000. Sample 150 lies in the kept route's second record (101
    // + 50) and has no part from the drained route.
    EXPECT_EQ(n->samples[0][0], 1001.0);   // both sources, mixed
    EXPECT_EQ(n->samples[0][150], 151.0);  // the drained one gone
    // Once drained, the route is gone from both the port and the channel. With one route left, the
    // fast tables are valid.
    EXPECT_EQ(n->mainPort->inputs.getCount(), 1);
    EXPECT_EQ(n->mainPort->channels[0].count, 1);
    EXPECT_EQ(n->fastRoutesValid, 1);
}

TEST_F(Input, ASourceOfAnotherGroupOnTheSameChannelIsLeftOut) {
    auto* n = make<SinkNode>("n");
    // The argument after the channel count puts the feeds in groups 0 and 1. Only the group-0
    // constant 1.0 reaches the channel.
    TestFeed group0(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0);
    TestFeed group1(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 1);
    ASSERT_TRUE(group0.push(constant(64, 1.0)));
    ASSERT_TRUE(group1.push(constant(64, 2.0)));
    n->process();
    EXPECT_EQ(n->mainPort->channels[0].count, 1);
    EXPECT_EQ(n->samples[0], constant(64, 1.0));
}

TEST_F(Input, TwoRoutesOfTwoChannelsGiveTwoMixedChannelsAndNoFastForm) {
    auto* n = make<SinkNode>("n");
    TestFeed a(n->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    TestFeed b(n->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    ASSERT_TRUE(a.push({constant(64, 1.0), constant(64, 2.0)}));
    ASSERT_TRUE(b.push({constant(64, 10.0), constant(64, 20.0)}));
    n->process();
    EXPECT_EQ(n->mainPort->channelCount, 2);
    EXPECT_EQ(n->mainPort->channels[0].count, 2);
    EXPECT_EQ(n->mainPort->channels[1].count, 2);
    // With two routes on each channel the fast form is not used. Each channel sums its pair: 1 +
    // 10 and 2 + 20.
    EXPECT_EQ(n->fastRoutesValid, 0);
    EXPECT_EQ(n->samples[0], constant(64, 11.0));
    EXPECT_EQ(n->samples[1], constant(64, 22.0));
}

TEST_F(Input, RemovingTheLastRouteOfASidePortRemovesItsRecordOnceDrained) {
    auto* a = make<SumNode>("a");
    auto* n = make<SinkNode>("n");
    TestFeed main(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    // Node a feeds n's input port 2, a side port next to the main one.
    ASSERT_EQ(a->attachProcessToOutput(n, 2, 0), 0u);
    TestFeed intoA(a->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(intoA.push(ramp(64)));
    ASSERT_TRUE(main.push(ramp(64)));
    a->process();
    // a is detached while its output is still queued at n, so the port record stays until that
    // data is read.
    a->detachProcessFromOutput(n, 2, 0);
    n->process();
    ASSERT_NE(n->findInputPortData(2), nullptr); // still delivering
    // More main input lets n run again. That run finds port 2 with no route left and removes its
    // record, which leaves only the main port.
    ASSERT_TRUE(main.push(ramp(64)));
    n->process();
    EXPECT_EQ(n->findInputPortData(2), nullptr);
    EXPECT_EQ(n->ports.getCount(), 1);
}

// More records than a queue's ring holds: twenty events cut one block into 21
// sub-blocks, all queued for the next node before it runs. Nothing is lost.
TEST_F(Input, MoreThanSixteenSubBlocksInOneBlockLoseNoRecord) {
    auto* gain = make<GainNode>("gain", 2.0);
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(gain->attachProcessToOutput(sink, 0, 0), 0u);
    TestFeed feed(gain->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    int32_t fired[20] = {};
    // Events every 25 samples up to 500 cut the 512-sample block into 20 sub-blocks of 25 and one
    // of 12. Each is queued as its own record at sink before sink runs.
    for (int k = 0; k < 20; ++k)
        gain->scheduleTimedEvent((k + 1) * 25 / 44100.0, &fired[k]);
    ASSERT_TRUE(feed.push({ramp(512), ramp(512, -3.0)}));
    gain->process();
    EXPECT_EQ(gain->subBlocks.size(), 21u);
    const kor::CAudioBlockQueue* queue = sink->mainPort->inputs[0]->port.firstQueue;
    // The ring behind sink's queue has grown to more than the 21 records.
    EXPECT_GT(queue->ringCapacity(), 21);
    sink->process();
    ASSERT_EQ(sink->samples.size(), 2u);
    ASSERT_EQ(sink->samples[0].size(), 512u);
    for (int i = 0; i < 512; ++i) {
        // Gain 2.0 is applied to ramps that start at 1 and -3. All 512 samples arrive in order, so
        // no record was dropped or reordered.
        ASSERT_EQ(sink->samples[0][i], 2.0 * (1.0 + i));
        ASSERT_EQ(sink->samples[1][i], 2.0 * (-3.0 + i));
    }
    // The grown ring serves the next blocks as well.
    ASSERT_TRUE(feed.push({ramp(512), ramp(512)}));
    gain->process();
    sink->process();
    EXPECT_EQ(sink->samples[0].size(), 1024u);
}

// With the engine's block pool drained, a node computes nothing, mixes nothing
// and hands nothing on, and runs no kernel on a missing block; nothing leaks.
TEST_F(Input, WithTheBlockPoolDrainedNodesHandOnNothing) {
    auto* mix = make<SumNode>("mix");
    auto* gain = make<GainNode>("gain", 2.0);
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(mix->attachProcessToOutput(gain, 0, 0), 0u);
    ASSERT_EQ(gain->attachProcessToOutput(sink, 0, 0), 0u);
    TestFeed a(mix->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    TestFeed b(mix->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    auto render = [&] {
        mix->process();
        gain->process();
        sink->process();
    };
    ASSERT_TRUE(a.push(constant(256, 1.0)));
    ASSERT_TRUE(b.push(constant(256, 2.0)));
    render();
    // The output is (1 + 2) * 2 = 6, from the mix and then the gain.
    ASSERT_EQ(sink->samples[0], constant(256, 6.0));

    ASSERT_TRUE(a.push(constant(256, 1.0)));
    ASSERT_TRUE(b.push(constant(256, 2.0)));
    std::vector<int32_t> held;
    // acquireBlock returns -1 once the pool is empty. Every block is taken here, so the second
    // render finds none.
    for (int32_t ref = ctx->acquireBlock(8); ref != -1; ref = ctx->acquireBlock(8))
        held.push_back(ref);
    render();
    EXPECT_EQ(mix->skipped, 1);
    EXPECT_EQ(sink->samples[0].size(), 256u); // nothing new arrived
    // Time moved on over both 256-sample blocks even though the second one produced no output.
    EXPECT_EQ(mix->time, 512 / 44100.0);     // the input was consumed all the same
    for (int32_t ref : held)
        ctx->releaseBlock(ref);

    ASSERT_TRUE(a.push(constant(256, 1.0)));
    ASSERT_TRUE(b.push(constant(256, 2.0)));
    render();
    // With the blocks released, the third input flows through again. The skipped block is not made
    // up, so the sink holds 512 samples, not 768.
    EXPECT_EQ(sink->samples[0].size(), 512u);
}

TEST_F(Input, WithNoScheduleFreeTheMixHandsOnNothing) {
    auto* mix = make<SumNode>("mix");
    auto* sink = make<SinkNode>("sink");
    ASSERT_EQ(mix->attachProcessToOutput(sink, 0, 0), 0u);
    TestFeed a(mix->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    TestFeed b(mix->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    ASSERT_TRUE(a.push(constant(64, 1.0)));
    ASSERT_TRUE(b.push(constant(64, 2.0)));
    std::vector<CNUVAKSchedule*> taken;
    // allocSchedule returns nullptr once none are left, so the mix has no schedule to run its add
    // on.
    for (CNUVAKSchedule* s = ctx->allocSchedule(); s != nullptr; s = ctx->allocSchedule())
        taken.push_back(s);
    mix->process();
    sink->process();
    EXPECT_EQ(mix->skipped, 1);
    EXPECT_TRUE(sink->samples.empty());
    for (CNUVAKSchedule* s : taken) {
        // Each held schedule is passed to executeSchedule with its entry cleared; this is how the
        // test ends its hold.
        s->entry = nullptr;
        ctx->executeSchedule(*s);
    }
}

} // namespace
