// The rectifier ("audio:modAbs"): made by its tag from a description, one
// instance per channel, each output sample the magnitude of its input sample.
#include "Support/ParamTestSupport.h"
#include "Audio/Processes/CModAbs.h"
#include "Support/AllocationCounter.h"
#include "Support/ErrorChain.h"
#include "Support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using kor::CModAbs;

// Fixture that makes one rectifier process fed by a test feed and drained into a sink. It checks
// that every engine block is free again after the test.
class Rectifier : public kortest::GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        // The handlers table is made once per run through a function-local static, so the
        // creator's pointer to it stays valid across tests.
        static kor::CObjectHandlers* handlers = [] {
            auto* table = new kor::CObjectHandlers;
            kor::CModAbsDef::registerHandlers(*table);
            return table;
        }();
        if (kor::CObject::Creators.findNode(kor::CString("audio:modAbs")) == nullptr)
            kor::CErrorCodeInfo::release(kor::CObject::registerCreator("audio:modAbs", &kor::CModAbsDef::create, handlers));
        // Each test gets a fresh parameter tree. The environment takes that tree's collector and
        // audio environment.
        tree = std::make_unique<kortest::ParamTree>();
        env.collector = tree->collector;
        env.audioEnv = tree->env;
    }
    void TearDown() override {
        // The kept process is disconnected before the base teardown runs, and is itself released
        // only after it.
        if (keeper.get() != nullptr)
            keeper.get()->disconnect();
        checkBlocks = false;
        GraphTest::TearDown();
        keeper.reset();
        // Once the process is gone, the count of free blocks must be back to its value at the
        // start, so every block taken during the test has been returned.
        EXPECT_EQ(kortest::freeBlocks(*ctx), freeAtStart);
        tree.reset();
    }

    // The process of a "audio:modAbs" description, fed with n channels of group 0.
    CModAbs* make(int channels, const kortest::AttributeList& attributes = {{"xfade-length", "0.015"}}) {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, "audio:modAbs", "modThumperAbs", attributes),
                  kortest::Lines{});
        auto* def = dynamic_cast<kor::CModAbsDef*>(object);
        EXPECT_NE(def, nullptr);
        EXPECT_EQ(kortest::takeChain(def->initChilds()), kortest::Lines{});
        // The name is stored in names, and createProcess is given a pointer to that stored copy.
        names.emplace_back("plugin.modThumperAbs");
        // createProcess places the new process in keeper; an empty error chain means it succeeded.
        EXPECT_EQ(kortest::takeChain(def->createProcess(keeper, &names.back(), &env, 0.0, 0, 0, false, false, false)),
                  kortest::Lines{});
        auto* process = dynamic_cast<CModAbs*>(keeper.get());
        sink = GraphTest::make<kortest::SinkNode>("sink");
        // Output 0 of the process is attached to the sink; a return of 0 means no error.
        EXPECT_EQ(process->attachProcessToOutput(sink, 0, 0), 0u);
        // The feed is connected to input port 0 and carries the given number of channels.
        feed = std::make_unique<kortest::TestFeed>(process->connectInputPort(0, 0, 0.0), ctx.get(), channels);
        return process;
    }
    // The order matters: the data has to be in the feed before the process runs, and the sink runs
    // last so that it collects the chunk just produced.
    void render(CModAbs* process, const std::vector<std::vector<double>>& data) {
        ASSERT_TRUE(feed->push(data));
        process->process();
        sink->process();
    }

    std::unique_ptr<kortest::ParamTree> tree;
    kor::CPtrKeeper<kor::CAudioProcessBase*> keeper;
    std::unique_ptr<kortest::TestFeed> feed;
    kortest::SinkNode* sink = nullptr;
};

