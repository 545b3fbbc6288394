// A stacked, grouped graph of the rectifier and a gain terminal: one copy of the
// graph per channel group, each copy's gain reading its own group's value.
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Support/TerminalFixture.h"
#include "Audio/Processes/CModAbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Adds registration of the process-def class and of the rectifier's creator to the terminal
// fixture's setup.
class StackedRectifier : public kortest::TerminalTest {
protected:
    void SetUp() override {
        TerminalTest::SetUp();
        kortest::registerClass<kor::CAudioProcessDef>("audio:process-def");
        // The handler table is a function-local static, so it is built once per test process and
        // shared by every test that uses this fixture.
        static kor::CObjectHandlers* handlers = [] {
            auto* table = new kor::CObjectHandlers;
            kor::CModAbsDef::registerHandlers(*table);
            return table;
        }();
        // The creator is registered only when the name is not already known, so running SetUp
        // again for a later test does not register it twice. The returned error info is released.
        if (kor::CObject::Creators.findNode(kor::CString("audio:modAbs")) == nullptr)
            kor::CErrorCodeInfo::release(kor::CObject::registerCreator("audio:modAbs", &kor::CModAbsDef::create, handlers));
    }

    // "dth": stacked and grouped; the rectifier "abs" then the gain "gain",
    // chained automatically.
    kor::CAudioProcessDef* stackedGraph() {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, "audio:process-def", "dth",
                                      {{"is-stacked", "true"}, {"is-grouped", "true"}}),
                  kortest::Lines{});
        auto* graph = dynamic_cast<kor::CAudioProcessDef*>(object);
        kor::CObject* abs = nullptr;
        EXPECT_EQ(kortest::addChild(graph, abs, "audio:modAbs", "abs", {{"name", "abs"}, {"xfade-length", "0"}}),
                  kortest::Lines{});
        // The rectifier's children are initialised before the gain terminal is added to the graph.
        EXPECT_EQ(kortest::takeChain(abs->initChilds()), kortest::Lines{});
        kor::CObject* gain = nullptr;
        EXPECT_EQ(kortest::addChild(graph, gain, "test:terminal-def", "gain", {{"name", "gain"}}),
                  kortest::Lines{});
        kor::CObject* child = nullptr;
        // The allocation slot binds the parameter named gain to index 0 of the terminal.
        EXPECT_EQ(kortest::addChild(gain, child, "audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}}),
                  kortest::Lines{});
        // The gain is a real-valued parameter in the range -1000 to 1000, with default 1 and
        // global scope.
        EXPECT_EQ(kortest::addChild(gain, child, "audio:param", "gain",
                                      {{"converter", "real"},
                                       {"min-values", "-1000"},
                                       {"max-values", "1000"},
                                       {"def-values", "1"},
                                       {"is-global", "true"}}),
                  kortest::Lines{});
        EXPECT_EQ(kortest::takeChain(gain->initChilds()), kortest::Lines{});
        // The graph's own children are initialised last, after both members are complete.
        EXPECT_EQ(kortest::takeChain(graph->initChilds()), kortest::Lines{});
        return graph;
    }
};

TEST_F(StackedRectifier, EachGroupRunsItsOwnCopyWithItsOwnGain) {
    kor::CAudioProcessDef* graph = stackedGraph();
    names.emplace_back("plugin.dth");
    keepers.emplace_back(std::make_unique<kor::CPtrKeeper<kor::CAudioProcessBase*>>());
    ASSERT_EQ(kortest::takeChain(graph->createProcess(*keepers.back(), &names.back(), &env, 0.0, 0, 0, false, false,
                                                      false)),
              kortest::Lines{});
    // A stacked definition must yield a CAudioProcessStack; otherwise the cast gives null and the
    // test stops.
    auto* stack = dynamic_cast<kor::CAudioProcessStack*>(keepers.back()->get());
    ASSERT_NE(stack, nullptr);
    sink = make<kortest::SinkNode>("sink");
    ASSERT_EQ(stack->attachProcessToOutput(sink, 0, 0), 0u);
    feed = std::make_unique<kortest::LayoutFeed>(stack->connectInputPort(0, 0, 0.0), ctx.get());
    // The second value of each pair is the group, as the expected gains bear out. Channels 0 and 1
    // are in group 0, and channel 2 is in group 1.
    feed->setLayout({{0, 0}, {1, 0}, {2, 1}});
    tree->env->isProcessing = 1;

    const std::vector<std::vector<double>> data{{-0.5, 0.25, 0.0, -0.0}, {1.0, -2.0, 3.0, -4.0}, {-0.5, 0.25, -1.0, 2.0}};
    // The first render is needed before checking: the copies and their parameters appear only
    // then.
    render(stack, data); // makes the copies and their parameters
    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    // One process copy per group, each tagged with its group index in order.
    ASSERT_EQ(stack->processSeq.getCount(), 2);
    EXPECT_EQ(stack->processSeq[0]->groupIndex, 0);
    EXPECT_EQ(stack->processSeq[1]->groupIndex, 1);

    // The second argument selects the group's element of the gain: group 0 gets 2 and group 1 gets
    // -3.
    queue("plugin.dth.gain.gain", 0, 2.0, 0.0);
    queue("plugin.dth.gain.gain", 1, -3.0, 0.0);
    render(stack, data);
    ASSERT_EQ(sink->samples.size(), 3u);
    // Each output is |x| times the group's gain. Channel 0 gives |-0.5|·2 = 1.0 and |-0.0|·2 =
    // 0.0. Channel 2 gives |-1.0|·(-3) = -3.0 and |2.0|·(-3) = -6.0.
    const std::vector<double> expected[] = {{1.0, 0.5, 0.0, 0.0}, {2.0, 4.0, 6.0, 8.0}, {-1.5, -0.75, -3.0, -6.0}};
    for (int k = 0; k < 3; ++k) {
        // The sink keeps both renders' samples, so only the last four per channel belong to the
        // gains set above.
        const std::vector<double> last(sink->samples[k].end() - 4, sink->samples[k].end());
        EXPECT_EQ(last, expected[k]) << "channel " << k;
    }
}

} // namespace
