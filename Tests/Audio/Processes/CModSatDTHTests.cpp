// The saturator ("audio:modSatDTH"): the makeup gain its update measures, the
// settled gains of the asymmetric clipper in both modes, the mode a value
// selects, and changes at sample positions cross-faded to a fresh instance.
#include "Audio/Kernels/NUVAKSaturator.h"
#include "Audio/Processes/CModSatDTH.h"
#include "Support/ModuleFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kor::CModSatDTH;
using kor::CModSatDTHModule;

// Rounds to six decimals so a measured makeup can be compared exactly with the table, e.g.
// 1.0953684 becomes 1095368.4, rounds to 1095368 and gives 1.095368.
double satRound6(double v) { return std::round(v * 1e6) / 1e6; }

class SaturatorModule : public kortest::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        registerTag("audio:modSatDTH", &kor::CModSatDTHDef::create, &kor::CModSatDTHDef::registerHandlers);
    }
    // Each call defines a new definition named "sat" plus the running count, so the first
    // saturator made in a test is sat0, the second sat1 and the third sat2; the queued parameter
    // paths rely on this. The 0.015 s cross-fade is the length the cross-fade test expects as 662
    // samples at 44100 Hz.
    CModSatDTH* saturator(const char* mode, const char* drive, const char* phase = "100", bool smooth = false) {
        const std::string name = "sat" + std::to_string(count++);
        const kor::CAudioProcessDefBase* def =
            define("audio:modSatDTH", name.c_str(),
                   {{"is-smooth-update", smooth ? "true" : "false"}, {"xfade-length", "0.015"}},
                   {{"mode", 0, mode}, {"drive", 1, drive}, {"phasefreq", 2, phase}});
        return make<CModSatDTH>(def, ("plugin." + name).c_str(), {{0, 0}});
    }
    // Reads the state record of the first module's current instance, which holds the values the
    // last update and render wrote.
    static const CNUVAK_satdth& state(CModSatDTH* p) {
        return *p->modules[0]->current->state.record<CNUVAK_satdth>();
    }
    int count = 0;
};

TEST_F(SaturatorModule, TheCreatorPairMakesTheDefinition) {
    kor::CObjectHandlers table;
    kor::CModSatDTHDef::registerHandlers(table);
    // Registration must add exactly one event handler; create must hand back a CModSatDTHDef,
    // which is then released.
    ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
    kor::CObject* made = kor::CModSatDTHDef::create(&table);
    EXPECT_NE(dynamic_cast<kor::CModSatDTHDef*>(made), nullptr);
    made->release();
}

TEST_F(SaturatorModule, TheUpdateMeasuresTheMakeupGainForItsSettings) {
    struct Case {
        const char* mode;
        const char* drive;
        double makeup;
    };
    // Makeup grows with drive and, at drive 100, is larger in mode 1 (6.831325) than in mode 0
    // (6.402043).
    const Case cases[] = {{"0", "1", 1.095368}, {"0", "0.1", 1.003503}, {"0", "100", 6.402043}, {"1", "100", 6.831325}};
    for (const Case& c : cases) {
        CModSatDTH* p = saturator(c.mode, c.drive);
        // A single zero sample is enough for the update to fill the state record.
        run(p, {0.0});
        EXPECT_EQ(state(p).mode, c.mode[0] == '1' ? 1 : 0);
        EXPECT_EQ(state(p).drive, std::stod(c.drive));
        EXPECT_EQ(state(p).phaseFreq, 100.0);
        EXPECT_EQ(satRound6(state(p).outGain), c.makeup) << c.mode << " " << c.drive;
    }
}

TEST_F(SaturatorModule, PositiveAndNegativeLevelsSettleOnTheirOwnGains) {
    struct Case {
        const char* mode;
        double level;
        double gain;
    };
    // With drive 100, the negative level settles on a larger gain than the positive one in both
    // modes: 0.03 against 0.01 in mode 0, and 0.0009 against 0.0001 in mode 1.
    const Case cases[] = {{"0", 1.0, 0.01}, {"0", -1.0, 0.03}, {"1", 1.0, 0.0001}, {"1", -1.0, 0.0009}};
    for (const Case& c : cases) {
        CModSatDTH* p = saturator(c.mode, "100");
        // 22050 samples is half a second at 44100 Hz, long enough for the output to settle on a
        // constant.
        const std::vector<double> out = run(p, std::vector<double>(22050, c.level));
        // Dividing by the level and the makeup leaves only the clipper's own gain; e.g. a last
        // sample of 0.01 × 1.0 × outGain gives 0.01.
        const double gain = out.back() / (c.level * state(p).outGain);
        EXPECT_NEAR(gain, c.gain, c.gain * 1e-6) << c.mode << " " << c.level;
    }
}