// registerHandlers adds exactly one event handler, "release-child-bridged", bound to
// CObject::_onReleaseChildBridged. create then yields a CModAbsDef, which the test releases.
TEST_F(Rectifier, TheCreatorPairMakesTheDefinitionAndRegistersOneHandler) {
    kor::CObjectHandlers table;
    kor::CModAbsDef::registerHandlers(table);
    ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
    const auto* entry = table.m_eventHandlers.findNode(kor::CString("release-child-bridged"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value.procArgs, &kor::CObject::_onReleaseChildBridged);
    kor::CObject* made = kor::CModAbsDef::create(&table);
    EXPECT_NE(dynamic_cast<kor::CModAbsDef*>(made), nullptr);
    made->release();
}

TEST_F(Rectifier, GivesTheMagnitudeOfEachSample) {
    CModAbs* process = make(1);
    // -0.0 is included to check that the magnitude comes out as +0.0; the signbit check below
    // confirms it.
    render(process, {{-0.5, 0.25, 0.0, -0.0}});
    ASSERT_EQ(process->modules.getCount(), 1);
    const std::vector<double>& out = sink->samples[0];
    ASSERT_EQ(out, (std::vector<double>{0.5, 0.25, 0.0, 0.0}));
    EXPECT_FALSE(std::signbit(out[3]));
}

TEST_F(Rectifier, EachChannelHasItsOwnInstanceAndMatchesTheFormula) {
    CModAbs* process = make(3);
    std::vector<std::vector<double>> data;
    for (int c = 0; c < 3; ++c)
        data.push_back(kortest::testSignal(300, 11 + c));
    // Edge inputs are planted in the signal: -HUGE_VAL must come out as +infinity, and a negative
    // subnormal must come out as the positive subnormal.
    data[1][7] = -HUGE_VAL;
    data[2][9] = -4.9e-324;
    render(process, data);
    // A one-sample chunk of -1, 2 and -3 gives 1, 2 and 3, which is c + 1 at sample 300 of each
    // channel.
    render(process, {{-1.0}, {2.0}, {-3.0}}); // a chunk of one sample
    ASSERT_EQ(process->modules.getCount(), 3);
    for (int c = 0; c < 3; ++c) {
        // Each channel's module instance records its own channel index and has one input and one
        // output.
        const auto& m = *process->modules[c]->current;
        EXPECT_EQ(m.channelIndex, c);
        EXPECT_EQ(m.inputCount, 1);
        EXPECT_EQ(m.outputCount, 1);
        // 301 samples are expected: 300 from the first chunk plus 1 from the second.
        ASSERT_EQ(sink->samples[c].size(), 301u);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(sink->samples[c][i], std::fabs(data[c][i])) << c << " " << i;
        EXPECT_EQ(sink->samples[c][300], c + 1.0);
    }
}

TEST_F(Rectifier, AChannelAddedWhileRunningIsRectifiedFromItsFirstChunk) {
    CModAbs* process = make(1);
    render(process, {{-1.0, -2.0}});
    // The input gains a second channel.
    kor::CAudioConfig* config = process->mainPort->inputs[0]->port.initConfig(44100.0);
    config->addChannel(0, 0, 0);
    config->addChannel(1, 0, 0);
    for (int c = 0; c < 2; ++c) {
        // 2 × 8 bytes holds two doubles. Channel c gets -3 - c and 5.0, pushed as a chunk of
        // length 2.
        const int32_t ref = ctx->acquireBlock(2 * 8);
        ctx->blockData(ref)[0] = -3.0 - c;
        ctx->blockData(ref)[1] = 5.0;
        config->queues[c]->push(2, ref);
    }
    process->process();
    sink->process();
    ASSERT_EQ(process->modules.getCount(), 2);
    ASSERT_EQ(sink->samples.size(), 2u);
    // The new channel 1 gives |-4| = 4 and 5 in its very first chunk.
    EXPECT_EQ(sink->samples[1], (std::vector<double>{4.0, 5.0}));
}

TEST_F(Rectifier, RenderingAllocatesNothingOnceTheLayoutStands) {
    CModAbs* process = make(2);
    // The sink's storage is reserved ahead of time, so its growth is not counted as an allocation
    // by the rectifier.
    sink->samples.resize(2);
    for (auto& s : sink->samples)
        s.reserve(1 << 16);
    sink->subBlocks.reserve(1 << 10);
    const std::vector<std::vector<double>> block{kortest::testSignal(512, 1), kortest::testSignal(512, 2)};
    // Four warm-up chunks settle the layout before the 32 chunks whose allocations are counted.
    for (int i = 0; i < 4; ++i)
        render(process, block);
    long allocations = 0;
    for (int i = 0; i < 32; ++i) {
        kortest::AllocationCounter counter;
        render(process, block);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
