// After warm-up, a graph whose layout does not change renders without a system
// allocation: queues, configurations, delayers, mixing and events all reuse
// what the first blocks made.
#include "Support/AllocationCounter.h"
#include "Support/GraphTestFixture.h"

#include <gtest/gtest.h>

namespace {

using kortest::DelayNode;
using kortest::GainNode;
using kortest::SumNode;
using kortest::TestFeed;

class GraphAllocation : public kortest::GraphTest {};

struct DrainNode : kortest::TestNodeBase {
    void compute() override {}
};

TEST_F(GraphAllocation, AFixedGraphRendersWithoutSystemAllocation) {
    // feed -> gain (timed events every block) -> delay -> mix <- gain2 <- feed,
    // and the mix (latency-aligned, two sources) to a drain.
    auto* gain = make<GainNode>("gain", 0.5);
    auto* delay = make<DelayNode>("delay", 100);
    auto* gain2 = make<GainNode>("gain2", 2.0);
    auto* mix = make<SumNode>("mix");
    auto* drain = make<DrainNode>("drain");
    ASSERT_EQ(gain->attachProcessToOutput(delay, 0, 0), 0u);
    ASSERT_EQ(delay->attachProcessToOutput(mix, 0, 0), 0u);
    ASSERT_EQ(gain2->attachProcessToOutput(mix, 0, 0), 0u);
    ASSERT_EQ(mix->attachProcessToOutput(drain, 0, 0), 0u);
    TestFeed feed(gain->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    TestFeed feed2(gain2->connectInputPort(0, 0, 0.0), ctx.get(), 2);
    const std::vector<std::vector<double>> block(2, kortest::testSignal(512, 5));
    for (auto* n : {static_cast<kortest::TestNodeBase*>(gain), static_cast<kortest::TestNodeBase*>(delay),
                    static_cast<kortest::TestNodeBase*>(gain2), static_cast<kortest::TestNodeBase*>(mix),
                    static_cast<kortest::TestNodeBase*>(drain)})
        n->subBlocks.reserve(4096);
    int32_t fired[40] = {};
    int rendered = 0;
    auto render = [&] {
        for (int k = 0; k < 3; ++k)
            gain->scheduleTimedEvent(gain->time + (k * 150 + 37) / 44100.0, &fired[(rendered * 3 + k) % 40]);
        ASSERT_TRUE(feed.push(block));
        ASSERT_TRUE(feed2.push(block));
        gain->process();
        delay->process();
        gain2->process();
        mix->process();
        drain->process();
        ++rendered;
    };
    for (int i = 0; i < 8; ++i)
        render();
    ASSERT_EQ(mix->activeDelayers.getCount(), 2); // both channels of the undelayed path
    const size_t subBlocksBefore = gain->subBlocks.size();
    {
        kortest::AllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            render();
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(gain->subBlocks.size() - subBlocksBefore, 50u * 4u); // the events cut every block
    EXPECT_NEAR(drain->time, rendered * 512 / 44100.0, 1e-9);
}

} // namespace
