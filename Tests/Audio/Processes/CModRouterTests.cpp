// The router ("audio:modRouter") and the weighted channel sum it shares with
// the mono module.
#include "Support/RoutingFixture.h"
#include "Audio/Processes/CModChannelSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kor::CModRouter;
using kor::CModWeightedSum;

class Router : public kortest::RoutingTest {
protected:
    // A router definition: "routing" (0..16) and "grouping" (0..7) with their
    // default lists.
    CModRouter* makeRouter(bool isOutput, const char* routingDefaults, const char* groupingDefaults,
                           kortest::GroupFeed::Layout layout) {
        const std::string defName = "router" + std::to_string(defCount++);
        kor::CAudioProcessDefBase* def =
            defineModule("audio:modRouter", defName.c_str(), {{"is-output", isOutput ? "true" : "false"}},
                         join({param("slot0", "0", "routing", "0", "16", routingDefaults),
                               param("slot1", "1", "grouping", "0", "7", groupingDefaults)}));
        return makeModule<CModRouter>(def, "plugin.router", std::move(layout));
    }
    static std::vector<std::vector<double>> signals(int channels, int n = 64) {
        std::vector<std::vector<double>> data;
        for (int c = 0; c < channels; ++c)
            data.push_back(kortest::testSignal(n, 20 + c));
        return data;
    }
    int defCount = 0;
};

TEST_F(Router, ReadsIsOutputAndRegistersItsTwoParameters) {
    CModRouter* in = makeRouter(false, "1,2", "0", {{0, 0}});
    EXPECT_EQ(in->isOutput, 0);
    ASSERT_NE(in->routing, nullptr);
    ASSERT_NE(in->grouping, nullptr);
    EXPECT_EQ(in->routing->param, tree->collector->getParam("plugin.router.routing"));
    EXPECT_EQ(in->grouping->param, tree->collector->getParam("plugin.router.grouping"));
}

// Input routing: each row gives the routing list, the host channels fed, the
// expected outputs as (channel, group) and per output the input channels it
// averages.
struct InputCase {
    const char* name;
    std::vector<double> routing;
    std::vector<double> grouping;
    int inputs;
    std::vector<std::pair<int, int>> outputs;
    std::vector<std::vector<int>> sources;
};

