// The low-frequency saturator: its constants, the all-pass, the measured output
// gain and the process kernel against a reference written from the formulas.
#include "Audio/Kernels/NUVAKSaturator.h"
#include "Support/KernelSignals.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace kortest;

namespace {

CNUVAK_satdth makeState(int mode, double drive, double phaseFreq, double fs = 44100.0) {
    CNUVAK_satdth st;
    st.mode = mode;
    st.drive = drive;
    st.phaseFreq = phaseFreq;
    NUVAK_satdthi(schedule(0, fs, {asBlock(st)}));
    return st;
}

TEST(Saturator, KneeConstantsToTheBit) {
    const CNUVAK_satdth st = makeState(0, 1.0, 50.0);
    EXPECT_EQ(st.knee, -0.99);
    EXPECT_EQ(st.slope, -1.0);
    EXPECT_EQ(st.arcOffset, -2.390071426749364);
    EXPECT_EQ(st.kneeEnd, 0.7000357133746822);
    EXPECT_EQ(st.arcRadius2, 5.712441424963741);
    EXPECT_EQ(st.apGain, 0.5090742445614721);
}

TEST(Saturator, AllPassAndSmoothingCoefficients) {
    const double fs = 48000.0;
    const CNUVAK_satdth st = makeState(1, 2.0, 80.0, fs);
    const double th = 2 * M_PI * 80.0 / fs, r = 0.71349439;
    EXPECT_TRUE(closeRelative(st.b1, -2 * (1 / r) * std::cos(th), 1e-12));
    EXPECT_TRUE(closeRelative(st.b2, 1 / (r * r), 1e-12));
    EXPECT_TRUE(closeRelative(st.a1, 2 * r * std::cos(th)));
    EXPECT_TRUE(closeRelative(st.a2, -(r * r), 1e-12));
    auto onePole = [](double w) {
        const double c = 2 - std::cos(w);
        return 1 - c + std::sqrt(c * c - 1);
    };
    EXPECT_TRUE(closeRelative(st.cGain, onePole(2 * M_PI * 8000 / fs)));
    EXPECT_TRUE(closeRelative(st.cEnv, onePole(2 * M_PI * 50 / fs)));
    const double wr = 2 * M_PI * (1 / 0.083) / fs, wa = 2 * M_PI * (1 / 0.00083) / fs;
    const double m[4] = {7.56, 1.31, 1.31, 1.5};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(closeRelative(st.cReleaseEnv[k], onePole(m[k] * wr), 1e-11));
        EXPECT_TRUE(closeRelative(st.cAttackEnv[k], onePole(m[k] * wa), 1e-11));
    }
    // Running fields are reset after the measurement.
    EXPECT_EQ(st.gs1, 1.0);
    EXPECT_EQ(st.e4, 1.0);
    EXPECT_EQ(st.w1, 0.0);
}

// The gain computation of one sample, as written in the description.
struct SaturatorReference {
    CNUVAK_satdth s;
    double h(double u) const {
        if (u <= s.knee)
            return 0.0;
        if (u < s.kneeEnd)
            return std::sqrt(s.arcRadius2 - (u - s.knee) * (u - s.knee)) + s.arcOffset;
        return u * s.slope;
    }
    double result(double x) {
        const double w = s.drive * x + s.a1 * s.w1 + s.a2 * s.w2;
        const double p = s.apGain * (w + s.b1 * s.w1 + s.b2 * s.w2);
        s.w2 = s.w1;
        s.w1 = w;
        double G = 1.0;
        if (p != 0.0) {
            G = 1.0 + h(p - 1.0) / p;
            const double q = p * (-0.3333333333333333) * G;
            if (q != 0.0)
                G = G * (1.0 + h(q - 1.0) / q);
        }
        s.gs1 = s.gs1 + (G - s.gs1) * s.cGain;
        s.gs2 = s.gs2 + (s.gs1 - s.gs2) * s.cGain;
        if (s.mode != 1)
            return s.gs2 * x;
        s.e0 = s.e0 + (s.gs2 - s.e0) * s.cEnv;
        double* e[5] = {&s.e0, &s.e1, &s.e2, &s.e3, &s.e4};
        for (int k = 1; k <= 4; ++k) {
            const double c = *e[k - 1] < *e[k] ? s.cAttackEnv[k - 1] : s.cReleaseEnv[k - 1];
            *e[k] = *e[k] + (*e[k - 1] - *e[k]) * c;
        }
        return x * s.gs2 * s.e4;
    }
};

