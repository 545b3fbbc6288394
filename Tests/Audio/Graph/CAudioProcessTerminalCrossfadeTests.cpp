// Smooth updates of the module terminal template: a changed instance is replaced
// by a fresh one under a raised-cosine cross-fade that starts at the change's
// sample and lasts "xfade-length"; a change during a fade queues the next one;
// a change of the output layout swaps at once; clear and input changes end a fade;
// in the start's silent pass a change is taken at once, latency or not.
#include "Support/AllocationCounter.h"
#include "Support/TerminalFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kortest::LayoutFeed;
using kortest::TestGainModule;
using kortest::TestTerminal;

constexpr double kPi = 3.14159265358979323846;

// The fade's outgoing weight at sample k of L, from its formula.
double outgoingWeight(int k, int length) { return 0.5 + 0.5 * std::cos(kPi * k / length); }

class TerminalCrossfade : public kortest::TerminalTest {
protected:
    TestTerminal* smooth(const char* name, const LayoutFeed::Layout& layout = {{0, 0}},
                         kortest::AttributeList more = {}) {
        more.push_back({"is-smooth-update", "true"});
        TestTerminal* t = makeTerminal(terminalDef(name, more), name, layout);
        tree->env->isProcessing = 1;
        return t;
    }
    // Renders blocks of 512 ones until the sink holds n samples of channel 0.
    void renderOnes(TestTerminal* t, size_t n, int channels = 1) {
        while (sink->samples.empty() || sink->samples[0].size() < n)
            render(t, std::vector<std::vector<double>>(channels, std::vector<double>(512, 1.0)));
    }
};

TEST_F(TerminalCrossfade, AChangeFadesFromItsSampleOverTheCrossfadeLength) {
    TestTerminal* t = smooth("plugin.t");
    renderMono(t, std::vector<double>(512, 1.0));
    TestGainModule* before = &instance(t, 0);
    queue("plugin.t.gain", 0, 3.0, 100 / 44100.0);
    renderOnes(t, 2048);
    const std::vector<double>& out = sink->samples[0];
    const int start = 512 + 100;
    EXPECT_EQ(t->crossfadeSamples, 662);
    EXPECT_EQ(out[start - 1], 1.0);
    // The first faded sample is the outgoing instance alone, from the 663rd on the
    // incoming one alone.
    EXPECT_EQ(out[start], 1.0);
    EXPECT_LT(out[start + 661], 3.0);
    for (int i = start + 662; i < 2048; ++i)
        ASSERT_EQ(out[i], 3.0) << i;
    for (int k = 0; k < 662; ++k) {
        const double w = outgoingWeight(k, 662);
        ASSERT_NEAR(out[start + k], w * 1.0 + (1.0 - w) * 3.0, 1e-9) << k;
    }
    // The outgoing instance ran the chunk that ended at the change, then the fade
    // (the rest of that block and the first 250 samples of the next), then left.
    EXPECT_EQ(before->lengths, (std::vector<int32_t>{512, 100, 412, 250}));
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(t->sparePool.getCount(), 1);
    EXPECT_EQ(t->sparePool[0], before);
    EXPECT_EQ(t->processSeq.getCount(), 2);
}

TEST_F(TerminalCrossfade, AChangeDuringAFadeQueuesASecondFadeFromTheNewInstance) {
    TestTerminal* t = smooth("plugin.t");
    renderMono(t, std::vector<double>(512, 1.0));
    queue("plugin.t.gain", 0, 3.0, 100 / 44100.0);
    queue("plugin.t.gain", 0, 5.0, 300 / 44100.0);
    renderOnes(t, 3072);
    const std::vector<double>& out = sink->samples[0];
    const int first = 512 + 100;
    const int second = first + 662;
    // The first fade is not cut by the second change.
    for (int k = 0; k < 662; ++k) {
        const double w = outgoingWeight(k, 662);
        ASSERT_NEAR(out[first + k], w * 1.0 + (1.0 - w) * 3.0, 1e-9) << k;
    }
    EXPECT_EQ(out[second], 3.0);
    for (int k = 0; k < 662; ++k) {
        const double w = outgoingWeight(k, 662);
        ASSERT_NEAR(out[second + k], w * 3.0 + (1.0 - w) * 5.0, 1e-9) << k;
    }
    for (int i = second + 662; i < 3072; ++i)
        ASSERT_EQ(out[i], 5.0) << i;
    // Two spare instances at most: the fades reuse them.
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(t->modules.getCount(), 1);
    EXPECT_EQ(t->sparePool.getCount(), 1);
}