TEST_F(Router, InputRoutingAveragesWhatMeetsAndDropsWhatIsNotRouted) {
    const std::vector<InputCase> cases = {
        {"default stereo", {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1}, 2, {{0, 0}, {1, 0}}, {{0}, {1}}},
        {"1,1 averages", {1, 1, 0, 0}, {0, 0}, 2, {{0, 0}}, {{0, 1}}},
        {"swapped, grouped", {2, 1}, {0, 3}, 2, {{1, 3}, {0, 0}}, {{0}, {1}}},
        {"0.6 routes, 0.4 does not", {0.6, 0.4}, {0}, 2, {{0, 0}}, {{0}}},
        {"five into one", {1, 1, 1, 1, 1}, {0}, 5, {{0, 0}}, {{0, 1, 2, 3, 4}}},
        {"channels beyond the list", {1, 1}, {0}, 4, {{0, 0}}, {{0, 1}}},
        {"three into 4, one into 2", {4, 2, 4, 4}, {0, 1, 2, 3, 4}, 4, {{3, 3}, {1, 1}}, {{0, 2, 3}, {1}}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::GroupFeed::Layout layout;
        for (int k = 0; k < c.inputs; ++k)
            layout.emplace_back(k, 0);
        CModRouter* router = makeRouter(false, "0", "0", layout);
        setValues("plugin.router.routing", c.routing);
        setValues("plugin.router.grouping", c.grouping);
        const auto data = signals(c.inputs);
        renderData(router, data);
        ASSERT_EQ(declared(router), c.outputs);
        // The sink lists its channels by channel index.
        const auto sinkLayout = refSink->layout();
        ASSERT_EQ(sinkLayout.size(), c.outputs.size());
        for (size_t o = 0; o < c.outputs.size(); ++o) {
            int k = 0;
            while (k < static_cast<int>(sinkLayout.size()) && sinkLayout[k] != c.outputs[o])
                ++k;
            ASSERT_LT(k, static_cast<int>(sinkLayout.size())) << "output " << o;
            const std::vector<int>& from = c.sources[o];
            std::vector<const double*> src;
            for (int k : from)
                src.push_back(data[k].data());
            std::vector<double> expected(64);
            CModWeightedSum::reference(src.data(), static_cast<int>(src.size()), 1.0 / from.size(), 64,
                                       expected.data());
            EXPECT_EQ(received(k, 64), expected) << "output " << o;
        }
        keepers.back()->get()->disconnect();
        keepers.back()->reset();
    }
}

// "1,1": each sample is (a + b) x 0.5 exactly.
TEST_F(Router, TwoHostInputsOnOneInternalChannelGiveTheirMean) {
    CModRouter* router = makeRouter(false, "1,1", "0", {{0, 0}, {1, 0}});
    setValues("plugin.router.routing", {1, 1});
    renderData(router, {{1.0, -3.0, 0.25}, {2.0, 1.0, 0.25}});
    ASSERT_EQ(router->outputChannelCount, 1);
    EXPECT_EQ(received(0, 3), (std::vector<double>{1.5, -1.0, 0.25}));
}

// A single-source route hands the input block itself on; merged ones are new.
TEST_F(Router, SingleSourceRoutesPassTheBlockByReference) {
    CModRouter* router = makeRouter(false, "0", "0", {{0, 0}, {1, 0}, {2, 0}});
    setValues("plugin.router.routing", {1, 2, 2});
    tree->collector->distributeEvents(router->time);
    ASSERT_TRUE(feed->push(signals(3)));
    const int32_t first = router->mainPort->inputs[0]->port.lastConfig->queues[0]->head->blockRef;
    router->process();
    refSink->process();
    ASSERT_EQ(refSink->refs.size(), 1u);
    ASSERT_EQ(refSink->refs[0].size(), 2u);
    EXPECT_EQ(refSink->refs[0][0], first);
    EXPECT_NE(refSink->refs[0][1], first);
}

// Nothing routed: one silent channel 0 in group 0.
TEST_F(Router, AllZerosGiveOneSilentChannelZero) {
    CModRouter* router = makeRouter(false, "0", "5", {{0, 0}, {1, 0}});
    setValues("plugin.router.routing", {0, 0, 0, 0, 0, 0, 0, 0});
    setValues("plugin.router.grouping", {5, 5});
    renderData(router, signals(2));
    EXPECT_EQ(declared(router), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(received(0, 64), std::vector<double>(64, 0.0));
    EXPECT_EQ(router->routeCount, 0);
}

// Output routing: host output i carries the internal channel element i names,
// by reference; a channel that is not there produces no output.
TEST_F(Router, OutputRoutingCopiesNothingAndSkipsMissingChannels) {
    CModRouter* router = makeRouter(true, "0", "0", {{0, 0}, {1, 1}});
    setValues("plugin.router.routing", {1, 1, 4, 2});
    const auto data = signals(2);
    tree->collector->distributeEvents(router->time);
    ASSERT_TRUE(feed->push(data));
    const int32_t first = router->mainPort->inputs[0]->port.lastConfig->queues[0]->head->blockRef;
    router->process();
    refSink->process();
    EXPECT_EQ(declared(router), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, 0}}));
    EXPECT_EQ(refSink->refs[0], (std::vector<int32_t>{first, first, refSink->refs[0][2]}));
    EXPECT_EQ(received(0, 64), data[0]);
    EXPECT_EQ(received(1, 64), data[0]);
    EXPECT_EQ(received(2, 64), data[1]);
}

