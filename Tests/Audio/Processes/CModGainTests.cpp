// The gain module ("audio:modGain"): unity hands the input block on, a factor
// multiplies, phase invert negates, mute puts +-1e-11 noise in place of the
// signal with a seed per channel.
#include "Audio/Processes/CModGain.h"
#include "Support/MixingFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using GainClass = kor::CModGainDef;

// Each row is run through decideGain, which returns a muted flag, a scaling flag and a factor;
// scaling 0 with factor 1 means the block is handed on unchanged.
TEST(GainDecision, UnityWithinOneEpsilonHandsOnMuteOverridesAndPhaseNegates) {
    struct Case {
        double gain, mute, phase;
        int muted, scaling;
        double factor;
    };
    // A gain one or two doubles away from 1 still hands on, while 1.0000000000000004 scales. Phase
    // and mute switch on at 0.5, so 0.49 does nothing. Mute wins over gain with factor 0. A NaN
    // gain reads as unity, NaN mute or phase reads as off, and gain -1 with phase invert cancels
    // out to factor 1.
    const Case cases[] = {
        {1.0, 0.0, 0.0, 0, 0, 1.0},
        {1.0000000000000002, 0.0, 0.0, 0, 0, 1.0000000000000002},
        {0.9999999999999998, 0.0, 0.0, 0, 0, 0.9999999999999998},
        {1.0000000000000004, 0.0, 0.0, 0, 1, 1.0000000000000004},
        {1.0, 0.0, 0.5, 0, 1, -1.0},
        {2.0, 0.0, 0.49, 0, 1, 2.0},
        {2.0, 0.49, 0.0, 0, 1, 2.0},
        {2.0, 0.5, 1.0, 1, 1, 0.0},
        {0.0, 0.0, 0.0, 0, 1, 0.0},
        {NAN, 0.0, 0.0, 0, 0, 1.0},
        {-1.0, 0.0, 1.0, 0, 0, 1.0},
        {3.0, NAN, NAN, 0, 1, 3.0},
    };
    for (const Case& c : cases) {
        const kor::CModGainSetting s = kor::decideGain(c.gain, c.mute, c.phase);
        // The inputs are streamed into each failure message so a failing row can be told apart
        // from the others.
        EXPECT_EQ(s.muted, c.muted) << c.gain << " " << c.mute << " " << c.phase;
        EXPECT_EQ(s.scaling, c.scaling) << c.gain << " " << c.mute << " " << c.phase;
        EXPECT_EQ(s.factor, c.factor) << c.gain << " " << c.mute << " " << c.phase;
    }
}

class GainTerminal : public kortest::MixingTest {
protected:
    // The definition has 0.015 s of crossfade and three real parameters at indices 0 to 2, and
    // every channel is laid out in group 0.
    kor::CModGain* gainProcess(const char* name, const char* gain, int channels = 1, const char* mute = "0",
                               const char* phase = "0", const char* smooth = "false") {
        // The class must be registered under its tag before defineModule can resolve
        // "audio:modGain".
        kortest::registerClass<GainClass>("audio:modGain");
        const kor::CAudioProcessDefBase* def =
            defineModule("audio:modGain", name, {{"xfade-length", "0.015"}, {"is-smooth-update", smooth}},
                         {{0, "gain", kortest::realParam("-1000", "1000", gain)},
                          {1, "mute", kortest::realParam("0", "1", mute)},
                          {2, "phaseinvert", kortest::realParam("0", "1", phase)}});
        kortest::LayoutFeed::Layout layout;
        for (int c = 0; c < channels; ++c)
            layout.emplace_back(c, 0);
        return makeProcess<kor::CModGain>(def, name, {layout});
    }
};

TEST_F(GainTerminal, UnityHandsTheInputBlockOnAndTheNextDoubleAboveMultiplies) {
    const std::vector<double> x = kortest::testSignal(256, 3);
    kor::CModGain* p = gainProcess("plugin.g1", "1");
    renderAll(p, x);
    ASSERT_EQ(sink->refs[0].size(), 1u);
    // The output reference equals the pushed input block, so at unity the module forwards the
    // block itself rather than a copy.
    EXPECT_EQ(sink->refs[0][0], feeds[0]->pushed[0]);
    EXPECT_EQ(sink->samples[0], x);

    // The parameter change is queued at time 0, so it applies from the first sample of the next
    // chunk.
    queue("plugin.g1.gain", 0, 1.0000000000000002, 0.0);
    renderAll(p, x);
    EXPECT_EQ(sink->refs[0][1], feeds[0]->pushed[0]);

    queue("plugin.g1.gain", 0, 1.0000000000000004, 0.0);
    renderAll(p, x);
    EXPECT_NE(sink->refs[0][2], feeds[0]->pushed[0]);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(sink->samples[0][512 + i], x[i] * 1.0000000000000004) << i;
}

