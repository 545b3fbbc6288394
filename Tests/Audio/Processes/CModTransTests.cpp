// The transient module ("audio:modTrans"): the settings its update writes into
// the state block and the coefficients the init kernel derives from them, the
// detector its sensefunc selects, the control a unit step gives, and changes at
// sample positions (in place, restarting from 0, or cross-faded).
#include "Audio/Kernels/NUVAKTransient.h"
#include "Audio/Processes/CModTrans.h"
#include "Support/ModuleFixture.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kor::CModTrans;
using kor::CModTransModule;

// The product's settings: V.Low, 0 %, 9 dB, 25 ms, 80 ms.
const char* const kScale9dB = "2.8183829312644537";

// A level with onsets: bursts of a rectified tone over silence.
std::vector<double> onsets(int n) {
    std::vector<double> v(n, 0.0);
    for (int i = 0; i < n; ++i)
        if ((i / 2000) % 2 == 1)
            v[i] = std::fabs(std::sin(i * 0.05)) * (0.5 + 0.5 * ((i / 4000) % 3));
    return v;
}

class TransientModule : public kortest::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        registerTag("audio:modTrans", &kor::CModTransDef::create, &kor::CModTransDef::registerHandlers);
    }
    // Names run trans0, trans1 and so on in each test, which fixes the paths the change tests
    // queue; rate sets the sample rate the instance is made for.
    CModTrans* transient(const char* sensefunc = "4", const char* scale = kScale9dB, bool smooth = false,
                         double rate = 44100.0) {
        const std::string name = "trans" + std::to_string(count++);
        const kor::CAudioProcessDefBase* def =
            define("audio:modTrans", name.c_str(), {{"is-smooth-update", smooth ? "true" : "false"}},
                   {{"sensefunc", 0, sensefunc},
                    {"sense", 1, "0"},
                    {"scale", 2, scale},
                    {"time", 3, "0.025"},
                    {"decay-time", 4, "0.08"}});
        return make<CModTrans>(def, ("plugin." + name).c_str(), {{0, 0}}, rate);
    }
    static CModTransModule& module(CModTrans* p) { return *p->modules[0]->current; }
    // Exposes the state block as a flat array of doubles; the tests read settings and coefficients
    // at fixed indices.
    static const double* S(CModTrans* p) { return module(p).state.record<double>(); }
    int count = 0;
};

TEST_F(TransientModule, TheCreatorPairMakesTheDefinition) {
    kor::CObjectHandlers table;
    kor::CModTransDef::registerHandlers(table);
    ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
    kor::CObject* made = kor::CModTransDef::create(&table);
    EXPECT_NE(dynamic_cast<kor::CModTransDef*>(made), nullptr);
    made->release();
}

TEST_F(TransientModule, TheProductsUpdateWritesItsSettingsAndTheInitKernelItsCoefficients) {
    CModTrans* p = transient();
    run(p, {0.0});
    const double* s = S(p);
    ASSERT_NE(s, nullptr);
    // Indices 0 to 3 hold sense, scale, time and decay time as given; index 4 holds half the scale
    // (2.8183829312644537 / 2 = 1.4091914656322269).
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[1], 2.8183829312644537);
    EXPECT_EQ(s[2], 0.025);
    EXPECT_EQ(s[3], 0.08);
    // Sensefunc 4 selects the very-low detector and its matching decay kernel.
    EXPECT_EQ(module(p).sensitivityKernel, module(p).kernels[CModTransModule::kVeryLow]);
    EXPECT_EQ(module(p).processKernel, module(p).kernels[CModTransModule::kVeryLowDecay]);
    EXPECT_EQ(s[4], 1.4091914656322269);
    // Indices 9, 12 and 22 are coefficients the init kernel derives from the settings.
    EXPECT_NEAR(s[9], 0.0034135777, 1e-10);
    EXPECT_NEAR(s[12], 0.2266940185, 1e-10);
    EXPECT_NEAR(s[22], 0.0056828103, 1e-10);
}

TEST_F(TransientModule, SensefuncRoundsHalvesAwayAndOtherValuesSelectVeryHigh) {
    struct Case {
        const char* value;
        int kernel;
    };
    // The cases round to the nearest integer with halves going up, then map 0.5 to kHigh, 1.6 to
    // kMedium, 2.5 to kLow and 4.49 to kVeryLow, while 4.5, -0.4 and 9999 give kVeryHigh.
    const Case cases[] = {{"2.5", CModTransModule::kLow},      {"4.5", CModTransModule::kVeryHigh},
                          {"-0.4", CModTransModule::kVeryHigh}, {"4.49", CModTransModule::kVeryLow},
                          {"0.5", CModTransModule::kHigh},      {"1.6", CModTransModule::kMedium},
                          {"9999", CModTransModule::kVeryHigh}};
    for (const Case& c : cases) {
        CModTrans* p = transient(c.value);
        run(p, {0.0});
        EXPECT_EQ(module(p).sensitivityKernel, module(p).kernels[c.kernel]) << c.value;
        // The decay kernels sit in the same order starting at kVeryHighDecay, so the process
        // kernel is found by offset from the detector.
        EXPECT_EQ(module(p).processKernel, module(p).kernels[CModTransModule::kVeryHighDecay + c.kernel]) << c.value;
    }
    EXPECT_EQ(CModTransModule::sensitivityOf(std::nan("")), CModTransModule::kVeryHigh);
}

