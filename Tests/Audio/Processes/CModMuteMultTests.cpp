// The multiply, mute and signal mix modules ("audio:modMult", "audio:modMute",
// "audio:modSignalMix"): unlinked side ports hand the main block on, the mute's
// noise sequences from their seeds, and the signal mix's crossfade and gain.
#include "Audio/Processes/CModMult.h"
#include "Audio/Processes/CModMute.h"
#include "Audio/Processes/CModSignalMix.h"
#include "Support/MixingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using MultClass = kor::CModMultDef;
using MuteClass = kor::CModMuteDef;
using SignalMixClass = kor::CModSignalMixDef;

class SmallModules : public kortest::MixingTest {
protected:
    // Registers the class and defines the module with no parameters; each layout in the list feeds
    // one input port.
    kor::CModMult* multProcess(const char* name, const std::vector<kortest::LayoutFeed::Layout>& layouts) {
        kortest::registerClass<MultClass>("audio:modMult");
        return makeProcess<kor::CModMult>(defineModule("audio:modMult", name, {{"xfade-length", "0.015"}}, {}), name,
                                          layouts);
    }
    // Builds one input port of channels 0 to channels - 1 in group 0; mute is the initial
    // parameter value.
    kor::CModMute* muteProcess(const char* name, int channels, const char* mute, const char* smooth = "false") {
        kortest::registerClass<MuteClass>("audio:modMute");
        const kor::CAudioProcessDefBase* def =
            defineModule("audio:modMute", name,
                         {{"xfade-length", "0.015"}, {"is-smooth-update", smooth}, {"is-group0", "true"}},
                         {{0, "mute", kortest::realParam("0", "1", mute)}});
        kortest::LayoutFeed::Layout layout;
        for (int c = 0; c < channels; ++c)
            layout.emplace_back(c, 0);
        return makeProcess<kor::CModMute>(def, name, {layout});
    }
    // Defines three parameters in slot order: gain, then the multipliers dbmult and dbmult2, each
    // ranged -3 to 3.
    kor::CModSignalMix* signalMixProcess(const char* name, const std::vector<kortest::LayoutFeed::Layout>& layouts,
                                         const char* gain = "1", const char* m1 = "1", const char* m2 = "0") {
        kortest::registerClass<SignalMixClass>("audio:modSignalMix");
        const kor::CAudioProcessDefBase* def = defineModule(
            "audio:modSignalMix", name, {{"xfade-length", "0.015"}, {"is-smooth-update", "false"}},
            {{0, "gain", kortest::realParam("0", "100000", gain)},
             {1, "dbmult", kortest::realParam("-3", "3", m1)},
             {2, "dbmult2", kortest::realParam("-3", "3", m2)}});
        return makeProcess<kor::CModSignalMix>(def, name, layouts);
    }
};

TEST_F(SmallModules, MultiplyTimesPortOneAndPassesWithoutIt) {
    // Port 0 carries channel 0 in group 0 and channel 1 in group 1; port 1 carries only channel 0
    // in group 0.
    kor::CModMult* p = multProcess("plugin.x1", {{{0, 0}, {1, 1}}, {{0, 0}}});
    const std::vector<double> a = kortest::testSignal(100, 1), b = kortest::testSignal(100, 2);
    render(p, {{a}, {b}});
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(sink->samples[0][i], a[i] * b[i]) << i;
    // Channel 1 (group 1) has no match on port 1.
    EXPECT_EQ(sink->refs[1][0], feeds[0]->pushed[1]);

    // With a single port there is nothing to multiply by, so the main block passes.
    kor::CModMult* q = multProcess("plugin.x2", {{{0, 0}}});
    renderAll(q, a);
    EXPECT_EQ(sink->refs[0][0], feeds[0]->pushed[0]);
}

TEST_F(SmallModules, MuteNoiseFromSeedsZeroAndOneAndANaNMutes) {
    // setSeed returns the previous seed, which is restored at the end so later tests keep their
    // noise.
    const uint32_t saved = setSeed(0);
    kor::CModMute* p = muteProcess("plugin.u1", 2, "1");
    renderAll(p, std::vector<double>(8, 0.75));
    const std::vector<int> seed0{-1, 1, 1, -1, -1, 1, -1, 1};
    const std::vector<int> seed1{-1, -1, -1, -1, 1, 1, -1, 1};
    // Mute at 1 replaces each channel with noise of magnitude 1e-11 whatever the input. Channel 0
    // follows the sign sequence of seed 0, channel 1 that of seed 1.
    EXPECT_EQ(signsOf(sink->samples[0], 0, 8), seed0);
    EXPECT_EQ(signsOf(sink->samples[1], 0, 8), seed1);
    for (int c = 0; c < 2; ++c)
        for (double v : sink->samples[c])
            EXPECT_EQ(std::fabs(v), 1e-11);

    // Just below one half does not mute, so the main block passes by reference.
    queue("plugin.u1.mute", 0, 0.4999999, 0.0);
    renderAll(p, std::vector<double>(8, 0.75));
    EXPECT_EQ(sink->refs[0].back(), feeds[0]->pushed[0]);
    // NaN mutes, like a value of 1.
    queue("plugin.u1.mute", 0, NAN, 0.0);
    renderAll(p, std::vector<double>(8, 0.75));
    EXPECT_EQ(std::fabs(sink->samples[0].back()), 1e-11);
    EXPECT_EQ(std::fabs(sink->samples[1].back()), 1e-11);
    queue("plugin.u1.mute", 0, 0.0, 0.0);
    renderAll(p, std::vector<double>(8, 0.75));
    EXPECT_EQ(sink->refs[1].back(), feeds[0]->pushed[1]);
    setSeed(saved);
}

