// Biquad and level-dependent biquad kernels against direct-form references.
#include "Audio/Kernels/NUVAKBiquad.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Support/KernelSignals.h"

#include <string>
#include <vector>

using namespace kortest;

namespace {

// One row per filter shape: the one-channel kernels without and with gain, their two-channel pair
// forms, and a reference numerator. Every test below runs each of these kernels against that
// numerator.
struct BiquadCase {
    const char* name;
    CNUVAKFunction plain;
    CNUVAKFunction gain;
    CNUVAKPairFunction pairPlain;
    CNUVAKPairFunction pairGain;
    // y from w, w1, w2 and the numerator coefficients.
    double (*shape)(double w, double w1, double w2, double c1, double c2);
};

// The reference numerators per shape: common w + c1*w1 + c2*w2; lp w + 2*w1 + w2; hp w - 2*w1 +
// w2; bp w - w2; notch w + c1*w1 + w2. Keep the grouping inside each lambda as written. Outputs
// are compared block for block and floating-point addition is not associative, so regrouping could
// change the low bits.
const BiquadCase kShapes[] = {
    {"common", NUVAK_fltbiqcommon, NUVAK_fltbiqcommong, NUVAKPair_fltbiqcommon, NUVAKPair_fltbiqcommong,
     [](double w, double w1, double w2, double c1, double c2) { return (w1 * c1 + w2 * c2) + w; }},
    {"lp", NUVAK_fltbiqlp, NUVAK_fltbiqlpg, NUVAKPair_fltbiqlp, NUVAKPair_fltbiqlpg,
     [](double w, double w1, double w2, double, double) { return ((w1 + w1) + w2) + w; }},
    {"hp", NUVAK_fltbiqhp, NUVAK_fltbiqhpg, NUVAKPair_fltbiqhp, NUVAKPair_fltbiqhpg,
     [](double w, double w1, double w2, double, double) { return ((w2 - w1) - w1) + w; }},
    {"bp", NUVAK_fltbiqbp, NUVAK_fltbiqbpg, NUVAKPair_fltbiqbp, NUVAKPair_fltbiqbpg, [](double w, double, double w2, double, double) { return w - w2; }},
    {"notch", NUVAK_fltbiqnotch, NUVAK_fltbiqnotchg, NUVAKPair_fltbiqnotch, NUVAKPair_fltbiqnotchg,
     [](double w, double w1, double w2, double c1, double) { return (w1 * c1 + w2) + w; }},
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const BiquadCase& c, std::ostream* os) { *os << c.name; }

class BiquadKernel : public ::testing::TestWithParam<BiquadCase> {};

// Builds a record through the init kernel, with a length-0 schedule whose arguments are the record
// and the four coefficients c1, c2, d1, d2. Returning the record by value works because every
// later schedule takes its address again with asBlock.
CNUVAK_fltbiq initState(const double coef[4]) {
    CNUVAK_fltbiq st;
    // Fills the record with a fixed non-zero byte pattern first. A field that the init kernel
    // fails to write then keeps that pattern, and the zero-history checks fail.
    std::memset(&st, 0x5a, sizeof st);
    CNUVAKSchedule s = schedule(0, 0.0, {asBlock(st), const_cast<double*>(coef)});
    NUVAK_fltbiqi(s);
    return st;
}

// Runs each kernel over 200 samples in five calls and compares with a direct form II loop. In that
// loop w = d1*w1 + d2*w2 + x and y = shape(w, w1, w2, c1, c2), and the gain kernel multiplies y by
// the parameter.
TEST_P(BiquadKernel, MatchesDirectFormTwoAcrossBlocks) {
    const BiquadCase& c = GetParam();
    // The feedback is d1 = 1.1, d2 = -0.45, used unnegated. This gives z*z - 1.1z + 0.45, with a
    // negative discriminant (1.21 - 1.8) and pole radius squared 0.45 < 1, so 200 samples stay
    // bounded.
    const double coef[4] = {0.3, -0.7, 1.1, -0.45}; // c1, c2, d1, d2 (stable poles)
    for (bool gain : {false, true}) {
        CNUVAK_fltbiq st = initState(coef);
        EXPECT_EQ(st.w1, 0.0);
        EXPECT_EQ(st.w2, 0.0);
        const std::vector<double> in = signal(200, 5, false);
        // The output starts as sentinels, so a sample the kernels skip fails the comparison.
        std::vector<double> out = sentinel(200);
        // A negative, non-unit parameter. The plain kernels must ignore it, and the gain kernels
        // scale by it, so mixing the two up shows.
        const double g = -1.7;
        // Blocks of 1, 2, 3, 64 and the rest: history carries across calls.
        int pos = 0;
        // 1 + 2 + 3 + 64 + 130 = 200. The short first calls check that history carries over even
        // when a call has fewer than two samples.
        for (int len : {1, 2, 3, 64, 130}) {
            // Argument order is output, record, input, with both blocks advanced by the samples
            // already done.
            CNUVAKSchedule s = schedule(len, g, {out.data() + pos, asBlock(st), const_cast<double*>(in.data()) + pos});
            (gain ? c.gain : c.plain)(s);
            pos += len;
        }
        std::vector<double> want(200);
        double w1 = 0, w2 = 0;
        for (int i = 0; i < 200; ++i) {
            // Same formula and operand order as the kernels are expected to use, coef[2] being d1
            // and coef[3] d2.
            const double w = (w1 * coef[2] + w2 * coef[3]) + in[i];
            const double y = c.shape(w, w1, w2, coef[0], coef[1]);
            // Gain is applied after the numerator; the input is never scaled.
            want[i] = gain ? y * g : y;
            w2 = w1;
            w1 = w;
        }
        EXPECT_TRUE(sameBlocks(out, want, 200)) << c.name << (gain ? " gain" : "");
        // After the last call the record's w1 and w2 hold the last two w values, so a later call
        // would continue the same filter.
        EXPECT_EQ(st.w1, w1);
        EXPECT_EQ(st.w2, w2);
        EXPECT_EQ(st.c1, coef[0]); // coefficients are never written by a process kernel
        EXPECT_EQ(st.d2, coef[3]);
    }
}

// Processing in place (output and input the same block) must give the same bits as processing from
// a separate block. A count of 0 or below must write nothing and leave the record byte for byte
// unchanged.
TEST_P(BiquadKernel, InPlaceAndEmptyBlocks) {
    const BiquadCase& c = GetParam();
    const double coef[4] = {0.5, 0.25, 0.9, -0.3};
    CNUVAK_fltbiq a = initState(coef), b = initState(coef);
    std::vector<double> in = signal(50, 8, false);
    std::vector<double> out(50), block = in;
    CNUVAKSchedule s1 = schedule(50, 0.5, {out.data(), asBlock(a), in.data()});
    c.plain(s1);
    CNUVAKSchedule s2 = schedule(50, 0.5, {block.data(), asBlock(b), block.data()});
    c.plain(s2);
    EXPECT_TRUE(sameBlocks(block, out, 50));
    const CNUVAK_fltbiq before = a;
    std::vector<double> untouched = sentinel(4);
    // Zero and a negative count both go to the gain kernel, so a count check that only catches 0
    // would write into the four-sample sentinel block or change the record.
    for (int n : {0, -5}) {
        CNUVAKSchedule s = schedule(n, 0.5, {untouched.data(), asBlock(a), in.data()});
        c.gain(s);
    }
    EXPECT_EQ(untouched, sentinel(4));
    EXPECT_EQ(std::memcmp(&before, &a, sizeof a), 0);
}

// The two-channel forms give each channel the one-channel kernel's output and
// record bit for bit; the channels differ in coefficients and history.
TEST_P(BiquadKernel, TwoChannelFormGivesEachChannelItsOwnBits) {
    const BiquadCase& c = GetParam();
    // Channels get different coefficients, and channel 1 starts with non-zero history (0.25,
    // -0.5). A pair form that mixed up channel records would then give different bits.
    const double coef[2][4] = {{0.3, -0.2, 1.6, -0.7}, {-1.1, 0.45, 1.2, -0.52}};
    // Hands expectSameAsPlain a newly initialised record per channel as a flat vector of doubles.
    auto fresh = [&](int channel) {
        CNUVAK_fltbiq st = initState(coef[channel]);
        if (channel == 1) {
            st.w1 = 0.25;
            st.w2 = -0.5;
        }
        return std::vector<double>(asBlock(st), asBlock(st) + sizeof st / sizeof(double));
    };
    expectSameAsPlain(c.name, nullptr, c.plain, c.pairPlain, fresh, {1.0, 1.0});
    // The gain forms get two different values, so the parameter each channel uses matters; the
    // plain forms get 1.0 for both.
    expectSameAsPlain(c.name, nullptr, c.gain, c.pairGain, fresh, {0.5, -2.0});
}

// Names each instantiated test after the shape, for example
// Shapes/BiquadKernel.InPlaceAndEmptyBlocks/lp.
INSTANTIATE_TEST_SUITE_P(Shapes, BiquadKernel, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// With all coefficients zero, w = x and the common numerator gives y = w, so with gain 1.0 an
// impulse passes through unchanged.
TEST(BiquadExamples, ImpulseThroughIdentitySection) {
    const double coef[4] = {0, 0, 0, 0};
    CNUVAK_fltbiq st = initState(coef);
    std::vector<double> in = {1, 0, 0, 0}, out(4);
    CNUVAKSchedule s = schedule(4, 1.0, {out.data(), asBlock(st), in.data()});
    NUVAK_fltbiqcommong(s);
    EXPECT_EQ(out, in);
}

// With d1 = d2 = 0 the recursion gives w = x, so lp becomes x + 2x[n-1] + x[n-2] and bp becomes x
// - x[n-2]. For example, lp at i = 2 gives -3 + 2*2 + 1 = 2. The stored c1 = 7 and c2 = 9 would
// change these values if the shaped kernels read them.
TEST(BiquadExamples, ShapedNumeratorsIgnoreStoredCoefficients) {
    const double coef[4] = {7.0, 9.0, 0.0, 0.0}; // c1, c2 must not matter
    std::vector<double> in = {1, 2, -3, 4, 0, 0}, out(6);
    CNUVAK_fltbiq st = initState(coef);
    CNUVAKSchedule s = schedule(6, 0.0, {out.data(), asBlock(st), in.data()});
    NUVAK_fltbiqlp(s);
    for (int i = 0; i < 6; ++i) {
        const double x1 = i >= 1 ? in[i - 1] : 0, x2 = i >= 2 ? in[i - 2] : 0;
        EXPECT_EQ(out[i], in[i] + 2 * x1 + x2) << i;
    }
    // Reinitialising writes to the same object whose address s already holds, so s can be reused
    // to run bp on a fresh record, overwriting out.
    st = initState(coef);
    NUVAK_fltbiqbp(s);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], in[i] - (i >= 2 ? in[i - 2] : 0)) << i;
}