TEST_F(TransientModule, AUnitStepRisesWithinAbout20msAndFallsBackByAbout100ms) {
    CModTrans* p = transient();
    // 8820 samples is 200 ms at 44100 Hz; dividing an index by 44.1 turns it into milliseconds.
    const std::vector<double> out = run(p, std::vector<double>(8820, 1.0));
    int above = -1, below = -1;
    double peak = 0.0;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        ASSERT_GE(out[i], 0.0);
        ASSERT_LE(out[i], 1.0);
        peak = std::max(peak, out[i]);
        if (above < 0 && out[i] > 0.99)
            above = i;
        // The fall is searched for only after the rise, so the leading samples before the onset do
        // not count as a fall.
        if (above >= 0 && below < 0 && out[i] < 0.3)
            below = i;
    }
    EXPECT_NEAR(above / 44.1, 20.0, 3.0);
    EXPECT_NEAR(below / 44.1, 100.0, 10.0);
    EXPECT_GT(peak, 0.9999);
}

TEST_F(TransientModule, AnInPlaceChangeRestartsTheControlFromZeroAtItsSample) {
    const std::vector<double> level = onsets(6000);
    CModTrans* fresh = transient("4", "4.0");
    // The reference is made with scale 4.0 and starts at sample 2700, which is where the change
    // lands: 2048 + 652.
    const std::vector<double> after = run(fresh, std::vector<double>(level.begin() + 2700, level.end()));
    CModTrans* p = transient();
    render(p, {std::vector<double>(level.begin(), level.begin() + 2048)});
    queue(("plugin.trans1.scale"), 0, 4.0, 652 / 44100.0);
    run(p, std::vector<double>(level.begin() + 2048, level.end()));
    const std::vector<double>& out = sink->samples[0];
    ASSERT_EQ(out.size(), level.size());
    // From the change on, the output must equal the fresh reference exactly, so the control
    // restarts from zero instead of carrying its running value.
    for (size_t i = 2700; i < out.size(); ++i)
        ASSERT_EQ(out[i], after[i - 2700]) << i;
    // Sample 2699 lies in an onset burst (2000 to 3999), so a control above 0.1 there shows the
    // restart really happened.
    EXPECT_GT(out[2699], 0.1);
}

TEST_F(TransientModule, ASmoothChangeCrossfadesFromTheRunningControlToAFreshOne) {
    const std::vector<double> level = onsets(8000);
    CModTrans* old = transient("4", kScale9dB);
    const std::vector<double> before = run(old, level);
    CModTrans* fresh = transient("2", kScale9dB);
    const std::vector<double> after = run(fresh, std::vector<double>(level.begin() + 2300, level.end()));
    CModTrans* p = transient("4", kScale9dB, true);
    render(p, {std::vector<double>(level.begin(), level.begin() + 2048)});
    // p is the third transient made, hence trans2; the change lands at 2048 + 252 = 2300, where
    // the fresh reference with sensefunc 2 starts.
    queue("plugin.trans2.sensefunc", 0, 2.0, 252 / 44100.0);
    run(p, std::vector<double>(level.begin() + 2048, level.end()), 128);
    expectCrossfade(sink->samples[0], before, after, 2300, 662, 1e-12);
}

TEST_F(TransientModule, ClearRestartsTheControlFromZeroAndKeepsTheCoefficients) {
    CModTrans* p = transient();
    run(p, std::vector<double>(1000, 1.0));
    const double coefficient = S(p)[9];
    p->clear();
    // clear zeroes the running values at indices 16 and 24 but keeps the derived coefficient at
    // index 9.
    EXPECT_EQ(S(p)[16], 0.0);
    EXPECT_EQ(S(p)[24], 0.0);
    EXPECT_EQ(S(p)[9], coefficient);
}

TEST_F(TransientModule, RendersWithChangesWithoutSystemAllocationAfterWarmUp) {
    CModTrans* p = transient("4", kScale9dB, true);
    sink->samples.resize(1);
    sink->samples[0].reserve(1 << 16);
    sink->subBlocks.reserve(1 << 12);
    const std::vector<std::vector<double>> block{onsets(512)};
    long allocations = 0;
    // The changes repeat every 10 blocks; the warm-up makes each of them several
    // times (engine blocks grow the first times they carry a larger record).
    for (int i = 0; i < 90; ++i) {
        // Sensefunc cycles over five values and time over two, so the changes repeat every ten
        // blocks.
        queue("plugin.trans0.sensefunc", 0, i % 5, 50 / 44100.0);
        queue("plugin.trans0.time", 0, 0.01 + 0.01 * (i % 2), 300 / 44100.0);
        kortest::AllocationCounter counter;
        render(p, block);
        if (i >= 30)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(TransientModuleSettings, TimesAreClampedAndValuesThatAreNotNumbersTakeTheFallbacks) {
    const double nan = std::nan("");
    double out[4];
    // NaN inputs take the fallbacks 0.5, 1.0, 0.005 and 0.005.
    CModTransModule::settingsOf(nan, nan, nan, nan, out);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 0.005);
    EXPECT_EQ(out[3], 0.005);
    CModTransModule::settingsOf(0.3, 2.0, 0.0, 50.0, out);
    EXPECT_EQ(out[0], 0.3);
    EXPECT_EQ(out[1], 2.0);
    // The time is clamped to 0.001 to 0.1 and the decay time to 0.001 to 1.0, e.g. 50 becomes 1.0
    // and -1 becomes 0.001; sense and scale pass through unchanged.
    EXPECT_EQ(out[2], 0.001);
    EXPECT_EQ(out[3], 1.0);
    CModTransModule::settingsOf(0.3, 2.0, 1.0, -1.0, out);
    EXPECT_EQ(out[2], 0.1);
    EXPECT_EQ(out[3], 0.001);
}

} // namespace