TEST_F(SmallModules, ASmoothMuteToggleFadesOver662Samples) {
    kor::CModMute* p = muteProcess("plugin.u2", 1, "0", "true");
    renderAll(p, std::vector<double>(512, 1.0));
    queue("plugin.u2.mute", 0, 1.0, 0.0);
    for (int i = 0; i < 3; ++i)
        renderAll(p, std::vector<double>(512, 1.0));
    // The crossfade is 0.015 s × 44100 = 661.5 samples, which gives 662.
    EXPECT_EQ(p->crossfadeSamples, 662);
    const std::vector<double>& out = sink->samples[0];
    constexpr double kPi = 3.14159265358979323846;
    // The mute was queued after the first pass, so the fade starts at sample 512. It falls from 1
    // along a half cosine over 662 samples, within the 1e-11 noise.
    for (int k = 0; k < 662; ++k) {
        const double w = 0.5 + 0.5 * std::cos(kPi * k / 662);
        ASSERT_NEAR(out[512 + k], w, 2e-11) << k;
    }
    // After the fade only the noise remains.
    for (size_t i = 512 + 662; i < out.size(); ++i)
        ASSERT_EQ(std::fabs(out[i]), 1e-11) << i;
}

TEST(SignalMixGain, DecibelWeightsOfTheGainAndItsMagnitude) {
    const double plus6 = std::pow(10.0, 6.0 / 20.0), minus6 = 1.0 / plus6, plus3 = std::pow(10.0, 3.0 / 20.0);
    struct Case {
        double g, m1, m2;
        int active;
        double factor;
    };
    // The factors fit a level in dB of m1·G + m2·|G|, where G is the gain in dB. So +6 dB with 0.5
    // and 0 gives +3 dB, -6 dB with 0 and 1 gives +6 dB, and -6 dB with 1 and 1 gives 0 dB. The
    // stage is inactive only for a gain of exactly 1 or NaN. +6 dB with multipliers 0 and 0 stays
    // active at factor 1, and NaN multipliers act as 1 and 0.
    const Case cases[] = {
        {1.0, 2.0, 3.0, 0, 1.0},      {plus6, 1.0, 0.0, 1, plus6}, {plus6, 0.5, 0.0, 1, plus3},
        {minus6, 0.0, 1.0, 1, plus6}, {minus6, 1.0, 1.0, 1, 1.0},  {plus6, 0.0, 0.0, 1, 1.0},
        {NAN, 1.0, 0.0, 0, 1.0},      {plus6, NAN, NAN, 1, plus6},
    };
    for (const Case& c : cases) {
        const kor::CModSignalMixGain s = kor::signalMixGain(c.g, c.m1, c.m2);
        EXPECT_EQ(s.active, c.active) << c.g << " " << c.m1 << " " << c.m2;
        EXPECT_NEAR(s.factor, c.factor, 1e-14) << c.g << " " << c.m1 << " " << c.m2;
    }
    // The -6 dB and +6 dB parts cancel to exactly 1.
    EXPECT_EQ(kor::signalMixGain(minus6, 1.0, 1.0).factor, 1.0);
}

TEST_F(SmallModules, SignalMixCrossfadesByTheControlAndAppliesTheGain) {
    const kortest::LayoutFeed::Layout one{{0, 0}};
    // Three one-channel ports: main, alternative and control.
    kor::CModSignalMix* p = signalMixProcess("plugin.s1", {one, one, one});
    const std::vector<double> m = kortest::testSignal(90, 3), a = kortest::testSignal(90, 4);
    std::vector<double> c(90);
    for (int i = 0; i < 90; ++i)
        c[i] = i % 3 == 0 ? 0.0 : (i % 3 == 1 ? 0.5 : 1.0);
    render(p, {{m}, {a}, {c}});
    for (int i = 0; i < 90; ++i) {
        // Control 1 gives the main signal, 0 the alternative, and 0.5 their mean.
        const double expected = c[i] == 0.0 ? a[i] : (c[i] == 1.0 ? m[i] : 0.5 * (m[i] + a[i]));
        ASSERT_NEAR(sink->samples[0][i], expected, 2.3e-16 * (std::fabs(m[i]) + std::fabs(a[i]))) << i;
        if (c[i] == 0.0) {
            ASSERT_EQ(sink->samples[0][i], a[i]) << i;
        }
    }
    // Gain 1 leaves the gain stage inactive.
    EXPECT_EQ(p->modules[0]->current->stage.active, 0);

    const double plus6 = std::pow(10.0, 6.0 / 20.0);
    queue("plugin.s1.gain", 0, plus6, 0.0);
    render(p, {{m}, {a}, {c}});
    for (int i = 0; i < 90; ++i)
        ASSERT_NEAR(sink->samples[0][90 + i], sink->samples[0][i] * plus6, 1e-14) << i;
}

TEST_F(SmallModules, SignalMixWithAnUnlinkedPortPassesTheMainBlockWhateverTheGain) {
    const kortest::LayoutFeed::Layout one{{0, 0}};
    // Without the control port the main block passes by reference, even though gain 2 makes the
    // stage active.
    kor::CModSignalMix* p = signalMixProcess("plugin.s2", {one, one}, "2");
    render(p, {{kortest::testSignal(32, 1)}, {kortest::testSignal(32, 2)}});
    EXPECT_EQ(sink->refs[0][0], feeds[0]->pushed[0]);
    EXPECT_EQ(p->modules[0]->current->stage.active, 1);
}

} // namespace
