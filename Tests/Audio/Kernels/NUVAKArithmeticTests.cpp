// The element-wise kernels against plain per-sample references written from
// their formulas, out of place, with the output block given again as input a,
// on blocks holding -0.0, NaN, infinities and subnormals.
#include "Audio/Kernels/NUVAKArithmetic.h"
#include "Support/KernelSignals.h"

#include <cmath>
#include <functional>
#include <string>

using namespace kortest;

namespace {

// o: the output block's value before the call; in: inputs a, b, c, d.
using Reference = std::function<double(double o, const double* const* in, int i, double p)>;

// Each case pairs a kernel with its input count (0 to 4) and a per-sample reference. inputs
// decides how many slots after the output makeCall fills, and whether the in-place checks apply.
struct ArithmeticCase {
    const char* name;
    CNUVAKFunction func;
    int inputs;
    Reference ref;
};

// Comparisons with NaN are false, so pick returns the second operand. pick(NaN > 1.0, NaN, 1.0)
// gives 1.0, matching which operand a kernel keeps on NaN and ties.
double pick(bool first, double a, double b) { return first ? a : b; }

// max2 tests a - b >= 0: for -0.0 against 0.0 the difference -0.0 passes, so a is returned. If
// either value is NaN, b is. addcid and filld read only a's first sample, and mix2 takes its two
// gains from c[0] and c[1].
const ArithmeticCase kCases[] = {
    {"copy", NUVAK_copy, 1, [](double, auto in, int i, double) { return in[0][i]; }},
    {"addc", NUVAK_addc, 1, [](double, auto in, int i, double p) { return in[0][i] + p; }},
    {"addcid", NUVAK_addcid, 1, [](double o, auto in, int, double) { return o + in[0][0]; }},
    {"add2", NUVAK_add2, 2, [](double, auto in, int i, double) { return in[0][i] + in[1][i]; }},
    {"add2i", NUVAK_add2i, 1, [](double o, auto in, int i, double) { return o + in[0][i]; }},
    {"add3", NUVAK_add3, 3, [](double, auto in, int i, double) { return (in[0][i] + in[1][i]) + in[2][i]; }},
    {"add4", NUVAK_add4, 4,
     [](double, auto in, int i, double) { return ((in[0][i] + in[1][i]) + in[2][i]) + in[3][i]; }},
    {"sub2", NUVAK_sub2, 2, [](double, auto in, int i, double) { return in[0][i] - in[1][i]; }},
    {"max2", NUVAK_max2, 2,
     [](double, auto in, int i, double) { return pick(in[0][i] - in[1][i] >= 0, in[0][i], in[1][i]); }},
    {"max2i", NUVAK_max2i, 1, [](double o, auto in, int i, double) { return pick(in[0][i] > o, in[0][i], o); }},
    {"max3", NUVAK_max3, 3,
     [](double, auto in, int i, double) {
         // A tie on the first pair goes to b through >. The w - c >= 0 step then keeps w on a tie.
         const double w = pick(in[0][i] > in[1][i], in[0][i], in[1][i]);
         return pick(w - in[2][i] >= 0, w, in[2][i]);
     }},
    {"max4", NUVAK_max4, 4,
     [](double, auto in, int i, double) {
         // Each pair is decided by >, so ties go to its second member. The two winners are decided
         // by difference, with ties going to w1.
         const double w1 = pick(in[0][i] > in[1][i], in[0][i], in[1][i]);
         const double w2 = pick(in[2][i] > in[3][i], in[2][i], in[3][i]);
         return pick(w1 - w2 >= 0, w1, w2);
     }},
    {"min2", NUVAK_min2, 2,
     [](double, auto in, int i, double) { return pick(in[0][i] - in[1][i] >= 0, in[1][i], in[0][i]); }},
    {"min3", NUVAK_min3, 3,
     [](double, auto in, int i, double) {
         // For min, both steps give a tie to the later operand: b in the first pair, c in the
         // second.
         const double w = pick(in[0][i] < in[1][i], in[0][i], in[1][i]);
         return pick(w - in[2][i] >= 0, in[2][i], w);
     }},
    {"min4", NUVAK_min4, 4,
     [](double, auto in, int i, double) {
         const double w1 = pick(in[0][i] < in[1][i], in[0][i], in[1][i]);
         const double w2 = pick(in[2][i] < in[3][i], in[2][i], in[3][i]);
         // Equal winners give w2, the later pair's.
         return pick(w1 - w2 >= 0, w2, w1);
     }},
    {"mix", NUVAK_mix, 2, [](double, auto in, int i, double p) { return in[1][i] + (in[0][i] - in[1][i]) * p; }},
    {"mix2", NUVAK_mix2, 3,
     [](double, auto in, int i, double) { return in[0][i] * in[2][0] + in[1][i] * in[2][1]; }},
    {"mixb", NUVAK_mixb, 3,
     [](double, auto in, int i, double) { return in[1][i] + (in[0][i] - in[1][i]) * in[2][i]; }},
    {"mixbc", NUVAK_mixbc, 3,
     [](double, auto in, int i, double p) { return (in[1][i] + (in[0][i] - in[1][i]) * in[2][i]) * p; }},
    {"add2mul", NUVAK_add2mul, 2, [](double, auto in, int i, double p) { return (in[0][i] + in[1][i]) * p; }},
    {"add3mul", NUVAK_add3mul, 3,
     [](double, auto in, int i, double p) { return ((in[0][i] + in[1][i]) + in[2][i]) * p; }},
    {"mulc", NUVAK_mulc, 1, [](double, auto in, int i, double p) { return in[0][i] * p; }},
    {"mulci", NUVAK_mulci, 0, [](double o, auto, int, double p) { return o * p; }},
    {"mul2", NUVAK_mul2, 2, [](double, auto in, int i, double) { return in[0][i] * in[1][i]; }},
    {"mul2i", NUVAK_mul2i, 1, [](double o, auto in, int i, double) { return o * in[0][i]; }},
    {"mul2addi", NUVAK_mul2addi, 2, [](double o, auto in, int i, double) { return o + in[0][i] * in[1][i]; }},
    {"abs", NUVAK_abs, 1, [](double, auto in, int i, double) { return std::fabs(in[0][i]); }},
    {"sqrt", NUVAK_sqrt, 1, [](double, auto in, int i, double) { return std::sqrt(in[0][i]); }},
    {"fill0", NUVAK_fill0, 0, [](double, auto, int, double) { return 0.0; }},
    {"fillc", NUVAK_fillc, 0, [](double, auto, int, double p) { return p; }},
    {"filld", NUVAK_filld, 1, [](double, auto in, int, double) { return in[0][0]; }},
};

// Lets gtest print a case by its kernel name instead of its raw bytes.
void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.name; }

