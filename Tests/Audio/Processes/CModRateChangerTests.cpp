// The 2x interpolator and decimator: rate, latency and samples of each channel,
// the decimator's phase across blocks and its one-sample delay for odd latencies.
#include "Support/ParamTestSupport.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Support/ErrorChain.h"
#include "Support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class RateChanger : public kortest::GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        registerCreator("audio:modInterpolator", &kor::CModInterpolatorDef::create, &kor::CModInterpolatorDef::registerHandlers);
        registerCreator("audio:modDecimator", &kor::CModDecimatorDef::create, &kor::CModDecimatorDef::registerHandlers);
        tree = std::make_unique<kortest::ParamTree>();
        env.collector = tree->collector;
        env.audioEnv = tree->env;
    }
    void TearDown() override {
        if (keeper.get() != nullptr)
            keeper.get()->disconnect();
        checkBlocks = false;
        GraphTest::TearDown();
        keeper.reset();
        EXPECT_EQ(kortest::freeBlocks(*ctx), freeAtStart);
        tree.reset();
    }
    static void registerCreator(const char* tag, kor::CObject* (*create)(const kor::CObjectHandlers*),
                                void (*registration)(kor::CObjectHandlers&)) {
        if (kor::CObject::Creators.findNode(kor::CString(tag)) != nullptr)
            return;
        auto* table = new kor::CObjectHandlers;
        registration(*table);
        // Kept for the life of the process, as the application keeps its tables.
        static auto* kept = new std::vector<kor::CObjectHandlers*>;
        kept->push_back(table);
        kor::CErrorCodeInfo::release(kor::CObject::registerCreator(tag, create, table));
    }

    // The process of a definition of the tag, fed with n channels of the group at
    // the latency, drained into a sink (none when withSink is false).
    kor::CAudioProcessBase* make(const char* tag, int channels, int latency = 0, int group = 0, bool withSink = true) {
        kor::CObject* object = nullptr;
        EXPECT_EQ(kortest::addChild(tree->shared, object, tag, "rate", {}), kortest::Lines{});
        auto* def = dynamic_cast<kor::CAudioProcessDefBase*>(object);
        EXPECT_NE(def, nullptr);
        EXPECT_EQ(kortest::takeChain(def->initChilds()), kortest::Lines{});
        names.emplace_back("plugin.rate");
        EXPECT_EQ(kortest::takeChain(def->createProcess(keeper, &names.back(), &env, 0.0, 0, 0, false, false, false)),
                  kortest::Lines{});
        kor::CAudioProcessBase* process = keeper.get();
        if (withSink) {
            sink = GraphTest::make<kortest::SinkNode>("sink");
            EXPECT_EQ(process->attachProcessToOutput(sink, 0, 0), 0u);
        }
        feed = std::make_unique<kortest::TestFeed>(process->connectInputPort(0, 0, 0.0), ctx.get(), channels, group,
                                                   latency);
        return process;
    }
    void render(kor::CAudioProcessBase* process, const std::vector<double>& samples) {
        ASSERT_TRUE(feed->push(samples));
        process->process();
        if (sink != nullptr)
            sink->process();
    }

    std::unique_ptr<kortest::ParamTree> tree;
    kor::CPtrKeeper<kor::CAudioProcessBase*> keeper;
    std::unique_ptr<kortest::TestFeed> feed;
    kortest::SinkNode* sink = nullptr;
};

TEST_F(RateChanger, TheInterpolatorStuffsZerosWithAGainOfTwoAtTwiceTheRateAndLatency) {
    kor::CAudioProcessBase* p = make("audio:modInterpolator", 2, 5, 3);
    render(p, {1.0, 2.0, 3.0});
    ASSERT_EQ(sink->samples.size(), 2u);
    EXPECT_EQ(sink->samples[0], (std::vector<double>{2, 0, 4, 0, 6, 0}));
    EXPECT_EQ(sink->samples[1], (std::vector<double>{2, 0, 4, 0, 6, 0}));
    EXPECT_EQ(p->outputSampleRate, 88200.0);
    ASSERT_EQ(p->outputChannelCount, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(p->outputChannels[k].channel, k);
        EXPECT_EQ(p->outputChannels[k].group, 3);
        EXPECT_EQ(p->outputChannels[k].latency, 10);
    }
    EXPECT_EQ(sink->sampleRate, 88200.0);
}