TEST(Saturator, ProcessMatchesReferenceInBothModes) {
    for (int mode : {0, 1}) {
        CNUVAK_satdth st = makeState(mode, 6.0, 60.0);
        SaturatorReference ref{st};
        std::vector<double> in;
        for (int i = 0; i < 3000; ++i)
            in.push_back((i < 1500 ? 0.9 : 0.1) * std::sin(i * 0.02));
        std::vector<double> out(3000);
        NUVAK_satdth(schedule(1000, 0.0, {out.data(), asBlock(st), in.data()}));
        NUVAK_satdth(schedule(2000, 0.0, {out.data() + 1000, asBlock(st), in.data() + 1000}));
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(sameValue(out[i], ref.result(in[i]) * st.outGain)) << "mode " << mode << " sample " << i;
        if (mode == 0)
            EXPECT_EQ(st.e0, 1.0) << "the precise mode leaves the envelope alone";
        else
            EXPECT_NE(st.e4, 1.0);
    }
}

TEST(Saturator, MeasuredOutputGain) {
    // Reference measurement from the description, at the real rate.
    for (double fs : {44100.0, 96000.0}) {
        for (double drive : {0.001, 1.0, 20.0}) {
            const CNUVAK_satdth st = makeState(0, drive, 50.0, fs);
            double A = 0.0;
            for (double f : {500.0, 2000.0}) {
                SaturatorReference ref{st};
                ref.s.gs1 = ref.s.gs2 = 1.0;
                ref.s.w1 = ref.s.w2 = 0.0;
                const double w = 2 * M_PI * f / fs;
                const int N = static_cast<int>(std::floor(fs / f + 0.5));
                double y = 0, yPrev = std::sin(-w), sum[2] = {0, 0};
                int count[2] = {0, 0};
                for (int j = 0; j < N; ++j) {
                    const double v = ref.result(y);
                    sum[v >= 0 ? 0 : 1] += v * v;
                    count[v >= 0 ? 0 : 1]++;
                    const double next = 2 * std::cos(w) * y - yPrev;
                    yPrev = y;
                    y = next;
                }
                for (int g = 0; g < 2; ++g)
                    if (count[g] > 0)
                        A += std::sqrt(sum[g] / count[g]);
            }
            EXPECT_TRUE(closeRelative(st.outGain, 2.8284 / A, 1e-12)) << fs << " " << drive;
        }
    }
    // Below the knee each group has an RMS near 0.7071: the gain is close to 1.
    EXPECT_NEAR(makeState(0, 0.001, 50.0).outGain, 1.0, 0.02);
    EXPECT_NE(makeState(0, 4.0, 50.0).outGain, makeState(0, 4.0, 200.0).outGain);
}

TEST(Saturator, SmallDriveAndSilenceKeepUnityGain) {
    CNUVAK_satdth st = makeState(1, 0.001, 50.0);
    std::vector<double> zero(64, 0.0), out(64);
    NUVAK_satdth(schedule(64, 0.0, {out.data(), asBlock(st), zero.data()}));
    EXPECT_EQ(st.gs2, 1.0); // p = 0 gives exactly 1
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    std::vector<double> in = signal(200, 3, false);
    out.resize(200);
    NUVAK_satdth(schedule(200, 0.0, {out.data(), asBlock(st), in.data()}));
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(out[i], in[i] * st.outGain, 1e-12);
}

TEST(Saturator, ClearAndEmptyBlock) {
    CNUVAK_satdth st = makeState(1, 3.0, 50.0);
    std::vector<double> in = signal(100, 2, false), out(100);
    NUVAK_satdth(schedule(100, 0.0, {out.data(), asBlock(st), in.data()}));
    const CNUVAK_satdth before = st;
    std::vector<double> untouched = sentinel(3);
    NUVAK_satdth(schedule(0, 0.0, {untouched.data(), asBlock(st), in.data()}));
    EXPECT_EQ(before.gs2, st.gs2);
    EXPECT_EQ(before.e4, st.e4);
    EXPECT_EQ(before.w1, st.w1);
    EXPECT_EQ(untouched, sentinel(3));
    const double outGain = st.outGain, b1 = st.b1;
    NUVAK_satdthc(schedule(0, 0.0, {asBlock(st)}));
    EXPECT_EQ(st.gs1, 1.0);
    EXPECT_EQ(st.e2, 1.0);
    EXPECT_EQ(st.w1, 0.0);
    EXPECT_EQ(st.w2, 0.0);
    EXPECT_EQ(st.outGain, outGain);
    EXPECT_EQ(st.b1, b1);
}

} // namespace