class ArithmeticKernel : public ::testing::TestWithParam<ArithmeticCase> {};

constexpr int kLength = 67; // odd: covers the vector loops' remainders
// Passed as param to every call. Only the references that take p use it, so mulc gives in * -0.37.
constexpr double kParam = -0.37;

// want starts as a copy of out, so samples from n onward keep their prior values. Each reference
// gets the output's value before the call, read from out rather than want, and pointers to the
// first c.inputs blocks. Unused slots stay null.
std::vector<double> reference(const ArithmeticCase& c, const std::vector<double>& out,
                              const std::vector<std::vector<double>>& in, int n) {
    const double* ptrs[4] = {};
    for (int j = 0; j < c.inputs; ++j)
        ptrs[j] = in[j].data();
    std::vector<double> want = out;
    for (int i = 0; i < n; ++i)
        want[i] = c.ref(out[i], ptrs, i, kParam);
    return want;
}

// Slot 0 is the output, and slots 1 onward are a, b, c and d in order.
CNUVAKSchedule makeCall(const ArithmeticCase& c, int n, double* out, std::vector<std::vector<double>>& in) {
    CNUVAKSchedule s = schedule(n, kParam, {out});
    for (int j = 0; j < c.inputs; ++j)
        s.data[1 + j] = in[j].data();
    return s;
}

TEST_P(ArithmeticKernel, MatchesReferenceOutOfPlace) {
    const ArithmeticCase& c = GetParam();
    std::vector<std::vector<double>> in;
    for (int j = 0; j < 4; ++j)
        in.push_back(signal(kLength, 11 + j));
    // Ties, including +0.0 against -0.0, between a and b.
    in[1][10] = in[0][10];
    in[0][11] = -0.0;
    in[1][11] = 0.0;
    in[0][12] = 0.0;
    in[1][12] = -0.0;
    // out holds a signal rather than zeros, so the forms that read it (add2i, mulci, mul2addi) see
    // real prior values.
    std::vector<double> out = signal(kLength, 99);
    const std::vector<double> want = reference(c, out, in, kLength);
    CNUVAKSchedule s = makeCall(c, kLength, out.data(), in);
    c.func(s);
    EXPECT_TRUE(sameBlocks(out, want, kLength)) << c.name;
}