TEST_F(RateChanger, TheDecimatorKeepsEverySecondSampleOfTheStreamAcrossBlocks) {
    auto* p = dynamic_cast<kor::CModDecimator*>(make("audio:modDecimator", 1));
    ASSERT_NE(p, nullptr);
    std::vector<int32_t> phases;
    for (int b = 0; b < 6; ++b) {
        render(p, {3.0 * b, 3.0 * b + 1, 3.0 * b + 2});
        phases.push_back(p->phase);
    }
    EXPECT_EQ(sink->subBlocks, (std::vector<int32_t>{2, 1, 2, 1, 2, 1}));
    EXPECT_EQ(phases, (std::vector<int32_t>{1, 0, 1, 0, 1, 0}));
    std::vector<double> even;
    for (int i = 0; i < 18; i += 2)
        even.push_back(i);
    EXPECT_EQ(sink->samples[0], even);
    EXPECT_EQ(p->outputSampleRate, 22050.0);
    EXPECT_EQ(p->outputChannels[0].latency, 0);
    EXPECT_EQ(p->lines.getCount(), 0);
}

TEST_F(RateChanger, AnOddLatencyIsMadeEvenWithAOneSampleHold) {
    auto* p = dynamic_cast<kor::CModDecimator*>(make("audio:modDecimator", 2, 3));
    render(p, {10, 11, 12, 13, 14, 15});
    EXPECT_EQ(p->outputChannels[0].latency, 2);
    EXPECT_EQ(p->lines.getCount(), 2);
    EXPECT_EQ(sink->samples[0], (std::vector<double>{10, 11, 13}));
    render(p, {16, 17});
    EXPECT_EQ(sink->samples[1], (std::vector<double>{10, 11, 13, 15}));
    // After clear the positions start again at 0 and the empty line holds anew:
    // it hands on 20, 20, 21, 22, of which 20 and 21 are kept.
    p->clear();
    EXPECT_EQ(p->phase, 0);
    render(p, {20, 21, 22, 23});
    EXPECT_EQ(sink->samples[0], (std::vector<double>{10, 11, 13, 15, 20, 21}));
}

// Blocks of odd and even lengths at both phases through the one-sample delay:
// the kept samples are every second sample of the delayed stream (the first
// sample held, then the input one sample late), whichever block they fall in;
// a one-sample block at phase 1, of which nothing is kept, still goes into the
// delay (its sample is the next block's first kept one).
TEST_F(RateChanger, TheOneSampleDelayCarriesAcrossBlocksAtBothPhases) {
    auto* p = dynamic_cast<kor::CModDecimator*>(make("audio:modDecimator", 2, 5));
    ASSERT_NE(p, nullptr);
    std::vector<double> x;
    std::vector<int32_t> phases;
    for (int n : {3, 2, 5, 1, 4, 3, 1, 1, 2, 7, 1, 1}) {
        std::vector<double> block;
        for (int i = 0; i < n; ++i) {
            x.push_back(100.0 + static_cast<double>(x.size()));
            block.push_back(x.back());
        }
        render(p, block);
        phases.push_back(p->phase);
    }
    EXPECT_EQ(phases, (std::vector<int32_t>{1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}));
    std::vector<double> delayed = {x[0]};
    delayed.insert(delayed.end(), x.begin(), x.end() - 1);
    std::vector<double> kept;
    for (size_t k = 0; k < delayed.size(); k += 2)
        kept.push_back(delayed[k]);
    ASSERT_EQ(sink->samples.size(), 2u);
    EXPECT_EQ(sink->samples[0], kept);
    EXPECT_EQ(sink->samples[1], kept);
}

TEST_F(RateChanger, AOneSampleBlockAtPhaseOneHandsNothingOn) {
    auto* p = dynamic_cast<kor::CModDecimator*>(make("audio:modDecimator", 1));
    render(p, {1.0});
    EXPECT_EQ(p->phase, 1);
    render(p, {2.0});
    EXPECT_EQ(p->phase, 0);
    render(p, {3.0, 4.0});
    EXPECT_EQ(sink->samples[0], (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(sink->subBlocks.size(), 2u);
}

TEST_F(RateChanger, WithoutAConsumerTheBlocksAreReleased) {
    for (const char* tag : {"audio:modInterpolator", "audio:modDecimator"}) {
        kor::CAudioProcessBase* p = make(tag, 2, 0, 0, false);
        const int before = kortest::freeBlocks(*ctx);
        render(p, {1, 2, 3, 4});
        EXPECT_EQ(kortest::freeBlocks(*ctx), before) << tag;
        p->disconnect();
        keeper.reset();
    }
}

} // namespace
