// The compressor's release stage ("audio:modCrunchRls") and attack stage
// ("audio:modCrunchAtk"), one instance per channel through the module terminal
// template: the gain law and its normaliser, the program-dependent release, the
// attack smoothing of the three types, in-place changes that keep the running
// values, cross-faded swaps, and rendering without allocation.
#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Processes/CModCrunchAtk.h"
#include "Audio/Processes/CModCrunchRls.h"
#include "Support/ModuleFixture.h"
#include "Support/AllocationCounter.h"
#include "Support/KernelSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using kor::CModCrunchAtk;
using kor::CModCrunchRls;

// Rounding to 4 or 6 decimal places lets the outputs be compared exactly with the tabulated values
// below.
double round4(double v) { return std::round(v * 1e4) / 1e4; }
double round6(double v) { return std::round(v * 1e6) / 1e6; }

// The first vector is taken by value, so it can be extended and returned without changing the
// caller's copy.
std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fixture that registers the release and attack stages under their tags, using the module
// fixture's define, make, run and render helpers.
class Crunch : public kortest::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        registerTag("audio:modCrunchRls", &kor::CModCrunchRlsDef::create, &kor::CModCrunchRlsDef::registerHandlers);
        registerTag("audio:modCrunchAtk", &kor::CModCrunchAtkDef::create, &kor::CModCrunchAtkDef::registerHandlers);
    }
    // One counter is shared by both stems. For example, release then attack in one test gives
    // "rls0" and then "atk1", and the queued parameter paths have to use those names.
    std::string next(const char* stem) { return std::string(stem) + std::to_string(count++); }

    // The release stage has parameter slot 0 "release" in seconds, slot 1 "drive" as a linear
    // gain, and slot 2 "inverse". It gets a single channel in group 0.
    CModCrunchRls* release(const char* seconds, const char* drive, const char* inverse, bool smooth = false) {
        const std::string name = next("rls");
        const kor::CAudioProcessDefBase* def =
            define("audio:modCrunchRls", name.c_str(), {{"is-smooth-update", smooth ? "true" : "false"}},
                   {{"release", 0, seconds}, {"drive", 1, drive}, {"inverse", 2, inverse}});
        return make<CModCrunchRls>(def, ("plugin." + name).c_str(), {{0, 0}});
    }
    // The attack stage adds the "is-ratio" attribute, and its slot 1 is "attack-type".
    CModCrunchAtk* attack(const char* seconds, const char* type, const char* inverse, bool ratio = false,
                          bool smooth = false) {
        const std::string name = next("atk");
        const kor::CAudioProcessDefBase* def = define(
            "audio:modCrunchAtk", name.c_str(),
            {{"is-smooth-update", smooth ? "true" : "false"}, {"is-ratio", ratio ? "true" : "false"}},
            {{"attack", 0, seconds}, {"attack-type", 1, type}, {"inverse", 2, inverse}});
        return make<CModCrunchAtk>(def, ("plugin." + name).c_str(), {{0, 0}});
    }
    template <class P>
    static auto& state(P* p) {
        return *p->modules[0]->current->state.template record<
            std::conditional_t<std::is_same_v<P, CModCrunchRls>, CNUVAK_crunchrls, CNUVAK_crunchatk>>();
    }
    int count = 0;
};

TEST_F(Crunch, TheCreatorPairsMakeTheirDefinitions) {
    kor::CObjectHandlers table;
    kor::CModCrunchRlsDef::registerHandlers(table);
    kor::CModCrunchAtkDef::registerHandlers(table);
    // After both registrations the shared table holds a single event handler.
    ASSERT_EQ(table.m_eventHandlers.getCount(), 1);
    kor::CObject* rls = kor::CModCrunchRlsDef::create(&table);
    kor::CObject* atk = kor::CModCrunchAtkDef::create(&table);
    EXPECT_NE(dynamic_cast<kor::CModCrunchRlsDef*>(rls), nullptr);
    EXPECT_NE(dynamic_cast<kor::CModCrunchAtkDef*>(atk), nullptr);
    rls->release();
    atk->release();
}

