// The bypass module ("audio:modBypass"): processed or dry per channel, group
// solo silencing the other groups with +-1e-11 noise, the dry-channel fallbacks
// and the cross-fade of a toggle.
#include "Audio/Processes/CModBypass.h"
#include "Support/MixingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using BypassClass = kor::CModBypassDef;

class BypassModule : public kortest::MixingTest {
protected:
    // Defines and makes a bypass process. Parameter slot 0 is "enable" and slot 1 is "group-solo",
    // both real values from 0 to 1 with a default of 0. The list of layouts gives one input port
    // each: port 0 carries the processed signal and port 1 the dry one.
    kor::CModBypass* bypassProcess(const char* name, const std::vector<kortest::LayoutFeed::Layout>& layouts,
                                   const char* smooth = "false") {
        kortest::registerClass<BypassClass>("audio:modBypass");
        const kor::CAudioProcessDefBase* def = defineModule(
            "audio:modBypass", name,
            {{"xfade-length", "0.015"}, {"is-smooth-update", smooth}, {"use-all-param-groups", "true"}},
            {{0, "enable", kortest::realParam("0", "1", "0")}, {1, "group-solo", kortest::realParam("0", "1", "0")}});
        return makeProcess<kor::CModBypass>(def, name, layouts);
    }
    // What each channel's last chunk was: 'p' processed block, 'd' dry block, 'n' noise.
    std::string lastChunk() const {
        std::string s;
        for (size_t c = 0; c < sink->refs.size(); ++c) {
            // Only the last block of each sink channel is classified.
            const int32_t ref = sink->refs[c].back();
            // A processed chunk is the very block pushed to port 0 for the same channel, compared
            // by reference rather than by value.
            if (ref == feeds[0]->pushed[c])
                s += 'p';
            else if (feeds.size() > 1 && std::find(feeds[1]->pushed.begin(), feeds[1]->pushed.end(), ref) !=
                                             feeds[1]->pushed.end())
                s += 'd';
            else {
                bool noise = true;
                const size_t n = sink->samples[c].size();
                // Noise is recognised only when each of the last 64 samples has a magnitude of
                // exactly 1e-11; this expects chunks of 64 samples.
                for (size_t i = n - 64; i < n; ++i)
                    noise = noise && std::fabs(sink->samples[c][i]) == 1e-11;
                s += noise ? 'n' : '?';
            }
        }
        return s;
    }
};

TEST_F(BypassModule, EnableAndGroupSoloFollowTheTruthTable) {
    // Channels 0 and 1 are in group 0 and channel 2 is in group 1, and both ports use this layout.
    const kortest::LayoutFeed::Layout layout{{0, 0}, {1, 0}, {2, 1}};
    kor::CModBypass* p = bypassProcess("plugin.b1", {layout, layout});
    const std::vector<double> x(64, 0.5);
    struct Step {
        const char* param;
        int group;
        double value;
        const char* expected;
    };
    // The steps apply in order and each keeps the state left by the ones before it. For example,
    // soloing group 1 while enabled gives "nnd": group 0 becomes noise and group 1 stays dry.
    const Step steps[] = {
        {nullptr, 0, 0.0, "ppp"},
        {"plugin.b1.enable", 0, 0.5, "ppp"}, // 0.5 is still off
        {"plugin.b1.enable", 0, 1.0, "ddd"},
        {"plugin.b1.group-solo", 1, 0.5, "nnd"}, // exactly 0.5 solos
        {"plugin.b1.enable", 0, 0.0, "nnp"},
        {"plugin.b1.group-solo", 0, 1.0, "ppp"}, // every group soloed: as none
        {"plugin.b1.group-solo", 1, 0.0, "ppn"},
        {"plugin.b1.group-solo", 0, 0.0, "ppp"},
    };
    for (const Step& s : steps) {
        if (s.param != nullptr)
            queue(s.param, s.group, s.value, 0.0);
        renderAll(p, x);
        EXPECT_EQ(lastChunk(), s.expected) << (s.param ? s.param : "start") << " " << s.group << " " << s.value;
    }
}

TEST_F(BypassModule, DryChannelsFallBackToTheLastOfTheGroupElseNoise) {
    // Port 1 has one channel of group 0 (channel 5) and none of group 1.
    kor::CModBypass* p = bypassProcess("plugin.b2", {{{0, 0}, {1, 0}, {2, 1}}, {{4, 0}, {5, 0}}});
    queue("plugin.b2.enable", 0, 1.0, 0.0);
    render(p, {{std::vector<double>(64, 0.5)}, {std::vector<double>(64, 0.1), std::vector<double>(64, 0.2)}});
    // Both processed channels of group 0 take the block pushed as port 1's second channel. Channel
    // 2, whose group has no dry channel, becomes noise.
    EXPECT_EQ(sink->refs[0][0], feeds[1]->pushed[1]);
    EXPECT_EQ(sink->refs[1][0], feeds[1]->pushed[1]);
    EXPECT_EQ(lastChunk(), "ddn");
}

TEST_F(BypassModule, EnabledWithoutAnyDryLinkEveryChannelIsNoiseWithConsecutiveSeeds) {
    // The previous seed is saved here and restored at the end, so later tests keep their seed. The
    // two channels draw from consecutive seeds, 77 and 78.
    const uint32_t saved = setSeed(77);
    kor::CModBypass* p = bypassProcess("plugin.b3", {{{0, 0}, {1, 0}}});
    renderAll(p, std::vector<double>(64, 0.5));
    EXPECT_EQ(lastChunk(), "pp");
    queue("plugin.b3.enable", 0, 1.0, 0.0);
    renderAll(p, std::vector<double>(64, 0.5));
    EXPECT_EQ(lastChunk(), "nn");
    // Signs are read from sample 64 on, which is the second chunk, the one rendered after
    // enabling.
    EXPECT_EQ(signsOf(sink->samples[0], 64, 64), noiseSigns(77, 64));
    EXPECT_EQ(signsOf(sink->samples[1], 64, 64), noiseSigns(78, 64));
    setSeed(saved);
}

TEST_F(BypassModule, AToggleCrossfadesOver662SamplesAt44100) {
    const kortest::LayoutFeed::Layout layout{{0, 0}};
    // With "is-smooth-update" set, a toggle crossfades instead of switching at once. The crossfade
    // length is 0.015 s × 44100 = 661.5 samples, which becomes 662.
    kor::CModBypass* p = bypassProcess("plugin.b4", {layout, layout}, "true");
    // The processed input is 1.0 and the dry input is -1.0, so the output shows the weight
    // directly. The enable change lands at sample 512, the start of the second chunk.
    render(p, {{std::vector<double>(512, 1.0)}, {std::vector<double>(512, -1.0)}});
    queue("plugin.b4.enable", 0, 1.0, 0.0);
    for (int i = 0; i < 3; ++i)
        render(p, {{std::vector<double>(512, 1.0)}, {std::vector<double>(512, -1.0)}});
    EXPECT_EQ(p->crossfadeSamples, 662);
    const std::vector<double>& out = sink->samples[0];
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 0; k < 662; ++k) {
        // The weight is a raised cosine going from 1 down towards 0. At k = 331, w = 0.5 and the
        // output is 0.5 - 0.5 = 0.
        const double w = 0.5 + 0.5 * std::cos(kPi * k / 662);
        ASSERT_NEAR(out[512 + k], w - (1.0 - w), 1e-9) << k;
    }
    // After the 662 crossfade samples only the dry -1.0 remains.
    for (size_t i = 512 + 662; i < out.size(); ++i)
        ASSERT_EQ(out[i], -1.0) << i;
}

} // namespace
