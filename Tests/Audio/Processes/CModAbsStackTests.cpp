// The rectifier inside a stacked graph: a grouped stack of (rectifier -> gain
// module) runs one copy per channel group, each copy's gain reading its own
// group's value.
#include "Audio/Graph/StackFixture.h"
#include "Audio/Graph/TerminalFixture.h"
#include "Audio/Processes/CModAbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fixture for a stacked, grouped graph. It registers the test terminal definition and the
// "audio:modAbs" creator before each test.
class RectifierStack : public kortest::StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        kortest::registerClass<kortest::TestTerminalDef>("test:terminal-def");
        // The handler table is built only once, by a function-local static, and lives for the rest
        // of the run. The creator registered with it therefore keeps a valid table across tests.
        static kor::CObjectHandlers* handlers = [] {
            auto* table = new kor::CObjectHandlers;
            kor::CModAbs_registerHandlers(*table);
            return table;
        }();
        // The creator is registered only when the tag is not yet in Creators, so running SetUp for
        // a later test does not register it again. The returned error info is released.
        if (kor::CObject::Creators.findNode(kor::CString("audio:modAbs")) == nullptr)
            kor::CErrorCodeInfo::release(kor::CObject::registerCreator("audio:modAbs", &kor::CModAbs_create, handlers));
    }
};

TEST_F(RectifierStack, EachGroupsCopyRectifiesAndAppliesItsOwnGain) {
    kor::CObject* object = nullptr;
    // "is-stacked" and "is-grouped" make the stack run one copy of the graph's children per
    // channel group.
    ASSERT_EQ(paramtest::addChild(tree->shared, object, "audio:process-def", "dth",
                                  {{"is-stacked", "true"}, {"is-grouped", "true"}}),
              paramtest::Lines{});
    auto* graphDef = dynamic_cast<kor::CAudioProcessDef*>(object);
    ASSERT_NE(graphDef, nullptr);
    kor::CObject* child = nullptr;
    ASSERT_EQ(paramtest::addChild(graphDef, child, "audio:modAbs", "abs", {{"name", "abs"}, {"xfade-length", "0.015"}}),
              paramtest::Lines{});
    // The rectifier's own children are initialised before the terminal definition is added beside
    // it.
    ASSERT_EQ(kortest::takeChain(child->initChilds()), paramtest::Lines{});
    ASSERT_EQ(paramtest::addChild(graphDef, child, "test:terminal-def", "gain", {{"name", "gain"}}), paramtest::Lines{});
    kor::CObject* made = nullptr;
    // Slot 0 of the terminal binds the parameter named "gain" at index 0. The parameter below is
    // global, defaults to 1 and ranges from -1000 to 1000, so the -5 queued later is accepted.
    ASSERT_EQ(paramtest::addChild(child, made, "audio:param-alloc", "slot0", {{"param-name", "gain"}, {"index", "0"}}),
              paramtest::Lines{});
    ASSERT_EQ(paramtest::addChild(child, made, "audio:param", "gain",
                                  {{"converter", "real"},
                                   {"min-values", "-1000"},
                                   {"max-values", "1000"},
                                   {"def-values", "1"},
                                   {"is-global", "true"}}),
              paramtest::Lines{});
    ASSERT_EQ(kortest::takeChain(child->initChilds()), paramtest::Lines{});
    ASSERT_EQ(kortest::takeChain(graphDef->initChilds()), paramtest::Lines{});

    tree->env->isProcessing = 1;
    // The layout puts channel 0 in group 0 and channel 1 in group 1, which is why two group stacks
    // are expected.
    auto* stack = makeFed<kor::CAudioProcessStack>(graphDef, "plugin.dth", {{0, 0}, {1, 1}});
    ASSERT_NE(stack, nullptr);
    // A first chunk renders with the default gain of 1 before any value is queued.
    render(stack);
    // Each group gets its own value at time 0: 2.0 for group 0 and -5.0 for group 1.
    queue("plugin.dth.gain.gain", 0, 2.0, 0.0);
    queue("plugin.dth.gain.gain", 1, -5.0, 0.0);
    render(stack);
    // Only the last chunk of each channel is checked, so by then the queued values are in effect.
    render(stack);
    ASSERT_EQ(stack->groupStacks.getCount(), 2);
    for (int k = 0; k < 2; ++k) {
        // The expected output rectifies first and applies the gain after. For example, an input of
        // -0.3 in group 1 gives 0.3 × -5 = -1.5, so the sign of the output comes from the gain
        // alone.
        std::vector<double> expected(lastInput[k]);
        for (double& x : expected)
            x = std::fabs(x) * (k == 0 ? 2.0 : -5.0);
        EXPECT_EQ(lastOutput(k), expected) << k;
    }
}

} // namespace