TEST_F(Crunch, TheReleaseNormaliserFollowsTheDrive) {
    // Drive 0 dB, -20 dB (reaching the module unclamped as 0.1) and 50 dB.
    const char* drives[] = {"1", "0.1", "316.22776601683796"};
    const double normaliser[] = {1.1100, 1.0120, 4.5101};
    const double silence[] = {1.1072, 1.0095, 4.4989};
    for (int d = 0; d < 3; ++d) {
        CModCrunchRls* p = release("0.15", drives[d], "0");
        // 64 samples of silence are run. The check then looks at the gain normaliser held in the
        // state and at the level the output settles to.
        const std::vector<double> out = run(p, std::vector<double>(64, 0.0));
        EXPECT_EQ(round4(state(p).gainInv), normaliser[d]) << drives[d];
        EXPECT_EQ(round4(out.back()), silence[d]) << drives[d];
    }
}

TEST_F(Crunch, TheReleaseRecoversSlowerTheDeeperTheGainLies) {
    struct Case {
        const char* drive;
        double level;   // the output under a steady level of 1.0
        double at[3];   // after the level drops: 0.15 s, 0.5 s, 1 s
    };
    const Case cases[] = {{"1", 0.9426, {1.1047, 1.1072, 1.1072}},
                          {"316.22776601683796", 0.1819, {0.1896, 2.5136, 4.4989}}};
    for (const Case& c : cases) {
        CModCrunchRls* p = release("0.15", c.drive, "0");
        // The level is 1.0 for 4410 samples (0.1 s at 44100 Hz), followed by 1 s of silence.
        const std::vector<double> out = run(p, concat(std::vector<double>(4410, 1.0), std::vector<double>(44100, 0.0)));
        // The checks fall 0.15 s, 0.5 s and 1 s after the drop, which is 6615, 22050 and 44100
        // samples. With 50 dB of drive the output is still only 0.1896 at 0.15 s, while with 0 dB
        // it is already close to its final 1.1072.
        EXPECT_EQ(round4(out[4409]), c.level) << c.drive;
        EXPECT_EQ(round4(out[4409 + 6615]), c.at[0]) << c.drive;
        EXPECT_EQ(round4(out[4409 + 22050]), c.at[1]) << c.drive;
        EXPECT_EQ(round4(out[4409 + 44100]), c.at[2]) << c.drive;
    }
}

TEST_F(Crunch, InverseReleaseGivesTheReciprocalAndRisesAtOnce) {
    // The 300 zeros followed by 300 ones mean out[300] is the first sample at the new level. It
    // already equals the last sample, so the rise is immediate.
    CModCrunchRls* p = release("0.15", "1", "0.5"); // exactly 0.5 counts as on
    const std::vector<double> out = run(p, concat(std::vector<double>(300, 0.0), std::vector<double>(300, 1.0)));
    EXPECT_EQ(state(p).inverse, 1);
    EXPECT_EQ(round4(out[599]), 1.0609);
    EXPECT_EQ(out[300], out[599]);
}

TEST_F(Crunch, AttackOfTheThreeTypesAfterAStepToHalf) {
    struct Case {
        const char* type;
        double after441, after882;
    };
    // 441 and 882 samples are 0.01 s and 0.02 s. Type "1.5" behaves as type 2 and "0.49" as type
    // 0, which matches how attackTypeOf maps non-integer values.
    const Case cases[] = {{"0", 0.610417, 0.505039}, {"1", 0.531734, 0.501071}, {"2", 0.500001, 0.5},
                          {"1.5", 0.500001, 0.5}, {"0.49", 0.610417, 0.505039}};
    for (const Case& c : cases) {
        CModCrunchAtk* p = attack("0.02", c.type, "0");
        const std::vector<double> out = run(p, std::vector<double>(882, 0.5));
        EXPECT_EQ(round6(out[440]), c.after441) << c.type;
        EXPECT_EQ(round6(out[881]), c.after882) << c.type;
    }
    CModCrunchAtk* p = attack("0.02", "0", "0");
    // After one sample the three tables are filled; entry 127 of each is checked.
    run(p, {1.0});
    EXPECT_EQ(round6(state(p).tableA[127]), 0.052419);
    EXPECT_EQ(std::round(state(p).tableB[127] * 1e7) / 1e7, 0.0092887);
    EXPECT_EQ(round6(state(p).tableC[127]), 0.010629);
}

TEST_F(Crunch, AttackInverseAndRatioOutputs) {
    CModCrunchAtk* inverse = attack("0.02", "0", "1");
    // With inverse on, a steady level of 0.5 settles to its reciprocal, 2.0, within one second.
    EXPECT_NEAR(run(inverse, std::vector<double>(44100, 0.5)).back(), 2.0, 1e-9);
    CModCrunchAtk* ratio = attack("0.02", "0", "1", true);
    EXPECT_EQ(run(ratio, std::vector<double>(4, 1.0)), std::vector<double>(4, 1.0));
}