TEST_F(SaturatorModule, SilenceInGivesSilenceOut) {
    for (const char* mode : {"0", "1"}) {
        CModSatDTH* p = saturator(mode, "100");
        for (double v : run(p, std::vector<double>(2000, 0.0)))
            ASSERT_EQ(v, 0.0) << mode;
    }
}

// modeOf rounds halves up (0.5 gives 1), clamps values beyond the range to 0 or 1, and maps NaN to
// 0.
TEST_F(SaturatorModule, ModeValuesAreClampedAndRounded) {
    EXPECT_EQ(CModSatDTHModule::modeOf(0.4), 0);
    EXPECT_EQ(CModSatDTHModule::modeOf(0.6), 1);
    EXPECT_EQ(CModSatDTHModule::modeOf(0.5), 1);
    EXPECT_EQ(CModSatDTHModule::modeOf(7.0), 1);
    EXPECT_EQ(CModSatDTHModule::modeOf(-3.0), 0);
    EXPECT_EQ(CModSatDTHModule::modeOf(std::nan("")), 0);
    // The parameter value "0.6" goes through the same mapping and selects mode 1.
    CModSatDTH* p = saturator("0.6", "1");
    run(p, {0.0});
    EXPECT_EQ(state(p).mode, 1);
}

TEST_F(SaturatorModule, AChangeAtItsSampleCrossfadesToAFreshInstance) {
    std::vector<double> signal(6000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.8 * std::sin(i * 0.02) + 0.3 * std::sin(i * 0.13);
    // The two references: the old mode over the whole signal, and a fresh mode-1 instance started
    // at sample 1300.
    CModSatDTH* old = saturator("0", "10");
    const std::vector<double> before = run(old, signal);
    CModSatDTH* fresh = saturator("1", "10");
    const std::vector<double> after = run(fresh, std::vector<double>(signal.begin() + 1300, signal.end()));
    CModSatDTH* p = saturator("0", "10", "100", true);
    // After the first 1024 samples, the change queued 276 samples later lands at 1024 + 276 =
    // 1300, which is where the fresh reference starts.
    render(p, {std::vector<double>(signal.begin(), signal.begin() + 1024)});
    queue("plugin.sat2.mode", 0, 1.0, 276 / 44100.0);
    run(p, std::vector<double>(signal.begin() + 1024, signal.end()), 300);
    // The output must follow the old reference up to 1300, fade into the fresh one over 662
    // samples, and stay within 1e-12.
    expectCrossfade(sink->samples[0], before, after, 1300, 662, 1e-12);
}

TEST_F(SaturatorModule, ClearResetsTheRunningStateAndKeepsTheMakeupGain) {
    CModSatDTH* p = saturator("1", "100");
    run(p, std::vector<double>(2000, 1.0));
    const double makeup = state(p).outGain;
    // Two thousand samples at full level in mode 1 must have pulled e4 below 0.5 first, so the
    // reset to 1.0 is a visible change.
    ASSERT_LT(state(p).e4, 0.5);
    p->clear();
    EXPECT_EQ(state(p).e4, 1.0);
    EXPECT_EQ(state(p).gs1, 1.0);
    EXPECT_EQ(state(p).w1, 0.0);
    // clear leaves outGain as it was, so the makeup is not measured again.
    EXPECT_EQ(state(p).outGain, makeup);
}

TEST_F(SaturatorModule, RendersWithChangesWithoutSystemAllocationAfterWarmUp) {
    CModSatDTH* p = saturator("0", "10", "100", true);
    // The sink's buffers are reserved beforehand (131072 samples is more than 90 × 512), so its
    // own growth is not counted.
    sink->samples.resize(1);
    sink->samples[0].reserve(1 << 17);
    sink->subBlocks.reserve(1 << 12);
    const std::vector<std::vector<double>> block{kortest::testSignal(512, 21)};
    long allocations = 0;
    // The changes repeat every 6 blocks.
    for (int i = 0; i < 90; ++i) {
        // Drive cycles over three values and mode over two, so the pair of changes repeats every
        // six blocks; the first 30 blocks warm up and only the last 60 renders are counted.
        queue("plugin.sat0.drive", 0, 1.0 + i % 3, 50 / 44100.0);
        queue("plugin.sat0.mode", 0, i % 2, 300 / 44100.0);
        kortest::AllocationCounter counter;
        render(p, block);
        if (i >= 30)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

} // namespace
