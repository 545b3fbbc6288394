// After warm-up, a chain of the routing modules renders with parameter changes
// (routing, grouping, pairs, mode, bypass) without a system allocation: the
// changes were each made once during the warm-up.
#include "Support/RoutingFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Counts the chunks and sums the samples it receives, allocating nothing.
struct ChecksumSink : kortest::TestNodeBase {
    // Each chunk bumps chunks, overwrites channels with the main port's current channel count and
    // adds every sample of every input block to sum. After the run, channels therefore holds the
    // count of the last chunk only.
    void compute() override {
        chunks += 1;
        channels = mainPort->channelCount;
        for (int k = 0; k < channels; ++k) {
            const double* d = context->blockData(inputBlock(k));
            for (int i = 0; i < sampleCount; ++i)
                sum += d[i];
        }
    }
    int chunks = 0;
    int channels = 0;
    double sum = 0.0;
};

class RoutingAllocation : public kortest::RoutingTest {
protected:
    // Builds one process from a module definition. The full name and a fresh keeper are appended
    // to fixture members, so they stay with the fixture after the call. The process is returned
    // from that keeper.
    kor::CAudioProcessBase* create(const kor::CAudioProcessDefBase* def, const char* fullName) {
        names.emplace_back(fullName);
        keepers.emplace_back(std::make_unique<kor::CPtrKeeper<kor::CAudioProcessBase*>>());
        // Creation must produce no lines; any line is recorded as a test failure but does not stop
        // the test.
        EXPECT_EQ(kortest::takeChain(def->createProcess(*keepers.back(), &names.back(), &env, 0.0, 0, 0, false,
                                                        false, false)),
                  kortest::Lines{});
        return keepers.back()->get();
    }
};

TEST_F(RoutingAllocation, TheRoutingChainRendersParameterChangesWithoutAllocating) {
    auto* router = create(defineModule("audio:modRouter", "inRouter", {},
                                       join({param("slot0", "0", "routing", "0", "16", "1,2,3,4"),
                                             param("slot1", "1", "grouping", "0", "7", "0,0,1,1")})),
                          "plugin.inRouter");
    auto* coder = create(defineModule("audio:modMSCoder", "encoder", {},
                                      join({param("slot0", "0", "pairs", "0", "4", "1,1"),
                                            param("slot1", "1", "mode", "0", "1", "0"),
                                            param("slot2", "2", "bypass", "0", "1", "0")})),
                         "plugin.encoder");
    auto* mono = create(defineModule("audio:modMono", "mono", {}), "plugin.mono");
    auto* node = create(defineModule("audio:modNode", "node", {}), "plugin.node");
    kortest::Lines none;
    auto* sw = create(defineModule("audio:modProcessSwitch", "xover", {{"def-child-name", "mod"}},
                                   join({param("slot0", "0", "index", "0", "2", "0"),
                                         {{"test:fixed-gain", "a", {{"gain", "2"}}}}}),
                                   &none, {{"process-list", "0:.a"}}),
                      "plugin.xover");
    auto* drain = make<ChecksumSink>("drain");
    // The graph is router to encoder, then mono and node side by side, both into the switch, then
    // the switch into the drain. Each attach must return 0.
    ASSERT_EQ(router->attachProcessToOutput(coder, 0, 0), 0u);
    ASSERT_EQ(coder->attachProcessToOutput(mono, 0, 0), 0u);
    ASSERT_EQ(coder->attachProcessToOutput(node, 0, 0), 0u);
    ASSERT_EQ(mono->attachProcessToOutput(sw, 0, 0), 0u);
    ASSERT_EQ(node->attachProcessToOutput(sw, 0, 0), 0u);
    ASSERT_EQ(sw->attachProcessToOutput(drain, 0, 0), 0u);
    // The router's input is fed four channels through the group layout.
    feed = std::make_unique<kortest::GroupFeed>(router->connectInputPort(0, 0, 0.0), ctx.get(),
                                                kortest::GroupFeed::Layout{{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    // Room for 4096 entries is reserved up front, so the drain's record never has to grow inside
    // the counted renders.
    drain->subBlocks.reserve(1 << 12);
    // Four channels, each carrying the same 512-sample test signal.
    std::vector<std::vector<double>> data(4, kortest::testSignal(512, 9));

    // The changes, made in turn: none of them changes how many channels the
    // router puts out.
    const std::vector<std::pair<const char*, std::vector<double>>> changes = {
        {"plugin.inRouter.routing", {2, 1, 4, 3}}, {"plugin.inRouter.routing", {1, 2, 3, 4}},
        {"plugin.inRouter.grouping", {1, 1, 0, 0}}, {"plugin.inRouter.grouping", {0, 0, 1, 1}},
        {"plugin.encoder.pairs", {0, 1, 1, 0}},     {"plugin.encoder.pairs", {1, 1, 2, 2}},
        {"plugin.encoder.mode", {1}},               {"plugin.encoder.mode", {0}},
        {"plugin.encoder.bypass", {1}},             {"plugin.encoder.bypass", {0}},
    };
    kor::CAudioParamDist dist;
    std::vector<kor::CAudioParamChangeData> records;
    // One change record is built per entry before any rendering. Render then only hands a ready
    // record to setElements.
    for (const auto& [paramName, values] : changes)
        records.push_back(kortest::realChange(*tree->collector->getParam(paramName), 0, 0, values, true));
    int rendered = 0;
    auto render = [&] {
        // The index cycles through the ten changes. Renders 0, 10 and 20 all apply routing
        // {2,1,4,3}, and renders 9, 19 and 29 apply bypass {0}.
        const auto& [paramName, values] = changes[rendered % changes.size()];
        tree->collector->getParam(paramName)->setElements(records[rendered % changes.size()], nullptr, dist);
        // Events go out at the router's current time, before the block is pushed and processed.
        tree->collector->distributeEvents(router->time);
        ASSERT_TRUE(feed->push(data));
        // Processes run upstream first, so each one sees its sources' output of the same render.
        for (kor::CAudioProcessBase* p : {router, coder, mono, node, sw})
            p->process();
        drain->process();
        ++rendered;
    };
    // Warm-up is 3 × 10 = 30 renders, so every change has been made three times before counting
    // starts.
    for (int i = 0; i < 3 * static_cast<int>(changes.size()); ++i)
        render();
    // The switch's child exists only after rendering, so it is fetched here and must be a
    // GainNode.
    auto* child = dynamic_cast<kortest::GainNode*>(dynamic_cast<kor::CModProcessSwitch*>(sw)->child.get());
    ASSERT_NE(child, nullptr);
    child->subBlocks.reserve(1 << 12); // the test node's own record
    {
        // Only the 40 renders inside this scope are counted, and they must allocate nothing.
        kortest::AllocationCounter counter;
        for (int i = 0; i < 4 * static_cast<int>(changes.size()); ++i)
            render();
        EXPECT_EQ(counter.count(), 0);
    }
    // One chunk per render: 30 warm-up plus 40 counted gives 70.
    EXPECT_EQ(drain->chunks, rendered);
    EXPECT_EQ(drain->channels, 4);
    EXPECT_TRUE(std::isfinite(drain->sum));
    // A finite, non-zero sum shows that the signal reached the drain through the whole chain.
    EXPECT_NE(drain->sum, 0.0);
}

} // namespace
