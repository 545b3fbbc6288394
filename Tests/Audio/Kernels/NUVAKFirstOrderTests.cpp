// First-order cascades and the all-pass chain against per-stage references.
#include "Audio/Kernels/NUVAKFirstOrder.h"
#include "Support/KernelSignals.h"

#include <string>

using namespace kortest;

namespace {

struct CascadeCase {
    const char* name;
    CNUVAKFunction plain, gain;
    int stages;
    bool highPass;
    CNUVAKPairFunction pairPlain, pairGain;
};

const CascadeCase kCascades[] = {
    {"lp1a", NUVAK_fltlp1a, NUVAK_fltlp1ag, 1, false, NUVAKPair_fltlp1a, NUVAKPair_fltlp1ag}, {"lp1b", NUVAK_fltlp1b, NUVAK_fltlp1bg, 2, false, NUVAKPair_fltlp1b, NUVAKPair_fltlp1bg},
    {"lp1c", NUVAK_fltlp1c, NUVAK_fltlp1cg, 3, false, NUVAKPair_fltlp1c, NUVAKPair_fltlp1cg}, {"lp1d", NUVAK_fltlp1d, NUVAK_fltlp1dg, 4, false, NUVAKPair_fltlp1d, NUVAKPair_fltlp1dg},
    {"hp1a", NUVAK_flthp1a, NUVAK_flthp1ag, 1, true, NUVAKPair_flthp1a, NUVAKPair_flthp1ag},  {"hp1b", NUVAK_flthp1b, NUVAK_flthp1bg, 2, true, NUVAKPair_flthp1b, NUVAKPair_flthp1bg},
    {"hp1c", NUVAK_flthp1c, NUVAK_flthp1cg, 3, true, NUVAKPair_flthp1c, NUVAKPair_flthp1cg},  {"hp1d", NUVAK_flthp1d, NUVAK_flthp1dg, 4, true, NUVAKPair_flthp1d, NUVAKPair_flthp1dg},
};

// Fills the record with a repeated byte before init, so any field init leaves unwritten cannot
// pass for zero; the checks that memories beyond a cascade's stages read 0.0 rely on init clearing
// all four.
CNUVAK_fltlphp1 initCascade(double c) {
    CNUVAK_fltlphp1 st;
    std::memset(&st, 0x33, sizeof st);
    CNUVAKSchedule s = schedule(0, 0.0, {asBlock(st), &c});
    NUVAK_fltlphp1i(s);
    return st;
}

// Runs the kernel once per length in split, offsetting the output and input pointers by the
// samples already done, so the memories must carry across calls; the lengths must sum to
// in.size(). The schedule's scalar g is the gain that the gain forms apply.
std::vector<double> runCascade(const CascadeCase& cs, CNUVAK_fltlphp1& st, const std::vector<double>& in,
                               bool gain, double g, std::vector<int> split) {
    std::vector<double> out(in.size());
    size_t at = 0;
    for (int len : split) {
        CNUVAKSchedule s = schedule(len, g, {out.data() + at, asBlock(st), const_cast<double*>(in.data()) + at});
        (gain ? cs.gain : cs.plain)(s);
        at += len;
    }
    return out;
}

// Lets gtest print a case by its name.
void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

class CascadeKernel : public ::testing::TestWithParam<CascadeCase> {};

// The reference runs cs.stages stages, each doing mem = (v - mem) * c + mem. A low-pass stage
// passes mem on and a high-pass stage passes v - mem. The split of 1, 2, 3, 64 and 80 adds up to
// 150 and checks that state carries between blocks.
TEST_P(CascadeKernel, MatchesStageReference) {
    const CascadeCase& cs = GetParam();
    const double c = 0.137;
    const std::vector<double> in = signal(150, 2, false);
    for (bool gain : {false, true}) {
        CNUVAK_fltlphp1 st = initCascade(c);
        const std::vector<double> out = runCascade(cs, st, in, gain, 1.25, {1, 2, 3, 64, 80});
        // Starts at zero, as init leaves the memories.
        double mem[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < in.size(); ++i) {
            double v = in[i];
            for (int j = 0; j < cs.stages; ++j) {
                mem[j] = (v - mem[j]) * c + mem[j];
                v = cs.highPass ? v - mem[j] : mem[j];
            }
            const double want = gain ? v * 1.25 : v;
            ASSERT_TRUE(sameValue(out[i], want)) << cs.name << " sample " << i;
        }
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(st.s[j], j < cs.stages ? mem[j] : 0.0) << "memories beyond the cascade stay untouched";
    }
}

// With c = 1 each memory follows its input, so low-pass returns the input and high-pass returns
// zero, each only to the last bit. With c = 0 each memory stays at 0, so low-pass gives exactly 0
// and high-pass passes the input exactly.
TEST_P(CascadeKernel, CoefficientOneAndZero) {
    const CascadeCase& cs = GetParam();
    const std::vector<double> in = signal(20, 9, false);
    CNUVAK_fltlphp1 st = initCascade(1.0);
    std::vector<double> out = runCascade(cs, st, in, false, 0.0, {20});
    // (v - s) + s and v - s round in the last bit.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], cs.highPass ? 0.0 : in[i], 1e-15);
    // Reinitialising clears the memories the first run left behind.
    st = initCascade(0.0);
    out = runCascade(cs, st, in, false, 0.0, {20});
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], cs.highPass ? in[i] : 0.0);
}

