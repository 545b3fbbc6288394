// The mix module ("audio:modMix"): the raised-cosine dry share, the ends of the
// range handing a block on, and the main input alone without a dry input.
#include "Audio/Processes/CModMix.h"
#include "Support/MixingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using MixClass = kor::CModMixDef;

TEST(MixWeight, RaisedCosineOfTheAmountWithExactEnds) {
    EXPECT_EQ(kor::mixDryWeight(0.0), 0.0);
    EXPECT_EQ(kor::mixDryWeight(1.0), 1.0);
    EXPECT_NEAR(kor::mixDryWeight(0.5), 0.5, 1.2e-16);
    EXPECT_NEAR(kor::mixDryWeight(0.25), 0.1464466, 5e-8);
    EXPECT_NEAR(kor::mixDryWeight(0.75), 0.8535534, 5e-8);
    // Out of range and not a number.
    EXPECT_EQ(kor::mixDryWeight(-0.5), 0.0);
    EXPECT_EQ(kor::mixDryWeight(2.0), 1.0);
    // NaN gives the same 0 as values below the range.
    EXPECT_EQ(kor::mixDryWeight(NAN), 0.0);
}

TEST(MixPath, WeightsWithin1e10OfTheEndsCountAsTheEnds) {
    struct Case {
        double g;
        bool hasDry;
        int passMain, passDry;
    };
    // A weight up to 1e-10 passes the main block, and one within 1e-10 of 1 passes the dry block.
    // Just outside these, 1.0000001e-10 and 0.99999999989 mix. Without a dry input the main block
    // passes whatever the weight.
    const Case cases[] = {
        {0.0, true, 1, 0},           {1e-10, true, 1, 0},        {1.0000001e-10, true, 0, 0},
        {0.5, true, 0, 0},           {0.99999999989, true, 0, 0}, {0.9999999999, true, 0, 1},
        {1.0, true, 0, 1},           {1.0, false, 1, 0},          {0.5, false, 1, 0},
    };
    for (const Case& c : cases) {
        const kor::CModMixPath p = kor::chooseMixPath(c.g, c.hasDry);
        EXPECT_EQ(p.passMain, c.passMain) << c.g << " " << c.hasDry;
        // passDry is only checked when the main block is not passed.
        if (!p.passMain) {
            EXPECT_EQ(p.passDry, c.passDry) << c.g;
        }
    }
}

class MixModule : public kortest::MixingTest {
protected:
    // Port 0 is the main input and, with linkDry, port 1 is the dry input; each has two channels
    // in group 0.
    kor::CModMix* mixProcess(const char* name, const char* amount, bool linkDry = true) {
        kortest::registerClass<MixClass>("audio:modMix");
        const kor::CAudioProcessDefBase* def =
            defineModule("audio:modMix", name, {{"xfade-length", "0.015"}, {"is-smooth-update", "false"}},
                         {{0, "mix", kortest::realParam("0", "1", amount)}});
        std::vector<kortest::LayoutFeed::Layout> layouts{{{0, 0}, {1, 0}}};
        if (linkDry)
            layouts.push_back({{0, 0}, {1, 0}});
        return makeProcess<kor::CModMix>(def, name, layouts);
    }
};

TEST_F(MixModule, TheEndsOfTheRangeHandTheWetOrTheDryBlockOn) {
    kor::CModMix* p = mixProcess("plugin.m1", "0");
    const std::vector<double> wet = kortest::testSignal(128, 1), dry = kortest::testSignal(128, 2);
    render(p, {{wet}, {dry}});
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(sink->refs[c][0], feeds[0]->pushed[c]);
    queue("plugin.m1.mix", 0, 1.0, 0.0);
    render(p, {{wet}, {dry}});
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(sink->refs[c][1], feeds[1]->pushed[c]);
}

TEST_F(MixModule, AQuarterGivesTheRaisedCosineWeightsAndHalfTheMean) {
    kor::CModMix* p = mixProcess("plugin.m2", "0.25");
    render(p, {{{1.0, 0.0, 0.5}}, {{0.0, 1.0, 0.5}}});
    // At 0.25 the dry weight is 0.1464 and the main weight 0.8536. Main 1 with dry 0 gives 0.8536,
    // main 0 with dry 1 gives 0.1464, and both at 0.5 give 0.5.
    EXPECT_NEAR(sink->samples[0][0], 0.8535534, 5e-8);
    EXPECT_NEAR(sink->samples[0][1], 0.1464466, 5e-8);
    EXPECT_EQ(sink->samples[0][2], 0.5);
    EXPECT_NE(sink->refs[0][0], feeds[0]->pushed[0]);
    queue("plugin.m2.mix", 0, 0.5, 0.0);
    const std::vector<double> wet = kortest::testSignal(200, 4), dry = kortest::testSignal(200, 5);
    render(p, {{wet}, {dry}});
    for (size_t i = 0; i < wet.size(); ++i)
        ASSERT_NEAR(sink->samples[0][3 + i], 0.5 * (wet[i] + dry[i]), 1e-15 * (1 + std::fabs(wet[i]))) << i;
}

TEST_F(MixModule, WithoutADryInputTheMainInputPassesAtEveryAmount) {
    kor::CModMix* p = mixProcess("plugin.m3", "1", false);
    const std::vector<double> wet = kortest::testSignal(64, 6);
    renderAll(p, wet);
    EXPECT_EQ(sink->refs[0][0], feeds[0]->pushed[0]);
    EXPECT_EQ(sink->refs[1][0], feeds[0]->pushed[1]);
    queue("plugin.m3.mix", 0, 0.3, 0.0);
    renderAll(p, wet);
    EXPECT_EQ(sink->refs[0][1], feeds[0]->pushed[0]);
    EXPECT_EQ(sink->refs[1][1], feeds[0]->pushed[1]);
    // The chosen path keeps passMain even though 0.3 lies inside the range.
    EXPECT_EQ(p->modules[0]->current->path.passMain, 1);
}

} // namespace
