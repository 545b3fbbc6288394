// The anti-denormal module ("audio:modDenorm"): -1e-11 or +1.0000000000000041e-11
// added to every sample, each channel from its own seed, continuous across chunks.
#include "Audio/Processes/CModDenorm.h"
#include "Support/MixingFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DenormClass = kor::CModDenormDef;

class DenormModule : public kortest::MixingTest {
protected:
    // Makes an anti-denormal process with no parameters, placing channels 0 to n-1 all in group 0.
    kor::CModDenorm* denormProcess(const char* name, int channels) {
        kortest::registerClass<DenormClass>("audio:modDenorm");
        const kor::CAudioProcessDefBase* def =
            defineModule("audio:modDenorm", name, {{"xfade-length", "0.015"}, {"is-smooth-update", "false"}}, {});
        kortest::LayoutFeed::Layout layout;
        for (int c = 0; c < channels; ++c)
            layout.emplace_back(c, 0);
        return makeProcess<kor::CModDenorm>(def, name, {layout});
    }
};

TEST_F(DenormModule, SeedZeroGivesTheKnownSignsAndSilenceNeverStaysZero) {
    const uint32_t saved = setSeed(0);
    kor::CModDenorm* p = denormProcess("plugin.d1", 2);
    renderAll(p, std::vector<double>(1, 0.0));
    // The state of channel 0's seed is checked after a single sample.
    EXPECT_EQ(p->modules[0]->current->seed.state(), 0x753Bu);
    renderAll(p, std::vector<double>(511, 0.0));
    EXPECT_EQ(signsOf(sink->samples[0], 0, 8), (std::vector<int>{-1, 1, 1, -1, -1, 1, -1, 1}));
    // Channel 1 follows the signs of seed 1, the seed after channel 0's.
    EXPECT_EQ(signsOf(sink->samples[1], 0, 512), noiseSigns(1, 512));
    // The input is silence, so each output sample is exactly one of the two offsets.
    for (int c = 0; c < 2; ++c)
        for (double v : sink->samples[c])
            ASSERT_TRUE(v == -1e-11 || v == 1.0000000000000041e-11) << v;
    setSeed(saved);
}

TEST_F(DenormModule, OneChunkOfTwoNEqualsTwoChunksOfN) {
    const std::vector<double> x = kortest::testSignal(600, 9);
    // Both processes start from seed 4242, so the whole 600-sample run and the two runs of 300
    // must match sample for sample.
    const uint32_t saved = setSeed(4242);
    kor::CModDenorm* whole = denormProcess("plugin.d2", 1);
    renderAll(whole, x);
    const std::vector<double> once = sink->samples[0];
    setSeed(4242);
    kor::CModDenorm* halves = denormProcess("plugin.d3", 1);
    renderAll(halves, std::vector<double>(x.begin(), x.begin() + 300));
    renderAll(halves, std::vector<double>(x.begin() + 300, x.end()));
    EXPECT_EQ(sink->samples[0], once);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE(once[i] == (x[i] + -1e-11) || once[i] == (x[i] + -1e-11) + 2.000000000000004e-11) << i;
    setSeed(saved);
}

} // namespace