// The gain form run in place, with output and input in one buffer, must match separate buffers. A
// zero-length call must write no output and leave the record byte-identical.
TEST_P(CascadeKernel, InPlaceAndEmpty) {
    const CascadeCase& cs = GetParam();
    std::vector<double> in = signal(40, 4, false), block = in;
    CNUVAK_fltlphp1 a = initCascade(0.3), b = initCascade(0.3);
    const std::vector<double> out = runCascade(cs, a, in, true, -2.0, {40});
    CNUVAKSchedule s = schedule(40, -2.0, {block.data(), asBlock(b), block.data()});
    cs.gain(s);
    EXPECT_TRUE(sameBlocks(block, out, 40));
    const CNUVAK_fltlphp1 before = a;
    std::vector<double> untouched = sentinel(2);
    CNUVAKSchedule s0 = schedule(0, 1.0, {untouched.data(), asBlock(a), in.data()});
    cs.plain(s0);
    EXPECT_EQ(untouched, sentinel(2));
    EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
}

// The two-channel forms give each channel the one-channel kernel's output and
// record bit for bit; the channels differ in coefficient and memories.
TEST_P(CascadeKernel, TwoChannelFormGivesEachChannelItsOwnBits) {
    // Channel 0 starts from zeroed memories, while channel 1 starts from memories 0.1 to 0.4 and a
    // different coefficient.
    const CascadeCase& c = GetParam();
    auto fresh = [&](int channel) {
        CNUVAK_fltlphp1 st = initCascade(channel == 0 ? 0.01 : 0.37);
        if (channel == 1)
            for (int j = 0; j < 4; ++j)
                st.s[j] = 0.1 * (j + 1);
        return std::vector<double>(asBlock(st), asBlock(st) + sizeof st / sizeof(double));
    };
    expectSameAsPlain(c.name, nullptr, c.plain, c.pairPlain, fresh, {1.0, 1.0});
    // The gain forms are checked with unequal gains, one of them negative.
    expectSameAsPlain(c.name, nullptr, c.gain, c.pairGain, fresh, {0.5, -2.0});
}

INSTANTIATE_TEST_SUITE_P(All, CascadeKernel, ::testing::ValuesIn(kCascades),
                         [](const auto& info) { return std::string(info.param.name); });

// A unit step into one stage gives 1 - (1 - c)^(n + 1) after n + 1 samples. With c = 0.2 that is
// 0.2, 0.36, 0.488 and so on.
TEST(FirstOrderExamples, StepIntoOneStageLowPass) {
    const double c = 0.2;
    CNUVAK_fltlphp1 st = initCascade(c);
    std::vector<double> in(5, 1.0), out(5);
    CNUVAKSchedule s = schedule(5, 0.0, {out.data(), asBlock(st), in.data()});
    NUVAK_fltlp1a(s);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(closeRelative(out[i], 1.0 - std::pow(1.0 - c, i + 1), 1e-14)) << i;
}