TEST_F(Crunch, ZerosAndNegativeLevelsThroughTheAttackStageStayFinite) {
    for (const char* inverse : {"0", "1"}) {
        // The shortest attack time and type 2 run zeros, then a stretch of -1, then zeros again,
        // in both the normal and the inverse mode.
        CModCrunchAtk* p = attack("0.0005", "2", inverse);
        std::vector<double> in(60000, 0.0);
        for (size_t i = 20000; i < 40000; ++i)
            in[i] = -1.0;
        for (double v : run(p, in, 4096))
            ASSERT_TRUE(std::isfinite(v)) << inverse;
        // The stage value s4 stays positive after the zero and negative input.
        EXPECT_GT(state(p).s4, 0.0);
    }
}

// The product's stages are updated in place: a change at its sample keeps the
// running values, and the output is what the kernels give when their update
// kernel runs at that sample.
TEST_F(Crunch, AReleaseChangeInPlaceTakesEffectAtItsSampleAndKeepsTheRunningGain) {
    CModCrunchRls* p = release("0.15", "10", "0");
    std::vector<double> level(2048);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = i < 400 ? 1.0 : 0.0;
    render(p, {std::vector<double>(level.begin(), level.begin() + 512)});
    // The time is relative to the 512 samples already rendered, so the change lands at sample 512
    // + 100 = 612. This is why the reference below splits the run at 612.
    queue(("plugin.rls0.release"), 0, 0.05, 100 / 44100.0);
    const std::vector<double> rest(level.begin() + 512, level.end());
    const std::vector<double> out = run(p, rest);

    // The same by the kernels: 612 samples, then the update kernel, then the rest.
    CNUVAK_crunchrls st;
    st.releaseTime = 0.15;
    st.drive = 10.0;
    st.inverse = 0;
    // The reference state is initialised at 44100 Hz by the init kernel, just as the module
    // initialises its own.
    NUVAK_crunchrlsi(kortest::schedule(0, 44100.0, {kortest::asBlock(st)}));
    std::vector<double> want(level.size());
    NUVAK_crunchrls(kortest::schedule(612, 0.0, {want.data(), kortest::asBlock(st), level.data()}));
    CNUVAK_crunchrls changed;
    changed.releaseTime = 0.05;
    changed.drive = 10.0;
    changed.inverse = 0;
    // The update kernel takes the changed settings and the running state, and the rest of the
    // signal continues from the result.
    NUVAK_crunchrlsu(kortest::schedule(0, 44100.0,
                                          {kortest::asBlock(changed), kortest::asBlock(st)}));
    NUVAK_crunchrls(kortest::schedule(static_cast<int>(level.size()) - 612, 0.0,
                                         {want.data() + 612, kortest::asBlock(changed), level.data() + 612}));
    ASSERT_EQ(sink->samples[0].size(), level.size());
    for (size_t i = 0; i < level.size(); ++i)
        ASSERT_EQ(sink->samples[0][i], want[i]) << i;
    (void)out;
}

TEST_F(Crunch, AnAttackChangeInPlaceKeepsTheStages) {
    CModCrunchAtk* p = attack("0.02", "0", "0");
    const std::vector<double> before = run(p, std::vector<double>(512, 0.5));
    queue("plugin.atk0.attack", 0, 0.2, 0.0);
    const std::vector<double> after = run(p, std::vector<double>(512, 0.5));
    // The slower attack continues from where the faster one was.
    EXPECT_LT(after[0], before.back());
    EXPECT_GT(after[0], before.back() - 0.001);
    EXPECT_NEAR(state(p).attackTime, 0.2, 0.0);
}

TEST_F(Crunch, SmoothUpdatesCrossfadeFromTheRunningStageToAFreshOne) {
    const std::vector<double> level = [] {
        std::vector<double> v(4096);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = 0.2 + 0.8 * std::fabs(std::sin(i * 0.003));
        return v;
    }();
    // The reference is a drive-3 stage run from the start, followed by a fresh drive-30 stage
    // started at sample 700. These are made as rls0 and rls1, so the smooth process is rls2.
    CModCrunchRls* old = release("0.15", "3", "0");
    const std::vector<double> before = run(old, level);
    CModCrunchRls* fresh = release("0.15", "30", "0");
    const std::vector<double> after = run(fresh, std::vector<double>(level.begin() + 700, level.end()));
    CModCrunchRls* p = release("0.15", "3", "0", true);
    render(p, {std::vector<double>(level.begin(), level.begin() + 512)});
    // 512 + 188 = 700: the change lands where the fresh reference starts, and the expected
    // 662-sample crossfade begins there.
    queue("plugin.rls2.drive", 0, 30.0, 188 / 44100.0);
    run(p, std::vector<double>(level.begin() + 512, level.end()), 256);
    expectCrossfade(sink->samples[0], before, after, 700, 662, 1e-12);
}

