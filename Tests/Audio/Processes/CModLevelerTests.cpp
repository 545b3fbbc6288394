// The leveler ("audio:modLeveler"): one instance per channel group links the
// group's level signals by their extreme, their mean or a blend, and gives each
// channel a blend of its own signal and the linked level (fully linked, one
// output for the group).
#include "Audio/Processes/CModLeveler.h"
#include "Support/ModuleFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kor::CModLeveler;
using kortest::LayoutFeed;

// Records the pool index of the block each chunk brought on channel 0.
class BlockSink : public kortest::SinkNode {
public:
    void compute() override {
        // The pool index is read before the base class handles the chunk, so it names the block
        // exactly as it arrived.
        blocks.push_back(nuvakBlockIndex(inputBlock(0)));
        SinkNode::compute();
    }
    std::vector<int32_t> blocks;
};

// Channels 0 to n-1 all go in group 0, which is the layout one grouped leveler instance takes as
// its input.
LayoutFeed::Layout group0(int n) {
    LayoutFeed::Layout layout;
    for (int c = 0; c < n; ++c)
        layout.emplace_back(c, 0);
    return layout;
}

class Leveler : public kortest::ModuleTest {
protected:
    // The base setup runs first. Registering the creator pair then makes "audio:modLeveler"
    // available to define.
    void SetUp() override {
        ModuleTest::SetUp();
        registerTag("audio:modLeveler", &kor::CModLevelerDef::create, &kor::CModLevelerDef::registerHandlers);
    }
    CModLeveler* leveler(const char* mode, const char* mix, const char* linking, int channels, bool smooth = false) {
        // The counter gives each process a fresh name, and substr(7) strips the seven-character
        // "plugin." prefix for the definition name.
        const std::string name = "plugin.lev" + std::to_string(count++);
        names.emplace_back(name.c_str());
        const kor::CAudioProcessDefBase* def =
            define("audio:modLeveler", name.substr(7).c_str(),
                   {{"is-grouped", "true"}, {"is-smooth-update", smooth ? "true" : "false"}, {"xfade-length", "0.015"}},
                   {{"mode", 0, mode}, {"mix", 1, mix}, {"linking", 2, linking}});
        return make<CModLeveler>(def, name.c_str(), group0(channels));
    }
    // One chunk of constant inputs; the first sample of every output channel.
    std::vector<double> levels(CModLeveler* p, const std::vector<double>& inputs) {
        // Each channel gets 8 equal samples, so every output must be constant and its last sample
        // stands for the whole chunk.
        std::vector<std::vector<double>> data;
        for (double v : inputs)
            data.push_back(std::vector<double>(8, v));
        render(p, data);
        std::vector<double> out;
        for (int j = 0; j < p->outputChannelCount; ++j) {
            EXPECT_EQ(sink->samples[j].back(), sink->samples[j].front());
            out.push_back(sink->samples[j].back());
        }
        return out;
    }
    int count = 0;
};

TEST_F(Leveler, TheCreatorPairMakesTheDefinitionAndRegistersOneHandler) {
    kor::CObjectHandlers table;
    kor::CModLevelerDef::registerHandlers(table);
    // registerHandlers adds exactly one event handler, found under "release-child-bridged".
    ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
    EXPECT_NE(table.m_eventHandlers.findNode(kor::CString("release-child-bridged")), nullptr);
    kor::CObject* made = kor::CModLevelerDef::create(&table);
    EXPECT_NE(dynamic_cast<kor::CModLevelerDef*>(made), nullptr);
    // The created object is released here because nothing else in the test owns it.
    made->release();
}

TEST_F(Leveler, LinkingZeroReturnsEveryInputBitForBit) {
    // With linking 0, each mode and mix must give the inputs back bit for bit on all three
    // channels, and the published layout must stay group0(3).
    const char* modes[] = {"0", "1"};
    const char* mixes[] = {"0", "0.5", "1"};
    for (const char* mode : modes)
        for (const char* mix : mixes) {
            CModLeveler* p = leveler(mode, mix, "0", 3);
            std::vector<std::vector<double>> data;
            for (int c = 0; c < 3; ++c)
                data.push_back(kortest::testSignal(300, 5 + c));
            render(p, data);
            ASSERT_EQ(published(p), group0(3));
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ(sink->samples[c][i], data[c][i]) << mode << " " << mix << " " << c << " " << i;
        }
}