TEST_F(GainTerminal, PhaseInvertAtUnityNegatesAndAZeroGainGivesExactZeros) {
    const std::vector<double> x = kortest::testSignal(300, 8);
    kor::CModGain* p = gainProcess("plugin.g2", "1", 1, "0", "1");
    renderAll(p, x);
    // Negation needs a new block, even though the gain is 1.
    EXPECT_NE(sink->refs[0][0], feeds[0]->pushed[0]);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(sink->samples[0][i], -x[i]) << i;

    // Both changes land in one chunk. Gain 0 without inversion must give +0.0, which ASSERT_EQ
    // checks against 0.0.
    queue("plugin.g2.gain", 0, 0.0, 0.0);
    queue("plugin.g2.phaseinvert", 0, 0.0, 0.0);
    renderAll(p, x);
    EXPECT_NE(sink->refs[0][1], feeds[0]->pushed[0]);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(sink->samples[0][300 + i], 0.0) << i;
}

TEST_F(GainTerminal, MuteAtOneHalfGivesExactNoiseWithASeedPerChannel) {
    // setSeed returns the previous seed so the test can restore it at the end.
    const uint32_t saved = setSeed(1000);
    // Gain 4 times the constant 0.25 gives exactly 1.0, and mute 0.49 stays below the 0.5
    // threshold.
    kor::CModGain* p = gainProcess("plugin.g3", "4", 2, "0.49");
    const std::vector<double> x(512, 0.25);
    renderAll(p, x);
    for (int c = 0; c < 2; ++c)
        for (double v : sink->samples[c])
            ASSERT_EQ(v, 1.0);
    // Nothing was muted, so no seed was taken and the counter still reads 1000.
    EXPECT_EQ(kor::CAudioEnv::rndinit.load(), 1000);

    queue("plugin.g3.mute", 0, 0.5, 0.0);
    renderAll(p, x);
    renderAll(p, x);
    // Three 512-sample chunks are stored, and noise fills indices 512 to 1535.
    ASSERT_EQ(sink->samples[0].size(), 1536u);
    // The two channels took seeds 1000 and 1001 in channel order; the sequence
    // continues across chunks.
    EXPECT_EQ(signsOf(sink->samples[0], 512, 1024), noiseSigns(1000, 1024));
    EXPECT_EQ(signsOf(sink->samples[1], 512, 1024), noiseSigns(1001, 1024));
    for (int c = 0; c < 2; ++c)
        for (size_t i = 512; i < 1536; ++i)
            ASSERT_EQ(std::fabs(sink->samples[c][i]), 1e-11) << c << " " << i;

    // Unmuting releases the seeds; muting again takes new ones.
    queue("plugin.g3.mute", 0, 0.0, 0.0);
    renderAll(p, x);
    // The module's current setting no longer holds a seed once mute drops to 0.
    EXPECT_FALSE(p->modules[0]->current->seed.isHeld());
    queue("plugin.g3.mute", 0, 1.0, 0.0);
    renderAll(p, x);
    // The fourth chunk starts at 2048, and its noise uses 1002, the next seed after 1000 and 1001.
    EXPECT_EQ(signsOf(sink->samples[0], 2048, 512), noiseSigns(1002, 512));
    setSeed(saved);
}

TEST_F(GainTerminal, AMuteTogglesUnderTheCrossfadeOf662Samples) {
    kor::CModGain* p = gainProcess("plugin.g4", "1", 1, "0", "0", "true");
    const std::vector<double> x(512, 1.0);
    renderAll(p, x);
    queue("plugin.g4.mute", 0, 1.0, 0.0);
    for (int i = 0; i < 3; ++i)
        renderAll(p, x);
    // 662 is what 0.015 s gives at 44100 Hz once 661.5 is rounded up.
    EXPECT_EQ(p->crossfadeSamples, 662);
    const std::vector<double>& out = sink->samples[0];
    // From the change the signal fades into the noise over 662 samples.
    EXPECT_EQ(out[511], 1.0);
    EXPECT_GT(out[512 + 100], 0.5);
    EXPECT_LT(out[512 + 600], 0.05);
    EXPECT_GT(std::fabs(out[512 + 661]), 1e-11);
    // From 512 + 662 on, only the noise remains.
    for (size_t i = 512 + 662; i < out.size(); ++i)
        ASSERT_EQ(std::fabs(out[i]), 1e-11) << i;
}

} // namespace