namespace {

// The two-channel form gives each channel NUVAK_satdth's output and record bit
// for bit, in both modes and with the channels in different modes; the drives
// reach the knee and the arc, and the edge blocks the divisions by zero.
TEST(Saturator, TwoChannelFormGivesEachChannelItsOwnBits) {
    atEveryVectorLevel([] {
        const int modes[][2] = {{0, 0}, {1, 1}, {0, 1}};
        for (const auto& mode : modes) {
            auto fresh = [&](int channel) {
                CNUVAK_satdth st =
                    makeState(mode[channel], channel == 0 ? 6.0 : 1.7, channel == 0 ? 50.0 : 90.0, 48000.0);
                if (channel == 1)
                    st.gs1 = 0.8;
                return std::vector<double>(asBlock(st), asBlock(st) + sizeof st / sizeof(double));
            };
            const std::string name = "modes " + std::to_string(mode[0]) + "/" + std::to_string(mode[1]);
            expectSameAsPlain(name.c_str(), nullptr, NUVAK_satdth, NUVAKPair_satdth, fresh, {0.0, 0.0});
        }
    });
}

// With the all-pass reduced to p = x (unit drive and gain, no feedback), the
// inputs put p at and beside every edge of the two knee stages: 0 and -0, where
// the first stage meets its knee (p - 1 = -0.99) and where the second does
// (p * (-1/3) - 1 = -0.99, p about -0.03), the end of the arc, subnormal, huge
// and non-finite values; the two-channel form gives each channel NUVAK_satdth's
// bits there, finite stretches and stretches with a non-finite value alike, in
// calls of 130 and of 1300 samples.
TEST(Saturator, TwoChannelFormAtTheKneeEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    const CNUVAK_satdth shape = makeState(0, 1.0, 50.0, 48000.0);
    std::vector<double> edges = {0.0, -0.0, 1e-310, -1e-310, 0.01, -0.03, 0.03, 1.0 + shape.kneeEnd,
                                 1.0, -1.0, 3.0, -3.0, 1e300, -1e300, 1e-300, -1e-300};
    // The last p at or below the knee and the first above it, for each stage:
    // `above(p)` is the stage's argument above the knee; from `near`, nextafter
    // towards `to` leads across.
    const auto crossing = [&](double near, double to, auto above) {
        double p = near;
        for (int step = 0; step < 100000 && above(p); ++step)
            p = std::nextafter(p, -to);
        for (int step = 0; step < 100000 && !above(p); ++step)
            p = std::nextafter(p, to);
        edges.push_back(std::nextafter(p, -to));
        edges.push_back(p);
    };
    crossing(shape.knee + 1.0, 1.0, [&](double p) { return !(p - 1.0 <= shape.knee); });
    crossing((shape.knee + 1.0) * -3.0, -1.0,
             [&](double p) { return !(p * (-0.3333333333333333) - 1.0 <= shape.knee); });
    ASSERT_EQ(edges.size(), 20u);
    ASSERT_TRUE(edges[16] - 1.0 <= shape.knee && !(edges[17] - 1.0 <= shape.knee)) << "first stage's crossing found";
    ASSERT_TRUE(edges[18] * (-0.3333333333333333) - 1.0 <= shape.knee &&
                !(edges[19] * (-0.3333333333333333) - 1.0 <= shape.knee))
        << "second stage's crossing found";
    atEveryVectorLevel([&] {
        for (const auto& [nonFinite, callLength] : {std::pair{false, 130}, std::pair{true, 130},
                                                    std::pair{false, 1300}, std::pair{true, 1300}}) {
            std::vector<double> input[2];
            std::mt19937 rng(7);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 3 * callLength; ++i)
                    input[c].push_back(edges[rng() % edges.size()]);
            if (nonFinite) {
                input[0][200] = inf;
                input[1][260] = -inf;
                input[1][300] = std::numeric_limits<double>::quiet_NaN();
            }
            // A record with a steeper slope than init gives (-3) puts the
            // second stage above its knee after the first stage at p = 3, the
            // case the product's own slope never reaches.
            for (const auto& [mode, slope] : {std::pair{0, -1.0}, std::pair{1, -1.0}, std::pair{0, -3.0}}) {
                auto fresh = [&, mode = mode, slope = slope](int channel) {
                    CNUVAK_satdth st = makeState(mode, 1.0, 50.0, 48000.0);
                    st.slope = slope;
                    st.apGain = 1.0;
                    st.a1 = st.a2 = st.b1 = st.b2 = 0.0;
                    if (channel == 1)
                        st.gs2 = 0.7;
                    return std::vector<double>(asBlock(st), asBlock(st) + sizeof st / sizeof(double));
                };
                std::vector<double> plainState[2] = {fresh(0), fresh(1)};
                std::vector<double> plainOut[2];
                for (int c = 0; c < 2; ++c)
                    plainOut[c] = runProcessCalls(NUVAK_satdth, plainState[c], input[c], callLength, 0.0, false);
                std::vector<double> state[2] = {fresh(0), fresh(1)};
                std::vector<double> out[2];
                runPairCalls(NUVAKPair_satdth, state, input, callLength, {0.0, 0.0}, false, out);
                for (int c = 0; c < 2; ++c) {
                    EXPECT_TRUE(sameBlocks(out[c], plainOut[c], out[c].size()))
                        << "mode " << mode << ", slope " << slope << (nonFinite ? ", non-finite" : "")
                        << ", calls of " << callLength << ", channel " << c;
                    EXPECT_TRUE(sameRecords(state[c], plainState[c])) << "mode " << mode << ", channel " << c;
                }
            }
        }
    });
}

} // namespace
