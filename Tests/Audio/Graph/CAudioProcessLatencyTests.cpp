// Latency alignment: per-channel delayers that hold earlier inputs back to the
// latest, lead-ins for routes whose source runs ahead, the node's latency and
// sample rate, and the property that the latency a node reports is the delay an
// impulse shows at its output.
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CModUtilDelay.h"
#include "Support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using kor::CAudioProcessBase;
using kortest::DelayNode;
using kortest::GainNode;
using kortest::SinkNode;
using kortest::SumNode;
using kortest::TestFeed;

class Latency : public kortest::GraphTest {};

TEST_F(Latency, TheEarlierOfTwoRoutesIsDelayedToTheLater) {
    auto* n = make<SinkNode>("n");
    // The last argument is each route's input latency: 0 for early and 64 for late.
    TestFeed early(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 0);
    TestFeed late(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 64);
    ASSERT_TRUE(early.push(ramp(256)));
    ASSERT_TRUE(late.push(constant(256, 0.0)));
    n->process();
    // The node's latency is the larger route latency. Only the early route's channel-0 delayer is
    // set, to the 64-sample difference.
    EXPECT_EQ(n->latency, 64);
    ASSERT_EQ(n->activeDelayers.getCount(), 1);
    EXPECT_EQ(n->activeDelayers[0], n->mainPort->inputs[0]->port.delayers[0]);
    EXPECT_EQ(n->activeDelayers[0]->line->delay, 64);
    for (kor::CInputPortObjectDelayer* d : n->mainPort->inputs[1]->port.delayers)
        EXPECT_EQ(d, nullptr);
    // Held first sample for 64 samples, then the early input from its start.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(n->samples[0][i], 1.0);
    for (int i = 64; i < 256; ++i)
        ASSERT_EQ(n->samples[0][i], 1.0 + (i - 64));
    EXPECT_EQ(n->mainPort->channels[0].latency, 64);
}

TEST_F(Latency, ADelayerGoesWithoutAFadeOnceItsChannelNoLongerLags) {
    auto* n = make<SinkNode>("n");
    kor::CAudioProcessPort* port = n->connectInputPort(0, 0, 0.0);
    TestFeed early(port, ctx.get(), 1, 0, 0);
    TestFeed late(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 64);
    ASSERT_TRUE(early.push(constant(256, 1.0)));
    ASSERT_TRUE(late.push(constant(256, 0.0)));
    n->process();
    ASSERT_EQ(n->activeDelayers.getCount(), 1);
    // A new configuration on the early route now also carries latency 64, so nothing lags. The
    // delayer is dropped, and the output goes straight to the ramp with no fade.
    TestFeed caughtUp(port, ctx.get(), 1, 0, 64);
    ASSERT_TRUE(caughtUp.push(ramp(256)));
    ASSERT_TRUE(late.push(constant(256, 0.0)));
    n->process();
    EXPECT_EQ(n->activeDelayers.getCount(), 0);
    EXPECT_EQ(n->mainPort->inputs[0]->port.delayers[0], nullptr);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(n->samples[0][256 + i], 1.0 + i);
}

TEST_F(Latency, ALagChangeAfterAudioHasRunCrossfades) {
    auto* n = make<SinkNode>("n");
    kor::CAudioProcessPort* port = n->connectInputPort(0, 0, 0.0);
    TestFeed early(port, ctx.get(), 1, 0, 0);
    TestFeed late(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 64);
    ASSERT_TRUE(early.push(ramp(512)));
    ASSERT_TRUE(late.push(constant(512, 0.0)));
    n->process();
    // A third route at latency 128 joins and the 64 one is made inactive. So the early route's lag
    // changes from 64 to 128 after audio has already run.
    TestFeed later(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 128);
    n->mainPort->inputs[1]->isActive = 0;
    ASSERT_TRUE(early.push(ramp(512, 513.0)));
    ASSERT_TRUE(later.push(constant(512, 0.0)));
    n->process();
    EXPECT_EQ(n->latency, 128);
    kor::CModUtilDelay* line = n->mainPort->inputs[0]->port.delayers[0]->line;
    EXPECT_EQ(line->delay, 128);
    EXPECT_EQ(line->previousDelay, 64);
    // Along the fade the output moves from the 64-sample tap to the 128-sample one.
    const std::vector<double>& out = n->samples[0];
    // At the fade's start the tap is still 64 back: 513 - 64 = 449. At its end the tap has reached
    // 128 back, 1024 - 128 = 896, to within 0.05.
    EXPECT_EQ(out[512], 513.0 - 64);
    EXPECT_NEAR(out[1023], 1024.0 - 128, 0.05);
    // Sample by sample the output never climbs by more than 1, the ramp's slope, so the fade never
    // jumps forward.
    for (int t = 513; t < 1024; ++t)
        ASSERT_LE(out[t], out[t - 1] + 1.0);
}