// With one channel, mix 0 and full linking, the extreme is the input itself, so the input block is
// expected to reach the sink unchanged.
TEST_F(Leveler, FullyLinkedWithMixZeroHandsOnTheSingleInputBlock) {
    const kor::CAudioProcessDefBase* def =
        define("audio:modLeveler", "one", {{"is-grouped", "true"}},
               {{"mode", 0, "0"}, {"mix", 1, "0"}, {"linking", 2, "1"}});
    auto* blockSink = make<BlockSink>("sink");
    CModLeveler* p = make<CModLeveler>(def, "plugin.one", group0(1), 44100.0, blockSink);
    const std::vector<double> data = kortest::testSignal(64, 3);
    // Two rounds check that the block is handed on each time, and not only on the first render.
    for (int round = 0; round < 2; ++round) {
        // The feed takes the head of the engine's free list for its block.
        const int32_t fed = ctx->getFreeBlockHead();
        render(p, {data});
        ASSERT_EQ(blockSink->blocks.size(), static_cast<size_t>(round + 1));
        // Matching the free-list head taken before the render shows the sink got the very block
        // the feed took.
        EXPECT_EQ(blockSink->blocks.back(), fed);
    }
    EXPECT_EQ(std::vector<double>(sink->samples[0].begin(), sink->samples[0].begin() + 64), data);
}

struct LevelCase {
    const char* mode;
    const char* mix;
    const char* linking;
    std::vector<double> inputs;
    std::vector<double> outputs;
};

TEST_F(Leveler, LinksConstantLevelsAsTheFormulaSays) {
    // The mix-0.5 row gives 0.5 * 2 + 0.5 * 4 = 3. In the linking-0.25 row the extreme is 4, so
    // channel 0 gives 0.75 * 0 + 0.25 * 4 = 1 and channel 1 gives 4.
    const LevelCase cases[] = {
        {"0", "1", "1", {1.0, 3.0}, {2.0}},        // the mean
        {"0", "0", "1", {1.0, 5.0, 3.0}, {5.0}},   // Maximum
        {"1", "0", "1", {1.0, 5.0, 3.0}, {1.0}},   // Minimum
        {"0.5", "0", "1", {1.0, 5.0, 3.0}, {1.0}}, // 0.5 rounds to 1: Minimum
        {"0", "0.5", "1", {0.0, 4.0}, {3.0}},      // extreme 4, mean 2
        {"0", "0", "0.25", {0.0, 4.0}, {1.0, 4.0}},
    };
    for (const LevelCase& c : cases) {
        CModLeveler* p = leveler(c.mode, c.mix, c.linking, static_cast<int>(c.inputs.size()));
        EXPECT_EQ(levels(p, c.inputs), c.outputs) << c.mode << " " << c.mix << " " << c.linking;
        // Fully linked, the one output carries the group's first channel.
        if (c.outputs.size() == 1) {
            EXPECT_EQ(published(p), (LayoutFeed::Layout{{0, 0}}));
        }
    }
}

TEST_F(Leveler, FiveToEightInputsAgreeWithADirectComputation) {
    // Absolute values keep the levels non-negative, and each n gets its own test signals from seed
    // 40 + 8n + c.
    for (int n = 5; n <= 8; ++n) {
        std::vector<std::vector<double>> data;
        for (int c = 0; c < n; ++c) {
            data.push_back(kortest::testSignal(200, 40 + n * 8 + c));
            for (double& v : data.back())
                v = std::fabs(v);
        }
        struct Setting {
            const char* mode;
            const char* mix;
            const char* linking;
        };
        for (const Setting& s : {Setting{"0", "0", "1"}, Setting{"1", "0", "1"}, Setting{"0", "1", "1"},
                                 Setting{"1", "0.3", "0.6"}}) {
            CModLeveler* p = leveler(s.mode, s.mix, s.linking, n);
            render(p, data);
            const double mix = std::stod(s.mix), linking = std::stod(s.linking);
            const bool minimum = s.mode[0] == '1';
            // Full linking collapses the group to one output, and any other linking keeps one
            // output per input.
            ASSERT_EQ(p->outputChannelCount, linking == 1.0 ? 1 : n);
            for (int i = 0; i < 200; ++i) {
                double extreme = data[0][i], sum = 0.0;
                for (int c = 0; c < n; ++c) {
                    extreme = minimum ? std::min(extreme, data[c][i]) : std::max(extreme, data[c][i]);
                    sum += data[c][i];
                }
                // level = mix * mean + (1 - mix) * extreme, and each output j blends channel j
                // toward it by linking.
                const double level = mix * (sum / n) + (1.0 - mix) * extreme;
                for (int j = 0; j < p->outputChannelCount; ++j) {
                    const double want = (1.0 - linking) * data[j][i] + linking * level;
                    // Pure extreme with full linking does no arithmetic, so it must match exactly.
                    // Every other setting is allowed 1e-14 of rounding.
                    if (mix == 0.0 && linking == 1.0)
                        ASSERT_EQ(sink->samples[j][i], want) << n << " " << i;
                    else
                        ASSERT_NEAR(sink->samples[j][i], want, 1e-14) << n << " " << s.mode << s.mix << " " << i;
                }
            }
        }
    }
}

