// Compressor stage kernels: tables, the curve's measured gain, and the process
// kernels against references written from their formulas.
#include "Audio/Kernels/NUVAKCrunch.h"
#include "Audio/Kernels/NUVAKLanes.h"
#include "Support/KernelSignals.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace kortest;

namespace {

double onePole(double w) {
    const double c = 2.0 - std::cos(w);
    return 1.0 - c + std::sqrt(c * c - 1.0);
}

std::unique_ptr<CNUVAK_crunchrls> releaseState(double drive, int inverse, double fs = 44100.0,
                                               double releaseTime = 0.15) {
    auto st = std::make_unique<CNUVAK_crunchrls>();
    st->drive = drive;
    st->inverse = inverse;
    st->releaseTime = releaseTime;
    NUVAK_crunchrlsi(schedule(0, fs, {asBlock(*st)}));
    return st;
}

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

TEST(CrunchRelease, MeasuredStartGains) {
    // The curve's normaliser for the linear drives 1.0, 0.1 and 316.23.
    EXPECT_EQ(round4(releaseState(1.0, 0)->gainInv), 1.1100);
    EXPECT_EQ(round4(releaseState(0.1, 0)->gainInv), 1.0120);
    EXPECT_EQ(round4(releaseState(316.23, 0)->gainInv), 4.5101);
    // The measurement runs at 44100 Hz whatever the running rate.
    EXPECT_EQ(releaseState(1.0, 0, 96000.0)->gainInv, releaseState(1.0, 0)->gainInv);
}

// The two-tone measurement of the curve's gain, written from its steps: one
// period of 500 Hz and of 2000 Hz at 44100 Hz by the sine recurrence, the mean
// square of ln(u + 1) / u per tone, u = |y| * drive floored at 0.005.
double measuredGainInv(double scaledDrive) {
    double meanSquare[2];
    const double freqs[2] = {500.0, 2000.0};
    for (int f = 0; f < 2; ++f) {
        const double w = 2 * M_PI * freqs[f] / 44100.0;
        const int N = static_cast<int>(std::floor(44100.0 / freqs[f] + 0.5));
        double y = 0.0, yPrev = std::sin(-w), sum = 0.0;
        int count = 0;
        for (int j = 0; j < N; ++j) {
            const double u = std::max(std::fabs(y) * scaledDrive, 0.005);
            const double g = std::log(u + 1) / u;
            sum += g * g;
            ++count;
            const double next = 2 * std::cos(w) * y - yPrev;
            yPrev = y;
            y = next;
        }
        meanSquare[f] = sum / count;
    }
    return 1.0 / std::sqrt(0.5 * (meanSquare[1] + meanSquare[0]));
}

TEST(CrunchRelease, MeasuredGainMatchesTheTwoToneReference) {
    for (double drive : {0.01, 0.1, 1.0, 3.0, 316.23, 5000.0}) {
        auto st = releaseState(drive, 0, 48000.0);
        EXPECT_TRUE(closeRelative(st->gainInv, measuredGainInv(drive * 0.375))) << drive;
        EXPECT_EQ(st->gain, 1.0 / st->gainInv);
    }
}

TEST(CrunchRelease, InitTablesAndStart) {
    const double fs = 48000.0, T = 0.15;
    auto plain = releaseState(2.0, 0, fs, T);
    EXPECT_EQ(plain->drive, 0.75);
    EXPECT_EQ(plain->tableScale, 127.0);
    EXPECT_EQ(plain->s1, plain->gainInv);
    EXPECT_EQ(plain->s4, plain->gainInv);
    EXPECT_EQ(plain->gain, 1.0 / plain->gainInv);
    for (int i : {1, 50, 127}) {
        const double w = i * (6.283185307179586 / fs) / (T * 127.0);
        EXPECT_TRUE(closeRelative(plain->tableA[i], onePole(7.56 * w)));
        EXPECT_TRUE(closeRelative(plain->tableB[i], onePole(1.31 * w)));
        EXPECT_TRUE(closeRelative(plain->tableC[i], onePole(1.5 * w)));
    }
    EXPECT_EQ(plain->tableA[0], plain->tableA[1]);
    EXPECT_EQ(plain->tableC[0], plain->tableC[1]);
    auto inverse = releaseState(2.0, 1, fs, T);
    EXPECT_EQ(inverse->s3, inverse->gain);
    // Clear restarts the smoother, update keeps it and scales the drive again.
    inverse->s1 = inverse->s2 = 9.0;
    NUVAK_crunchrlsc(schedule(0, 0.0, {asBlock(*inverse)}));
    EXPECT_EQ(inverse->s1, inverse->gain);
    auto next = std::make_unique<CNUVAK_crunchrls>(*plain);
    plain->s1 = 0.5;
    plain->s4 = 0.25;
    NUVAK_crunchrlsu(schedule(0, fs, {asBlock(*next), asBlock(*plain)}));
    EXPECT_EQ(next->drive, 0.75 * 0.375);
    EXPECT_EQ(next->s1, 0.5);
    EXPECT_EQ(next->s4, 0.25);
}

// The release process written from its formula.
std::vector<double> releaseReference(CNUVAK_crunchrls st, const std::vector<double>& in) {
    std::vector<double> out;
    for (double x : in) {
        double v = x * st.drive;
        if (v < 0.005)
            v = 0.005;
        double g;
        bool follow;
        int k = 0;
        if (st.inverse == 0) {
            g = std::log(v + 1) * st.gainInv / v;
            follow = g > st.s4;
            if (follow)
                k = static_cast<int>(std::floor(st.s4 * st.tableScale / g + 0.5));
        } else {
            g = v * st.gain / std::log(v + 1);
            follow = g < st.s4;
            if (follow)
                k = static_cast<int>(std::floor(g * st.tableScale / st.s4 + 0.5));
        }
        if (follow) {
            st.s1 = st.s1 + (g - st.s1) * st.tableA[k];
            st.s2 = st.s2 + (st.s1 - st.s2) * st.tableB[k];
            st.s3 = st.s3 + (st.s2 - st.s3) * st.tableB[k];
            st.s4 = st.s4 + (st.s3 - st.s4) * st.tableC[k];
        } else {
            st.s1 = st.s2 = st.s3 = st.s4 = g;
        }
        out.push_back(st.s4);
    }
    return out;
}

std::vector<double> envelopeSignal() {
    std::vector<double> in;
    for (int i = 0; i < 2000; ++i)
        in.push_back(std::fabs(std::sin(i * 0.01)) * (i < 1000 ? 1.5 : 0.05));
    in[10] = 0.0;
    in[11] = -0.5; // below zero behaves as 0.005 / drive
    return in;
}

TEST(CrunchRelease, ProcessMatchesReference) {
    for (int inverse : {0, 1}) {
        auto st = releaseState(3.0, inverse);
        const std::vector<double> in = envelopeSignal();
        const std::vector<double> want = releaseReference(*st, in);
        std::vector<double> out(in.size());
        NUVAK_crunchrls(schedule(700, 0.0, {out.data(), asBlock(*st), const_cast<double*>(in.data())}));
        NUVAK_crunchrls(schedule(1300, 0.0, {out.data() + 700, asBlock(*st), const_cast<double*>(in.data()) + 700}));
        EXPECT_TRUE(sameBlocks(out, want, in.size())) << "inverse " << inverse;
    }
}

TEST(CrunchRelease, SteadyLevelsSettle) {
    auto st = releaseState(1.0, 0);
    std::vector<double> silence(44100, 0.0), out(44100);
    NUVAK_crunchrls(schedule(44100, 0.0, {out.data(), asBlock(*st), silence.data()}));
    EXPECT_EQ(round4(out.back()), 1.1072); // K ln(1.005) / 0.005
    std::vector<double> full(44100, 1.0);
    NUVAK_crunchrls(schedule(44100, 0.0, {out.data(), asBlock(*st), full.data()}));
    EXPECT_EQ(round4(out.back()), 0.9426);
}

TEST(CrunchRelease, NaNLevelNeverIndexesOutsideTheTables) {
    auto st = releaseState(1.0, 0);
    std::vector<double> in = {0.5, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.5, 1e300, 0.0}, out(6);
    NUVAK_crunchrls(schedule(6, 0.0, {out.data(), asBlock(*st), in.data()}));
    EXPECT_TRUE(std::isfinite(out.back()));
}

std::unique_ptr<CNUVAK_crunchatk> attackState(int type, int inverse, int isRatio, double fs = 44100.0,
                                              double T = 0.02) {
    auto st = std::make_unique<CNUVAK_crunchatk>();
    st->attackTime = T;
    st->attackType = type;
    st->inverse = inverse;
    st->isRatio = isRatio;
    NUVAK_crunchatki(schedule(0, fs, {asBlock(*st)}));
    return st;
}

TEST(CrunchAttack, Tables) {
    const double fs = 44100.0, T = 0.02;
    auto st = attackState(1, 0, 0, fs, T);
    for (int i : {1, 64, 127}) {
        double w = (6.283185307179586 / fs) / (T * 0.007874015748031496 * i);
        if (w < 0.0001)
            w = 0.0001;
        EXPECT_TRUE(closeRelative(st->tableA[i], onePole(7.56 * w)));
        EXPECT_TRUE(closeRelative(st->tableB[i], onePole(1.31 * w)));
        EXPECT_TRUE(closeRelative(st->tableC[i], onePole(1.5 * w)));
    }
    EXPECT_EQ(st->tableB[0], st->tableB[1]);
    EXPECT_EQ(st->s1, 1.0);
    EXPECT_EQ(st->outSelect, &st->s4);
    auto type3 = attackState(2, 0, 1, fs, T);
    for (int i : {1, 64, 127}) {
        const double w = (6.283185307179586 / fs) / (T * 0.007874015748031496 * i);
        for (const double* table : {type3->tableA, type3->tableB, type3->tableC})
            EXPECT_TRUE(closeRelative(table[i], onePole(6.0 * w))) << i;
    }
    EXPECT_EQ(type3->tableA[0], type3->tableA[1]);
    EXPECT_EQ(type3->outSelect, &type3->ratio);
    // A very long attack time hits the lower bound of w.
    auto slow = attackState(1, 0, 0, fs, 1.0e6);
    EXPECT_TRUE(closeRelative(slow->tableA[127], onePole(7.56 * 0.0001)));
}

std::vector<double> attackReference(CNUVAK_crunchatk st, const std::vector<double>& in) {
    std::vector<double> out;
    for (double x : in) {
        // Inputs of 0 or below count as 0 for the ratio and as 1e-9 for the stages.
        if (!(x > 0.0))
            x = 0.0;
        const double e = st.s4;
        st.ratio = x < e ? x / e : (x > e ? e / x : 1.0);
        const int k = st.attackType == 0 ? 127 : static_cast<int>(std::floor(st.ratio * 127.0 + 0.5));
        x = std::max(x, 1e-9);
        st.s1 = st.s1 + (x - st.s1) * st.tableA[k];
        st.s2 = st.s2 + (st.s1 - st.s2) * st.tableB[k];
        st.s3 = st.s3 + (st.s2 - st.s3) * st.tableB[k];
        st.s4 = st.s4 + (st.s3 - st.s4) * st.tableC[k];
        if (st.inverse == 0)
            out.push_back(st.isRatio ? st.ratio : st.s4);
        else
            out.push_back(st.isRatio ? st.ratio : 1.0 / st.s4);
    }
    return out;
}

TEST(CrunchAttack, ProcessMatchesReferenceForEveryForm) {
    std::vector<double> in;
    for (int i = 0; i < 1500; ++i)
        in.push_back(0.2 + 0.7 * std::fabs(std::cos(i * 0.013)));
    for (int type : {0, 1, 2})
        for (int inverse : {0, 1})
            for (int isRatio : {0, 1}) {
                auto st = attackState(type, inverse, isRatio);
                const std::vector<double> want = attackReference(*st, in);
                std::vector<double> out(in.size());
                NUVAK_crunchatk(schedule(500, 0.0, {out.data(), asBlock(*st), in.data()}));
                NUVAK_crunchatk(schedule(1000, 0.0, {out.data() + 500, asBlock(*st), in.data() + 500}));
                EXPECT_TRUE(sameBlocks(out, want, in.size())) << type << inverse << isRatio;
            }
}

TEST(CrunchAttack, EqualInputGivesRatioOneAndOtherInputsStayInTheTables) {
    auto st = attackState(1, 0, 1);
    double x = 1.0, y = 0.0;
    NUVAK_crunchatk(schedule(1, 0.0, {&y, asBlock(*st), &x}));
    EXPECT_EQ(y, 1.0);
    // Negative, zero-over-zero and NaN inputs: the index is clamped to the tables.
    std::vector<double> odd = {-3.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.5}, out(4);
    st->s1 = st->s2 = st->s3 = st->s4 = 0.0;
    NUVAK_crunchatk(schedule(4, 0.0, {out.data(), asBlock(*st), odd.data()}));
    auto cleared = attackState(0, 0, 0);
    cleared->s2 = 5.0;
    NUVAK_crunchatkc(schedule(0, 0.0, {asBlock(*cleared)}));
    EXPECT_EQ(cleared->s2, 1.0);
}

TEST(CrunchAttack, ZerosAndNegativeInputsKeepTheStagesPositiveAndTheOutputsFinite) {
    // Long runs of zeros, then negative inputs, then zeros again, in every form.
    std::vector<double> in(200000, 0.0);
    for (size_t i = 60000; i < 120000; ++i)
        in[i] = -0.5 - 1e-6 * static_cast<double>(i % 7);
    for (int type : {0, 1, 2})
        for (int inverse : {0, 1})
            for (int isRatio : {0, 1}) {
                auto st = attackState(type, inverse, isRatio);
                std::vector<double> out(in.size());
                NUVAK_crunchatk(schedule(static_cast<int>(in.size()), 0.0, {out.data(), asBlock(*st), in.data()}));
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_TRUE(std::isfinite(out[i])) << type << inverse << isRatio << " " << i;
                for (double v : {st->s1, st->s2, st->s3, st->s4})
                    EXPECT_GT(v, 0.0) << type << inverse << isRatio;
                EXPECT_TRUE(sameBlocks(out, attackReference(*attackState(type, inverse, isRatio), in), in.size()));
            }
    // Two zeros (an input of 0 and a stage at 0) give the ratio 1.
    auto st = attackState(1, 0, 1);
    st->s1 = st->s2 = st->s3 = st->s4 = 0.0;
    double x = 0.0, y = -1.0;
    NUVAK_crunchatk(schedule(1, 0.0, {&y, asBlock(*st), &x}));
    EXPECT_EQ(y, 1.0);
    EXPECT_GT(st->s4, 0.0);
}

TEST(CrunchAttack, UpdateKeepsSmoother) {
    auto st = attackState(1, 0, 0);
    st->s1 = 0.1;
    st->s4 = 0.4;
    auto next = std::make_unique<CNUVAK_crunchatk>(*st);
    next->attackTime = 0.005;
    NUVAK_crunchatku(schedule(0, 44100.0, {asBlock(*next), asBlock(*st)}));
    EXPECT_EQ(next->s1, 0.1);
    EXPECT_EQ(next->s4, 0.4);
    EXPECT_NE(next->tableA[10], st->tableA[10]);
}

TEST(AutoGain, InitAndGainRamp) {
    CAutoGain g;
    g.init(48000.0);
    EXPECT_EQ(g.period[0], 96);
    EXPECT_EQ(g.period[1], 24);
    EXPECT_EQ(g.y[0], 0.0);
    EXPECT_TRUE(closeRelative(g.yPrev[1], std::sin(-6.283185307179586 * 2000.0 / 48000.0)));
    EXPECT_TRUE(closeRelative(g.k[0], 2.0 * std::cos(6.283185307179586 * 500.0 / 48000.0)));
    EXPECT_EQ(g.count[0], 0);

    CNUVAK_gain st{0.0, 0.0, 0.0, 0.25, 2.0}, ref = st, fresh{};
    std::vector<double> in = signal(20, 3, false), out(20);
    NUVAK_gain(schedule(20, 0.0, {out.data(), asBlock(st), in.data()}));
    for (int i = 0; i < 20; ++i) {
        ref.g0 = ref.g0 + (ref.target - ref.g0) * ref.c;
        ref.g1 = ref.g1 + (ref.g0 - ref.g1) * ref.c;
        ref.g2 = ref.g2 + (ref.g1 - ref.g2) * ref.c;
        EXPECT_EQ(out[i], ref.g2 * in[i]);
    }
    NUVAK_gainu(schedule(0, 0.0, {asBlock(fresh), asBlock(st)}));
    EXPECT_EQ(fresh.g2, st.g2);
}

// The two-channel forms give each channel the kernel's output and record bit
// for bit: the release stage in both laws, the attack stage in every form, the
// two channels with other settings and history.
TEST(CrunchTwoChannels, ReleaseFormGivesEachChannelItsOwnBits) {
    ASSERT_EQ(nuvakPairForm(NUVAK_crunchrls), &NUVAKPair_crunchrls);
    ASSERT_EQ(nuvakPairForm(NUVAK_crunchatk), &NUVAKPair_crunchatk);
    for (int inverse : {0, 1}) {
        auto fresh = [&](int channel) {
            auto st = releaseState(channel == 0 ? 4.0 : 1.5, inverse, 48000.0, channel == 0 ? 0.15 : 0.02);
            if (channel == 1)
                st->s1 = st->s2 = st->s3 = st->s4 = 0.6;
            return std::vector<double>(asBlock(*st), asBlock(*st) + sizeof *st / sizeof(double));
        };
        expectSameAsPlain(inverse == 0 ? "release" : "release, inverse", nullptr, NUVAK_crunchrls, NUVAKPair_crunchrls,
                          fresh, {0.0, 0.0});
    }
}

TEST(CrunchTwoChannels, AttackFormGivesEachChannelItsOwnBits) {
    for (int type : {0, 1, 2})
        for (int inverse : {0, 1})
            for (int isRatio : {0, 1}) {
                auto fresh = [&](int channel) {
                    auto st = attackState(type, inverse, isRatio, 48000.0, channel == 0 ? 0.02 : 0.003);
                    // The records are compared word for word: the selector pointer
                    // (which the process kernel never reads) would differ per copy.
                    st->outSelect = nullptr;
                    if (channel == 1) {
                        st->s1 = st->s2 = 0.4;
                        st->s3 = st->s4 = 0.7;
                    }
                    return std::vector<double>(asBlock(*st), asBlock(*st) + sizeof *st / sizeof(double));
                };
                const std::string name = "attack type " + std::to_string(type) + (inverse ? ", inverse" : "") +
                                         (isRatio ? ", ratio" : "");
                expectSameAsPlain(name.c_str(), nullptr, NUVAK_crunchatk, NUVAKPair_crunchatk, fresh, {0.0, 0.0});
            }
}

} // namespace