TEST_F(Latency, AChangeOfSampleRateResetsEveryDelayer) {
    auto* n = make<SinkNode>("n");
    kor::CAudioProcessPort* port = n->connectInputPort(0, 0, 0.0);
    kor::CAudioProcessPort* latePort = n->connectInputPort(0, 0, 0.0);
    TestFeed early(port, ctx.get(), 1, 0, 0);
    TestFeed late(latePort, ctx.get(), 1, 0, 32);
    ASSERT_TRUE(early.push(ramp(128)));
    ASSERT_TRUE(late.push(constant(128, 0.0)));
    n->process();
    // Both routes switch to 48000 Hz and keep the same 32-sample lag.
    TestFeed early48(port, ctx.get(), 1, 0, 0, 48000.0);
    TestFeed late48(latePort, ctx.get(), 1, 0, 32, 48000.0);
    ASSERT_TRUE(early48.push(ramp(128, 1000.0)));
    ASSERT_TRUE(late48.push(constant(128, 0.0)));
    n->process();
    EXPECT_EQ(n->sampleRate, 48000.0);
    // The history is gone: the new first sample is held for the lag.
    for (int i = 128; i < 160; ++i)
        ASSERT_EQ(n->samples[0][i], 1000.0) << i;
    // Samples 128 to 160 all hold 1000: the 32 held samples plus the first delayed one. The ramp
    // goes on from 161.
    EXPECT_EQ(n->samples[0][160], 1000.0);
    EXPECT_EQ(n->samples[0][161], 1001.0);
}

// A delayer delays a block it shares with another holder into a new block and
// copies the rest of the record; the next sub-block is then delayed in place.
TEST_F(Latency, ASharedBlockIsDelayedIntoACopyThenInPlace) {
    auto* n = make<SinkNode>("n");
    TestFeed early(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 0);
    TestFeed late(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 10);
    ASSERT_TRUE(early.push(ramp(512)));
    ASSERT_TRUE(late.push(constant(512, 0.0)));
    const int32_t shared = n->mainPort->inputs[0]->port.lastConfig->queues[0]->head->blockRef;
    // The extra hold makes the head record's block shared, so the delayer must not write into it.
    ctx->retainBlock(shared);
    int32_t fired = 0;
    // An event at 200 samples splits the 512-sample record into 200 and 312.
    n->scheduleTimedEvent(200 / 44100.0, &fired);

    ASSERT_EQ(n->acquireInputData(), 1);
    ASSERT_EQ(n->sampleCount, 200);
    const kor::CAudioBlock* rec = n->mainPort->inputs[0]->port.heads[0];
    EXPECT_NE(nuvakBlockIndex(rec->blockRef), nuvakBlockIndex(shared));
    // The route has let go of the shared block, so only the test's retain is left.
    EXPECT_EQ(ctx->block(nuvakBlockIndex(shared)).useCount, 1); // only our hold is left
    // Past the first 200 samples, the copy holds the rest of the record undelayed: ramp values 201
    // and 202.
    EXPECT_EQ(samplesOf(nuvakBlockRefAt(rec->blockRef, 200), 2), (std::vector<double>{201.0, 202.0}));
    const std::vector<double> original = samplesOf(shared, 512);
    EXPECT_EQ(original, ramp(512)); // the shared block is untouched
    n->time += 200 / 44100.0;
    ASSERT_EQ(n->closeInputData(), 0);
    const int32_t copy = nuvakBlockIndex(rec->blockRef);

    ASSERT_EQ(n->acquireInputData(), 1);
    ASSERT_EQ(n->sampleCount, 312);
    // The second sub-block reuses the copy, now delayed in place, so its first sample is 201 - 10.
    EXPECT_EQ(nuvakBlockIndex(n->mainPort->inputs[0]->port.heads[0]->blockRef), copy);
    EXPECT_EQ(samplesOf(n->mainPort->channelBlocks[0]->blockRef, 1)[0], 201.0 - 10);
    n->time += 312 / 44100.0;
    n->closeInputData();
    ctx->releaseBlock(shared);
}