// The update kernel takes the destination record, the old record and four new coefficients. It
// copies the coefficients from the new set and w1, w2 from the old record. Running it with
// destination and source the same record must give the same bytes as the out-of-place call.
TEST(BiquadExamples, UpdateKeepsHistoryAndMayWriteOverTheOldRecord) {
    const double coef[4] = {0.1, 0.2, 0.3, 0.4};
    const double next[4] = {-1, -2, -3, -4};
    CNUVAK_fltbiq st = initState(coef);
    st.w1 = 5.0;
    st.w2 = 6.0;
    CNUVAK_fltbiq fresh;
    CNUVAKSchedule s = schedule(0, 0.0, {asBlock(fresh), asBlock(st), const_cast<double*>(next)});
    NUVAK_fltbiqu(s);
    EXPECT_EQ(fresh.c1, -1);
    EXPECT_EQ(fresh.d2, -4);
    EXPECT_EQ(fresh.w1, 5.0);
    EXPECT_EQ(fresh.w2, 6.0);
    CNUVAKSchedule same = schedule(0, 0.0, {asBlock(st), asBlock(st), const_cast<double*>(next)});
    NUVAK_fltbiqu(same);
    // The whole record is compared, not only the fields checked above.
    EXPECT_EQ(std::memcmp(&st, &fresh, sizeof st), 0);
}

