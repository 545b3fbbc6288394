// The mid/side coder ("audio:modMSCoder").
#include "Support/RoutingFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kor::CModMSCoder;

// Fixture that builds mid/side coder modules on the routing test harness and reads back the pairs
// and pass-through channels each module has formed.
class MSCoder : public kortest::RoutingTest {
protected:
    // Defines the module with three parameters in slot order: pairs (0 to 4, default 0), mode (0
    // to 1, default as given) and bypass (0 to 1, default 0). In these tests mode 0 encodes and
    // mode 1 decodes.
    kor::CAudioProcessDefBase* coderDef(const char* defName, const char* modeDefault) {
        return defineModule("audio:modMSCoder", defName, {},
                            join({param("slot0", "0", "pairs", "0", "4", "0"),
                                  param("slot1", "1", "mode", "0", "1", modeDefault),
                                  param("slot2", "2", "bypass", "0", "1", "0")}));
    }
    CModMSCoder* makeCoder(const char* modeDefault, kortest::GroupFeed::Layout layout) {
        // The def name is always "coder" and the instance path "plugin.coder", which is the prefix
        // the setValues calls address.
        return makeModule<CModMSCoder>(coderDef("coder", modeDefault), "plugin.coder", std::move(layout));
    }
    // Flattens pairList into first and second positions, pair by pair over pairCount entries.
    // Pairs (0,2) and (1,3) give {0, 2, 1, 3}, the order PairCase::members uses.
    static std::vector<int> firstMembers(const CModMSCoder* c) {
        std::vector<int> out;
        for (int i = 0; i < c->pairCount; ++i) {
            out.push_back(c->pairList[i].first.position);
            out.push_back(c->pairList[i].second.position);
        }
        return out;
    }
    // Copies the passCount channel positions that belong to no pair.
    static std::vector<int> passing(const CModMSCoder* c) {
        return std::vector<int>(c->passThrough, c->passThrough + c->passCount);
    }
};

TEST_F(MSCoder, RegistersBothKernelsOnceAndLooksThemUp) {
    CModMSCoder* coder = makeCoder("0", {{0, 0}, {1, 0}});
    EXPECT_NE(coder->encodeKernel, -1);
    EXPECT_NE(coder->decodeKernel, -1);
    EXPECT_EQ(coder->encodeKernel, ctx->findFunction("kor.nuvak.msenc"));
    EXPECT_EQ(coder->decodeKernel, ctx->findFunction("kor.nuvak.msdec"));
    // The count is taken after construction has registered both kernels, so registering again must
    // leave it unchanged.
    const int count = ctx->getFunctionCount();
    coder->regNUVAKFunc0();
    EXPECT_EQ(ctx->getFunctionCount(), count);
}