TEST_F(Latency, TheLatencyTimeFollowsTheTimeShiftSwitch) {
    for (int shift = 0; shift < 2; ++shift) {
        auto* n = make<SinkNode>("n");
        n->useTimeShift = shift;
        TestFeed feed(n->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, 441);
        ASSERT_TRUE(feed.push(ramp(64)));
        n->process();
        EXPECT_EQ(n->latency, 441);
        // 441 samples at 44100 Hz are 0.01 s. latencyTime carries them only when useTimeShift is
        // set.
        EXPECT_EQ(n->latencyTime, shift ? 0.01 : 0.0);
    }
}

TEST_F(Latency, ARouteFromASourceAheadGetsAHeldLeadIn) {
    auto* n = make<SinkNode>("n");
    // A time offset of 0.01 s is 441 samples at 44100 Hz. Connecting this route sets
    // pendingTimeAlign.
    TestFeed feed(n->connectInputPort(0, 0, 0.01), ctx.get(), 1);
    EXPECT_EQ(n->pendingTimeAlign, 1);
    ASSERT_TRUE(feed.push(ramp(512, 7.0)));
    n->process();
    // The lead-in is its own 441-sample sub-block that holds the first sample, 7.0. The 512 pushed
    // samples follow it.
    EXPECT_EQ(n->subBlocks.front(), 441);
    ASSERT_EQ(n->samples[0].size(), 441u + 512u);
    for (int i = 0; i < 441; ++i)
        ASSERT_EQ(n->samples[0][i], 7.0) << i;
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(n->samples[0][441 + i], 7.0 + i) << i;
    // The offset is used up once the lead-in is queued, and the pending flag is cleared.
    EXPECT_EQ(n->mainPort->inputs[0]->timeOffset, 0.0);
    EXPECT_EQ(n->pendingTimeAlign, 0);
}

TEST_F(Latency, ALeadInBehindQueuedDataOfAnotherRouteStartsSilent) {
    auto* n = make<SinkNode>("n");
    TestFeed other(n->connectInputPort(0, 0, 0.0), ctx.get(), 1);
    TestFeed ahead(n->connectInputPort(0, 0, 0.01), ctx.get(), 1);
    // The other route already has 300 samples queued. The lead-in's first 300 samples, beside
    // them, are silence, and only the remaining 441 - 300 = 141 hold 7.0.
    ASSERT_TRUE(other.push(constant(300, 100.0)));
    ASSERT_TRUE(ahead.push(ramp(512, 7.0)));
    ASSERT_EQ(n->acquireInputData(), 1);
    const kor::CAudioBlock* leadIn = n->mainPort->inputs[1]->port.heads[0];
    ASSERT_EQ(leadIn->count, 441);
    const std::vector<double> samples = samplesOf(leadIn->blockRef, 441);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(samples[i], 0.0) << i;
    for (int i = 300; i < 441; ++i)
        ASSERT_EQ(samples[i], 7.0) << i;
    n->closeInputData();
    n->clear();
}

TEST_F(Latency, ALeadInBeyondABlockReferencesReachIsQueuedInPieces) {
    auto* n = make<SinkNode>("n");
    // The route is 100000 samples ahead, more than one block reference spans. So the lead-in is
    // queued as 100000 - 65535 = 34465 and then 65535, before the 64 data samples.
    TestFeed feed(n->connectInputPort(0, 0, 100000 / 44100.0), ctx.get(), 1);
    ASSERT_TRUE(feed.push(ramp(64, 3.0)));
    ASSERT_EQ(n->acquireInputData(), 1);
    const kor::CAudioBlock* head = n->mainPort->inputs[0]->port.heads[0];
    EXPECT_EQ(head->count, 100000 - 65535);
    EXPECT_EQ(head->next->count, 65535);
    EXPECT_EQ(head->next->next->count, 64);
    EXPECT_EQ(n->sampleCount, 64); // no longer than the data that set the sub-block
    // This acquire and close by hand use up 64 lead-in samples that the sink never records. The
    // process after it outputs 100000 - 64 held samples and then the 64 data samples, 100000 in
    // all.
    n->closeInputData();
    n->process();
    ASSERT_EQ(n->samples[0].size(), 100000u + 64u - 64u);
    EXPECT_EQ(std::count(n->samples[0].begin(), n->samples[0].begin() + 100000 - 64, 3.0), 100000 - 64);
    // The held lead-in and the ramp both start at 3.0, so the boundary sample is 3.0 and the one
    // after it is 4.0.
    EXPECT_EQ(n->samples[0][100000 - 64], 3.0);
    EXPECT_EQ(n->samples[0][100000 - 63], 4.0);
}