TEST_F(Leveler, AMixChangeAtItsSampleCrossfadesWithoutAStep) {
    CModLeveler* p = leveler("0", "0", "1", 2, true);
    const std::vector<std::vector<double>> block{std::vector<double>(512, 1.0), std::vector<double>(512, 3.0)};
    render(p, block);
    // The change is timed 100 samples into the second chunk, at index 612. At that point the
    // output moves from the maximum 3 to the mean of 1 and 3.
    queue("plugin.lev0.mix", 0, 1.0, 100 / 44100.0);
    render(p, block);
    render(p, block);
    const std::vector<double>& out = sink->samples[0];
    ASSERT_EQ(out.size(), 1536u);
    EXPECT_EQ(out[611], 3.0);
    for (int k = 0; k < 662; ++k) {
        // From the maximum (3) to the mean (2) along the raised cosine.
        const double w = 0.5 + 0.5 * std::cos(3.14159265358979323846 * k / 662);
        ASSERT_NEAR(out[612 + k], 3.0 * w + 2.0 * (1.0 - w), 1e-9) << k;
        if (k > 0) {
            // The cosine's steepest step is about pi / 662 * 0.5, roughly 0.0024, so 0.01 catches
            // any jump.
            ASSERT_LE(std::fabs(out[612 + k] - out[611 + k]), 0.01) << k;
        }
    }
    for (size_t i = 612 + 662; i < out.size(); ++i)
        ASSERT_EQ(out[i], 2.0) << i;
}

TEST_F(Leveler, LinkingFromFullToHalfSwitchesToOneOutputPerChannelWithoutAFade) {
    CModLeveler* p = leveler("0", "0", "1", 2, true);
    const std::vector<std::vector<double>> block{std::vector<double>(256, 0.0), std::vector<double>(256, 4.0)};
    render(p, block);
    ASSERT_EQ(published(p), (LayoutFeed::Layout{{0, 0}}));
    // Half linking needs one output per channel, so the layout is republished and no crossfade is
    // queued.
    queue("plugin.lev0.linking", 0, 0.5, 100 / 44100.0);
    render(p, block);
    EXPECT_EQ(published(p), group0(2));
    EXPECT_EQ(p->crossfades.getCount(), 0);
    render(p, block);
    // With mix 0 the level is the maximum 4. Channel 0 gives 0.5 * 0 + 0.5 * 4 = 2, and channel 1
    // gives 4.
    EXPECT_EQ(sink->samples[0].back(), 2.0);
    EXPECT_EQ(sink->samples[1].back(), 4.0);
}

TEST_F(Leveler, RendersWithParameterChangesWithoutSystemAllocationAfterWarmUp) {
    CModLeveler* p = leveler("0", "0.5", "0.5", 5, true);
    // The sink's storage is reserved up front so that growth in the recording vectors is not
    // counted against the leveler.
    sink->samples.resize(5);
    for (auto& s : sink->samples)
        s.reserve(1 << 16);
    sink->subBlocks.reserve(1 << 12);
    std::vector<std::vector<double>> block;
    for (int c = 0; c < 5; ++c)
        block.push_back(kortest::testSignal(512, 70 + c));
    long allocations = 0;
    auto renderWithChanges = [&](int i, bool count) {
        // Mix and mode both change at sample offsets inside each chunk, so every rendered chunk is
        // split.
        queue("plugin.lev0.mix", 0, 0.1 * (i % 4), 50 / 44100.0);
        queue("plugin.lev0.mode", 0, i % 2, 300 / 44100.0);
        kortest::AllocationCounter counter;
        render(p, block);
        if (count)
            allocations += counter.count();
    };
    // The changes repeat every 4 blocks; engine blocks grow to the chunk lengths
    // the first times they carry them, over the first cycles.
    for (int i = 0; i < 16; ++i)
        renderWithChanges(i, false);
    for (int i = 16; i < 48; ++i)
        renderWithChanges(i, true);
    // The 32 counted renders, two full cycles after the warm-up, must allocate nothing.
    EXPECT_EQ(allocations, 0);
}

TEST(LevelerSettings, ModeIsClampedAndValuesThatAreNotNumbersTakeTheFallback) {
    const double nan = std::nan("");
    kor::CModLevelerModule::CSettings s;
    // Mode -7 clamps to 0, which is maximum.
    kor::CModLevelerModule::derive(s, -7.0, nan, nan, true, true, true);
    EXPECT_EQ(s.minimum, 0);
    // A mix that is not a number reads as 0 (extreme only), linking as 0 (pass).
    EXPECT_EQ(s.useExtreme, 1);
    EXPECT_EQ(s.useMean, 0);
    EXPECT_EQ(s.linked, 0);
    // Mode 9 clamps to 1, which is minimum. Mix 1 uses the mean only, and linking 1 is full, so
    // the result is not partial.
    kor::CModLevelerModule::derive(s, 9.0, 1.0, 1.0, true, true, true);
    EXPECT_EQ(s.minimum, 1);
    EXPECT_EQ(s.useExtreme, 0);
    EXPECT_EQ(s.useMean, 1);
    EXPECT_EQ(s.partial, 0);
    // A NaN mode falls back to 0, which is maximum.
    kor::CModLevelerModule::derive(s, nan, 0.0, 0.0, true, false, false);
    EXPECT_EQ(s.minimum, 0);
}

} // namespace