// An output channel beyond the grouping list takes the default element of its
// index, or the first default beyond the defaults.
TEST_F(Router, GroupsBeyondTheListComeFromTheDefaults) {
    CModRouter* router = makeRouter(false, "0", "6,5,4", {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    setValues("plugin.router.routing", {1, 2, 3, 4});
    setValues("plugin.router.grouping", {1});
    renderData(router, signals(4));
    EXPECT_EQ(declared(router), (std::vector<std::pair<int, int>>{{0, 1}, {1, 5}, {2, 4}, {3, 6}}));
}

// A routing value is clamped into 0..16 and one that is not a number routes
// nothing; a grouping value into 0..7.
TEST_F(Router, ValuesAreClampedToTheirRangesBeforeTheyNameAnything) {
    CModRouter* router = makeRouter(false, "0", "0", {{0, 0}});
    setValues("plugin.router.routing", {1, 2, 3, 4});
    setValues("plugin.router.grouping", {0, 1, 2, 3});
    renderData(router, signals(1));
    double* routing = router->routing->values[0];
    double* grouping = router->grouping->values[0];
    ASSERT_NE(routing, nullptr);
    ASSERT_NE(grouping, nullptr);
    routing[0] = std::numeric_limits<double>::quiet_NaN();
    routing[1] = 99.0;
    routing[2] = -5.0;
    routing[3] = 16.4;
    EXPECT_EQ(router->routedChannel(0), -1);
    EXPECT_EQ(router->routedChannel(1), 15);
    EXPECT_EQ(router->routedChannel(2), -1);
    EXPECT_EQ(router->routedChannel(3), 15);
    EXPECT_EQ(router->routedChannel(4), -1); // beyond the list
    grouping[0] = 1e300;
    grouping[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(router->groupOf(0), 7);
    EXPECT_EQ(router->groupOf(1), 0);
}

// The weighted sum: add4 over the first four blocks, then the weight with the
// rest; the result equals the left-to-right reference bit for bit and only the
// result stays held.
TEST_F(Router, TheWeightedSumMatchesItsReferenceAndKeepsOneBlock) {
    for (int n : {1, 2, 3, 4, 5, 7, 8, 13, 32}) {
        SCOPED_TRACE(n);
        std::vector<std::vector<double>> data;
        std::vector<int32_t> refs;
        std::vector<const double*> src;
        for (int k = 0; k < n; ++k) {
            data.push_back(kortest::testSignal(40, 100 + k));
            refs.push_back(ctx->acquireBlock(40 * 8));
            std::copy(data.back().begin(), data.back().end(), ctx->blockData(refs.back()));
            src.push_back(data.back().data());
        }
        const int freeBefore = kortest::freeBlocks(*ctx);
        const int32_t y = CModWeightedSum::run(*ctx, refs.data(), n, 1.0 / n, 40);
        ASSERT_NE(y, -1);
        EXPECT_EQ(kortest::freeBlocks(*ctx), freeBefore - 1);
        std::vector<double> expected(40);
        CModWeightedSum::reference(src.data(), n, 1.0 / n, 40, expected.data());
        EXPECT_EQ(samplesOf(y, 40), expected);
        ctx->releaseBlock(y);
        for (int32_t r : refs)
            ctx->releaseBlock(r);
    }
    EXPECT_EQ(CModWeightedSum::run(*ctx, nullptr, 0, 1.0, 40), -1);
}

// Five sources: ((((a + b) + c) + d) + e) x 0.2, not any other grouping.
TEST_F(Router, FiveInputsSumInKernelOrderWithWeightOneFifth) {
    CModRouter* router = makeRouter(false, "0", "0", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    setValues("plugin.router.routing", {1, 1, 1, 1, 1});
    const std::vector<std::vector<double>> data{{1e16}, {1.0}, {-1e16}, {1.0}, {3.0}};
    renderData(router, data);
    ASSERT_EQ(router->routeCount, 1);
    EXPECT_EQ(router->routes[0].weight, 0.2);
    EXPECT_EQ(received(0, 1)[0], ((((1e16 + 1.0) + -1e16) + 1.0) + 3.0) * 0.2);
}

} // namespace