// The level-dependent biquad, written step by step from its formula.
struct HeqReference {
    // Field order matters: the aggregate initialisation in InitLayoutAndReference fills c1 to k2
    // in this order, and m1, t1, m2, t2 start at 1.
    double c1, c2, d1, d2, w1 = 0, w2 = 0, o1, o2, s1, s2, k1, k2, m1 = 1, t1 = 1, m2 = 1, t2 = 1;
    // P(v) = v^4 + 3v^3 + 6v^2 + 12v + 24, evaluated by Horner's rule; P(1) = 46 and P(0) = 24.
    static double P(double v) { return (((v + 3) * v + 6) * v + 12) * v + 24; }
    double step(double x, double g) {
        // Scale factor from both level factors. With both at their starting value 1, s = 0.25, so
        // the input enters the recursion times 4g and the output leaves times 0.25.
        const double s = m1 * m2 * 0.25;
        const double w = (w1 * d1 + w2 * d2) + (g * x) / s;
        const double y = ((w1 * c1 + w2 * c2) + w) * s;
        // The scaled output drives two paths, u1 from e + o1 and u2 from o2 - e. Each is clamped
        // below at 1e-10 and then multiplied by s1 or s2.
        const double e = y * s;
        double u1 = e + o1;
        // The comparison is false for NaN, so a NaN level becomes 1e-10 here and the running
        // values stay finite.
        u1 = (u1 >= 1e-10) ? u1 : 1e-10;
        u1 = u1 * s1;
        // For example, u1 = 0.5 gives P(1) = 46 and r1 = (1 - 24/46) / 0.5 ≈ 0.957.
        const double r1 = (1 - 24 / P(2 * u1)) / u1;
        // Two one-pole smoothers in series with rate k1: t1 follows r1, then m1 follows t1. With
        // k1 = 0 both stay at 1.
        t1 = t1 + k1 * (r1 - t1);
        m1 = m1 + k1 * (t1 - m1);
        double u2 = o2 - e;
        u2 = (u2 >= 1e-10) ? u2 : 1e-10;
        u2 = u2 * s2;
        const double r2 = (1 - 24 / P(2 * u2)) / u2;
        t2 = t2 + k2 * (r2 - t2);
        m2 = m2 + k2 * (t2 - m2);
        w2 = w1;
        w1 = w;
        return y;
    }
};