TEST_F(TerminalCrossfade, ChunksShorterThanTheFadeContinueItWithoutAStep) {
    TestTerminal* t = smooth("plugin.t");
    renderMono(t, std::vector<double>(64, 1.0));
    queue("plugin.t.gain", 0, -1.0, 0.0);
    while (sink->samples[0].size() < 64 + 1024)
        renderMono(t, std::vector<double>(64, 1.0));
    const std::vector<double>& out = sink->samples[0];
    for (int k = 0; k < 662; ++k) {
        const double w = outgoingWeight(k, 662);
        ASSERT_NEAR(out[64 + k], w * 1.0 - (1.0 - w), 1e-9) << k;
    }
    EXPECT_EQ(out[64 + 662], -1.0);
}

// A change that folds two outputs into one changes the output layout: the new
// instance takes over at once and the old one goes to the spare pool.
TEST_F(TerminalCrossfade, AnOutputLayoutChangeSwapsWithoutAFade) {
    TestTerminal* t = smooth("plugin.t", {{0, 0}, {1, 0}}, {{"is-grouped", "true"}});
    render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    TestGainModule* before = &instance(t, 0);
    queue("plugin.t.gain", 0, 200.0, 100 / 44100.0);
    render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(published(t), (LayoutFeed::Layout{{0, 0}}));
    ASSERT_EQ(t->sparePool.getCount(), 1);
    EXPECT_EQ(t->sparePool[0], before);
    EXPECT_EQ(instance(t, 0).outputCount, 1);
    render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    const std::vector<double>& out = sink->samples[0];
    ASSERT_GE(out.size(), 1024u);
    EXPECT_EQ(out[611], 1.0);
    EXPECT_EQ(out[612], 200.0);
    EXPECT_EQ(out.back(), 200.0);
}

// A change of an output's latency alone keeps the channels: the fade runs and
// the outputs are published again with the new latency.
TEST_F(TerminalCrossfade, ALatencyChangeAloneFadesAndPublishesTheOutputsAgain) {
    TestTerminal* t = smooth("plugin.t");
    renderMono(t, std::vector<double>(512, 1.0));
    ASSERT_EQ(t->outputChannels[0].latency, 0);
    queue("plugin.t.gain", 0, 60.0, 100 / 44100.0);
    renderMono(t, std::vector<double>(512, 1.0));
    EXPECT_EQ(t->crossfades.getCount(), 1);
    EXPECT_EQ(t->outputChannels[0].latency, 10);
    EXPECT_EQ(t->outputChannelCount, 1);
    renderMono(t, std::vector<double>(512, 1.0));
    const std::vector<double>& out = sink->samples[0];
    EXPECT_EQ(out[612], 1.0);
    EXPECT_NEAR(out[700], outgoingWeight(88, 662) + (1.0 - outgoingWeight(88, 662)) * 60.0, 1e-9);
}

TEST_F(TerminalCrossfade, ClearDuringAFadeDropsTheOutgoingInstanceAndItsEndEvent) {
    TestTerminal* t = smooth("plugin.t", {{0, 0}, {1, 0}});
    render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    queue("plugin.t.gain", 0, 3.0, 100 / 44100.0);
    render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    ASSERT_EQ(t->crossfades.getCount(), 2);
    ASSERT_EQ(t->processSeq.getCount(), 5);
    t->clear();
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(t->sparePool.getCount(), 2);
    EXPECT_EQ(t->processSeq.getCount(), 3);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(t->modules[r]->isCrossfading, 0);
        EXPECT_EQ(t->modules[r]->outgoing.get(), nullptr);
        EXPECT_EQ(instance(t, r).clears, 1);
    }
    const size_t from = sink->samples[0].size();
    for (int i = 0; i < 3; ++i)
        render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(t->modules[r]->crossfadeDone, 0);
    EXPECT_EQ(t->timedEventCount(), 0);
    for (size_t i = from; i < sink->samples[0].size(); ++i)
        ASSERT_EQ(sink->samples[0][i], 3.0) << i;
}

TEST_F(TerminalCrossfade, AnInputChangeEndsAFadeAndUpdatesInPlace) {
    TestTerminal* t = smooth("plugin.t", {{0, 0}});
    renderMono(t, std::vector<double>(512, 1.0));
    queue("plugin.t.gain", 0, 3.0, 100 / 44100.0);
    renderMono(t, std::vector<double>(512, 1.0));
    ASSERT_EQ(t->crossfades.getCount(), 1);
    TestGainModule* incoming = &instance(t, 0);
    feed->setLayout({{0, 0}, {1, 0}});
    render(t, {std::vector<double>(512, 1.0), std::vector<double>(512, 1.0)});
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(&instance(t, 0), incoming);
    EXPECT_EQ(incoming->resets, 2);
    EXPECT_EQ(t->modules.getCount(), 2);
    // The second channel's instance is the spare one the fade gave back.
    EXPECT_EQ(t->sparePool.getCount(), 0);
    EXPECT_EQ(sink->samples[0].back(), 3.0);
}