// Every vector level gives the reference's bits (NaN where it gives NaN), over
// the fast forms' lengths and random, edge and non-finite blocks, apart and in
// place.
TEST_P(ArithmeticKernel, EveryVectorLevelMatchesReference) {
    const ArithmeticCase& c = GetParam();
    atEveryVectorLevel([&] {
        // The seed grows with every block, so no two blocks in a run share contents.
        unsigned seed = 7;
        for (BlockKind kind : {BlockKind::Random, BlockKind::Edges, BlockKind::NonFinite})
            for (int n : fastFormLengths())
                for (bool inPlace : {false, true}) {
                    // A kernel with no inputs has no a to alias, so the in-place variant is
                    // skipped.
                    if (inPlace && c.inputs == 0)
                        continue;
                    // (at least two entries: mix2 reads a pair of gains from its third block)
                    std::vector<std::vector<double>> in;
                    for (int j = 0; j < 4; ++j)
                        in.push_back(block(kind, static_cast<size_t>(n < 2 ? 2 : n), seed++));
                    // In place, out starts as a copy of a, and slot 1 is then pointed at out. The
                    // reference still reads a from in[0], whose values match.
                    std::vector<double> out = inPlace ? in[0] : block(kind, static_cast<size_t>(n < 2 ? 2 : n), seed++);
                    const std::vector<double> want = reference(c, out, in, n);
                    CNUVAKSchedule s = makeCall(c, n, out.data(), in);
                    if (inPlace)
                        s.data[1] = out.data();
                    c.func(s);
                    EXPECT_TRUE(sameBlocks(out, want, n))
                        << c.name << ", " << kindName(kind) << " blocks of " << n << (inPlace ? ", in place" : "");
                }
    });
}

TEST_P(ArithmeticKernel, OutputMayBeInputA) {
    const ArithmeticCase& c = GetParam();
    if (c.inputs == 0)
        GTEST_SKIP() << "no input block";
    std::vector<std::vector<double>> in;
    for (int j = 0; j < 4; ++j)
        in.push_back(signal(kLength, 21 + j));
    std::vector<double> block = in[0];
    const std::vector<double> want = reference(c, block, in, kLength);
    CNUVAKSchedule s = makeCall(c, kLength, block.data(), in);
    // This replaces the pointer to in[0] that makeCall put in slot 1, so a and the output are one
    // buffer.
    s.data[1] = block.data();
    c.func(s);
    EXPECT_TRUE(sameBlocks(block, want, kLength)) << c.name;
}

TEST_P(ArithmeticKernel, UnalignedBlocksAndShortCounts) {
    const ArithmeticCase& c = GetParam();
    for (int n : {1, 2, 3, 5}) {
        std::vector<std::vector<double>> in;
        for (int j = 0; j < 4; ++j)
            in.push_back(signal(16, 31 + j, false));
        std::vector<double> out = sentinel(16);
        // Offsets by one sample, as block references with offsets give.
        std::vector<std::vector<double>> shifted = in;
        for (auto& v : shifted)
            v.erase(v.begin());
        // Reference and call both start one sample in. Comparing all 15 remaining samples checks
        // that those past n keep their sentinel values.
        std::vector<double> want = reference(c, std::vector<double>(out.begin() + 1, out.end()), shifted, n);
        CNUVAKSchedule s = schedule(n, kParam, {out.data() + 1});
        for (int j = 0; j < c.inputs; ++j)
            s.data[1 + j] = in[j].data() + 1;
        c.func(s);
        EXPECT_TRUE(sameBlocks(std::vector<double>(out.begin() + 1, out.end()), want, 15)) << c.name << " n=" << n;
        // The sample just before the output pointer must stay untouched.
        EXPECT_EQ(out[0], kSentinel);
    }
}

