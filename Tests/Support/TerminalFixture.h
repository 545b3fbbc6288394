#pragma once
// The module terminal template under test: a gain module (slot 0 "gain") made
// into a terminal from a definition of the parameter tests' shared tree, fed
// through a port whose channels and groups the test lays out, drained into a
// sink.
#include "Audio/Graph/CAudioProcessTerminal.h"
#include "Support/GraphParamFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kortest {

// Output k = input k x gain. A gain of 100 or more folds the outputs to one
// (a change of the output layout); one from 50 to 100 adds output latency. In update it looks up side port 1 for its
// first input when its reset flag is set.
class TestGainModule : public kor::CAudioModule {
public:
    void regParam0() override {
        registrations += 1;
        registerParam(0, gain, gainChanged);
    }
    void getNUVAKFunc0() override { mulc = context->builtinIndex[kor::kGraphMulc]; }
    void init() { inits += 1; }
    void update() {
        updates += 1;
        if (resetFlag) {
            resets += 1;
            if (inputCount > 0)
                owner->findBlockPtrs(&side, inputs, 1, 1);
        }
        if (logging)
            changedSeen.push_back(gainChanged);
        value = getParamValue(gain, 1.0);
        // A gain from 50 to 100 gives the outputs 10 samples of latency.
        if (value >= 50.0 && value < 100.0)
            for (int k = 0; k < outputCount; ++k)
                outputs[k].latency = configuredLatency + 10;
        if (value >= 100.0 && outputCount > 1) {
            outputCount = 1;
            kor::markOutputLayoutChanged(*this);
        }
    }
    void process() {
        processed += 1;
        if (logging)
            lengths.push_back(blockLength);
        for (int k = 0; k < outputCount; ++k)
            processOrPass(k, mulc, value);
    }
    void clear() { clears += 1; }

    kor::CAudioParamStorageP* gain = nullptr;
    int32_t gainChanged = 0;
    int32_t mulc = -1;
    double value = 1.0;
    kor::CAudioBlockSlot side = nullptr;
    bool scheduledFlag = false;
    int registrations = 0;
    int inits = 0;
    int updates = 0;
    int resets = 0;
    int clears = 0;
    int processed = 0;
    std::vector<int32_t> changedSeen;
    std::vector<int32_t> lengths;
    // Off where a test counts allocations.
    static inline bool logging = true;
};

using TestTerminal = kor::CAudioProcessTerminal<TestGainModule>;

struct TestTerminalDef : kor::CAudioProcessDefBase {
    static kor::CObject* create(const kor::CObjectHandlers* handlers) {
        auto* d = new TestTerminalDef;
        d->setHandlers(handlers);
        return d;
    }
    kor::CAudioProcessBase* createProcessObject() const override { return new TestTerminal; }
};

class TerminalTest : public GraphParamTest {
protected:
    void SetUp() override {
        GraphParamTest::SetUp();
        registerClass<TestTerminalDef>("test:terminal-def");
        TestGainModule::logging = true;
    }

    // A terminal definition whose slot 0 is the global parameter "gain".
    TestTerminalDef* terminalDef(const char* defName, const kortest::AttributeList& attributes = {},
                                 const char* defValues = "1") {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, "test:terminal-def", defName, attributes),
                  kortest::Lines{});
        auto* definition = dynamic_cast<TestTerminalDef*>(object);
        kor::CObject* child = nullptr;
        EXPECT_EQ(kortest::addChild(definition, child, "audio:param-alloc", "slot0",
                                      {{"param-name", "gain"}, {"index", "0"}}),
                  kortest::Lines{});
        EXPECT_EQ(kortest::addChild(definition, child, "audio:param", "gain",
                                      {{"converter", "real"},
                                       {"min-values", "-1000"},
                                       {"max-values", "1000"},
                                       {"def-values", defValues},
                                       {"is-global", "true"}}),
                  kortest::Lines{});
        EXPECT_EQ(takeChain(definition->initChilds()), kortest::Lines{});
        return definition;
    }

    // The terminal of the definition, fed on its main port and drained into a sink.
    TestTerminal* makeTerminal(const kor::CAudioProcessDefBase* definition, const char* fullName,
                               const LayoutFeed::Layout& layout, double rate = 44100.0) {
        auto* terminal = dynamic_cast<TestTerminal*>(create(definition, fullName));
        sink = make<SinkNode>("sink");
        EXPECT_EQ(terminal->attachProcessToOutput(sink, 0, 0), 0u);
        feed = std::make_unique<LayoutFeed>(terminal->connectInputPort(0, 0, 0.0), ctx.get());
        feed->setLayout(layout, rate);
        return terminal;
    }

    void render(kor::CAudioProcessBase* terminal, const std::vector<std::vector<double>>& data) {
        tree->collector->distributeEvents(terminal->time);
        ASSERT_TRUE(feed->push(data));
        terminal->process();
        sink->process();
    }
    void renderMono(kor::CAudioProcessBase* terminal, const std::vector<double>& samples) {
        render(terminal, std::vector<std::vector<double>>{samples});
    }

    static TestGainModule& instance(TestTerminal* t, int record) { return *t->modules[record]->current; }

    // The published output channels as (channel, group).
    static LayoutFeed::Layout published(const kor::CAudioProcessBase* t) {
        LayoutFeed::Layout out;
        for (int j = 0; j < t->outputChannelCount; ++j)
            out.emplace_back(t->outputChannels[j].channel, t->outputChannels[j].group);
        return out;
    }

    SinkNode* sink = nullptr;
    std::unique_ptr<LayoutFeed> feed;
};

} // namespace kortest