TEST_F(TerminalCrossfade, RenderingWithChangesThatCrossfadeAllocatesNothingAfterWarmUp) {
    TestGainModule::logging = false;
    TestTerminal* t = smooth("plugin.t", {{0, 0}, {1, 0}, {2, 1}});
    sink->samples.resize(3);
    for (auto& s : sink->samples)
        s.reserve(1 << 17);
    sink->subBlocks.reserve(1 << 14);
    const std::vector<std::vector<double>> block(3, std::vector<double>(512, 1.0));
    long allocations = 0;
    auto renderWithChanges = [&](int i, bool count) {
        // Queued where the host or editor makes the change; the render call must
        // not allocate. A change at 50 fades; the one at 300 restarts it.
        queue("plugin.t.gain", i % 2, 1.0 + i % 5, 50 / 44100.0);
        queue("plugin.t.gain", 0, 2.0 + i % 3, 300 / 44100.0);
        kortest::AllocationCounter counter;
        render(t, block);
        if (count)
            allocations += counter.count();
    };
    // The changes repeat every 30 blocks: the warm-up makes each of them once
    // (engine blocks grow to the chunk length the first time they carry one).
    for (int i = 0; i < 30; ++i)
        renderWithChanges(i, false);
    for (int i = 30; i < 90; ++i)
        renderWithChanges(i, true);
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(t->sparePool.getCount() + t->crossfades.getCount(), 0);
}

} // namespace

// The start's silent pass (CAudioProcessEnv::startPass): nothing has been heard
// yet, so a change replaces the instance at once, from the change's sample,
// without a fade or an end event; after the pass changes fade again.
TEST_F(TerminalCrossfade, InTheStartPassAChangeReplacesTheInstanceAtOnce) {
    TestTerminal* t = smooth("plugin.t");
    renderMono(t, std::vector<double>(512, 1.0));
    TestGainModule* before = &instance(t, 0);
    env.startPass = 1;
    queue("plugin.t.gain", 0, 3.0, 100 / 44100.0);
    renderMono(t, std::vector<double>(512, 1.0));
    env.startPass = 0;
    const std::vector<double>& out = sink->samples[0];
    EXPECT_EQ(out[611], 1.0);
    for (size_t i = 612; i < out.size(); ++i)
        ASSERT_EQ(out[i], 3.0) << i;
    EXPECT_NE(&instance(t, 0), before);
    EXPECT_EQ(t->modules[0]->isCrossfading, 0);
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(t->sparePool.getCount(), 1);
    EXPECT_EQ(t->processSeq.getCount(), 2);
    EXPECT_EQ(t->timedEventCount(), 0);
    queue("plugin.t.gain", 0, 5.0, 100 / 44100.0);
    renderMono(t, std::vector<double>(512, 1.0));
    EXPECT_EQ(t->crossfades.getCount(), 1);
    EXPECT_NEAR(sink->samples[0][1124 + 10], outgoingWeight(10, 662) * 3.0 + (1.0 - outgoingWeight(10, 662)) * 5.0,
                1e-9);
}

// A node takes a value with the sample it was set for, which reaches it its
// input latency later (here 200 samples into the block); in the start's silent
// pass it takes the value at once: the instance it replaces runs nothing of the
// block, and no fade follows.
TEST_F(TerminalCrossfade, InTheStartPassANodeBehindLatencyTakesAValueWithoutWaitingForIt) {
    TestTerminal* t = smooth("plugin.t");
    kor::CAudioConfig* late = t->getInputPortData(0).inputs[0]->port.initConfig(44100.0);
    late->addChannel(0, 0, 200);
    // (The first values reach the node 200 samples late too, and fade in.)
    for (int i = 0; i < 3; ++i)
        renderMono(t, std::vector<double>(512, 1.0));
    ASSERT_EQ(t->latency, 200);
    ASSERT_EQ(t->crossfades.getCount(), 0);
    TestGainModule* before = &instance(t, 0);
    const size_t ran = before->lengths.size();
    env.startPass = 1;
    queue("plugin.t.gain", 0, 0.0, 0.0);
    renderMono(t, std::vector<double>(512, 1.0));
    env.startPass = 0;
    EXPECT_NE(&instance(t, 0), before);
    EXPECT_EQ(instance(t, 0).value, 0.0);
    EXPECT_EQ(before->lengths.size(), ran);
    EXPECT_EQ(t->crossfades.getCount(), 0);
    EXPECT_EQ(t->timedEventCount(), 0);
}