TEST(FirstOrderExamples, UpdateContinuesFromOldMemories) {
    CNUVAK_fltlphp1 st = initCascade(0.5), fresh;
    std::vector<double> in(3, 1.0), out(3);
    CNUVAKSchedule s = schedule(3, 0.0, {out.data(), asBlock(st), in.data()});
    NUVAK_fltlp1d(s);
    double c = 0.9;
    // The update schedule lists the new record, the old record and the new coefficient, in that
    // order.
    CNUVAKSchedule su = schedule(0, 0.0, {asBlock(fresh), asBlock(st), &c});
    NUVAK_fltlphp1u(su);
    EXPECT_EQ(fresh.c, 0.9);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(fresh.s[j], st.s[j]);
    // Updating a record in place gives the same bytes as updating into a separate record.
    NUVAK_fltlphp1u(schedule(0, 0.0, {asBlock(st), asBlock(st), &c}));
    EXPECT_EQ(std::memcmp(&st, &fresh, sizeof st), 0);
}

// Uses the same byte-fill check as initCascade, but with six coefficients read through the second
// pointer.
CNUVAK_fltapf1_6 initChain(const double c[6]) {
    CNUVAK_fltapf1_6 st;
    std::memset(&st, 0x44, sizeof st);
    CNUVAKSchedule s = schedule(0, 0.0, {asBlock(st), const_cast<double*>(c)});
    NUVAK_fltapf1_6i(s);
    return st;
}

// Each of the six stages computes y = c * (x - yPrev) + xPrev, and its output feeds the next
// stage. The reference keeps each stage's previous input and output.
TEST(AllPassChain, MatchesFirstOrderAllPassReference) {
    const double c[6] = {0.1, -0.3, 0.5, 0.7, -0.9, 0.2};
    for (bool gain : {false, true}) {
        CNUVAK_fltapf1_6 st = initChain(c);
        const std::vector<double> in = signal(120, 6, false);
        std::vector<double> out(120);
        int at = 0;
        for (int len : {1, 2, 3, 64, 50}) {
            CNUVAKSchedule s = schedule(len, 0.5, {out.data() + at, asBlock(st), const_cast<double*>(in.data()) + at});
            (gain ? NUVAK_fltapf1_6g : NUVAK_fltapf1_6)(s);
            at += len;
        }
        double xp[6] = {}, yp[6] = {};
        for (int i = 0; i < 120; ++i) {
            double v = in[i];
            for (int j = 0; j < 6; ++j) {
                const double y = c[j] * (v - yp[j]) + xp[j];
                xp[j] = v;
                yp[j] = y;
                v = y;
            }
            ASSERT_TRUE(sameValue(out[i], gain ? v * 0.5 : v)) << i;
        }
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(st.x[j], xp[j]);
            EXPECT_EQ(st.y[j], yp[j]);
        }
        // Stage j + 1's input is stage j's output, so the record's x[j + 1] always equals y[j].
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(st.x[j + 1], st.y[j]) << "a stage's previous input is the previous stage's output";
    }
}

// With zero coefficients a stage outputs its previous input, so six stages delay by six samples
// and the zeroed history gives six leading zeros. With coefficients of 1, y = x - yPrev + xPrev
// starts as y0 = x0, then y1 = x1 - x0 + x0, which passes the input to the last bit.
TEST(AllPassChain, ZeroCoefficientsDelayBySixAndUnityPasses) {
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    CNUVAK_fltapf1_6 st = initChain(zero);
    std::vector<double> in = signal(30, 1, false), out(30);
    CNUVAKSchedule s = schedule(30, 0.0, {out.data(), asBlock(st), in.data()});
    NUVAK_fltapf1_6(s);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(out[i], i >= 6 ? in[i - 6] : 0.0) << i;
    const double one[6] = {1, 1, 1, 1, 1, 1};
    st = initChain(one);
    // Reuses s, which still points at st's storage, now holding the chain reinitialised with
    // coefficients of 1.
    NUVAK_fltapf1_6(s);
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(out[i], in[i], 1e-15) << i;
}

// The update takes the new coefficients d and keeps the old record's x and y history.
TEST(AllPassChain, UpdateKeepsHistory) {
    const double c[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, d[6] = {-1, -2, -3, -4, -5, -6};
    CNUVAK_fltapf1_6 st = initChain(c), fresh;
    std::vector<double> in = signal(10, 2, false), out(10);
    NUVAK_fltapf1_6(schedule(10, 0.0, {out.data(), asBlock(st), in.data()}));
    NUVAK_fltapf1_6u(schedule(0, 0.0, {asBlock(fresh), asBlock(st), const_cast<double*>(d)}));
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(fresh.c[j], d[j]);
        EXPECT_EQ(fresh.x[j], st.x[j]);
        EXPECT_EQ(fresh.y[j], st.y[j]);
    }
}

} // namespace