// The ten coefficients are c1, c2, d1, d2, o1, o2, s1, s2, k1, k2. The raw checks fix the layout:
// w1 and w2 sit at 4 and 5, o1 at 6, k2 at 11, and 1.0 at 12, 18 and 19. Indices 16 and 17 hold
// 1e-20 after init, whatever the fill.
TEST(LevelBiquad, InitLayoutAndReference) {
    double coef[10] = {0.2, -0.1, 1.2, -0.5, 0.05, 0.07, 3.0, 2.5, 0.01, 0.02};
    CNUVAK_fltheq st;
    std::memset(&st, 0x77, sizeof st);
    CNUVAKSchedule si = schedule(0, 0.0, {asBlock(st), coef});
    NUVAK_fltheqi(si);
    const double* raw = asBlock(st);
    EXPECT_EQ(raw[6], 0.05); // o1 follows w1, w2
    EXPECT_EQ(raw[11], 0.02);
    EXPECT_EQ(raw[12], 1.0);
    EXPECT_EQ(raw[16], 1e-20);
    EXPECT_EQ(raw[17], 1e-20);
    EXPECT_EQ(raw[18], 1.0);
    EXPECT_EQ(raw[19], 1.0);

    // Built from the same coefficients, in the field order of HeqReference.
    HeqReference ref{coef[0], coef[1], coef[2], coef[3], 0, 0, coef[4], coef[5], coef[6], coef[7], coef[8], coef[9]};
    std::vector<double> in = signal(300, 3, false), out(300), want(300);
    in[17] = std::numeric_limits<double>::quiet_NaN(); // the clamps take a NaN level to 1e-10
    const double g = 0.8;
    for (int i = 0; i < 300; ++i)
        want[i] = ref.step(in[i], g);
    // 100 then 200 samples, so the history and level values must carry across calls.
    CNUVAKSchedule s1 = schedule(100, g, {out.data(), asBlock(st), in.data()});
    NUVAK_fltheq(s1);
    CNUVAKSchedule s2 = schedule(200, g, {out.data() + 100, asBlock(st), in.data() + 100});
    NUVAK_fltheq(s2);
    EXPECT_TRUE(sameBlocks(out, want, 300));
    EXPECT_EQ(raw[16], 1e-20); // reserved values untouched
}