TEST_P(ArithmeticKernel, NonPositiveCountWritesNothing) {
    const ArithmeticCase& c = GetParam();
    // Counts of 0 and below must leave the output as it was, the fill kernels included.
    for (int n : {0, -1, -64}) {
        std::vector<std::vector<double>> in;
        for (int j = 0; j < 4; ++j)
            in.push_back(signal(8, 41 + j, false));
        std::vector<double> out = sentinel(8);
        CNUVAKSchedule s = makeCall(c, n, out.data(), in);
        c.func(s);
        EXPECT_EQ(out, sentinel(8)) << c.name << " n=" << n;
    }
}

// Each instance takes the kernel's name, as in
// All/ArithmeticKernel.MatchesReferenceOutOfPlace/add2.
INSTANTIATE_TEST_SUITE_P(All, ArithmeticKernel, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-sample call: the output starts as kSentinel, with a and b in slots 1 and 2. Kernels with
// fewer inputs ignore the unused ones.
double run1(CNUVAKFunction f, double a, double b, double param = 0.0) {
    double o = kSentinel, x = a, y = b;
    CNUVAKSchedule s = schedule(1, param, {&o, &x, &y});
    f(s);
    return o;
}

TEST(ArithmeticExamples, ValuesGivenForTheFamily) {
    // addcid adds a0 in place and filld writes a0, reading only a's first sample.
    std::vector<double> o = {1.0, 2.0, 3.0};
    double a0[1] = {2.0};
    CNUVAKSchedule s = schedule(3, 0.0, {o.data(), a0});
    NUVAK_addcid(s);
    EXPECT_EQ(o, (std::vector<double>{3.0, 4.0, 5.0}));
    a0[0] = 5.0;
    // s keeps its pointers, so filld sees a0 now holding 5.0 and writes it to all three samples.
    NUVAK_filld(s);
    EXPECT_EQ(o, (std::vector<double>{5.0, 5.0, 5.0}));

    double m = 0, a = 1.0, b = 3.0, k[2] = {0.25, 0.5};
    CNUVAKSchedule s2 = schedule(1, 0.0, {&m, &a, &b, k});
    // 1.0 * 0.25 + 3.0 * 0.5 = 1.75.
    NUVAK_mix2(s2);
    EXPECT_EQ(m, 1.75);

    // mix computes b + (a - b) * p, so p = 1 gives a (4) and p = 0 gives b (-2).
    EXPECT_EQ(run1(NUVAK_mix, 4.0, -2.0, 1.0), 4.0);
    EXPECT_EQ(run1(NUVAK_mix, 4.0, -2.0, 0.0), -2.0);
    double mb = 0, ma = 4.0, mbb = 0.0, mc = 0.25;
    CNUVAKSchedule s3 = schedule(1, 0.0, {&mb, &ma, &mbb, &mc});
    // 0.0 + (4.0 - 0.0) * 0.25 = 1.0.
    NUVAK_mixb(s3);
    EXPECT_EQ(mb, 1.0);
}

TEST(ArithmeticExamples, SignedZerosAndNaN) {
    // For both max2 and min2, -0.0 - 0.0 = -0.0 passes >= 0. max2 then returns a (-0.0), and min2
    // returns b (+0.0).
    EXPECT_TRUE(std::signbit(run1(NUVAK_max2, -0.0, 0.0)));  // the first operand
    EXPECT_FALSE(std::signbit(run1(NUVAK_min2, -0.0, 0.0))); // the second operand
    EXPECT_TRUE(std::isnan(run1(NUVAK_sqrt, -1.0, 0.0)));
    const double absZero = run1(NUVAK_abs, -0.0, 0.0);
    // -0.0 == 0.0 holds, so only the signbit check shows that abs cleared the sign.
    EXPECT_EQ(absZero, 0.0);
    EXPECT_FALSE(std::signbit(absZero));
    // max2i keeps o when a equals it (-0.0 against +0.0 too).
    double o = -0.0, a = 0.0;
    CNUVAKSchedule s = schedule(1, 0.0, {&o, &a});
    // a > o is false for equal zeros, so o keeps its -0.0.
    NUVAK_max2i(s);
    EXPECT_TRUE(std::signbit(o));
}

TEST(ArithmeticExamples, Add2InPlaceOnA) {
    std::vector<double> o = {1.0, 2.0}, b = {10.0, 20.0};
    // The output aliases a: 1 + 10 and 2 + 20.
    CNUVAKSchedule s = schedule(2, 0.0, {o.data(), o.data(), b.data()});
    NUVAK_add2(s);
    EXPECT_EQ(o, (std::vector<double>{11.0, 22.0}));
}

} // namespace