namespace {

std::vector<double> recordWords(const CNUVAK_crunchrls& st) {
    return std::vector<double>(asBlock(const_cast<CNUVAK_crunchrls&>(st)),
                               asBlock(const_cast<CNUVAK_crunchrls&>(st)) + sizeof st / sizeof(double));
}

// The release kernel finds its table index with a multiplication, checked
// against the exact one: held to its plain form bit for bit on every length
// and kind of block, in both laws, from a settled and a moving start.
TEST(CrunchRelease, FastFormMatchesPlainForm) {
    for (int inverse : {0, 1}) {
        auto fresh = [&](int channel) {
            auto st = releaseState(channel == 0 ? 4.0 : 1.5, inverse, 48000.0, channel == 0 ? 0.15 : 0.002);
            if (channel == 1) {
                st->s1 = st->s2 = 0.7;
                st->s3 = st->s4 = 0.6;
            }
            return recordWords(*st);
        };
        expectSameAsPlain(inverse == 0 ? "release" : "release, inverse", NUVAK_crunchrls, NUVAKPlain_crunchrls,
                          nullptr, fresh, {0.0, 0.0});
    }
    // An envelope that rises, falls and stays: long releases through every index.
    auto st = releaseState(3.0, 0);
    auto plain = releaseState(3.0, 0);
    const std::vector<double> in = envelopeSignal();
    std::vector<double> got(in.size()), want(in.size());
    NUVAK_crunchrls(schedule(static_cast<int>(in.size()), 0.0, {got.data(), asBlock(*st), const_cast<double*>(in.data())}));
    NUVAKPlain_crunchrls(
        schedule(static_cast<int>(in.size()), 0.0, {want.data(), asBlock(*plain), const_cast<double*>(in.data())}));
    EXPECT_TRUE(sameBlocks(got, want, in.size()));
    EXPECT_TRUE(sameRecords(recordWords(*st), recordWords(*plain)));
}

// Where the multiplication's index and the exact one differ (a quotient on a
// rounding boundary), the exact one is taken: a start state chosen so that
// s4 * scale / g is 2.5 exactly (index 3) while s4 * (scale / g) rounds to 2.
TEST(CrunchRelease, FastFormTakesTheExactIndexOnARoundingBoundary) {
    const double level = 0.3;
    int found = 0;
    for (double x : {level, 0.05, 0.7, 0.9}) {
        auto probe = releaseState(1.0, 0);
        double v = x * probe->drive;
        const double g = std::log(v + 1.0) * probe->gainInv / v;
        const double scale = probe->tableScale;
        double s4 = 2.5 * g / scale;
        for (int step = 0; step < 400; ++step, s4 = std::nextafter(s4, 0.0)) {
            const double quotient = s4 * scale / g;
            const int exact = static_cast<int>(std::floor(quotient + 0.5));
            const int quick = static_cast<int>(std::nearbyint(s4 * (scale / g)));
            if (exact == quick || quotient > 2.6)
                continue;
            ++found;
            auto fast = releaseState(1.0, 0);
            auto plain = releaseState(1.0, 0);
            for (CNUVAK_crunchrls* r : {fast.get(), plain.get()})
                r->s1 = r->s2 = r->s3 = r->s4 = s4;
            std::vector<double> in = {x, x}, got(2), want(2);
            NUVAK_crunchrls(schedule(2, 0.0, {got.data(), asBlock(*fast), in.data()}));
            NUVAKPlain_crunchrls(schedule(2, 0.0, {want.data(), asBlock(*plain), in.data()}));
            EXPECT_TRUE(sameBlocks(got, want, 2)) << "level " << x << ", s4 " << s4;
            EXPECT_TRUE(sameRecords(recordWords(*fast), recordWords(*plain)));
        }
    }
    EXPECT_GT(found, 0);
}

} // namespace

namespace {

// The attack kernel leaves the ratio out of its loop where nothing reads it
// (fixed index, stage output) and computes the last sample's after it: held
// to its plain form bit for bit, output and record (the ratio included), in
// every type, law and output, on every length and kind of block.
TEST(CrunchAttack, FastFormMatchesPlainForm) {
    for (int type : {0, 1, 2})
        for (int inverse : {0, 1})
            for (int isRatio : {0, 1}) {
                auto fresh = [&](int channel) {
                    auto st = attackState(type, inverse, isRatio, 48000.0, channel == 0 ? 0.02 : 0.003);
                    st->outSelect = nullptr;
                    if (channel == 1) {
                        st->s1 = st->s2 = 0.4;
                        st->s3 = st->s4 = 0.7;
                    }
                    return std::vector<double>(asBlock(*st), asBlock(*st) + sizeof *st / sizeof(double));
                };
                const std::string name = "attack type " + std::to_string(type) + (inverse ? ", inverse" : "") +
                                         (isRatio ? ", ratio" : "");
                expectSameAsPlain(name.c_str(), NUVAK_crunchatk, NUVAKPlain_crunchatk, nullptr, fresh, {0.0, 0.0});
            }
}

} // namespace