TEST(LevelBiquad, FixedFactorsMakeItTheLinearBiquad) {
    double coef[10] = {0.2, -0.1, 1.2, -0.5, 0.05, 0.07, 3.0, 2.5, 0.0, 0.0};
    CNUVAK_fltheq st;
    CNUVAKSchedule si = schedule(0, 0.0, {asBlock(st), coef});
    NUVAK_fltheqi(si);
    std::vector<double> in = signal(64, 4, false), out(64);
    const double g = 1.5;
    CNUVAKSchedule s = schedule(64, g, {out.data(), asBlock(st), in.data()});
    NUVAK_fltheq(s);
    EXPECT_EQ(st.m1, 1.0);
    EXPECT_EQ(st.m2, 1.0);
    double w1 = 0, w2 = 0;
    for (int i = 0; i < 64; ++i) {
        const double w = (w1 * coef[2] + w2 * coef[3]) + g * in[i];
        EXPECT_TRUE(closeRelative(out[i], ((w1 * coef[0] + w2 * coef[1]) + w), 1e-12)) << i;
        w2 = w1;
        w1 = w;
    }
}

// After 16 samples of running, the update kernel must take all ten coefficients from next (c1 = 1,
// k2 = 10). It must keep w1, the level values and the reserved 1e-20 from the running record.
TEST(LevelBiquad, UpdateKeepsRunningValues) {
    double coef[10] = {0.2, -0.1, 1.2, -0.5, 0.05, 0.07, 3.0, 2.5, 0.01, 0.02};
    double next[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CNUVAK_fltheq st, fresh;
    CNUVAKSchedule si = schedule(0, 0.0, {asBlock(st), coef});
    NUVAK_fltheqi(si);
    std::vector<double> in = signal(16, 1, false), out(16);
    CNUVAKSchedule s = schedule(16, 1.0, {out.data(), asBlock(st), in.data()});
    NUVAK_fltheq(s);
    CNUVAKSchedule su = schedule(0, 0.0, {asBlock(fresh), asBlock(st), next});
    NUVAK_flthequ(su);
    EXPECT_EQ(fresh.c1, 1);
    EXPECT_EQ(fresh.k2, 10);
    EXPECT_EQ(fresh.w1, st.w1);
    EXPECT_EQ(fresh.m1, st.m1);
    EXPECT_EQ(fresh.t2, st.t2);
    EXPECT_EQ(fresh.reserved[0], 1e-20);
}

} // namespace