// "ms-pairs" 1,1: the encoder turns L = 1, R = 0 into 0.5 and 0.5, the decoder
// turns that back into 1 and 0; a round trip of any signal returns it.
TEST_F(MSCoder, EncoderAndDecoderRoundTrip) {
    CModMSCoder* encoder = makeCoder("0", {{0, 0}, {1, 1}});
    // Each value labels one input channel; both channels carry label 1, so they form one pair.
    setValues("plugin.coder.pairs", {1, 1});
    renderData(encoder, {{1.0, 0.25}, {0.0, -0.75}});
    // Mid is (L + R) / 2: (1 + 0) / 2 = 0.5 and (0.25 - 0.75) / 2 = -0.25. Side is (L - R) / 2:
    // 0.5 and 0.5.
    EXPECT_EQ(received(0, 2), (std::vector<double>{0.5, -0.25}));
    EXPECT_EQ(received(1, 2), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(declared(encoder), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));

    // Decoder fed with the encoder's output.
    auto* decoder = makeModule<CModMSCoder>(coderDef("decoder", "1"), "plugin.decoder", {{0, 0}, {1, 1}});
    // The mode default "1" makes this instance decode.
    setValues("plugin.decoder.pairs", {1, 1});
    const std::vector<double> left = kortest::testSignal(64, 3), right = kortest::testSignal(64, 4);
    std::vector<double> mid(64), side(64);
    for (int i = 0; i < 64; ++i) {
        // This is the encoder's expression: d = (L - R) / 2 is the side, and d + R = (L + R) / 2
        // is the mid.
        const double d = (right[i] - left[i]) * -0.5;
        mid[i] = d + right[i];
        side[i] = d;
    }
    renderData(decoder, {{0.5, 0.5}, {0.5, -0.5}});
    // Decoding gives mid + side and mid - side: 0.5 + 0.5 = 1 and 0.5 - 0.5 = 0, then 0 and 1 for
    // the second sample.
    EXPECT_EQ(received(0, 2), (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(received(1, 2), (std::vector<double>{0.0, 1.0}));
    renderData(decoder, {mid, side});
    const std::vector<double> l = received(0, 64), r = received(1, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(l[i], left[i], 1e-15);
        EXPECT_NEAR(r[i], right[i], 1e-15);
    }
}

struct PairCase {
    const char* name;
    std::vector<double> pairs;
    double bypass;
    int channels;
    std::vector<int> members; // first, second of each pair in order
    std::vector<int> passed;
};

TEST_F(MSCoder, PairsFormInInputOrderAndTheRestPassesThrough) {
    // Label 0 and labels above 4 form no pair, and a third channel with an already paired label
    // passes. Labels are rounded: 0.6 and 1.4 both give 1 and pair channels 2 and 3, while 4.4 and
    // 4.6 give 4 and 5 and pair nothing. In "pairs interleaved" channel 0 pairs with 2 and channel
    // 1 with 3, ordered by the first member's input position. A bypass of 0.5 already counts as
    // on, and a label without a channel is ignored.
    const std::vector<PairCase> cases = {
        {"1,1", {1, 1}, 0.0, 2, {0, 1}, {}},
        {"0,1,1", {0, 1, 1}, 0.0, 3, {1, 2}, {0}},
        {"1,2 completes no pair", {1, 2}, 0.0, 2, {}, {0, 1}},
        {"1,1,1: the third passes", {1, 1, 1}, 0.0, 3, {0, 1}, {2}},
        {"two pairs", {1, 1, 2, 2}, 0.0, 4, {0, 1, 2, 3}, {}},
        {"pairs interleaved", {2, 1, 2, 1}, 0.0, 4, {0, 2, 1, 3}, {}},
        {"bypass", {1, 1}, 1.0, 2, {}, {0, 1}},
        {"bypass at 0.5 counts", {1, 1}, 0.5, 2, {}, {0, 1}},
        {"beyond 4 and rounding", {5, 5, 0.6, 1.4, 4.4, 4.6}, 0.0, 6, {2, 3}, {0, 1, 4, 5}},
        {"beyond the channels", {0, 0, 1}, 0.0, 2, {}, {0, 1}},
    };
    // Each case defines its module under its own name: coder0, coder1 and so on.
    int index = 0;
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::GroupFeed::Layout layout;
        for (int k = 0; k < c.channels; ++k)
            layout.emplace_back(k, k % 2);
        const std::string defName = "coder" + std::to_string(index++);
        auto* coder = makeModule<CModMSCoder>(coderDef(defName.c_str(), "0"), "plugin.coder", layout);
        setValues("plugin.coder.pairs", c.pairs);
        setValues("plugin.coder.bypass", {c.bypass});
        std::vector<std::vector<double>> data;
        for (int k = 0; k < c.channels; ++k)
            data.push_back(kortest::testSignal(32, 40 + k));
        renderData(coder, data);
        EXPECT_EQ(firstMembers(coder), c.members);
        EXPECT_EQ(passing(coder), c.passed);
        // Paired channels keep their positions and groups at the output, so the sink sees the
        // input layout.
        EXPECT_EQ(refSink->layout(), layout);
        for (int k : c.passed)
            EXPECT_EQ(received(k, 32), data[k]) << k;
        for (size_t m = 0; m + 1 < c.members.size(); m += 2) {
            const int a = c.members[m], b = c.members[m + 1];
            const std::vector<double> mid = received(a, 32), side = received(b, 32);
            for (int i = 0; i < 32; ++i) {
                // Recomputed with the coder's own expression, so exact equality holds.
                const double d = (data[b][i] - data[a][i]) * -0.5;
                ASSERT_EQ(mid[i], d + data[b][i]);
                ASSERT_EQ(side[i], d);
            }
        }
        // Disconnects and releases the last kept module, this case's coder, before the next case
        // builds its own under the same path.
        keepers.back()->get()->disconnect();
        keepers.back()->reset();
    }
}

// A pass-through channel goes on as its own block; each pair gets two fresh ones.
TEST_F(MSCoder, UnpairedChannelsTravelByReference) {
    CModMSCoder* coder = makeCoder("0", {{0, 0}, {1, 0}, {2, 0}});
    setValues("plugin.coder.pairs", {0, 1, 1});
    // This test calls process() by hand, so the queued pairs value is delivered at the coder's
    // time before the data goes in.
    tree->collector->distributeEvents(coder->time);
    ASSERT_TRUE(feed->push({kortest::testSignal(8, 1), kortest::testSignal(8, 2), kortest::testSignal(8, 3)}));
    std::vector<int32_t> queued;
    for (int k = 0; k < 3; ++k)
        queued.push_back(coder->mainPort->inputs[0]->port.lastConfig->queues[k]->head->blockRef);
    coder->process();
    refSink->process();
    // Channel 0, labelled 0, reaches the sink as the very block it came in as.
    EXPECT_EQ(refSink->refs[0][0], queued[0]);
    EXPECT_NE(refSink->refs[0][1], queued[1]);
    EXPECT_NE(refSink->refs[0][2], queued[2]);
    EXPECT_NE(refSink->refs[0][1], refSink->refs[0][2]);
}

// A change of mode switches the kernel; a change of pairs rebuilds the pairs.
TEST_F(MSCoder, ParameterChangesTakeEffectAtTheNextBlock) {
    CModMSCoder* coder = makeCoder("0", {{0, 0}, {1, 0}});
    setValues("plugin.coder.pairs", {1, 1});
    renderData(coder, {{1.0}, {0.0}});
    EXPECT_EQ(coder->kernel, coder->encodeKernel);
    setValues("plugin.coder.mode", {1});
    renderData(coder, {{1.0}, {0.5}});
    EXPECT_EQ(coder->kernel, coder->decodeKernel);
    // Decoding 1 and 0.5 gives 1 + 0.5 = 1.5 and 1 - 0.5 = 0.5.
    EXPECT_EQ(received(0, 1)[0], 1.5);
    EXPECT_EQ(received(1, 1)[0], 0.5);
    // Labels 0, 0 dissolve the pair, so both channels pass with their samples unchanged.
    setValues("plugin.coder.pairs", {0, 0});
    renderData(coder, {{1.0}, {0.5}});
    EXPECT_EQ(coder->pairCount, 0);
    EXPECT_EQ(received(0, 1)[0], 1.0);
    EXPECT_EQ(received(1, 1)[0], 0.5);
}

// No input channel: no output, no pair, nothing handed on.
TEST_F(MSCoder, AnInputWithoutChannelsFormsNothing) {
    CModMSCoder* coder = makeCoder("0", {});
    setValues("plugin.coder.pairs", {1, 1});
    // No data is pushed, so the input port's configuration is set up by hand at 44100 Hz before
    // process runs with zero channels.
    coder->mainPort->inputs[0]->port.initConfig(44100.0);
    coder->process();
    EXPECT_EQ(coder->outputChannelCount, 0);
    EXPECT_EQ(coder->pairCount, 0);
    EXPECT_TRUE(refSink->refs.empty());
}

} // namespace
