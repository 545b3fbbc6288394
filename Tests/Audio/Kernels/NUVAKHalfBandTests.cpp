// Half-band kernels against a reference built from the all-pass difference
// equation y[n] = a (x[n] - y[n-2]) + x[n-2] and H = A1 + z^-1 A2.
#include "Audio/Kernels/NUVAKHalfBand.h"
#include "Support/KernelSignals.h"

#include <deque>
#include <string>

using namespace kortest;

namespace {

struct HalfBandCase {
    int order;
    CNUVAKFunction init, update, process, gain;
    CNUVAKFunction plainProcess, plainGain;
    CNUVAKPairFunction pairProcess, pairGain;
};

#define HB_CASE(N)                                                                                                \
    HalfBandCase{N, NUVAK_flthbf##N##i, NUVAK_flthbf##N##u, NUVAK_flthbf##N, NUVAK_flthbf##N##g,                 \
                 NUVAKPlain_flthbf##N, NUVAKPlain_flthbf##N##g, NUVAKPair_flthbf##N, NUVAKPair_flthbf##N##g}
const HalfBandCase kOrders[] = {HB_CASE(2), HB_CASE(4), HB_CASE(6), HB_CASE(8),
                                HB_CASE(10), HB_CASE(12), HB_CASE(14), HB_CASE(16)};
#undef HB_CASE

// A branch of cascaded second-order all-pass sections.
struct Branch {
    std::vector<double> coef;
    std::vector<double> x1, x2, y1, y2; // per section: x[n-1], x[n-2], y[n-1], y[n-2]
    explicit Branch(std::vector<double> c)
        : coef(std::move(c)), x1(coef.size()), x2(coef.size()), y1(coef.size()), y2(coef.size()) {}
    double step(double x) {
        for (size_t j = 0; j < coef.size(); ++j) {
            const double y = (x - y2[j]) * coef[j] + x2[j];
            x2[j] = x1[j];
            x1[j] = x;
            y2[j] = y1[j];
            y1[j] = y;
            x = y;
        }
        return x;
    }
};

std::vector<double> referenceOutput(const std::vector<double>& coef, const std::vector<double>& in, double g,
                                    bool gain) {
    const size_t k = coef.size() / 2;
    Branch a({coef.begin(), coef.begin() + k}), b({coef.begin() + k, coef.end()});
    double z = 0.0;
    std::vector<double> out;
    for (double x : in) {
        const double y = a.step(x) + z;
        out.push_back(gain ? y * g : y);
        z = b.step(x);
    }
    return out;
}

std::vector<double> coefficients(int order) {
    std::vector<double> c;
    for (int j = 0; j < order; ++j)
        c.push_back(0.05 + 0.9 * (j + 1) / (order + 1.0) * (j % 2 ? 1.0 : 0.8));
    return c;
}

void PrintTo(const HalfBandCase& c, std::ostream* os) { *os << "order " << c.order; }

class HalfBandKernel : public ::testing::TestWithParam<HalfBandCase> {};

TEST_P(HalfBandKernel, MatchesReferenceForAnyBlockSplit) {
    const HalfBandCase& c = GetParam();
    std::vector<double> coef = coefficients(c.order);
    std::vector<double> st(nuvakHalfBandStateBytes(c.order) / 8, 7.7);
    CNUVAKSchedule si = schedule(0, 0.0, {st.data(), coef.data()});
    c.init(si);
    uint32_t pos;
    std::memcpy(&pos, &st[nuvakHalfBandPositionIndex(c.order)], 4);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(st[c.order], 0.0); // z

    const std::vector<double> in = signal(210, 17, false);
    std::vector<double> out(210);
    int at = 0;
    for (int len : {1, 2, 3, 64, 140}) {
        CNUVAKSchedule s = schedule(len, 0.5, {out.data() + at, st.data(), const_cast<double*>(in.data()) + at});
        c.gain(s);
        at += len;
    }
    EXPECT_TRUE(sameBlocks(out, referenceOutput(coef, in, 0.5, true), 210)) << "order " << c.order;
}

TEST_P(HalfBandKernel, ConstantInputSettlesAtTwice) {
    const HalfBandCase& c = GetParam();
    std::vector<double> coef = coefficients(c.order);
    std::vector<double> st(nuvakHalfBandStateBytes(c.order) / 8);
    CNUVAKSchedule si = schedule(0, 0.0, {st.data(), coef.data()});
    c.init(si);
    std::vector<double> in(4000, 0.75), out(4000);
    CNUVAKSchedule s = schedule(4000, 0.0, {out.data(), st.data(), in.data()});
    c.process(s);
    EXPECT_NEAR(out.back(), 1.5, 1e-9);
    EXPECT_TRUE(sameBlocks(out, referenceOutput(coef, in, 0.0, false), 4000));
}

TEST_P(HalfBandKernel, UpdateWithSameCoefficientsChangesNothing) {
    const HalfBandCase& c = GetParam();
    std::vector<double> coef = coefficients(c.order);
    const size_t words = nuvakHalfBandStateBytes(c.order) / 8;
    std::vector<double> a(words), b(words), fresh(words);
    CNUVAKSchedule si = schedule(0, 0.0, {a.data(), coef.data()});
    c.init(si);
    si.data[0] = b.data();
    c.init(si);
    const std::vector<double> in = signal(100, 23, false);
    std::vector<double> outA(100), outB(100);
    CNUVAKSchedule sa = schedule(40, 0.0, {outA.data(), a.data(), const_cast<double*>(in.data())});
    c.process(sa);
    CNUVAKSchedule sb = schedule(40, 0.0, {outB.data(), b.data(), const_cast<double*>(in.data())});
    c.process(sb);
    CNUVAKSchedule su = schedule(0, 0.0, {fresh.data(), b.data(), coef.data()});
    c.update(su);
    sa = schedule(60, 0.0, {outA.data() + 40, a.data(), const_cast<double*>(in.data()) + 40});
    c.process(sa);
    sb = schedule(60, 0.0, {outB.data() + 40, fresh.data(), const_cast<double*>(in.data()) + 40});
    c.process(sb);
    EXPECT_TRUE(sameBlocks(outB, outA, 100));
    std::vector<double> untouched = sentinel(3);
    const std::vector<double> before = a;
    CNUVAKSchedule s0 = schedule(0, 0.0, {untouched.data(), a.data(), const_cast<double*>(in.data())});
    c.process(s0);
    EXPECT_EQ(untouched, sentinel(3));
    EXPECT_EQ(std::memcmp(before.data(), a.data(), words * 8), 0);
}

// A state record of the order: the test coefficients (scaled for channel 1),
// then `primed` samples of history through the plain form.
std::vector<double> primedState(const HalfBandCase& c, double scale, const std::vector<double>& primed,
                                double spoil = 0.0) {
    std::vector<double> coef = coefficients(c.order);
    for (double& v : coef)
        v *= scale;
    if (spoil != 0.0)
        coef[coef.size() - 1] = spoil;
    std::vector<double> st(nuvakHalfBandStateBytes(c.order) / 8);
    CNUVAKSchedule si = schedule(0, 0.0, {st.data(), coef.data()});
    c.init(si);
    if (!primed.empty()) {
        std::vector<double> in = primed, out(primed.size());
        CNUVAKSchedule s = schedule(static_cast<int>(in.size()), 1.0, {out.data(), st.data(), in.data()});
        c.plainProcess(s);
    }
    return st;
}

// The registered and the two-channel forms give the plain form's output and
// state bit for bit. Channel 1 runs other coefficients from another ring
// position: after two zero-stuffed samples (whose odd branch stays zero, so
// that both channels take the polyphase form on zero-stuffed blocks), or after
// three samples (whose odd branch is not zero: the full form).
TEST_P(HalfBandKernel, FastAndTwoChannelFormsGiveThePlainFormsBits) {
    const HalfBandCase& c = GetParam();
    for (const std::vector<double>& primed : {std::vector<double>{0.3, 0.0}, std::vector<double>{0.3, -0.2, 0.7}}) {
        auto fresh = [&](int channel) {
            return channel == 0 ? primedState(c, 1.0, {}) : primedState(c, 0.93, primed);
        };
        const std::string name = "order " + std::to_string(c.order) + " primed " + std::to_string(primed.size());
        atEveryVectorLevel([&] {
            expectSameAsPlain((name + " process").c_str(), c.process, c.plainProcess, c.pairProcess, fresh, {1.0, 1.0});
            expectSameAsPlain((name + " gain").c_str(), c.gain, c.plainGain, c.pairGain, fresh, {0.5, -3.0});
        });
    }
}

// A stream cut into calls of mixed lengths, many of them odd, so that the
// calls start at every ring position and at both parities of the stream. Its
// first 600 samples are zero-stuffed (+0.0 at every odd sample of the stream,
// -0.0 at one of them): a call that starts at an even sample takes the
// polyphase form, one that starts at an odd sample (whose odd samples are the
// stream's even ones) the full form. The rest is random with edge values, an
// infinity and a NaN. The two-channel form, at every vector level, gives each
// channel's output and record as the plain form does, call after call.
TEST_P(HalfBandKernel, TwoChannelFormFollowsThePlainFormAcrossCallsOfMixedLengths) {
    const HalfBandCase& c = GetParam();
    const int lengths[] = {2, 6, 64, 4, 130, 1, 7, 377, 3, 2, 1209, 31, 5, 4, 6, 1, 1, 2};
    size_t total = 0;
    for (int n : lengths)
        total += static_cast<size_t>(n);
    std::vector<double> in[2];
    for (int k = 0; k < 2; ++k) {
        in[k] = block(BlockKind::Edges, total, 31 + k);
        for (size_t i = 1; i < 600; i += 2)
            in[k][i] = 0.0;
        in[k][401] = -0.0;
        in[k][total - 20] = std::numeric_limits<double>::infinity();
        in[k][total - 9] = std::numeric_limits<double>::quiet_NaN();
    }
    const double g[2] = {0.5, -1.25};
    atEveryVectorLevel([&] {
        std::vector<double> plainState[2] = {primedState(c, 1.0, {}), primedState(c, 0.93, {0.3, 0.0})};
        std::vector<double> pairState[2] = {plainState[0], plainState[1]};
        std::vector<double> want[2] = {sentinel(total), sentinel(total)}, got[2] = {sentinel(total), sentinel(total)};
        size_t at = 0;
        for (int n : lengths) {
            for (int k = 0; k < 2; ++k) {
                CNUVAKSchedule s = schedule(n, g[k], {want[k].data() + at, plainState[k].data(), in[k].data() + at});
                c.plainGain(s);
            }
            CNUVAKSchedule a = schedule(n, g[0], {got[0].data() + at, pairState[0].data(), in[0].data() + at});
            CNUVAKSchedule b = schedule(n, g[1], {got[1].data() + at, pairState[1].data(), in[1].data() + at});
            c.pairGain(a, b);
            for (int k = 0; k < 2; ++k)
                EXPECT_TRUE(sameRecords(pairState[k], plainState[k])) << "call at " << at << " of " << n << ", channel " << k;
            at += static_cast<size_t>(n);
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(sameBlocks(got[k], want[k], total)) << "channel " << k;
    });
}

// A coefficient that is not finite turns the odd branch's zeros into NaN in
// the plain form: the polyphase form must not be taken.
TEST_P(HalfBandKernel, NonFiniteCoefficientsKeepThePlainResult) {
    const HalfBandCase& c = GetParam();
    const std::vector<BlockKind> kinds = {BlockKind::ZeroStuffed};
    for (double spoil : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        auto fresh = [&](int channel) { return primedState(c, 1.0, {}, channel == 0 ? spoil : 0.0); };
        atEveryVectorLevel([&] {
            expectSameAsPlain("spoilt coefficient", c.gain, c.plainGain, c.pairGain, fresh, {0.5, 0.5}, kinds);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, HalfBandKernel, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return "N" + std::to_string(info.param.order); });

TEST(HalfBandExamples, ImpulseThroughOrderTwo) {
    const double a = 0.3, b = 0.6;
    double coef[2] = {a, b};
    std::vector<double> st(nuvakHalfBandStateBytes(2) / 8);
    CNUVAKSchedule si = schedule(0, 0.0, {st.data(), coef});
    NUVAK_flthbf2i(si);
    std::vector<double> in = {1, 0, 0, 0, 0, 0}, out(6);
    CNUVAKSchedule s = schedule(6, 0.0, {out.data(), st.data(), in.data()});
    NUVAK_flthbf2(s);
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[1], b);
    EXPECT_EQ(out[2], 1 - a * a);
    EXPECT_EQ(out[3], 1 - b * b);
    EXPECT_EQ(out[4], (0 - (1 - a * a)) * a); // -a (1 - a^2)
    EXPECT_EQ(out[5], (0 - (1 - b * b)) * b);
}

TEST(HalfBandExamples, StateSizes) {
    const int want[] = {160, 240, 320, 400, 480, 560, 640, 720};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(nuvakHalfBandStateBytes(2 * (j + 1)), want[j]);
}

} // namespace
