// The mono module ("audio:modMono").
#include "Support/RoutingFixture.h"
#include "Audio/Processes/CModChannelSum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kor::CModMono;

class Mono : public kortest::RoutingTest {};

// 1, 2 and 4 channels: every output carries the mean of all inputs, as one
// block shared by every output, which is never an input block; the outputs
// keep the inputs' channels and groups.
TEST_F(Mono, EveryOutputCarriesTheMeanOfAllInputs) {
    int index = 0;
    for (int channels : {1, 2, 4}) {
        SCOPED_TRACE(channels);
        kortest::GroupFeed::Layout layout;
        for (int k = 0; k < channels; ++k)
            layout.emplace_back(2 * k, k / 2);
        const std::string defName = "mono" + std::to_string(index++);
        auto* mono = makeModule<CModMono>(defineModule("audio:modMono", defName.c_str(), {}), "plugin.mono", layout);
        std::vector<std::vector<double>> data;
        std::vector<const double*> src;
        for (int k = 0; k < channels; ++k)
            data.push_back(kortest::testSignal(50, 60 + k));
        for (const auto& d : data)
            src.push_back(d.data());
        tree->collector->distributeEvents(mono->time);
        ASSERT_TRUE(feed->push(data));
        std::vector<int32_t> queued;
        for (int k = 0; k < channels; ++k)
            queued.push_back(mono->mainPort->inputs[0]->port.lastConfig->queues[k]->head->blockRef);
        mono->process();
        refSink->process();
        EXPECT_EQ(declared(mono), layout);
        std::vector<double> expected(50);
        kor::CModWeightedSum::reference(src.data(), channels, 1.0 / channels, 50, expected.data());
        ASSERT_EQ(refSink->refs.size(), 1u);
        for (int k = 0; k < channels; ++k) {
            EXPECT_EQ(received(k, 50), expected) << k;
            EXPECT_EQ(refSink->refs[0][k], refSink->refs[0][0]);
            EXPECT_NE(refSink->refs[0][k], queued[k]);
        }
        keepers.back()->get()->disconnect();
        keepers.back()->reset();
    }
}

TEST_F(Mono, StereoGivesHalfTheSum) {
    auto* mono = makeModule<CModMono>(defineModule("audio:modMono", "mono", {}), "plugin.mono", {{0, 0}, {1, 0}});
    renderData(mono, {{1.0, 3.0, -2.0}, {0.0, 1.0, 2.0}});
    EXPECT_EQ(received(0, 3), (std::vector<double>{0.5, 2.0, 0.0}));
    EXPECT_EQ(received(1, 3), (std::vector<double>{0.5, 2.0, 0.0}));
}

// No input channel, or no consumer: nothing is computed or handed on, and no
// block stays taken.
TEST_F(Mono, NoInputChannelOrNoConsumerHandsNothingOn) {
    auto* mono = makeModule<CModMono>(defineModule("audio:modMono", "mono", {}), "plugin.mono", {});
    mono->mainPort->inputs[0]->port.initConfig(44100.0);
    mono->process();
    EXPECT_EQ(mono->outputChannelCount, 0);
    EXPECT_TRUE(refSink->refs.empty());

    auto* lonely = makeModule<CModMono>(defineModule("audio:modMono", "mono2", {}), "plugin.mono2", {{0, 0}});
    lonely->detachProcessFromOutput(refSink, 0, 0);
    ASSERT_TRUE(feed->push({kortest::testSignal(16, 1)}));
    const int freeBefore = kortest::freeBlocks(*ctx);
    lonely->process();
    EXPECT_EQ(kortest::freeBlocks(*ctx), freeBefore + 1); // the input block went back
}

} // namespace