TEST_F(Crunch, ASmoothAttackChangeCrossfadesToAFreshStage) {
    std::vector<double> gain(4096);
    for (size_t i = 0; i < gain.size(); ++i)
        gain[i] = 0.3 + 0.6 * std::fabs(std::cos(i * 0.004));
    CModCrunchAtk* old = attack("0.02", "0", "0");
    const std::vector<double> before = run(old, gain);
    CModCrunchAtk* fresh = attack("0.02", "1", "0");
    // The same pattern applies to the attack stage: atk0 and atk1 are the references and atk2 is
    // switched at 512 + 388 = 900.
    const std::vector<double> after = run(fresh, std::vector<double>(gain.begin() + 900, gain.end()));
    CModCrunchAtk* p = attack("0.02", "0", "0", false, true);
    render(p, {std::vector<double>(gain.begin(), gain.begin() + 512)});
    queue("plugin.atk2.attack-type", 0, 1.0, 388 / 44100.0);
    run(p, std::vector<double>(gain.begin() + 512, gain.end()), 100);
    expectCrossfade(sink->samples[0], before, after, 900, 662, 1e-12);
}

TEST_F(Crunch, RenderWithChangesAllocatesNothingAfterWarmUp) {
    CModCrunchRls* r = release("0.15", "1", "0");
    CModCrunchAtk* a = attack("0.02", "0", "0", false, true);
    for (kor::CAudioProcessBase* p : {static_cast<kor::CAudioProcessBase*>(r), static_cast<kor::CAudioProcessBase*>(a)}) {
        // Each process's sink storage is reserved first, so the sinks' growth is not counted.
        kortest::SinkNode* s = rigOf(p).sink;
        s->samples.resize(1);
        s->samples[0].reserve(1 << 16);
        s->subBlocks.reserve(1 << 12);
    }
    const std::vector<std::vector<double>> block{kortest::testSignal(512, 9)};
    long allocations = 0;
    for (int i = 0; i < 48; ++i) {
        // Every iteration queues changes at 50 and 300 samples into the chunk, cycling the values.
        // The first 16 iterations warm up and are not counted.
        queue("plugin.rls0.release", 0, 0.05 + 0.05 * (i % 4), 50 / 44100.0);
        queue("plugin.rls0.drive", 0, 1.0 + (i % 3), 300 / 44100.0);
        queue("plugin.atk1.attack-type", 0, i % 3, 50 / 44100.0);
        queue("plugin.atk1.attack", 0, 0.01 * (1 + i % 2), 300 / 44100.0);
        kortest::AllocationCounter counter;
        render(r, block);
        render(a, block);
        if (i >= 16)
            allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(CrunchSettings, TimesAndTypesAreClampedAndNotANumberTakesTheFallback) {
    const double nan = std::nan("");
    // Release times are clamped to the range 0.001 to 4 s, and NaN gives 0.25. Attack times are
    // clamped to 0.0005 to 0.4 s, and NaN gives 0.01. Attack types are clamped to 0 to 2, NaN
    // gives 0, and 1.5 goes up to 2.
    EXPECT_EQ(kor::CModCrunchRlsModule::releaseTimeOf(0.0), 0.001);
    EXPECT_EQ(kor::CModCrunchRlsModule::releaseTimeOf(90.0), 4.0);
    EXPECT_EQ(kor::CModCrunchRlsModule::releaseTimeOf(nan), 0.25);
    EXPECT_EQ(kor::CModCrunchRlsModule::releaseTimeOf(0.15), 0.15);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTimeOf(-1.0), 0.0005);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTimeOf(nan), 0.01);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTimeOf(1.0), 0.4);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTypeOf(7.0), 2);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTypeOf(-3.0), 0);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTypeOf(nan), 0);
    EXPECT_EQ(kor::CModCrunchAtkModule::attackTypeOf(1.5), 2);
}

} // namespace