// The cascade forms: two sections of a type in series over two channels in one
// loop give both sections' outputs and records bit for bit as the two kernels
// run one after the other, on every length and kind of block, with the blocks
// apart and with every way the engine may hand the same block to two arguments.
TEST(BiquadCascade, FormsGiveTheBitsOfTheKernelsInSeries) {
    // A pair of sections in series with the parameter each one gets. Each shape gives three: plain
    // then plain, plain then gain, and gain then gain.
    struct Series {
        CNUVAKFunction first, second;
        double param[2];
    };
    std::vector<Series> series;
    for (const BiquadCase& c : kShapes) {
        series.push_back({c.plain, c.plain, {1.0, 1.0}});
        series.push_back({c.plain, c.gain, {1.0, -0.75}});
        series.push_back({c.gain, c.gain, {0.5, 1.25}});
    }
    // Where channel c's blocks lie: in, then the first section's output, then
    // the second's, as indices into three buffers.
    enum Layout { Apart, FirstInPlace, SecondInPlace, OneBlock, OutputOverInput };
    // Buffer indices for input, first section's output and second section's output, in Layout
    // order. For example OutputOverInput, {0, 1, 0}, has the second section write over the input.
    const int where[][3] = {{0, 1, 2}, {0, 0, 2}, {0, 1, 1}, {0, 0, 0}, {0, 1, 0}};
    // Four coefficient sets: channel c uses set 2c for its first section and 2c + 1 for its
    // second.
    const double coef[4][4] = {{0.3, -0.2, 1.6, -0.7}, {-1.1, 0.45, 1.2, -0.52}, {0.8, 0.1, 0.4, -0.2},
                               {0.05, -0.9, 1.75, -0.8}};
    // Record k starts with history 0.1k and -0.2k, so only record 0 starts from zero.
    auto fresh = [&](int k) {
        CNUVAK_fltbiq st = initState(coef[k]);
        st.w1 = 0.1 * k;
        st.w2 = -0.2 * k;
        return std::vector<double>(asBlock(st), asBlock(st) + sizeof st / sizeof(double));
    };
    unsigned seed = 1;
    for (const Series& s : series) {
        const CNUVAKCascadePairFunction cascade = nuvakCascadePairForm(s.first, s.second);
        ASSERT_NE(cascade, nullptr);
        for (BlockKind kind : {BlockKind::Random, BlockKind::Edges, BlockKind::NonFinite})
            for (int n : fastFormLengths())
                for (int layout = Apart; layout <= OutputOverInput; ++layout) {
                    // Three calls of n samples each, the call-th at offset call*n in every buffer.
                    const size_t total = 3 * static_cast<size_t>(n);
                    // buffers[form][channel][buffer]: form 0 the kernels in series, 1 the cascade.
                    std::vector<double> buffers[2][2][3];
                    std::vector<double> records[2][2][2];
                    for (int form = 0; form < 2; ++form)
                        for (int c = 0; c < 2; ++c) {
                            // Both forms get identical input per channel; the two channels differ
                            // by a seed offset of 100.
                            buffers[form][c][0] = block(kind, total, seed + 100 * c);
                            buffers[form][c][1] = sentinel(total);
                            buffers[form][c][2] = sentinel(total);
                            records[form][c][0] = fresh(2 * c);
                            records[form][c][1] = fresh(2 * c + 1);
                        }
                    // A new seed for every combination of series, kind, length and layout.
                    ++seed;
                    for (int call = 0; call < 3; ++call) {
                        CNUVAKSchedule calls[2][2][2]; // [form][channel][section]
                        for (int form = 0; form < 2; ++form)
                            for (int c = 0; c < 2; ++c) {
                                // Maps argument 0 (input), 1 (first output) or 2 (second output)
                                // to its buffer under the current layout, at this call's offset.
                                auto at = [&](int arg) { return buffers[form][c][where[layout][arg]].data() + call * n; };
                                calls[form][c][0] = schedule(n, s.param[0], {at(1), records[form][c][0].data(), at(0)});
                                calls[form][c][1] = schedule(n, s.param[1], {at(2), records[form][c][1].data(), at(1)});
                            }
                        // The reference finishes both sections of channel 0 before starting
                        // channel 1.
                        for (int c = 0; c < 2; ++c) {
                            s.first(calls[0][c][0]);
                            s.second(calls[0][c][1]);
                        }
                        // The cascade takes four schedules: channel 0's first and second sections,
                        // then channel 1's.
                        cascade(calls[1][0][0], calls[1][0][1], calls[1][1][0], calls[1][1][1]);
                    }
                    for (int c = 0; c < 2; ++c) {
                        const std::string what = std::to_string(n) + "-sample calls, layout " + std::to_string(layout) +
                                                 ", " + kindName(kind) + ", channel " + std::to_string(c);
                        // All three buffers are compared, so a cascade that writes outside the
                        // blocks the kernels write also fails.
                        for (int k = 0; k < 3; ++k)
                            EXPECT_TRUE(sameBlocks(buffers[1][c][k], buffers[0][c][k], total)) << what << ", buffer " << k;
                        for (int k = 0; k < 2; ++k)
                            EXPECT_TRUE(sameRecords(records[1][c][k], records[0][c][k])) << what << ", record " << k;
                    }
                }
    }
}

// Only sections of one type in series have a cascade form.
TEST(BiquadCascade, OnlySectionsOfOneTypeInSeries) {
    // Only same-shape pairs with the ungained section first are checked as accepted. A changed
    // shape, gain before plain, and the level-dependent kernel all give no form.
    EXPECT_EQ(nuvakCascadePairForm(NUVAK_fltbiqlp, NUVAK_fltbiqlpg), &NUVAKCascade_fltbiqlp_fltbiqlpg);
    EXPECT_EQ(nuvakCascadePairForm(NUVAK_fltbiqlp, NUVAK_fltbiqhpg), nullptr);
    EXPECT_EQ(nuvakCascadePairForm(NUVAK_fltbiqlpg, NUVAK_fltbiqlp), nullptr);
    EXPECT_EQ(nuvakCascadePairForm(NUVAK_fltheq, NUVAK_fltheq), nullptr);
}