TEST_F(Latency, ASourceBehindOrWithinTheEpsilonGetsNoLeadIn) {
    // A source 0.01 s behind, or 1e-17 s ahead, passes through unchanged with no lead-in.
    const double offsets[] = {-0.01, 1e-17};
    for (double offset : offsets) {
        auto* n = make<SinkNode>("n");
        TestFeed feed(n->connectInputPort(0, 0, offset), ctx.get(), 1);
        ASSERT_TRUE(feed.push(ramp(64)));
        n->process();
        EXPECT_EQ(n->samples[0], ramp(64));
    }
}

// Over a table of path delays and input latencies, the latency the mixing node
// reports is where the impulse of the graph's input appears at its output.
TEST_F(Latency, TheReportedLatencyIsTheDelayOfAnImpulse) {
    struct Case {
        int latencyA, latencyB, delayA, delayB;
    };
    // Each case is latencyA, latencyB, delayA, delayB. For example, 10/0/100/7 gives path A 110
    // and path B 7, so the mix reports 110 and delays B by 103.
    const Case cases[] = {{0, 0, 0, 0},     {0, 64, 0, 0},      {0, 0, 64, 0},   {0, 0, 0, 1000},
                          {10, 0, 100, 7},  {0, 300, 1500, 0},  {512, 20, 0, 3000}, {33, 33, 2048, 2047},
                          {1, 1023, 1025, 0}};
    const int offset = 10; // the impulse's place in the graph's input
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latencyA << "/" << c.latencyB << "/" << c.delayA << "/" << c.delayB);
        auto* pathA = make<DelayNode>("a", c.delayA);
        auto* pathB = make<DelayNode>("b", c.delayB);
        auto* weightB = make<GainNode>("w", 2.0);
        auto* mix = make<SumNode>("mix");
        auto* sink = make<SinkNode>("sink");
        ASSERT_EQ(pathA->attachProcessToOutput(mix, 0, 0), 0u);
        ASSERT_EQ(pathB->attachProcessToOutput(weightB, 0, 0), 0u);
        ASSERT_EQ(weightB->attachProcessToOutput(mix, 0, 0), 0u);
        ASSERT_EQ(mix->attachProcessToOutput(sink, 0, 0), 0u);
        TestFeed feedA(pathA->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, c.latencyA);
        TestFeed feedB(pathB->connectInputPort(0, 0, 0.0), ctx.get(), 1, 0, c.latencyB);
        const int total = 8192;
        std::vector<double> a(total, 0.0), b(total, 0.0);
        // Each impulse sits offset samples after its input's latency, so once aligned both paths
        // deliver it at the same sample.
        a[c.latencyA + offset] = 1.0;
        b[c.latencyB + offset] = 1.0;
        // Sixteen 512-sample blocks are each pushed and then run through the graph in order, from
        // the sources to the sink.
        for (int p = 0; p < total; p += 512) {
            ASSERT_TRUE(feedA.push(std::vector<double>(a.begin() + p, a.begin() + p + 512)));
            ASSERT_TRUE(feedB.push(std::vector<double>(b.begin() + p, b.begin() + p + 512)));
            pathA->process();
            pathB->process();
            weightB->process();
            mix->process();
            sink->process();
        }
        const int reported = mix->latency;
        // Each path totals its input latency plus its delay, and the mixing node reports the
        // larger of the two.
        EXPECT_EQ(reported, std::max(c.latencyA + c.delayA, c.latencyB + c.delayB));
        EXPECT_EQ(sink->mainPort->channels[0].latency, reported);
        const std::vector<double>& out = sink->samples[0];
        ASSERT_EQ(out.size(), static_cast<size_t>(total));
        for (int i = 0; i < total; ++i)
            ASSERT_EQ(out[i], i == reported + offset ? 3.0 : 0.0) << i;
        // Each node of the case is disconnected before the next case builds its own graph.
        for (kor::CAudioProcessBase* node : {static_cast<CAudioProcessBase*>(pathA), static_cast<CAudioProcessBase*>(pathB),
                                              static_cast<CAudioProcessBase*>(weightB), static_cast<CAudioProcessBase*>(mix)})
            node->disconnect();
    }
}

} // namespace
